#pragma once

#include <exception>
#include <string>

namespace tessaly {

enum class ErrorCode {
    Io,                 // the system refused a read or write
    NotChd,             // no CHD magic
    UnsupportedVersion, // v1, v2, or newer than v5
    Truncated,          // something points past the end of the file
    Corrupt,            // a structure (header, map, metadata) holds impossible values
    HunkCorrupt,        // a hunk failed to decode or its CRC does not match
    NeedsParent,        // the CHD refers to a parent that was not supplied
    ParentMismatch,     // the supplied parent is not the one the CHD refers to
    Sha1Mismatch,       // the decoded data does not hash to the stored SHA-1
    Unsupported,        // a valid CHD feature this engine does not handle (e.g. the A/V codec)
    InvalidArgument,    // the caller asked for something impossible (bad hunk size, unknown codec, ...)
    Resources,          // the system would not give a thread or memory
    Cancelled,
};

// The engine's single exception type. The message is written for users and does NOT name the file: the ops layer
// prefixes it ("<file>: <message>"). Engine threads never let it escape; pipelines carry it to the calling thread.
class Error : public std::exception {
public:
    Error(ErrorCode code, std::string message) : _code(code), _message(std::move(message)) {}
    ErrorCode code() const noexcept { return _code; }
    const std::string& message() const noexcept { return _message; }
    const char* what() const noexcept override { return _message.c_str(); }

private:
    ErrorCode _code;
    std::string _message;
};

} // namespace tessaly

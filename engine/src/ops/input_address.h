#pragma once

#include "container/parent_finder.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaly {

// The input text of the C interface's operations: a plain path, or a file URI whose query says where the parents
// of child CHDs may be:
//
//   file:///games/child.chd?parent-dir=/games/parents&parent-dir=/more&parent=/games/base.chd
//
// The path and the values are percent-decoded, so any byte of a path can be given; "%", "?" and "&" must be
// escaped. parent-dir names a folder and parent a file; both may repeat, in the order they are to be tried.
struct InputAddress {
    std::filesystem::path path;
    ParentSearch parents;

    // Throws Error(InvalidArgument) for a URI that is not a local file's, a bad escape, or an unknown key.
    static InputAddress parse(const std::string& text);
    // Decodes %XX escapes; throws Error(InvalidArgument) on a malformed one.
    static std::string percentDecoded(std::string_view text);
};

} // namespace tessaly

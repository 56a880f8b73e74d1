/*
 * Declares a table of function pointers into libarchive, generated from one list of names. The
 * list is expanded here to declare the pointers and again in the source file that loads the
 * library, to fill them, so the two cannot drift apart. Code obtains the filled table from get()
 * and calls through members that bear the names of the functions they point to. The functions
 * themselves are named only inside decltype, so the table adds no link-time dependency on the
 * library.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace tessaly {

// libarchive's entry points, loaded on the first archive input rather than linked: the library brings libxml2,
// ICU and nettle with it, about 1.6 MB mapped into every operation that never opens an archive.
struct LibArchive {
// X is a macro taking one function name. A further libarchive function is made available by adding
// it here: its pointer and its lookup both follow from the list. A name that the installed library
// does not export makes the whole load fail, not just the calls that use it.
#define TESSALY_LIBARCHIVE_FUNCTIONS(X)                                                                                \
    X(archive_read_new)                                                                                                \
    X(archive_read_free)                                                                                               \
    X(archive_read_support_format_zip)                                                                                 \
    X(archive_read_support_format_7zip)                                                                                \
    X(archive_read_support_filter_all)                                                                                 \
    X(archive_read_set_callback_data)                                                                                  \
    X(archive_read_set_read_callback)                                                                                  \
    X(archive_read_set_skip_callback)                                                                                  \
    X(archive_read_set_seek_callback)                                                                                  \
    X(archive_read_open1)                                                                                              \
    X(archive_read_next_header)                                                                                        \
    X(archive_read_data)                                                                                               \
    X(archive_read_data_block)                                                                                         \
    X(archive_error_string)                                                                                            \
    X(archive_set_error)                                                                                               \
    X(archive_format)                                                                                                  \
    X(archive_entry_pathname)                                                                                          \
    X(archive_entry_is_encrypted)                                                                                      \
    X(archive_entry_filetype)                                                                                          \
    X(archive_entry_size)                                                                                              \
    X(archive_entry_size_is_set)
// decltype takes the exact signature from libarchive's header, so calls through the pointer are
// type-checked like direct ones. The leading :: picks the global function, since the member being
// declared has the same name.
#define TESSALY_LIBARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
    TESSALY_LIBARCHIVE_FUNCTIONS(TESSALY_LIBARCHIVE_POINTER)
#undef TESSALY_LIBARCHIVE_POINTER

    // Loads the library once (a failed load is tried again on the next call); throws Error when it is missing.
    static const LibArchive& get();
};

} // namespace tessaly

// Files opened and made so that no one else's link, pipe or device changes
// what a program reads or writes: inputs are opened without blocking and
// must be regular files; outputs are made under new names no one else can
// have chosen, and put in place by a rename that replaces only a regular
// file. The POSIX calls are kept here, in small functions, for a port to
// another system.
#pragma once

#include <string>

namespace vornikalo::platform {

// Opens path for reading without blocking on a named pipe or a device,
// and keeps it open only when it is a regular file. A descriptor, or -1
// with why set ("is a named pipe, not a file").
int open_regular_file(const std::string& path, std::string& why);

// What stands at an output's name.
enum class OutputTarget {
    absent,    // nothing: the file is made aside and renamed into place
    regular,   // a regular file (or a link to one, or a broken link): replaced by the rename
    in_place,  // a device or a named pipe, or a link to one: written as it is
    folder,    // a folder: not an output
};
OutputTarget output_target(const std::string& path);

// Makes a new, empty file in the folder of path, named after it
// (DIR/.NAME.XXXXXX.partial, XXXXXX chosen at random), with O_EXCL and
// O_NOFOLLOW, so that nothing already there, a link least of all, is
// written through. The descriptor (open for writing), or -1 with why set.
int make_file_beside(const std::string& path, std::string& made, std::string& why);

// The same for a folder (DIR/.NAME.XXXXXX.partial), made for this program
// alone to fill. False with why set when it cannot be made.
bool make_folder_beside(const std::string& path, std::string& made, std::string& why);

// A file of no name in the folder for temporary files ($TMPDIR, else /tmp),
// open for reading and writing, gone once closed whatever happens to the
// program. The descriptor, or -1 with why set.
int make_unnamed_file(std::string& why);

// Renames made to path, unless something other than a regular file (or a
// link) has come to stand at path meanwhile. False with why set.
bool rename_over_regular(const std::string& made, const std::string& path, std::string& why);

// Writes size bytes to fd, all of them, across short writes and
// interruptions. False with errno set.
bool write_all(int fd, const void* bytes, std::size_t size);

// Copies what from holds, from its start, to to. False with why set, in
// this project's words (write_error_text).
bool copy_file_contents(int from, int to, std::string& why);

// An error of writing in this project's words: a full disk says so.
std::string write_error_text(int error_number);

}  // namespace vornikalo::platform

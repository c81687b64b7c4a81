// What the POSIX and Windows forms of safe_files.h share.
#pragma once

#include <string>

namespace vornikalo::platform {

// How many new names are tried before a file or folder aside is given up.
constexpr int NAME_TRIES = 100;

// DIR/.NAME.XXXXXX.partial for path DIR/NAME, XXXXXX new on every call;
// separators: the characters that end a folder's name.
std::string name_beside(const std::string& path, const char* separators);

// An error of writing in this project's words: a full disk says so.
std::string write_error_text(int error_number);

}  // namespace vornikalo::platform

/*
 * Makes the random names tried for a file or folder aside, and words the errors of writing.
 * Nothing here touches the disk: a name may already be taken, so the caller must create it
 * exclusively and ask again if it exists.
 */
#include "host/safe_file_names.h"

#include <cerrno>
#include <cstring>
#include <random>

namespace vornikalo::platform {

namespace {

constexpr char RANDOM_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

// The folder part is kept because a rename works only within one file system: "out/a.mkv" gives
// "out/.a.mkv.", six letters and ".partial".
std::string name_beside(const std::string& path, const char* separators) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::size_t slash = path.find_last_of(separators);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string letters(6, ' ');
    // The - 1 leaves out the string's closing null, which would cut the name short.
    for (char& c : letters) c = RANDOM_LETTERS[random() % (sizeof RANDOM_LETTERS - 1)];
    return folder + "." + name + "." + letters + ".partial";
}

std::string write_error_text(int error_number) {
    switch (error_number) {
    case ENOSPC: return "the disk is full (" + std::string(std::strerror(error_number)) + ")";
#ifdef EDQUOT
    case EDQUOT: return "the disk quota is used up (" + std::string(std::strerror(error_number)) + ")";
#endif
    case EFBIG: return "the file is larger than this system allows (" + std::string(std::strerror(error_number)) + ")";
    default: return std::strerror(error_number);
    }
}

}  // namespace vornikalo::platform

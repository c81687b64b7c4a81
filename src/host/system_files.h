// The few file and process facts the hosts ask of the operating system,
// behind one face for POSIX systems (system_files_posix.cpp) and Windows
// (system_files_windows.cpp).
#pragma once

#include <cstdio>
#include <string>

namespace vornikalo::platform {

// The folder holding the running program, or "" where it cannot be told.
std::string program_directory();

// The working directory as an absolute path, or "" where it cannot be told.
std::string working_directory();

// Opens path for reading its bytes as they are (on Windows, not in text
// mode, where a 0x1A byte would end the file and CR LF would lose its CR),
// kept from child processes; -1 with errno set when it cannot.
int open_bytes_for_reading(const std::string& path);

// Opens path for writing its bytes as they are, made anew (flags as for
// open_bytes_for_reading); -1 with errno set when it cannot.
int open_bytes_for_writing(const std::string& path, bool append);

// Standard output and standard error carry bytes as they are, so a GIF or
// a video on a pipe is not altered and lines end in LF as on Linux (on
// Windows the C runtime would write CR LF and drop nothing but change
// much). Nothing to do on POSIX systems.
void use_binary_standard_streams();

// Whether the stream is a console or terminal.
bool is_terminal(std::FILE* stream);

// The terminal's or console's width in columns, or 0 where it cannot be told.
int terminal_columns(std::FILE* stream);

// Makes the console take VT escape sequences ("\r\033[K"); whether it
// does. Terminals on POSIX systems always do; a Windows console since
// Windows 10 does once asked.
bool use_terminal_sequences(std::FILE* stream);

// Makes the folder path (for the user alone to change, on POSIX systems);
// -1 with errno set when it cannot.
int make_directory(const std::string& path);

// Opens path for writing its bytes (made anew), in a way that lets it be
// removed while open: Windows refuses to remove a file the C runtime's
// fopen has open, so an interrupt could not clear away a partial file.
// nullptr with errno set when it cannot.
std::FILE* open_removable_for_writing(const std::string& path);

// Renames from to to, replacing a file there (which Windows' C runtime
// would refuse); -1 with errno set when it cannot.
int replace_file(const std::string& from, const std::string& to);

// A file for text kept aside, read back once written: removed when closed
// and never inherited; nullptr with errno set when it cannot be made.
std::FILE* open_scratch_file();

}  // namespace vornikalo::platform

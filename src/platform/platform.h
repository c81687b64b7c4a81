// The seam between the demo and the machine.
//
// The core calls nothing of the machine but these operations. On the PC each
// was a BIOS, DOS or VGA service; here every back end (a window, the headless
// capture host, later a terminal or a browser) supplies them in one file of
// its own, and an executable links exactly one back end. Operations that are
// the same on every host (the asset file search, the heap block, the random
// generator, the tick formula) live in shared files of this directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vornikalo::platform {

// ---- Video ---------------------------------------------------------------

constexpr std::uint8_t VIDEO_MODE_TEXT = 3;       // 80 x 25 colour text
constexpr std::uint8_t VIDEO_MODE_GRAPHICS = 19;  // 13h: 320 x 200, 256 colours
constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 200;
constexpr std::size_t PICTURE_BYTES = 64000;

// Mode 19 shows a black picture and loads the standard default palette;
// mode 3 returns to the text console. A host that cannot show pictures stops
// the program here, before graphics mode, with a message.
void set_video_mode(std::uint8_t mode);

// One DAC entry; red, green and blue are 6-bit (0..63).
void set_palette_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue);

// Shows PICTURE_BYTES palette indices, 320 per row, as the visible picture.
void show_picture(const std::uint8_t* picture);

// Makes the visible picture all colour 0.
void clear_picture();

// ---- Keyboard --------------------------------------------------------------

// True while a key press is waiting; the key is never consumed.
bool key_pressed();

// ---- Time ------------------------------------------------------------------

// Waits ms milliseconds (a host with a window keeps it responsive meanwhile).
void delay_ms(std::uint16_t ms);

// The low 16 bits of the system timer, 1193182 / 65536 ticks per second,
// counted from program start.
std::uint16_t read_timer_ticks();

// The seed of the snowfall's generator, from the time of day.
std::uint64_t time_of_day_seed();

// ---- Text console ------------------------------------------------------------

void console_clear();
void console_write(std::string_view text);
void console_flush();

// ---- Files -------------------------------------------------------------------

// An open file, or -1.
using FileHandle = int;

// Opens the named data file for reading, looking where the host keeps it.
// When it cannot be opened the program stops with exit code 2 and a message
// that names the file, the places looked and why each failed.
FileHandle open_data_file(std::string_view name);

// Reads up to count bytes; returns how many were read (fewer at the end of the
// file or on a read error).
std::size_t read_file(FileHandle file, std::uint8_t* destination, std::size_t count);

// The path under which the file was opened, for messages.
std::string_view file_path(FileHandle file);

void close_file(FileHandle file);

// ---- Heap and process ----------------------------------------------------------

// One block of memory, or nullptr when it cannot be had.
std::uint8_t* allocate_block(std::size_t bytes);
void release_block(std::uint8_t* block);

// Ends the program in text mode: writes the message (if any) as a line on
// standard error and exits with the code.
[[noreturn]] void stop_program(int exit_code, std::string_view message);

// ---- Shared helpers ------------------------------------------------------------

// The timer reading for a clock that has run elapsed_ms milliseconds.
constexpr std::uint16_t timer_ticks_after_ms(std::uint64_t elapsed_ms) {
    return static_cast<std::uint16_t>(elapsed_ms * 1193182u / 65536000u);
}

}  // namespace vornikalo::platform

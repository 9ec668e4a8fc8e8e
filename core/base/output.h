// The output interface: where the engine's formatted text goes.
//
// Everything below the kernel link prints through this one record.  Each
// program fills it at start-up: the worksheet program with its routing to the
// worksheet, a writeto file or the kernel; a program without a window with
// standard output or a file of its own.  Until then text is dropped.
#pragma once

#include <cstddef>

struct TextOutput {
    // Passed to both functions unchanged: the program's own destination.
    void* state = nullptr;
    // One piece of formatted text, at most kOutputPiece - 1 bytes, possibly
    // empty; not NUL-terminated.
    void (*write)(void* state, const char* text, std::size_t length) = [](void*, const char*, std::size_t) {};
    // The text written so far is complete: show it or pass it on.
    void (*flush)(void* state) = [](void*) {};
};

extern TextOutput textoutput;

// One formatted piece: the size of the formatting buffer.  Longer text is
// passed on in parts of kOutputPiece - 1 bytes.
constexpr std::size_t kOutputPiece = 2048;

// Formatted output through textoutput.write.
void iprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// textoutput.flush.
void iflush();
// Prints text unchanged, in pieces that fit the formatting buffer.
void Printf1(const char* text);
void Printn(const char* text, std::size_t length);

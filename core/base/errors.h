// Error exits shared by the whole interface.
//
// A request that fails unwinds to its recovery point: `userror` throws a
// UserError that the recovery point (the kernel link's top level, the plot
// path, the worksheet file reader and writer) catches.  It must never cross an
// Xt or Xlib callback frame: callbacks catch at their own boundary.
#pragma once

#include <stdexcept>
#include <string>

struct UserError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Stores the message and unwinds the current request.
[[noreturn]] void userror(const std::string& text);

// Fatal internal error: "Nyra assertion error: %s\n" on standard error (and
// through the interface's output, once that is up), exit status 1.
[[noreturn]] void notimpl(const char* text);

// Fatal interface error: "Fatal Interface Error: " and the message on
// standard error, exit status 1.
[[noreturn]] void error_tty(const char* message);

// Called by notimpl after the message went to standard error, so that the
// kernel link can also print it through iprintf.  Unset until the link exists.
extern void (*notimpl_hook)(const char* text);

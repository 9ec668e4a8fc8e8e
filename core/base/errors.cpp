/*
 * Ends a failing request by throwing to its recovery point, or the whole process with exit status
 * 1 after a message on stderr.
 */
#include "errors.h"

#include <cstdio>
#include <cstdlib>

void (*notimpl_hook)(const char* text) = nullptr;

void userror(const std::string& text) { throw UserError(text); }

void notimpl(const char* text) {
    std::fprintf(stderr, "Nyra assertion error: %s\n", text);
    if (notimpl_hook != nullptr) notimpl_hook(text);
    std::exit(1);
}

void error_tty(const char* message) {
    std::fputs("Fatal Interface Error: ", stderr);
    std::fputs(message, stderr);
    std::exit(1);
}

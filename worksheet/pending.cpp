#include "pending.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dialogs.h"

// Without selection transfer the selection stays inside the worksheet.
int grab_selection(const char*, int) { return 1; }
void save_current_selection() {}

void file_error_dialog(const char* word) {
    const int err = errno;
    char text[512];
    std::snprintf(text, sizeof text, "Error on \"%s\" operation\nReason: %s (%d)", word ? word : "",
                  err > 0 ? std::strerror(err) : "unknown", err);
    error_dialog(text);
}

// Without selection transfer there is nothing to paste from other programs.
void request_selection(int, unsigned long) {}

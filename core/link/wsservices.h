// The services that the engine interface library calls in the worksheet
// window and the typesetter.  The library never links the window itself: it
// calls through this table, which the worksheet fills in at start-up
// (initio) and tests fill with their own stand-ins.  Every entry starts as a
// harmless default (do nothing, or report failure), so the library also runs
// without a window, as the stand-in tools do.
#pragma once

#include "area.h"
#include "dag.h"

struct WorksheetServices {
    // X start-up (the worksheet's initio): the toolkit removes its own options
    // from argc and argv.  The default has no window.
    void (*initio)(int* argc, char** argv) = [](int*, char**) {};

    // Event dispatch: wait for one X event and dispatch it / dispatch all
    // pending events without blocking.
    void (*DoOneEvent)() = [] {};
    void (*DoAllEvents)() = [] {};
    // The descriptor of the display connection, -1 without a window.
    int (*display_fd)() = [] { return -1; };

    // Output capture and output regions.
    void (*output_printline)(const char* text, int length) = [](const char*, int) {};
    void (*output_flush)() = [] {};
    void (*demand_text_flush)() = [] {};
    Area* (*init_output)(int kind, DAG d) = [](int, DAG) -> Area* { return nullptr; };
    void (*reinit_output)() = [] {};
    int (*xppFormat)(int context, DAG d) = [](int, DAG) { return 1; };  // 1: no typesetter

    // The prompt region and the canvas.
    void (*input_create)(int from_menu, const char* prompt, int parse_complete) =
        [](int, const char*, int) {};
    void (*make_canvas_sensitive)() = [] {};
    void (*refresh_screen)() = [] {};
    void (*pretend_to_press_enter)() = [] {};

    // Busy state, status bar, kernel-death notice, exit.
    void (*set_busy_status)(int busy) = [](int) {};
    void (*update_statuslabels)(const char* memory, const char* time) = [](const char*, const char*) {};
    void (*update_memory_label)(long bytes, long maxbytes) = [](long, long) {};
    void (*kernel_obituary)(int again) = [](int) {};
    void (*exiting_nyra)() = [] {};

    // The help viewer: shows a text file; 0 when it cannot be read.
    int (*printfile)(const char* path) = [](const char*) { return 0; };

    // The worksheet file text stream (used by the DAG text form).
    void (*sf_puts)(const char* text) = [](const char*) {};
    int (*sf_getc_s)() = [] { return -1; };
    void (*sf_ungetc)(int byte) = [](int) {};

    // The typesetter's label hook.
    void (*layout_Label)(DAG d, int n) = [](DAG, int) {};
};

extern WorksheetServices wsservices;

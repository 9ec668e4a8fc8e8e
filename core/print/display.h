// What the printers ask of the display a result is shown on: an output
// region per result, the typesetter, the label rows and the lines of a
// character-formatted result.  The program fills the record at start-up; the
// defaults have no display (no region, no typesetter, lines dropped).
#pragma once

#include "area.h"
#include "dag.h"

struct ResultDisplay {
    // Starts the output region of a result: kind 0 printed on one line,
    // kind 1 character-formatted.
    Area* (*init_output)(int kind, DAG d) = [](int, DAG) -> Area* { return nullptr; };
    // Starts the region over after the typesetter gave up on a result.
    void (*reinit_output)() = [] {};
    // Typesets a result; 0 when it was shown, 1 when there is no typesetter.
    int (*xppFormat)(int context, DAG d) = [](int, DAG) { return 1; };
    // Label n of the result, laid out by the typesetter.
    void (*layout_Label)(DAG d, int n) = [](DAG, int) {};
    // A line of a character-formatted result, straight to the display.
    void (*output_printline)(const char* text, int length) = [](const char*, int) {};
};

extern ResultDisplay resultdisplay;

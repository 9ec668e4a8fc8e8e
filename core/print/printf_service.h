// The kernel's printf request, formatted on the interface side.
#pragma once

#include "dag.h"

// Formats the request's arguments (an EXPSEQ: [1] a NAME holding the format,
// then the values, consumed in order) with the standard printf conversions and
// prints the pieces through iprintf.  Returns the empty sequence `null` on
// success, else a NAME holding one of "not enough arguments for printf",
// "expecting integer in printf", "expecting string in printf" or
// "invalid formatting command in printf"; pieces printed before an error stay
// printed.  The dispatcher calls it with printdirect set and BreakLongLines
// cleared.
//
// Conversions: d i o u x X p (an integer), e E f g G (any number, as a
// double), s and c (a NAME), a (any DAG, through the one-line printer;
// flags, width and precision ignored).  Flags - + blank # and 0, widths and
// precisions up to 1000 and the length modifiers l and h (dropped) are
// understood; a "*" width or precision is refused as an invalid formatting
// command.  Each conversion is rebuilt from its parsed parts before it is
// formatted, so the format text itself never reaches a formatting routine.
DAG mprintf(DAG arguments);

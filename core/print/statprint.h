// The statement and procedure printer: procedures, loops, conditionals,
// statement sequences and LOCAL and PARAM references as program text inside
// character boxes.  Short statements stand on one row; longer ones are
// stacked with their bodies indented by `indentamt` while the indentation is
// below half the screen width.
//
// While a procedure is printed, `pproc` holds it (LOCAL and PARAM references
// show its own names) and `scrindent` its indentation.
#pragma once

#include "box.h"
#include "dag.h"

// The box of d as program text; terminate = 1 asks for the statement's
// terminator (";", "od;", "fi;", "end;").  Also declared in format.h.
Box* PrtStat(int context, DAG d, int terminate);

// text itself when the kernel's reader takes it as a name, else a
// back-quoted copy (in the "string" area) with back quotes and backslashes
// doubled.
const char* FixNameString(const char* text);

// StrBox of FixNameString(text).
Box* NameBox(const char* text);

// The magnitude of a numeric product exponent / sum coefficient.
Box* ExponentNumberBox(DAG exponent);
Box* FactorNumberBox(DAG coefficient);

// The lister's printer variants: the engine's printers, run with the
// lister's fixed settings and its own rules (printvariant.h), the lister's
// prt, and the remember tables of printed procedures.
#pragma once

#include "dag.h"

namespace lister {

// Fills the printers' settings and rules for the lister: prettyprint 1,
// labelling on, labelwidth 20, screenwidth 79, indentamount 4, long lines
// broken; verboseproc 1 (2 with the program's -p).  Also makes the printers'
// constants the lister's own.
void init_printers(int verboseproc);

// Prints d formatted in characters with labels, the explicit-call flag 1:
// ends a partly written line first, paints the picture line by line and
// leaves one empty line after it.
void prt(DAG d);

// Queues the remember table of an assignment of a procedure; with flag 0
// prints the queue (each entry on a line of its own, ";" between them) and
// empties it.  1 when something was printed.
int MakeRemTables(DAG assign, int flag);

// Whether a name is back-quoted outside procedure text: it is made only of
// letters, digits, "/" and "_", and begins with a digit or holds a "/".
bool SimpleNeedsQuotes(const char* text);

}  // namespace lister

// The lister program: its start-up, the loop over the files of its command
// line, the output layer and the save printer that writes each listing.
#pragma once

#include <cstdio>

#include "dag.h"

namespace lister {

// ---------------------------------------------------------------- output

extern std::FILE* w_unit;  // standard output unless a listing file is open
extern int printdirect;    // while 1 text is written to w_unit, else dropped

// Makes the output interface write to w_unit.
void initio();
// Selects the output: "terminal" is standard output, any other path is
// opened with the given mode.  0 when it cannot be opened (standard output
// is selected again).
int Wopen(const char* path, const char* mode);
// Closes a listing file and selects standard output; false when the file
// could not be written completely.
bool Wclose();

// ---------------------------------------------------------------- program

extern int verboseproc_option;  // 1, or 2 with -p

// The installation's library path: "$ORVEK/lib", or "/usr/local/orvek/lib".
const char* sys_initialize();

// Writes the listing of a SAVE node: its sequence holds the saved names and,
// last, the NAME of the output path.
void nyrasave(DAG save);

// The whole program; the exit status.
int lister_main(int argc, char** argv);

}  // namespace lister

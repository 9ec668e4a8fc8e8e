// STAND-INS for the typesetter: the narrowest window that still lays out
// results, and the name map's line reader.  The typesetter replaces these
// entries.
#pragma once

// The narrowest main window that still lays out results.
int xMainWinMinWidth();
// One line of the nameMap resource: 0, or -1 when the line cannot be read.
int addNameTx(char* line);

// STAND-IN for the typesetter: the narrowest window that still lays out
// results.  The typesetter replaces this entry.
#pragma once

// The narrowest main window that still lays out results.
int xMainWinMinWidth();
// STAND-INS for the region font table and the typesetter: the three default
// region fonts loaded straight from their resource names, the window-size
// services that depend on them, and the name map's line reader.  The region
// font table and the typesetter replace these entries.
#pragma once

#include <X11/Xlib.h>

extern XFontStruct* StandinInputFont;
extern XFontStruct* StandinCommentFont;
extern XFontStruct* StandinOutputFont;

// Loads the three default fonts ("fixed" when a name does not load).
void initFonts();
// The typesetter's width and the screenwidth/screenheight settings from the
// canvas size and the default output font.
void new_output_width();
// The narrowest main window that still lays out results.
int xMainWinMinWidth();
// One line of the nameMap resource: 0, or -1 when the line cannot be read.
int addNameTx(char* line);

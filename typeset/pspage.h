// PostScript session output: the page model that regions ask for bands of
// the page, the document prologue and epilogue, text primitives for the
// region fonts, typeset results on the pages, and the print command.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dag.h"
#include "fonts.h"

// The page setup, hundredths of a point.
struct PageInfo {
    int paper = 0;  // 0 letter, 1 legal, 2 A4, 3 custom
    int unit = 0;   // 0 inches, 1 centimetres, 2 points
    int width = 61200, length = 79200;
    int left = 7200, right = 7200, top = 7200, bottom = 7200;
    int page_numbers = 1;
    int to_printer = 0;
};
extern PageInfo pageInfo;
extern int PSPageNumber;

// Starts the page model for a session into PSFptr: the physical and free
// sizes from pageInfo, no page yet.
void PSBeginSession();
void PSPrologue();
void PSNewPage();
void PSEpilogue();

// A band of height h: 1 when a new page was started for it.  x and y are the
// band's top-left corner from the sheet's top-left corner; used is what the
// band took of the page.
int PSGetPageOffset(int h, int* x, int* y, int* used = nullptr);
int PSFreePageLength();
int PSFreePageWidth();
int PSPhysicalPageLength();

// Text in region fonts (the entry's PostScript size and AFM metrics).
int PScharWidth(const FontEntry* font, int ch);
int PSFontHeight(const FontEntry* font);
int PSFontBaseline(const FontEntry* font);
int PSOutputLineWidthInChars(const FontEntry* font, int indent);
// Selects the font of the following strings.
void PS_setfont(const FontEntry* font);
// A run of n bytes with its top at (x, y) in the current font.
void PS_showstring(int x, int y, const char* text, int n);
void PS_separator();

// Loads the metrics of every region font in use; 0, or -1 when one of them
// has none (each named on standard error).
int psfontinit(const FontEntry* const* fonts, int n);

// Prints a typeset result onto the pages (DeviceLCB is switched to the
// PostScript device for the call).  0 printed, -1 no layout.
int psFormat(DAG dag);

// Runs "command <file" through the shell; the exit status (0 success).
int PSRunPrintCommand(const char* command, const char* file);

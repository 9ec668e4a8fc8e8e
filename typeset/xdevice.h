// The X11 device: the nine mathematics fonts (three fonts at three sizes)
// with their metrics, the measuring operations of X11_lcb in pixels, the
// extensible delimiter glyphs and the drawing of device-drawn notations.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "lcb.h"

// One font at one size level; the ints are in fontFact kind order.
struct MathFont {
    const char* name = nullptr;
    XFontStruct* fs = nullptr;
    int facts[11] = {};
    int widths[256] = {};  // advance width of every character code
};
extern MathFont MathFonts[3][3];  // [font][level]

// Where the fonts come from: the display and the names the output
// resources give ([font][level]: font 0 numbers, 1 variables, 2 symbols),
// the fontsize resource and the two indents.
struct XMathSetup {
    Display* display = nullptr;
    const char* names[3][3] = {};
    const char* fontsize = "medium";
    int first_indent = 10;
    int subseq_indent = 40;
};

// The setup of a display without output resources: New Century Schoolbook
// roman for numbers and italic for variables, and Symbol, at 24, 18 and 12
// points for the three levels.
XMathSetup default_math_setup(Display* display);

// Loads the fonts, fills X11_lcb and makes DeviceLCB point to it.  A small
// size that cannot be loaded ends the program ("Unable to load a complete
// font set.", exit status 255); larger sizes that fail only reduce the
// usable levels.
void xInitFonts(const XMathSetup& setup);

XFontStruct* xGetFdesc(int font, int level);
Font xGetFid(int font, int level);

// The extensible delimiters' glyph data of one level (for tests).
struct VGlyphLevel {
    bool usable = false;
    int min_height = 0;
    int width = 0;
    int stem_col = 0, stem_width = 0;
    int top_height = 0, bottom_height = 0, middle_height = 0, middle_ascent = 0;
    int bottom_offset = 0;  // shift that lines the bottom piece's stem up with the top's
    Pixmap top = 0, bottom = 0;
};
const VGlyphLevel* xGlyph(std::uint32_t type, int level);

// Trimming of one piece image (rows of at most 32 pixels, bit c = column
// c): the number of rows kept when the rows at the end (from_top false) or
// at the start (from_top true) that repeat the last or first row are
// dropped; the repeated row itself is kept once.
int trimmedRows(const std::uint32_t* rows, int n, bool from_top);
// The shift s (|s| <= 31) for which pattern shifted by s columns equals
// target, the smallest first; 0 when none does.
int stemOffset(std::uint32_t pattern, std::uint32_t target);

// Drawing with RenderGC.
void render_VSymbol(std::uint32_t type, Drawable d, int x, int y, int level, int height);
void render_VRoot(int level, Drawable d, int x, int y, int bar, int height);
void render_VSigma(int level, Drawable d, int x, int y, int width, int height);
void render_VPi(int level, Drawable d, int x, int y, int width, int height);
void render_VAbsBar(int level, Drawable d, int x, int y, int width, int height);

// For the box dump: loads the fonts the worksheet's application defaults
// name on the display of $DISPLAY; false without a display.
bool xOpenDefaultDevice(int avail_width, int level);

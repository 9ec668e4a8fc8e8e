// The device control block: every measurement of the layouts goes through
// the block DeviceLCB points to, so one layout code serves the X window (in
// pixels) and the printed forms.
#pragma once

#include <cstdint>

#include "xppbox.h"

// Math fonts and the kinds of font facts.
enum { MF_NORMAL = 0, MF_VARIABLE = 1, MF_SYMBOL = 2 };
enum {
    FF_HEIGHT = 0, FF_HALF = 1, FF_ASCENT = 2, FF_SPACE = 3, FF_MINSPACE = 4, FF_SUPX = 5,
    FF_SUPY = 6, FF_SUBX = 7, FF_SUBY = 8, FF_ULPOS = 9, FF_ULTHICK = 10,
};

struct LCB {
    int (*fontFact)(int font, int level, int kind);
    int (*mathCharWidth)(int ch, int font, int level);
    // Sets width, height and baseline of box for text; returns the left
    // overhang of the first glyph.
    int (*measureString)(const char* text, int font, int level, XppBox* box);
    XppBox* (*getNotationBox)(std::uint32_t type, int level);
    int (*minNoteHeight)(std::uint32_t type, int level);
    void (*sizeNote)(XppBox* box, int level, int height);
    std::int32_t availWidth = 0;
    std::int32_t maxBoxWidth = 0;
    std::int32_t firstIndent = 0;
    std::int32_t subseqIndent = 0;
    std::int32_t contReserve = 0;
    std::int32_t lineSpace = 0;
    std::int32_t minLevel = 0;
    std::int32_t maxLevel = 2;
    std::int32_t curLevel = 1;
};

extern LCB* DeviceLCB;
extern LCB X11_lcb;

void setMaxBoxWidth(LCB* lcb);
void setLineSpace(int level);

// The permanent notation boxes of one device: the fixed notations (types
// below 158) are measured once per type and level and shared; the
// device-drawn ones are made fresh per use, from the current area.
struct NotationCache {
    XppNBox* box[XN_DEVICE][3] = {};
    void flush();
};
// The text and font of a fixed notation (an empty text for a type without
// one); Symbol glyphs are their font codes.
const char* notationText(std::uint32_t type, int* font);
XppBox* cachedNotationBox(NotationCache& cache, std::uint32_t type, int level,
                          void (*facts)(XppNBox* box, int level));
// The sizing rule shared by the devices: height and first device word h,
// baseline h / 2; sum and product signs and bars take their width from it.
void sizeNoteCommon(XppBox* box, int level, int h);

// A device of fixed metrics, for tests and the box dump: every character of
// font f at level l has the same width, so layouts can be derived by hand.
// Level 0/1/2: char width 10/8/6, height 20/16/12, ascent 15/12/9, minimum
// space 4/3/2, superscript x 1, superscript y height / 2, subscript x 0,
// subscript y -(height / 4), underline position 2/2/1, thickness 2/1/1;
// sized delimiters are one character wide with a minimum height of twice
// the font height.  installTestDevice gives it the available width and the
// current level (first indent 10, subsequent indent 40, continuation
// reserve 30, as on the screen) and makes DeviceLCB point to it.
extern LCB Test_lcb;
void installTestDevice(int avail_width, int level);

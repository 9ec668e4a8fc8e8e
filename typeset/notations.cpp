// The notation table shared by the devices, the permanent cache of fixed
// notation boxes, and the test device of fixed metrics.
#include <cstring>

#include "lcb.h"
#include "layout.h"

// The font is set to normal first, and the symbol cases override it. The spaces inside a text
// count in its measured width. An unknown type gives an empty text, and the result is a constant
// that the caller must not free.
const char* notationText(std::uint32_t type, int* font) {
    *font = MF_NORMAL;
    switch (type) {
    case XN_PLUS: return " + ";
    case XN_MINUS: return " - ";
    case XN_LPAREN: return "(";
    case XN_RPAREN: return ")";
    case XN_EQUALS: *font = MF_SYMBOL; return " = ";
    case XN_NOTEQUAL: *font = MF_SYMBOL; return " \xB9 ";
    case XN_LESS: *font = MF_SYMBOL; return " < ";
    case XN_LESSEQ: *font = MF_SYMBOL; return " \xA3 ";
    case XN_AND: return " and ";
    case XN_NOT: return " not ";
    case XN_OR: return " or ";
    case XN_COMMA: return ", ";
    case XN_RANGE: return " .. ";
    case XN_ASSIGN: return " := ";
    case XN_ELLIPSIS: return " ... ";
    case XN_SLASH: return "/";
    case XN_LBRACE: return "{";
    case XN_RBRACE: return "}";
    case XN_LBRACKET: return "[";
    case XN_RBRACKET: return "]";
    case XN_UMINUS: return "-";
    case XN_COLON: return ":";
    case XN_ARROW: *font = MF_SYMBOL; return " \xAE ";
    case XN_LANGLE: *font = MF_SYMBOL; return " \xE1 ";
    case XN_RANGLE: *font = MF_SYMBOL; return " \xF1 ";
    case XN_QUOTE: return "'";
    case XN_DOT: return ".";
    default: return "";
    }
}

// Clearing the slots makes the next request build its box anew. Pointers handed out before a flush
// must no longer be used.
void NotationCache::flush() {
    for (auto& row : box)
        for (XppNBox*& b : row) {
            freePermNBox(b);
            b = nullptr;
        }
}

// Types below XN_DEVICE share one permanent box per type and level, so callers must not alter it.
// Other types get a new box per call, which the caller may resize, as sizeNoteCommon and
// layout_VRoot do.
XppBox* cachedNotationBox(NotationCache& cache, std::uint32_t type, int level,
                          void (*facts)(XppNBox* box, int level)) {
    // The level becomes an index into the cache, so it is held to 0 to 2; level 5 uses the boxes
    // of level 2.
    if (level < 0) level = 0;
    if (level > 2) level = 2;
    if (type < XN_DEVICE) {
        // The slot is taken by reference, so the new box is stored in the cache as it is made.
        XppNBox*& slot = cache.box[type][level];
        if (slot == nullptr) {
            slot = allocPermNBox(type, level);
            facts(slot, level);
        }
        return slot;
    }
    XppNBox* b = nbox(allocBox(type, level));
    facts(b, level);
    return b;
}

// Writes into the box, so it must not be one of the shared cached boxes.
void sizeNoteCommon(XppBox* box, int level, int h) {
    LCB* L = DeviceLCB;
    nbox(box)->dev[0] = h;
    box->height = h;
    box->baseline = h / 2;
    if (box->type == XN_SIGMA || box->type == XN_PI) {
        // The height grows by two line thicknesses while the baseline stays at h / 2. With h 40
        // and thickness 2, the box is 44 high and 30 wide with its baseline at 20.
        box->height = clampExtent(std::int64_t{h} + 2 * L->fontFact(MF_NORMAL, level, FF_ULTHICK));
        box->width = static_cast<int>(0.75 * h);
    } else if (box->type == XN_LABSBAR || box->type == XN_RABSBAR) {
        box->width = L->fontFact(MF_NORMAL, level, FF_ULTHICK);
    }
}

// ------------------------------------------------------------ the test device

namespace {

int lv(int level) { return level < 0 ? 0 : level > 2 ? 2 : level; }

// The metrics depend on level and kind alone; the font is ignored. FF_SUBY is negative, -5 at
// level 0, and unknown kinds give 0.
int testFact(int, int level, int kind) {
    static const int charw[3] = {10, 8, 6}, height[3] = {20, 16, 12}, ascent[3] = {15, 12, 9},
                     minspace[3] = {4, 3, 2}, ulpos[3] = {2, 2, 1}, ulthick[3] = {2, 1, 1};
    const int l = lv(level);
    switch (kind) {
    case FF_HEIGHT: return height[l];
    case FF_HALF: return height[l] / 2;
    case FF_ASCENT: return ascent[l];
    case FF_SPACE: return charw[l];
    case FF_MINSPACE: return minspace[l];
    case FF_SUPX: return 1;
    case FF_SUPY: return height[l] / 2;
    case FF_SUBX: return 0;
    case FF_SUBY: return -(height[l] / 4);
    case FF_ULPOS: return ulpos[l];
    case FF_ULTHICK: return ulthick[l];
    default: return 0;
    }
}

int testCharWidth(int, int, int level) { return testFact(0, level, FF_SPACE); }

int testMeasure(const char* text, int font, int level, XppBox* box) {
    // Each byte has the same width: three characters at level 0 measure 30, with height 20 and
    // baseline 10.
    box->width = clampExtent(static_cast<std::int64_t>(std::strlen(text)) * testFact(font, level, FF_SPACE));
    box->height = testFact(font, level, FF_HEIGHT);
    box->baseline = testFact(font, level, FF_HALF);
    return 0;
}

void testFacts(XppNBox* box, int level) {
    const std::uint32_t t = box->type;
    if (t < XN_DEVICE) {
        int font;
        const char* text = notationText(t, &font);
        box->bear = testMeasure(text, font, level, box);
        return;
    }
    // Device types have no text to measure. They get at most a width here and have no height until
    // they are sized.
    box->width = 0;
    if (t == XN_RADICAL) box->width = 2 * testFact(MF_NORMAL, level, FF_SPACE);
    if (t >= XN_TALL_LPAREN && t <= XN_INTEGRAL) box->width = testFact(MF_SYMBOL, level, FF_SPACE);
    box->height = 0;
    box->baseline = 0;
}

NotationCache test_notes;

XppBox* testNotation(std::uint32_t type, int level) { return cachedNotationBox(test_notes, type, level, testFacts); }

// The tall notations are at least two text heights high, 40 at level 0.
int testMinHeight(std::uint32_t type, int level) {
    return type >= XN_TALL_LPAREN && type <= XN_INTEGRAL ? 2 * testFact(MF_SYMBOL, level, FF_HEIGHT) : 0;
}

}  // namespace

// The functions are matched to the fields by position; installTestDevice fills in the fields used
// for widths, indents and levels.
LCB Test_lcb = {testFact, testCharWidth, testMeasure, testNotation, testMinHeight, sizeNoteCommon};

void installTestDevice(int avail_width, int level) {
    Test_lcb.availWidth = avail_width;
    Test_lcb.firstIndent = 10;
    Test_lcb.subseqIndent = 40;
    Test_lcb.contReserve = 30;
    Test_lcb.minLevel = 0;
    Test_lcb.maxLevel = 2;
    Test_lcb.curLevel = level;
    // Called once the widths, indents and levels are in place; the device becomes current last.
    // Boxes cached in test_notes stay valid over a new installation, since their metrics do not
    // depend on the available width.
    setMaxBoxWidth(&Test_lcb);
    DeviceLCB = &Test_lcb;
}

// Typeset boxes: the measured tree that the typesetter builds for one result,
// the lines it is broken into, and the cache that lets a sub-expression
// shared inside one DAG be laid out once per size level.
//
// Everything of one layout is bump-allocated from the area that is current
// while it runs (CurrentArea) and goes when that area is freed; only the
// permanent notation boxes and the XppResult record come from the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "area.h"
#include "dag.h"

// The area that layouts allocate from (the output region's own area while
// the screen layout runs).
extern Area* CurrentArea;

// Box types above the DAG codes: layout kinds and notations.
enum : std::uint32_t {
    XK_MATRIX = 43, XK_TABLE = 44, XK_ARRAY = 45, XK_PARENS = 46, XK_VAROPEXPR = 47,
    XK_LABELS = 48, XK_SCIFLOAT = 49, XK_SPECIAL = 50, XK_INTEGRAL = 51, XK_SUMSIGN = 52,
    XK_PRODSIGN = 53, XK_LIMIT = 54, XK_DERIV = 55, XK_EXP = 56, XK_COMPOSE = 57,

    XN_EMPTY = 128, XN_PLUS = 129, XN_MINUS = 130, XN_LPAREN = 131, XN_RPAREN = 132,
    XN_EQUALS = 133, XN_NOTEQUAL = 134, XN_LESS = 135, XN_LESSEQ = 136, XN_AND = 137,
    XN_NOT = 138, XN_OR = 139, XN_COMMA = 140, XN_RANGE = 141, XN_ASSIGN = 142,
    XN_ELLIPSIS = 143, XN_SLASH = 144, XN_LBRACE = 145, XN_RBRACE = 146, XN_LBRACKET = 147,
    XN_RBRACKET = 148, XN_UMINUS = 149, XN_COLON = 150, XN_ARROW = 151, XN_LANGLE = 152,
    XN_RANGLE = 153, XN_QUOTE = 154, XN_DOT = 155,
    XN_DEVICE = 158,  // this type and above are drawn by the device, sized per use
    XN_TALL_LPAREN = 159, XN_TALL_RPAREN = 160, XN_TALL_LBRACE = 161, XN_TALL_RBRACE = 162,
    XN_TALL_LBRACKET = 163, XN_TALL_RBRACKET = 164, XN_INTEGRAL = 165, XN_BAR = 166,
    XN_RADICAL = 167, XN_LITERAL = 168, XN_SOLIDUS = 169, XN_SIGMA = 170, XN_PI = 171,
    XN_LABSBAR = 172, XN_RABSBAR = 173,
};

// Bits of the level byte.
enum : std::uint8_t {
    XB_LEVEL = 0x03,       // size level: 0 large, 1 medium, 2 small
    XB_LITERAL = 0x04,     // fallback literal "<type>"
    XB_MULTILINE = 0x10,   // never fits on a line whole
    XB_PROPAGATED = 0x20,  // propagated upward from the children
    XB_UNBREAKABLE = 0x40, // placed whole on a line even when it does not fit
    XB_INHERITED = XB_MULTILINE | XB_PROPAGATED,
};

struct PDBox;

// The common head of every box.
struct XppBox {
    std::uint32_t type = 0;
    std::uint8_t level = 0;
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t baseline = 0;  // from the box top to its alignment line
};

// A box with children: operands (sub-expressions) and notations (signs,
// brackets, commas).
struct XppIBox : XppBox {
    std::int32_t nops = 0;
    std::int32_t nnotes = 0;
    PDBox* ops = nullptr;
    PDBox* notes = nullptr;
};

// A text leaf.  Long texts keep the running width at every kMarkStep-th
// character, so that a line showing a piece far into the text finds its
// start without measuring from the beginning.
struct XppLBox : XppBox {
    std::uint8_t fontbear = 0;  // font << 4 | left bearing
    const char* text = nullptr;
    std::int32_t length = 0;
    const std::int64_t* marks = nullptr;  // width of text[0 .. k * kMarkStep), or null
};
constexpr int kMarkStep = 64;
// For a leaf at x, the last running-width mark at or left of minx: the
// index of its character (the characters before it lie wholly left of
// minx), with its x in *at.  0 and x for a leaf without marks.
inline std::int32_t markBefore(const XppLBox* leaf, std::int64_t x, std::int64_t minx, std::int64_t* at) {
    *at = x;
    if (leaf->marks == nullptr) return 0;
    std::int32_t lo = 0, hi = leaf->length / kMarkStep;
    while (lo < hi) {
        const std::int32_t mid = (lo + hi + 1) / 2;
        if (x + leaf->marks[mid] <= minx) lo = mid;
        else hi = mid - 1;
    }
    *at = x + leaf->marks[lo];
    return lo * kMarkStep;
}

// A notation (operator sign, delimiter, bar).
struct XppNBox : XppBox {
    std::int32_t bear = 0;
    std::int32_t dev[2] = {0, 0};  // device words: bar length, full height ...
    PDBox* partner = nullptr;      // the other delimiter of a sized pair
};

// A placed child: offsets of its top-left corner from the parent's.
struct PDBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    XppBox* box = nullptr;
};

// One output line: a window onto the one box tree.
struct LineBlock {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t index = 0;
    std::int32_t top = 0;     // before the lines are finished: extra space above
    std::int32_t indent = 0;
    PDBox* root = nullptr;
    std::int32_t rootx = 0, rooty = 0;
    std::int32_t minx = 0, maxx = 0;  // relative to rootx
    std::int32_t miny = 0;
};

// A finished layout (heap record; the caller frees it with std::free).
struct XppResult {
    std::int32_t nlines = 0;
    LineBlock** lines = nullptr;
    PDBox* root = nullptr;
    std::int32_t total_height = 0;
    std::int32_t cursor_line = 0;  // used by the output region
    std::int32_t spare = 0;
};

// The code 1..63 of shifted type bits (INTPOS ...).
constexpr std::uint32_t codeOf(Word typebits) { return typebits >> 17; }

// Box kinds.
inline bool isLeaf(std::uint32_t t) { return t == 1 || t == 2 || t == 4 || t == 5 || t == 23 || t == 24; }
inline bool isNotation(std::uint32_t t) { return t > 128; }
// How a box was allocated (the literal 168 is a leaf).
inline bool leafKind(std::uint32_t t) { return t == XN_LITERAL || isLeaf(t); }
inline bool noteKind(std::uint32_t t) { return t > 128 && t != XN_LITERAL; }
inline int boxLevel(const XppBox* b) { return b->level & XB_LEVEL; }

inline XppIBox* ibox(XppBox* b) { return static_cast<XppIBox*>(b); }
inline XppLBox* lbox(XppBox* b) { return static_cast<XppLBox*>(b); }
inline XppNBox* nbox(XppBox* b) { return static_cast<XppNBox*>(b); }
inline const XppIBox* ibox(const XppBox* b) { return static_cast<const XppIBox*>(b); }
inline const XppLBox* lbox(const XppBox* b) { return static_cast<const XppLBox*>(b); }
inline const XppNBox* nbox(const XppBox* b) { return static_cast<const XppNBox*>(b); }

// Extents are kept well inside 32 bits: a result that would be wider (a
// shared huge number repeated many times) is clamped, never wrapped.
constexpr std::int64_t kMaxExtent = std::int64_t{1} << 29;
inline std::int32_t clampExtent(std::int64_t v) {
    return static_cast<std::int32_t>(v > kMaxExtent ? kMaxExtent : v < -kMaxExtent ? -kMaxExtent : v);
}

// Sums and expression sequences place their operands left to right, and
// their notations too, each list in index order (empty slots aside): a
// renderer drawing one line's window of a long row can start at the first
// child that reaches into it instead of walking every child before.  Only
// rows whose extent was not clamped keep that order.
constexpr int kRowSearchFrom = 32;  // fewer children are simply walked
inline bool isOrderedRow(const XppBox* b, int nchildren) {
    return (b->type == 11 || b->type == 21) && nchildren >= kRowSearchFrom && b->width < kMaxExtent;
}
// The first index i of children[0, n) from which on `before`(x of child,
// child box) is false, where `before` holds for a leading run of the
// non-empty children of an ordered row; an empty slot counts as the next
// non-empty child.
template <class Before>
int firstChildFrom(const PDBox* children, int n, Before before) {
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        int j = mid;
        while (j < hi && children[j].box == nullptr) ++j;
        if (j < hi && before(children[j].x, children[j].box)) lo = j + 1;
        else hi = mid;
    }
    return lo;
}

// Storage.
void* allocBytes(std::size_t n);
PDBox* allocPDBoxes(std::size_t n);
LineBlock* allocLBentry();
XppBox* allocBox(std::uint32_t type, int level);
XppNBox* allocPermNBox(std::uint32_t type, int level);
void freePermNBox(XppNBox* box);
void allocSubBoxes(XppBox* box, int nops, int nnotes);
void copyBoxDims(XppBox* dst, const XppBox* src);
// A copy of n bytes of text, NUL-terminated, in the current area.
char* allocText(const char* text, std::size_t n);

// The formatted-box cache of one layout.
struct FmtBoxEntry {
    FmtBoxEntry* next = nullptr;
    const Word* key = nullptr;
    XppBox* box[3] = {nullptr, nullptr, nullptr};
    std::int32_t prec[3] = {0, 0, 0};
};
void ClearFmtBoxTab();
FmtBoxEntry* LookupFmtBox(const Word* dag);
FmtBoxEntry* EnterFmtBox(const Word* dag);
void RemoveFmtBox(const Word* dag);
XppBox* getFormattedBox(const Word* dag, int level, int* prec);
void enterFormattedBox(const Word* dag, int level, XppBox** box, int prec);
void removeFormattedBox(const Word* dag);

// Allocation statistics (reported in the sizes of a 32-bit build).
extern int boxbytes, pdboxbytes, stringbytes, n_iboxes, n_nboxes, n_lboxes;
extern long total_boxbytes, total_pdboxbytes, total_stringbytes;
// Where the reports go (the worksheet's debug window); nowhere by default.
extern void (*xpp_debug_print)(const char* text);
void update_box_alloc_info(XppResult* result);
void dump_sizes();

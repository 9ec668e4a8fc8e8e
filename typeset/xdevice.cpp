/*
 * Loads three fonts at three sizes over one X connection, turns them into metric tables and
 * stretchable delimiter bitmaps, and publishes the measuring routines through X11_lcb, which
 * DeviceLCB then points to. xInitFonts has to run before any measuring or drawing, because it sets
 * the shared connection and fills the tables. Level 0 is the largest size and level 2 the
 * smallest; large levels may be dropped, but level 2 must load or the process ends. The layout
 * side asks for widths and minimum heights through the table, and the render functions later draw
 * from the same glyph data, so the two agree. All strokes go through the shared RenderGC, whose
 * attributes each routine sets as it needs them.
 */
#include "xdevice.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fonts.h"
#include "xrender.h"

// Indexed by font, then by level. Entries below X11_lcb.minLevel may have no loaded font or no
// metrics.
MathFont MathFonts[3][3];
LCB X11_lcb;

namespace {

// The connection of the latest xInitFonts call, null until then. Fonts and pixmaps belong to it,
// so they can't be used with another one.
Display* dpy = nullptr;
NotationCache x_notes;

// Clamps a level into table range: -1 becomes 0 and 5 becomes 2. It doesn't check that the level
// was loaded.
int lv(int level) { return level < 0 ? 0 : level > 2 ? 2 : level; }

// ---- Delimiter glyphs ----

struct VSymbolGlyph {
    std::uint32_t type;
    // Character codes in the symbol font. A middle of 0 means the glyph has only two ends joined
    // by a stem, as with parentheses; braces have a centre piece too.
    unsigned char top, middle, bottom;
    VGlyphLevel level[3];
};
VSymbolGlyph glyphs[] = {
    {XN_TALL_LPAREN, 0xE6, 0, 0xE8, {}},   {XN_TALL_RPAREN, 0xF6, 0, 0xF8, {}},
    {XN_TALL_LBRACKET, 0xE9, 0, 0xEB, {}}, {XN_TALL_RBRACKET, 0xF9, 0, 0xFB, {}},
    {XN_TALL_LBRACE, 0xEC, 0xED, 0xEE, {}}, {XN_TALL_RBRACE, 0xFC, 0xFD, 0xFE, {}},
    {XN_INTEGRAL, 0xF3, 0, 0xF5, {}},
};

// Null means the type has no stretchable glyph; callers take that as a normal answer.
VSymbolGlyph* glyphOf(std::uint32_t type) {
    for (VSymbolGlyph& g : glyphs)
        if (g.type == type) return &g;
    return nullptr;
}

struct Piece {
    int width = 0, height = 0, ascent = 0, lbearing = 0;
};

Piece measurePiece(XFontStruct* fs, unsigned char c) {
    char s[1] = {static_cast<char>(c)};
    int dir, asc, desc;
    XCharStruct o{};
    XTextExtents(fs, s, 1, &dir, &asc, &desc, &o);
    Piece p;
    // The width has to cover the ink as well as the advance. With width 8, left bearing -2 and
    // right bearing 9 the ink spans 11 columns, so 11 is used.
    p.width = std::max<int>(o.width, o.rbearing - std::min<int>(o.lbearing, 0));
    p.height = o.ascent + o.descent;
    p.ascent = o.ascent;
    p.lbearing = o.lbearing;
    return p;
}

// The rows of one piece drawn at x 0, each as a bit mask of its columns.
std::vector<std::uint32_t> pieceRows(XFontStruct* fs, unsigned char c, const Piece& p, int width) {
    // Bit 0 of a row is the leftmost column. The piece is drawn into an off-screen 1-bit pixmap
    // and read back, since Xlib gives no direct access to glyph bits.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(std::max(p.height, 0)), 0);
    if (p.height <= 0 || width <= 0) return rows;
    Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), static_cast<unsigned>(width),
                              static_cast<unsigned>(p.height), 1);
    XGCValues v;
    v.foreground = 0;
    v.background = 0;
    v.font = fs->fid;
    GC gc = XCreateGC(dpy, pm, GCForeground | GCBackground | GCFont, &v);
    XFillRectangle(dpy, pm, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(p.height));
    XSetForeground(dpy, gc, 1);
    char s[1] = {static_cast<char>(c)};
    // A negative left bearing would put ink left of the pixmap, so the origin moves right by that
    // amount. A positive bearing is kept as blank columns.
    XDrawString(dpy, pm, gc, -std::min(p.lbearing, 0), p.ascent, s, 1);
    XImage* img = XGetImage(dpy, pm, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(p.height), 1,
                            XYPixmap);
    if (img != nullptr) {
        // Each column becomes one bit of a 32-bit word, so width must not exceed 32; buildGlyph
        // checks this before calling. If no image came back, the rows stay blank.
        for (int r = 0; r < p.height; ++r)
            for (int col = 0; col < width; ++col)
                if (XGetPixel(img, col, r) & 1) rows[static_cast<std::size_t>(r)] |= std::uint32_t{1} << col;
        XDestroyImage(img);
    }
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pm);
    return rows;
}

// A 1-bit pixmap of rows [first, first + n) shifted right by shift columns.
Pixmap rowsPixmap(const std::vector<std::uint32_t>& rows, int first, int n, int width, int shift) {
    // 0 stands for no pixmap, and render_VSymbol skips the copy when it sees it.
    if (n <= 0 || width <= 0) return 0;
    Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), static_cast<unsigned>(width),
                              static_cast<unsigned>(n), 1);
    XGCValues v;
    v.foreground = 0;
    GC gc = XCreateGC(dpy, pm, GCForeground, &v);
    XFillRectangle(dpy, pm, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(n));
    XSetForeground(dpy, gc, 1);
    for (int r = 0; r < n; ++r) {
        const std::uint32_t bits = rows[static_cast<std::size_t>(first + r)];
        for (int c = 0; c < 32; ++c) {
            if (!(bits >> c & 1)) continue;
            // A negative shift moves the piece left. Pixels that land outside the width are
            // dropped, as the pixmap doesn't grow to hold them.
            const int col = c + shift;
            if (col >= 0 && col < width) XDrawPoint(dpy, pm, gc, col, r);
        }
    }
    XFreeGC(dpy, gc);
    return pm;
}

// Builds one glyph at one level; false when a piece is too wide for the
// 32-column images.
bool buildGlyph(VSymbolGlyph& g, int level) {
    XFontStruct* fs = MathFonts[MF_SYMBOL][level].fs;
    VGlyphLevel& out = g.level[level];
    const Piece top = measurePiece(fs, g.top);
    const Piece bottom = measurePiece(fs, g.bottom);
    Piece middle;
    if (g.middle != 0) middle = measurePiece(fs, g.middle);
    // All pieces share the widest width, so that their columns line up when stacked.
    const int width = std::max({top.width, bottom.width, middle.width});
    if (width > 32) return false;
    out.width = width;

    std::vector<std::uint32_t> trows = pieceRows(fs, g.top, top, width);
    std::vector<std::uint32_t> brows = pieceRows(fs, g.bottom, bottom, width);
    // The last row of the top piece is taken as the cross-section of the stem. A row with bits 3,
    // 4 and 5 set gives stem_col 3 and stem_width 3, which is the rectangle drawn to stretch the
    // glyph.
    const std::uint32_t tlast = trows.empty() ? 0 : trows.back();
    out.stem_col = 0;
    while (out.stem_col < 32 && !(tlast >> out.stem_col & 1)) ++out.stem_col;
    out.stem_width = 0;
    while (out.stem_col + out.stem_width < 32 && (tlast >> (out.stem_col + out.stem_width) & 1)) ++out.stem_width;
    // A blank last row runs the search up to 32. The column goes back to 0 and the width stays 0,
    // so no stem is drawn.
    if (out.stem_col >= 32) out.stem_col = 0;
    // Repeated stem rows are cut from the end of the top piece, and below from the start of the
    // bottom one, so that the glyph can shrink further; the drawn stem replaces them.
    out.top_height = trimmedRows(trows.data(), static_cast<int>(trows.size()), false);

    const std::uint32_t bfirst = brows.empty() ? 0 : brows.front();
    // The two ends may hold their stems in different columns. This shift brings the first row of
    // the bottom piece under the last row of the top one.
    out.bottom_offset = stemOffset(bfirst, tlast);
    const int bkeep = trimmedRows(brows.data(), static_cast<int>(brows.size()), true);
    const int bstart = static_cast<int>(brows.size()) - bkeep;
    out.bottom_height = bkeep;
    out.top = rowsPixmap(trows, 0, out.top_height, width, 0);
    out.bottom = rowsPixmap(brows, bstart, bkeep, width, out.bottom_offset);
    out.middle_height = middle.height;
    out.middle_ascent = middle.ascent;
    // The height with the pieces stacked and no added stem. render_VSymbol fills anything beyond
    // it with stem.
    out.min_height = out.top_height + out.bottom_height + (g.middle != 0 ? middle.height : 0);
    out.usable = true;
    return true;
}

// ---- Metrics ----

bool property(XFontStruct* fs, const char* name, long* value) {
    // The value is cut to 32 bits and read as signed, because a font property can be negative
    // while Xlib hands it over as unsigned: 0xFFFFFFFD becomes -3. When the property is absent,
    // *value is left alone and false tells the caller to use its fallback.
    unsigned long v = 0;
    if (!XGetFontProperty(fs, XInternAtom(dpy, name, False), &v)) return false;
    *value = static_cast<long>(static_cast<std::int32_t>(v));
    return true;
}

int textWidth(XFontStruct* fs, const char* s, int n) {
    int dir, asc, desc;
    XCharStruct o{};
    XTextExtents(fs, s, n, &dir, &asc, &desc, &o);
    return o.width;
}

// Font properties win where the font has them; otherwise each fact is estimated from the font's
// bounds. The heights set here are provisional until equalise has seen all three fonts of the
// level.
void fontMetrics(MathFont& m, int level) {
    XFontStruct* fs = m.fs;
    int* f = m.facts;
    const int height = fs->ascent + fs->descent;
    f[FF_HEIGHT] = height;
    f[FF_ASCENT] = fs->ascent;
    f[FF_SPACE] = textWidth(fs, " ", 1);
    long v;
    f[FF_MINSPACE] = property(fs, "MIN_SPACE", &v) ? static_cast<int>(v) : f[FF_SPACE];
    if (property(fs, "SUPERSCRIPT_X", &v)) {
        f[FF_SUPX] = static_cast<int>(v);
    } else if (fs->max_bounds.rbearing > fs->max_bounds.width) {
        // Slanted glyphs can lean past their advance, so the superscript moves right by a little
        // more than the largest overhang: 10 pixels give 11.
        const int diff = fs->max_bounds.rbearing - fs->max_bounds.width;
        f[FF_SUPX] = static_cast<int>(1.1 * diff);
        if (f[FF_SUPX] == 0) f[FF_SUPX] = diff + 1;
    } else {
        f[FF_SUPX] = 1;
    }
    // The x-height gives a better estimate than the full height. With an X_HEIGHT of 10 the
    // fallback raise is 9; without one, a font 20 high gives 10.
    long xh = 0;
    const bool has_xh = property(fs, "X_HEIGHT", &xh);
    if (property(fs, "SUPERSCRIPT_Y", &v))
        f[FF_SUPY] = static_cast<int>(v);
    else
        f[FF_SUPY] = has_xh ? static_cast<int>(0.9 * xh) : static_cast<int>(0.5 * height);
    f[FF_SUBX] = property(fs, "SUBSCRIPT_X", &v) ? static_cast<int>(v) : 0;
    if (property(fs, "SUBSCRIPT_Y", &v))
        f[FF_SUBY] = static_cast<int>(v);
    else
        f[FF_SUBY] = has_xh ? static_cast<int>(-0.5 * xh) : static_cast<int>(-0.5 * height);
    f[FF_ULPOS] = property(fs, "UNDERLINE_POSITION", &v) ? static_cast<int>(v) : static_cast<int>(0.5 * fs->descent);
    f[FF_ULTHICK] = property(fs, "UNDERLINE_THICKNESS", &v) ? static_cast<int>(v) : level == 0 ? 2 : 1;
    for (int c = 0; c < 256; ++c) {
        char s[1] = {static_cast<char>(c)};
        m.widths[c] = textWidth(fs, s, 1);
    }
}

// Gives the three fonts of a level one ascent and one height, so that mixed text shares a line.
// Ascents 10, 12, 11 with heights 14, 15, 16 get ascent 12; the heights become 16, 15, 17, then 17
// for all, and FF_HALF is 8. It needs fontMetrics to have run on all three, and must run once per
// load.
void equalise(int level) {
    int a = 0;
    for (auto& font : MathFonts) a = std::max(a, font[level].facts[FF_ASCENT]);
    int h = 0;
    for (auto& font : MathFonts) {
        int* f = font[level].facts;
        f[FF_HEIGHT] += a - f[FF_ASCENT];
        f[FF_ASCENT] = a;
        h = std::max(h, f[FF_HEIGHT]);
    }
    for (auto& font : MathFonts) {
        font[level].facts[FF_HEIGHT] = h;
        font[level].facts[FF_HALF] = h / 2;
    }
}

// ---- The LCB operations ----

int xFontFact(int font, int level, int kind) {
    // A font or kind out of range yields 0, whereas a level out of range is clamped.
    if (font < 0 || font > 2 || kind < 0 || kind > 10) return 0;
    return MathFonts[font][lv(level)].facts[kind];
}

int xCharWidth(int ch, int font, int level) {
    if (font < 0 || font > 2) return 0;
    // The mask lets a negative char index the table: -1 reads entry 255.
    return MathFonts[font][lv(level)].widths[ch & 0xFF];
}

// Fills the box and returns how far the ink reaches left of the origin, which the box width
// already includes. An unknown font is measured as font 0.
int xMeasure(const char* text, int font, int level, XppBox* box) {
    if (font < 0 || font > 2) font = 0;
    const MathFont& m = MathFonts[font][lv(level)];
    const std::size_t n = std::strlen(text);
    // XTextExtents takes an int count: long texts are measured in pieces.
    std::int64_t width = 0;
    int lbearing = 0, rbearing = 0, ascent = 0, descent = 0;
    constexpr std::size_t kPiece = 1 << 16;
    // The test on at == 0 lets empty text through once, so it still gets a box of normal line
    // height.
    for (std::size_t at = 0; at < n || at == 0; at += kPiece) {
        const int k = static_cast<int>(std::min(kPiece, n - at));
        int dir, asc, desc;
        XCharStruct o{};
        XTextExtents(m.fs, text + at, k, &dir, &asc, &desc, &o);
        if (at == 0) lbearing = o.lbearing;
        // Right bearing is counted from the start of the whole text, so the width of the earlier
        // pieces is added; the cap keeps the sum within an int.
        rbearing = static_cast<int>(std::min<std::int64_t>(width + o.rbearing, kMaxExtent));
        ascent = std::max<int>(ascent, o.ascent);
        descent = std::max<int>(descent, o.descent);
        width += o.width;
        if (n == 0) break;
    }
    const int overhang = lbearing < 0 ? -lbearing : 0;
    // Ink can end beyond the advance. An overhang of 2, an advance of 50 and a right bearing of 53
    // give a width of 55.
    const std::int64_t w = std::abs(rbearing) > width ? std::abs(rbearing) : width;
    box->width = clampExtent(overhang + w);
    box->height = std::max(ascent + descent, m.facts[FF_HEIGHT]);
    box->baseline = m.facts[FF_HALF];
    return overhang;
}

void xNotationFacts(XppNBox* box, int level) {
    const std::uint32_t t = box->type;
    if (t < XN_DEVICE) {
        int font;
        const char* text = notationText(t, &font);
        // Only the low four bits of the overhang are kept, so values up to 15 survive exactly.
        box->bear = xMeasure(text, font, level, box) & 0xF;
        return;
    }
    // Drawn notations have no height of their own here, since their render functions are given
    // one. The radical's two spaces match the tick and rising stroke in render_VRoot, and
    // delimiters take the width of their built glyph.
    box->width = 0;
    if (t == XN_RADICAL) box->width = 2 * xFontFact(MF_NORMAL, level, FF_SPACE);
    if (const VSymbolGlyph* g = glyphOf(t)) box->width = g->level[lv(level)].width;
    box->height = 0;
    box->baseline = 0;
}

XppBox* xNotation(std::uint32_t type, int level) { return cachedNotationBox(x_notes, type, level, xNotationFacts); }

int xMinHeight(std::uint32_t type, int level) {
    const VSymbolGlyph* g = glyphOf(type);
    return g != nullptr ? g->level[lv(level)].min_height : 0;
}

// Called when even level 2 is unusable, as there is no smaller size to fall back on.
[[noreturn]] void incompleteSet() {
    std::fputs("Unable to load a complete font set.\n", stderr);
    std::exit(-1);
}

}  // namespace

// Counts the rows to keep after dropping repeats at one end, leaving one row of the run. For rows
// A B S S S trimmed at the end the result is 3 (A B S); for S S S B A with from_top it is also 3,
// meaning the last three. A non-empty piece keeps at least one row.
int trimmedRows(const std::uint32_t* rows, int n, bool from_top) {
    if (n <= 0) return 0;
    int keep = n;
    if (from_top) {
        while (keep > 1 && rows[n - keep + 1] == rows[0]) --keep;
    } else {
        while (keep > 1 && rows[keep - 2] == rows[n - 1]) --keep;
    }
    return keep;
}

// Finds the column shift that turns pattern into target, positive to the right. Pattern 6 and
// target 24 give 2, since 6 << 2 is 24; swapped, they give -2. Patterns that no shift can match
// give 0, which leaves the piece where it is.
int stemOffset(std::uint32_t pattern, std::uint32_t target) {
    if (pattern == target) return 0;
    for (int s = 1; s <= 31; ++s) {
        if ((pattern << s) == target) return s;
        if ((pattern >> s) == target) return -s;
    }
    return 0;
}

void xInitFonts(const XMathSetup& setup) {
    // Loading again (a test, or another display) gives back the fonts of the
    // last load on the same connection.
    for (auto& font : MathFonts)
        for (MathFont& m : font) {
            if (m.fs != nullptr && dpy == setup.display) XFreeFont(dpy, m.fs);
            m = MathFont();
        }
    dpy = setup.display;
    FontDisplay = dpy;
    // Notation boxes depend on the font metrics, so those from the previous load must go.
    x_notes.flush();
    int min_level = 0;
    // Works from the smallest size up, so the usable levels form an unbroken range ending at 2. If
    // level 0 fails, min_level becomes 1 and levels 1 and 2 stay in use. The inner loop goes on
    // after a failure, so every missing font of that level is reported.
    for (int level = 2; level >= 0; --level) {
        bool ok = true;
        for (int font = 0; font < 3; ++font) {
            MathFont& m = MathFonts[font][level];
            m.name = setup.names[font][level];
            m.fs = m.name != nullptr ? XLoadQueryFont(dpy, m.name) : nullptr;
            if (m.fs == nullptr) {
                std::fprintf(stderr, "Failure loading font \"%s\"\n", m.name != nullptr ? m.name : "");
                ok = false;
            }
        }
        if (!ok) {
            if (level == 2) incompleteSet();
            min_level = level + 1;
            break;
        }
    }
    // The three fonts of a level must all be measured before equalise compares them.
    for (int level = 2; level >= min_level; --level) {
        for (auto& font : MathFonts) fontMetrics(font[level], level);
        equalise(level);
    }
    // Delimiter glyphs: a level whose pieces are too wide for the glyph
    // images is not used (and neither are the larger ones).
    for (VSymbolGlyph& g : glyphs)
        for (VGlyphLevel& l : g.level) l = VGlyphLevel();
    // Raising min_level on failure also ends the loop: a failure at level 1 sets it to 2, and the
    // next level, 0, is below that.
    for (int level = 2; level >= min_level; --level) {
        bool ok = true;
        for (VSymbolGlyph& g : glyphs) ok = ok && buildGlyph(g, level);
        if (!ok) {
            std::fputs("character image exceeds 32 bits\n", stderr);
            if (level == 2) incompleteSet();
            min_level = level + 1;
        }
    }
    X11_lcb.fontFact = xFontFact;
    X11_lcb.mathCharWidth = xCharWidth;
    X11_lcb.measureString = xMeasure;
    X11_lcb.getNotationBox = xNotation;
    X11_lcb.minNoteHeight = xMinHeight;
    X11_lcb.sizeNote = sizeNoteCommon;
    X11_lcb.minLevel = min_level;
    X11_lcb.maxLevel = 2;
    const char* size = setup.fontsize != nullptr ? setup.fontsize : "";
    // Any other size, a null one included, selects level 2.
    int cur = std::strcmp(size, "large") == 0 ? 0 : std::strcmp(size, "medium") == 0 ? 1 : 2;
    // A size that couldn't be loaded falls back to the largest one that could: "large" with
    // min_level 1 gives level 1.
    X11_lcb.curLevel = std::max(cur, min_level);
    X11_lcb.firstIndent = setup.first_indent;
    X11_lcb.subseqIndent = setup.subseq_indent;
    X11_lcb.contReserve = 30;
    setMaxBoxWidth(&X11_lcb);
    DeviceLCB = &X11_lcb;
}

// The clamp only keeps the index in range. Callers should pass a level from X11_lcb.minLevel up,
// where a font is sure to be loaded.
XFontStruct* xGetFdesc(int font, int level) { return MathFonts[font][lv(level)].fs; }
Font xGetFid(int font, int level) { return MathFonts[font][lv(level)].fs->fid; }

// The pointer refers to the static table, so it isn't the caller's to free, and the next
// xInitFonts rewrites what it points to.
const VGlyphLevel* xGlyph(std::uint32_t type, int level) {
    const VSymbolGlyph* g = glyphOf(type);
    return g != nullptr ? &g->level[lv(level)] : nullptr;
}

// ---- Drawing ----

namespace {
// Never below 1, because X treats width 0 as a special thin line drawn by a device-dependent
// method.
int thickness(int level) { return std::max(xFontFact(MF_NORMAL, level, FF_ULTHICK), 1); }
void lineStyle(int width, int cap, int join = JoinMiter) {
    // This changes the shared RenderGC and nothing restores it, so set the style before each group
    // of lines.
    XSetLineAttributes(dpy, RenderGC, static_cast<unsigned>(width), LineSolid, cap, join);
}
void line(Drawable d, int x1, int y1, int x2, int y2) { XDrawLine(dpy, d, RenderGC, x1, y1, x2, y2); }
}  // namespace

void render_VSymbol(std::uint32_t type, Drawable d, int x, int y, int level, int height) {
    const VSymbolGlyph* g = glyphOf(type);
    if (g == nullptr) return;
    const VGlyphLevel& gl = g->level[lv(level)];
    if (!gl.usable) return;
    // A height below min_height leaves no gap, and the glyph is then drawn taller than asked.
    const int gap = std::max(0, height - gl.min_height);
    int at = y;
    if (gl.top != 0)
        XCopyPlane(dpy, gl.top, d, RenderGC, 0, 0, static_cast<unsigned>(gl.width),
                   static_cast<unsigned>(gl.top_height), x, at, 1);
    at += gl.top_height;
    // Moves down even when there is no stem to draw, so the next piece still lands at the right
    // height.
    auto stem = [&](int h) {
        if (h > 0 && gl.stem_width > 0)
            XFillRectangle(dpy, d, RenderGC, x + gl.stem_col, at, static_cast<unsigned>(gl.stem_width),
                           static_cast<unsigned>(h));
        at += h;
    };
    if (g->middle == 0) {
        stem(gap);
    } else {
        // The centre piece splits the gap, and the odd pixel goes below it: a gap of 17 becomes 8
        // above and 9 below.
        stem(gap / 2);
        // The symbol font stays set in RenderGC afterwards, so text drawn later has to set its
        // own.
        XSetFont(dpy, RenderGC, xGetFid(MF_SYMBOL, level));
        const char s[1] = {static_cast<char>(g->middle)};
        XDrawString(dpy, d, RenderGC, x, at + gl.middle_ascent, s, 1);
        at += gl.middle_height;
        stem(gap - gap / 2);
    }
    if (gl.bottom != 0)
        XCopyPlane(dpy, gl.bottom, d, RenderGC, 0, 0, static_cast<unsigned>(gl.width),
                   static_cast<unsigned>(gl.bottom_height), x, at, 1);
}

void render_VRoot(int level, Drawable d, int x, int y, int bar, int height) {
    const int t = thickness(level);
    // One space sets the scale of the sign. With a space of 5, height 20 and bar 30 at the origin,
    // the thick tick runs (0,15) to (5,20), the thin stroke rises to (10,0), and the bar ends at
    // (40,0).
    const int s = xFontFact(MF_NORMAL, level, FF_SPACE);
    const int bottom = y + height;
    lineStyle(2 * t, CapButt);
    line(d, x, bottom - s, x + s, bottom);
    lineStyle(t, CapButt);
    line(d, x + s, bottom, x + 2 * s, y);
    line(d, x + 2 * s, y, x + 2 * s + bar, y);
}

void render_VSigma(int level, Drawable d, int x, int y, int w, int h) {
    const int t = thickness(level);
    // Room for the thick bottom stroke is kept back from the height. With w 20, h 24 and t 1 the
    // path is (20,22), (0,22), (12,11), (0,0), and the thin top line ends at x 18. One connected
    // path lets the corners be mitred.
    const int hh = h - 2 * t;
    XPoint p[4] = {{static_cast<short>(x + w), static_cast<short>(y + hh)},
                   {static_cast<short>(x), static_cast<short>(y + hh)},
                   {static_cast<short>(x + static_cast<int>(0.6 * w)), static_cast<short>(y + static_cast<int>(0.5 * hh))},
                   {static_cast<short>(x), static_cast<short>(y)}};
    lineStyle(2 * t, CapNotLast, JoinMiter);
    XDrawLines(dpy, d, RenderGC, p, 4, CoordModeOrigin);
    lineStyle(t, CapProjecting);
    line(d, x, y, x + static_cast<int>(0.9 * w), y);
}

void render_VPi(int level, Drawable d, int x, int y, int w, int h) {
    const int t = thickness(level);
    // The legs stop short of the full height to leave room for the feet. For w 100 they stand at
    // 20 and 80, with feet from 0 to 35 and from 65 to 100.
    const int yb = y + h - 2 * t;
    lineStyle(2 * t, CapButt);
    line(d, x + static_cast<int>(0.2 * w), y, x + static_cast<int>(0.2 * w), yb);
    line(d, x + static_cast<int>(0.8 * w), y, x + static_cast<int>(0.8 * w), yb);
    lineStyle(t, CapButt);
    XSegment s[3] = {{static_cast<short>(x), static_cast<short>(yb), static_cast<short>(x + static_cast<int>(0.35 * w)), static_cast<short>(yb)},
                     {static_cast<short>(x + static_cast<int>(0.65 * w)), static_cast<short>(yb), static_cast<short>(x + w), static_cast<short>(yb)},
                     {static_cast<short>(x), static_cast<short>(y), static_cast<short>(x + w), static_cast<short>(y)}};
    XDrawSegments(dpy, d, RenderGC, s, 3);
}

void render_VAbsBar(int level, Drawable d, int x, int y, int, int h) {
    lineStyle(thickness(level), CapButt);
    line(d, x, y, x, y + h);
}

XMathSetup default_math_setup(Display* display) {
    XMathSetup s;
    s.display = display;
    // Rows are the font index and columns the level. The number in each name is the point size in
    // tenths, so levels 0 to 2 are 24, 18 and 12 points.
    static const char* const names[3][3] = {
        {"-adobe-new century schoolbook-medium-r-normal--*-240-*", "-adobe-new century schoolbook-medium-r-normal--*-180-*",
         "-adobe-new century schoolbook-medium-r-normal--*-120-*"},
        {"-adobe-new century schoolbook-medium-i-normal--*-240-*", "-adobe-new century schoolbook-medium-i-normal--*-180-*",
         "-adobe-new century schoolbook-medium-i-normal--*-120-*"},
        {"-adobe-symbol-medium-r-normal--*-240-*", "-adobe-symbol-medium-r-normal--*-180-*",
         "-adobe-symbol-medium-r-normal--*-120-*"},
    };
    for (int f = 0; f < 3; ++f)
        for (int l = 0; l < 3; ++l) s.names[f][l] = names[f][l];
    return s;
}

// Returns false only when the display can't be opened; a missing level 2 font ends the process
// instead. The level must be 0 to 2, as it indexes sizes directly. On success the connection stays
// open for later drawing.
bool xOpenDefaultDevice(int avail_width, int level) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XMathSetup s = default_math_setup(display);
    static const char* const sizes[3] = {"large", "medium", "small"};
    s.fontsize = sizes[level];
    xInitFonts(s);
    X11_lcb.availWidth = avail_width;
    // Repeated after the call inside xInitFonts, because availWidth has only now been set.
    setMaxBoxWidth(&X11_lcb);
    return true;
}

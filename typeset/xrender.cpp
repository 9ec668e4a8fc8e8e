// X11 rendering: walks the box tree below a line's root, drawing leaves and
// notations, clipped to the line's window so that a box shared by several
// lines (a split number, a broken sum) shows only its part on each.
#include "xrender.h"

#include <algorithm>
#include <string>

#include "fonts.h"
#include "lcb.h"
#include "xdevice.h"

std::int64_t MinX = 0, MaxX = 0, RenderOfsX = 0;
int IndentX = 0;
std::int64_t RenderRightX = 0;
GC RenderGC = nullptr;
int RenderOp = 0;
int HighLightOn = 0;
unsigned long RenderFG = 0, RenderBG = 0;
int (*pbox_selected)(const PDBox* pd) = [](const PDBox*) { return 0; };

namespace {

Display* dpy() { return FontDisplay; }

bool skipped() { return RenderOp != 0 && !HighLightOn; }

// Text of any length, in pieces of at most 255 bytes (the most one text
// item of a request carries).  Only the glyphs are drawn, not the font's
// background box: pieces lie close together (a bound over a sum sign, an
// exponent beside a bracket), and a background box would wipe out the
// neighbour drawn before it.  The canvas is cleared before every redraw,
// and a selected region's highlight is painted before its text.
void drawText(Drawable d, int font, int level, int x, int y, const char* text, std::int64_t n) {
    XSetFont(dpy(), RenderGC, xGetFid(font, level));
    const MathFont& m = MathFonts[font][level];
    while (n > 0) {
        const int k = static_cast<int>(std::min<std::int64_t>(n, 255));
        XDrawString(dpy(), d, RenderGC, x, y, text, k);
        for (int i = 0; i < k; ++i) x += m.widths[static_cast<unsigned char>(text[i])];
        text += k;
        n -= k;
    }
}

int leafFont(const XppLBox* l) { return std::min(l->fontbear >> 4, 2); }

void render_leaf(const XppLBox* leaf, Drawable d, std::int64_t x, int y) {
    if (skipped()) return;
    const int font = leafFont(leaf), level = boxLevel(leaf);
    drawText(d, font, level, static_cast<int>(x + (leaf->fontbear & 0xF)),
             y + DeviceLCB->fontFact(font, level, FF_ASCENT), leaf->text, leaf->length);
}

// The part of a leaf inside [MinX, MaxX]; x in tree coordinates.
void l_render_leaf(const XppLBox* leaf, Drawable d, std::int64_t x, int y) {
    if (skipped()) return;
    const int font = leafFont(leaf), level = boxLevel(leaf);
    const int* widths = MathFonts[font][level].widths;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(leaf->text);
    const std::int32_t n = leaf->length;
    // Skip the characters left of the window, starting from the nearest
    // running-width mark rather than from the first character.
    std::int32_t i = 0;
    std::int64_t at = x;
    if (leaf->marks != nullptr) {
        const std::int32_t nmarks = n / kMarkStep + 1;
        std::int32_t lo = 0, hi = nmarks - 1;
        while (lo < hi) {
            const std::int32_t mid = (lo + hi + 1) / 2;
            if (x + leaf->marks[mid] <= MinX) lo = mid; else hi = mid - 1;
        }
        i = lo * kMarkStep;
        at = x + leaf->marks[lo];
    }
    while (i < n && at + widths[t[i]] <= MinX) at += widths[t[i++]];
    const std::int32_t first = i;
    const std::int64_t start = at;
    while (i < n && at + widths[t[i]] <= MaxX) at += widths[t[i++]];
    if (i > first) {
        drawText(d, font, level, static_cast<int>(start + (leaf->fontbear & 0xF) - RenderOfsX),
                 y + DeviceLCB->fontFact(font, level, FF_ASCENT), leaf->text + first, i - first);
    }
    if (i < n) {
        // The continuation mark of a split number or name.
        drawText(d, font, level, static_cast<int>(at - RenderOfsX + DeviceLCB->fontFact(font, level, FF_SPACE)),
                 y + DeviceLCB->fontFact(font, level, FF_ASCENT), "\\", 1);
    }
}

void render_notation(XppBox* box, Drawable d, std::int64_t x64, int y) {
    if (skipped()) return;
    LCB* L = DeviceLCB;
    const int x = static_cast<int>(x64);
    const int level = boxLevel(box);
    const XppNBox* nb = nbox(box);
    const int t = std::max(L->fontFact(MF_NORMAL, level, FF_ULTHICK), 1);
    switch (box->type) {
    case XN_TALL_LPAREN: case XN_TALL_RPAREN: case XN_TALL_LBRACE: case XN_TALL_RBRACE:
    case XN_TALL_LBRACKET: case XN_TALL_RBRACKET: case XN_INTEGRAL:
        render_VSymbol(box->type, d, x, y, level, box->height);
        break;
    case XN_BAR:
        XFillRectangle(dpy(), d, RenderGC, x, y, static_cast<unsigned>(std::max(nb->dev[0], 0)),
                       static_cast<unsigned>(t));
        break;
    case XN_RADICAL:
        render_VRoot(level, d, x, y, nb->dev[0], nb->dev[1]);
        break;
    case XN_LITERAL:
        render_leaf(lbox(box), d, x64, y);
        break;
    case XN_SOLIDUS:
        XSetLineAttributes(dpy(), RenderGC, static_cast<unsigned>(t), LineSolid, CapButt, JoinMiter);
        XDrawLine(dpy(), d, RenderGC, x + static_cast<int>(0.2 * box->width), y + box->height,
                  x + static_cast<int>(0.8 * box->width), y);
        break;
    case XN_SIGMA:
        render_VSigma(level, d, x, y, box->width, box->height);
        break;
    case XN_PI:
        render_VPi(level, d, x, y, box->width, box->height);
        break;
    case XN_LABSBAR:
    case XN_RABSBAR:
        render_VAbsBar(level, d, x, y, box->width, box->height);
        break;
    default: {
        if (box->type >= XN_DEVICE) break;
        int font;
        const char* text = notationText(box->type, &font);
        const int ascent = L->fontFact(font, level, FF_ASCENT);
        if (font == MF_SYMBOL && text[0] != '\0') {
            // Symbol texts are a glyph between two blanks: the glyph alone.
            const std::size_t n = std::char_traits<char>::length(text);
            drawText(d, font, level, x + L->fontFact(MF_SYMBOL, level, FF_SPACE), y + ascent, text + n / 2, 1);
        } else if (text[0] != '\0') {
            drawText(d, font, level, x + nb->bear, y + ascent, text, static_cast<std::int64_t>(std::char_traits<char>::length(text)));
        }
        break;
    }
    }
}

// Draws one child, highlighted when the selection query says so.
template <class F>
void child(const PDBox& pd, F draw) {
    const bool hl = pbox_selected(&pd) && !HighLightOn;
    if (hl) highlight_on();
    draw();
    if (hl) highlight_off();
}

// Row-like boxes keep their children in x order without overlap, so the
// first child that reaches into the window can be found by bisection.
bool rowLike(const XppBox* b) { return b->type == 11 || b->type == 21 || b->type == 22; }

// The first child that reaches into the window (empty slots, a sum's
// absent coefficient parts, count as the box after them).
int firstReaching(const PDBox* kids, int n, std::int64_t x) {
    return firstChildFrom(kids, n, [&](std::int32_t cx, const XppBox* c) { return x + cx + c->width <= MinX; });
}

}  // namespace

void highlight_on() {
    HighLightOn = 1;
    if (RenderOp != 1) {
        XSetForeground(dpy(), RenderGC, RenderBG);
        XSetBackground(dpy(), RenderGC, RenderFG);
    }
}

void highlight_off() {
    HighLightOn = 0;
    XSetForeground(dpy(), RenderGC, RenderFG);
    XSetBackground(dpy(), RenderGC, RenderBG);
}

void render_expr(XppBox* box, Drawable d, std::int64_t x, int y) {
    if (box == nullptr) return;
    if (leafKind(box->type) || (box->level & XB_LITERAL)) {
        render_leaf(lbox(box), d, x, y);
        return;
    }
    if (noteKind(box->type)) {
        render_notation(box, d, x, y);
        return;
    }
    XppIBox* b = ibox(box);
    for (int i = 0; i < b->nnotes; ++i) {
        const PDBox& n = b->notes[i];
        if (n.box != nullptr) child(n, [&] { render_expr(n.box, d, x + n.x, y + n.y); });
    }
    for (int i = 0; i < b->nops; ++i) {
        const PDBox& o = b->ops[i];
        if (o.box != nullptr) child(o, [&] { render_expr(o.box, d, x + o.x, y + o.y); });
    }
    if ((box->level & XB_UNBREAKABLE) && x + box->width > RenderRightX && !skipped())
        XFillRectangle(dpy(), d, RenderGC, static_cast<int>(RenderRightX - 3), y, 3,
                       static_cast<unsigned>(std::max(box->height, 0)));
}

void l_render_expr(XppBox* box, Drawable d, std::int64_t x, int y) {
    if (box == nullptr) return;
    if (leafKind(box->type)) {
        l_render_leaf(lbox(box), d, x, y);
        return;
    }
    if (noteKind(box->type)) {
        render_notation(box, d, x - RenderOfsX, y);
        return;
    }
    XppIBox* b = ibox(box);
    const bool row = rowLike(box);
    for (int i = row ? firstReaching(b->ops, b->nops, x) : 0; i < b->nops; ++i) {
        const PDBox& o = b->ops[i];
        if (o.box == nullptr) continue;
        const std::int64_t left = x + o.x, right = left + o.box->width;
        if (left >= MaxX) break;
        if (left >= MinX && right <= MaxX)
            child(o, [&] { render_expr(o.box, d, left - RenderOfsX, y + o.y); });
        else if (right > MinX)
            child(o, [&] { l_render_expr(o.box, d, left, y + o.y); });
    }
    for (int i = row ? firstReaching(b->notes, b->nnotes, x) : 0; i < b->nnotes; ++i) {
        const PDBox& n = b->notes[i];
        if (n.box == nullptr) continue;
        const std::int64_t left = x + n.x, right = left + n.box->width;
        if (row && left >= MaxX) break;
        if (left >= MinX && right <= MaxX) child(n, [&] { render_expr(n.box, d, left - RenderOfsX, y + n.y); });
    }
}

void xRenderExpr(PDBox* root, Drawable d, std::int64_t x, int y) {
    XppBox* b = root->box;
    if (b == nullptr) return;
    if (x >= MinX && x + b->width <= MaxX)
        render_expr(b, d, x - RenderOfsX, y);
    else
        l_render_expr(b, d, x, y);
}

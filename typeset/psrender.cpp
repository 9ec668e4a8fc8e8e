// PostScript rendering of typeset lines, the mathematics prologue and EPS
// files of one result.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "layout.h"
#include "psdevice.h"
#include "safefile.h"
#include "xrender.h"

// Writes laid-out formula lines as PostScript to PSFptr, and can put one whole result into an EPS
// file. ps_render_line takes the root box of a line and either draws the tree whole or walks the
// part inside the window MinX to MaxX. Both walks end in routines that emit operands for the
// procedures psMathPrologue defines. Box coordinates are hundredths of a point with y growing
// downward, and PSPageLength turns them into PostScript's upward y. The window globals, RenderOfsX
// and PSPageLength must therefore be set before a line is drawn, as epsFormat does.
std::int64_t PSPageLength = 0;

namespace {

// Points: x as it stands, y flipped against the page length.
double px(std::int64_t x) { return c2pts(double(x)); }
// With a page length of 79200, a y of 7200 below the top edge comes out as 720 points above the
// bottom.
double py(std::int64_t y) { return c2pts(double(PSPageLength - y)); }

// Indexed by font number. The names must match those psMathPrologue defines, because psDrawString
// selects fonts by them.
const char* kFontAbbrev[3] = {"nf", "vf", "sf"};

// The bits above the low four of fontbear hold the font and the low four the left bearing: 0x25 is
// font 2, bearing 5. The cap at 2 keeps the result a valid index into kFontAbbrev.
int leafFont(const XppLBox* l) { return std::min(l->fontbear >> 4, 2); }

// Scales a glyph metric in thousandths of the font size to hundredths of a point: 500 at size 12
// gives 500 * 12 / 10 = 600, six points.
std::int64_t S(std::int64_t v, int level) { return v * psGetFontSize(level) / 10; }

void showCode(int code) {
    const char c = char(code);
    PS_outputstring(&c, 1);
}

// y is the top of the leaf, while psDrawString wants the baseline, hence the added ascent. A
// negative length is drawn as an empty string.
void render_leaf(const XppLBox* leaf, std::int64_t x, std::int64_t y) {
    const int font = leafFont(leaf), level = boxLevel(leaf);
    psDrawString(x + (leaf->fontbear & 0xF), y + PS_lcb.fontFact(font, level, FF_ASCENT), leaf->text,
                 std::size_t(std::max(leaf->length, 0)), font, level);
}

// The part of a leaf inside [MinX, MaxX]; x in tree coordinates.
void l_render_leaf(const XppLBox* leaf, std::int64_t x, std::int64_t y) {
    const int font = leafFont(leaf), level = boxLevel(leaf);
    const unsigned char* t = reinterpret_cast<const unsigned char*>(leaf->text);
    const std::int32_t n = leaf->length;
    // Takes the byte as unsigned, so that character codes from 128 up do not turn negative.
    auto w = [&](unsigned char c) { return std::int64_t{PS_lcb.mathCharWidth(c, font, level)}; };
    // Long texts start from the nearest running-width mark.
    std::int64_t at;
    // Characters ending at or before MinX are skipped, then those ending by MaxX are taken. With x
    // 0, widths of 600 and a window of 1200 to 3000, the first two are skipped and the next three
    // drawn.
    std::int32_t i = markBefore(leaf, x, MinX, &at);
    while (i < n && at + w(t[i]) <= MinX) at += w(t[i++]);
    const std::int32_t first = i;
    const std::int64_t start = at;
    while (i < n && at + w(t[i]) <= MaxX) at += w(t[i++]);
    // From here on RenderOfsX is subtracted, which turns tree coordinates into output coordinates;
    // the comparisons with the window above need them unshifted.
    const std::int64_t base = y + PS_lcb.fontFact(font, level, FF_ASCENT);
    if (i > first)
        psDrawString(start + (leaf->fontbear & 0xF) - RenderOfsX, base, leaf->text + first,
                     std::size_t(i - first), font, level);
    if (i < n)  // the continuation mark of a split number or name
        psDrawString(at - RenderOfsX + PS_lcb.fontFact(font, level, FF_SPACE), base, "\\", 1, font,
                     level);
}

// Draws one sign with its top-left corner at output position (x, y). The meaning of the dev words
// depends on the type: a bar's length, or a radical's bar length and height.
void render_notation(XppBox* box, std::int64_t x, std::int64_t y) {
    const int level = boxLevel(box);
    const XppNBox* nb = nbox(box);
    const int t = PS_lcb.fontFact(MF_NORMAL, level, FF_ULTHICK);
    switch (box->type) {
    case XN_BAR: psDrawLine(x, y, x + nb->dev[0], y, t); break;
    case XN_SOLIDUS:
        // Runs from the lower left to the upper right, since y + height is the bottom edge. A box
        // 1000 wide is crossed from 200 to 800.
        psDrawLine(x + std::int64_t(0.2 * box->width), y + box->height,
                   x + std::int64_t(0.8 * box->width), y, t);
        break;
    case XN_LABSBAR:
    case XN_RABSBAR: psDrawLine(x, y, x, y + box->height, t / 2); break;
    case XN_RADICAL: psRenderVRoot(level, x, y, nb->dev[0], nb->dev[1]); break;
    case XN_LITERAL: render_leaf(lbox(box), x, y); break;
    case XN_TALL_LPAREN: case XN_TALL_RPAREN: case XN_TALL_LBRACE: case XN_TALL_RBRACE:
    case XN_TALL_LBRACKET: case XN_TALL_RBRACKET: case XN_INTEGRAL: case XN_SIGMA: case XN_PI:
        psRenderScaledNote(box, x, y, level);
        break;
    default: {
        // Types from XN_DEVICE up have no drawing here and are passed over silently.
        if (box->type >= XN_DEVICE) break;
        int font;
        const char* text = notationText(box->type, &font);
        const std::int64_t base = y + PS_lcb.fontFact(font, level, FF_ASCENT);
        const std::size_t n = std::strlen(text);
        if (n == 0) break;
        // For a three-byte text n / 2 is 1, the middle byte. The skipped leading blank is made up
        // for by adding one space width to x.
        if (font == MF_SYMBOL)  // a glyph between two blanks: the glyph alone
            psDrawString(x + PS_lcb.fontFact(MF_SYMBOL, level, FF_SPACE), base, text + n / 2, 1, font, level);
        else
            psDrawString(x + nb->bear, base, text, n, font, level);
        break;
    }
    }
}

// Right limit in output coordinates, set by ps_render_line for each line and read by render_expr
// for its warning.
std::int64_t margin_limit = 0;

// Draws a subtree whole, with no window test, at output coordinates. Child offsets are relative to
// the parent's corner, so they add up on the way down; slots without a box are skipped.
void render_expr(XppBox* box, std::int64_t x, std::int64_t y) {
    if (!box) return;
    if (leafKind(box->type) || (box->level & XB_LITERAL)) {
        render_leaf(lbox(box), x, y);
        return;
    }
    if (noteKind(box->type)) {
        render_notation(box, x, y);
        return;
    }
    XppIBox* b = ibox(box);
    for (int i = 0; i < b->nnotes; ++i)
        if (b->notes[i].box) render_expr(b->notes[i].box, x + b->notes[i].x, y + b->notes[i].y);
    for (int i = 0; i < b->nops; ++i)
        if (b->ops[i].box) render_expr(b->ops[i].box, x + b->ops[i].x, y + b->ops[i].y);
    // Such a box cannot be broken to fit, so it is reported but has already been drawn.
    if ((box->level & XB_UNBREAKABLE) && x + box->width > margin_limit)
        std::fputs("Possible margin overflow on Postscript output\n", stderr);
}

// Draws the part of a subtree inside the window. x stays in tree coordinates down the recursion,
// and RenderOfsX is taken off at the point where a child is handed to render_expr or a sign is
// drawn.
void l_render_expr(XppBox* box, std::int64_t x, std::int64_t y) {
    if (!box) return;
    if (leafKind(box->type)) {
        l_render_leaf(lbox(box), x, y);
        return;
    }
    if (noteKind(box->type)) {
        render_notation(box, x - RenderOfsX, y);
        return;
    }
    XppIBox* b = ibox(box);
    // In a long row, the children wholly left of the window are skipped at
    // once and the walk ends at the first child right of it.
    const bool ordered = isOrderedRow(box, b->nops + b->nnotes);
    int i = 0;
    if (ordered)
        i = firstChildFrom(b->ops, b->nops, [&](std::int32_t cx, const XppBox* c) {
            // A child ending exactly at MinX is skipped unless it has no width: with left and
            // right both at MinX it is kept, and the test below draws it.
            const std::int64_t left = x + cx, right = left + c->width;
            return right < MinX || (right == MinX && left < MinX);
        });
    for (; i < b->nops; ++i) {
        const PDBox& o = b->ops[i];
        if (!o.box) continue;
        const std::int64_t left = x + o.x, right = left + o.box->width;
        if (ordered && left > MaxX) break;
        // A child wholly inside needs no further clipping and takes the plain walk; one that
        // straddles an edge is descended into.
        if (left >= MinX && right <= MaxX) render_expr(o.box, left - RenderOfsX, y + o.y);
        else if (right > MinX && left < MaxX) l_render_expr(o.box, left, y + o.y);
    }
    i = 0;
    // Signs are drawn below only when they start at or after MinX, so here the left edge alone
    // decides what to skip.
    if (ordered)
        i = firstChildFrom(b->notes, b->nnotes, [&](std::int32_t cx, const XppBox*) { return x + cx < MinX; });
    for (; i < b->nnotes; ++i) {
        const PDBox& n = b->notes[i];
        if (!n.box) continue;
        const std::int64_t left = x + n.x, right = left + n.box->width;
        if (ordered && left > MaxX) break;
        if (left >= MinX && right <= MaxX) render_expr(n.box, left - RenderOfsX, y + n.y);
    }
}

}  // namespace

// Pushes font, size, x, y and string in the order showatom expects. Text needing Latin-1 in a font
// that can be re-encoded names that font through findfont instead of the short name; y is the
// baseline.
void psDrawString(std::int64_t x, std::int64_t y, const char* text, std::size_t n, int font, int level) {
    font = std::clamp(font, 0, 2);
    if (ps_reencodes(psGetMetrics(font)) && ps_needs_latin1(text, n))
        PS_printf("/%s findfont ", ps_latin1_font(psGetFid(font)).c_str());
    else
        PS_printf("%s ", kFontAbbrev[font]);
    PS_printf("%d %.5g %.5g ", psGetFontSize(level), px(x), py(y));
    PS_outputstring(text, n);
    PS_output(" showatom\n");
}

void psDrawLine(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int width) {
    PS_printf("newpath %.5g %.5g moveto %.5g %.5g lineto %.5g setlinewidth stroke\n", px(x1), py(y1),
              px(x2), py(y2), c2pts(width));
}

void psRenderScaledNote(const XppBox* box, std::int64_t x, std::int64_t y, int level) {
    const XppNBox* nb = nbox(box);
    const ComposedNote* c = psComposedNote(box->type);
    if (!c) return;
    // A zero scale means that no single stretched glyph was chosen, and the sign is put together
    // from pieces instead.
    if (nb->dev[0] == 0 || nb->dev[1] == 0) {
        psRenderComposedNote(box, x, y, level, PSPageLength);
        return;
    }
    // Distance from the sign's top to its baseline. A glyph top of 800 at scale 20 gives 16000 /
    // 1000 * 100 = 1600, sixteen points; dividing first keeps it to whole points.
    const std::int64_t lower = std::int64_t{c->bbox[0][3]} * nb->dev[1] / 1000 * 100;
    PS_printf("[%d 0 0 %d 0 0] %.5g %.5g ", nb->dev[0], nb->dev[1], px(x), py(y + lower));
    showCode(c->plain);
    PS_output(" showvnote\n");
}

// Builds a tall sign from top, bottom, optional middle and repeated extension glyphs. py reads the
// global page length, so page_length is swapped in for the call and the former value put back at
// the end.
void psRenderComposedNote(const XppBox* box, std::int64_t x, std::int64_t y, int level,
                          std::int64_t page_length) {
    const ComposedNote* c = psComposedNote(box->type);
    if (!c || c->top == 0) return;
    const std::int64_t saved = PSPageLength;
    PSPageLength = page_length;
    const int* top = c->bbox[1];
    const int* mid = c->bbox[2];
    const int* ext = c->bbox[3];
    const int* bot = c->bbox[4];
    const std::int64_t H = box->height;
    // Sets the symbol font once for the pieces below; vnc also shows its glyph in this current
    // font.
    PS_printf("sf %d scalefont setfont\n", psGetFontSize(level));
    PS_printf("%.5g %.5g moveto ", px(x), py(y + S(top[3], level)));
    showCode(c->top);
    PS_output(" show\n");
    // bot[1] is the glyph's lower edge relative to its baseline, so this puts that edge exactly on
    // y + H.
    PS_printf("%.5g %.5g moveto ", px(x), py(y + H + S(bot[1], level)));
    showCode(c->bottom);
    PS_output(" show\n");
    // g is the height the fixed pieces leave open and v how far a run reaches over its neighbours.
    // At size 10 with H 6000 and piece_total 3000, g is 3000 and v 300.
    std::int64_t g = H - S(c->piece_total, level);
    std::int64_t v = S(c->piece_total / 10, level);
    if (box->type == XN_TALL_LBRACKET || box->type == XN_TALL_RBRACKET) v *= 3;
    // Nine tenths of the extension glyph's height, so that successive copies overlap and leave no
    // seam.
    const std::int64_t step = std::int64_t{ext[3] - ext[1]} * 9 / 10;
    // T is the lower edge of the top piece and B the upper edge of the bottom piece.
    const std::int64_t T = y + S(top[3] - top[1], level);
    const std::int64_t B = y + H - S(bot[3] - bot[1], level);
    const bool brace = box->type == XN_TALL_LBRACE || box->type == XN_TALL_RBRACE;
    // The middle piece hangs with its top edge halfway down the gap, leaving g / 2 open on either
    // side.
    if (brace) {
        PS_printf("%.5g %.5g moveto ", px(x), py(T + g / 2 + S(mid[3], level)));
        showCode(c->middle);
        PS_output(" show\n");
    }
    // A run needs a gap to fill and a step that advances: a loop of zero
    // step would never end.
    if (g > 0 && S(step, level) > 0) {
        const std::int64_t right = x + S(ext[2] - ext[1], level);
        // A brace has two runs, each half as long: the g of 3000 and v of 300 become 1500 and 150.
        // The lower run is written here, the upper one by the shared code after it.
        if (brace) {
            g /= 2;
            v /= 2;
            showCode(c->ext);
            PS_printf(" %.5g %.5g %.5g %.5g %.5g vnc\n", c2pts(double(S(step, level))), px(x),
                      py(B + v), px(right), py(B - g - v));
        }
        showCode(c->ext);
        PS_printf(" %.5g %.5g %.5g %.5g %.5g vnc\n", c2pts(double(S(step, level))), px(x), py(T + g + v),
                  px(right), py(T - v));
    }
    PSPageLength = saved;
}

// Draws a short thick downstroke, then a thin line rising to the full height and on into the bar.
// The bar starts two space widths right of x; gsave and grestore keep the line widths local.
void psRenderVRoot(int level, std::int64_t x, std::int64_t y, int bar, int height) {
    const double s = c2pts(PS_lcb.fontFact(MF_NORMAL, level, FF_SPACE));
    const double t = c2pts(PS_lcb.fontFact(MF_NORMAL, level, FF_ULTHICK));
    const std::int64_t bottom = y + height;
    PS_printf("gsave %.5g setlinewidth newpath\n", 2 * t);
    PS_printf("%.5g %.5g moveto ", px(x), py(bottom) + s);
    PS_printf("%.5g %.5g rlineto stroke newpath\n", s, -s);
    PS_printf("%.5g setlinewidth ", t);
    PS_printf("%.5g %.5g moveto %.5g %.5g rlineto\n", px(x) + s, py(bottom), s, c2pts(height));
    PS_printf("%.5g %.5g rlineto stroke grestore\n", c2pts(bar), 0.0);
}

// Draws one output line whose root lies at (x, y) in tree coordinates. A root wholly inside the
// window goes straight to the plain walk.
void ps_render_line(PDBox* root, std::int64_t x, std::int64_t y, std::int64_t left_margin) {
    XppBox* b = root->box;
    if (!b) return;
    margin_limit = PS_lcb.availWidth + left_margin;
    if (x >= MinX && x + b->width <= MaxX) {
        render_expr(b, x - RenderOfsX, y);
    } else {
        if (noteKind(b->type)) std::fputs("Format DAG inconsistency\n", stderr);
        l_render_expr(b, x, y);
    }
}

// The stack comments give the operand order the drawing routines must follow. vnc clips to the
// rectangle and repeats the glyph upward from y1 in steps of h, so extension glyphs never stick
// out past the run.
void psMathPrologue() {
    PS_printf("/nf /%s findfont def  %%%% Normal font\n", psGetFid(0));
    PS_printf("/vf /%s findfont def  %%%% Variable font\n", psGetFid(1));
    PS_printf("/sf /%s findfont def  %%%% Symbol font\n", psGetFid(2));
    PS_output(
        "/showatom      % stk: font size x y string\n"
        "{ 5 -2 roll    % stk: x y string font size\n"
        "  scalefont setfont\n"
        "  3 1 roll moveto show\n"
        "} def\n"
        "/showvnote      % stk: scale x y string\n"
        "{ sf 5 -1 roll  % stk: x y string symfont scale\n"
        "  makefont setfont\n"
        "  3 1 roll moveto show\n"
        "} def\n"
        "/vnc                   % stk: ch h x1 y1 x2 y2\n"
        "{ gsave newpath\n"
        "  4 copy dup 3 1 roll  % stk: .. x1 y1 y2 x2 y2\n"
        "  4 index 4 1 roll     % stk: .. x1 y1 x1 y2 x2 y2\n"
        "  1 index 5 index      % stk: .. x1 y1 x1 y2 x2 y2 x2 y1\n"
        "  moveto lineto lineto lineto\n"
        "  closepath clip newpath  % stk: ch h x1 y1 x2 y2\n"
        "  exch pop 4 -1 roll exch % stk: ch x1 y1 h y2\n"
        "  { 1 index exch moveto 1 index show } for\n"
        "  pop pop grestore\n"
        "} def\n");
}

// The box starts at 0 0, which fits only if PSPageLength equals height, so the caller sets that
// first. The page count is deferred to the trailer that epsEpilogue writes.
void epsPrologue(std::int64_t width, std::int64_t height) {
    ps_latin1_new_page();
    PS_output("%!PS-Adobe-2.0 EPSF-2.0\n");
    PS_printf("%%%%BoundingBox: 0 0 %.5g %.5g\n", c2pts(double(width)), c2pts(double(height)));
    PS_output("%%Title: Orvek Output\n%%Creator: Orvek xnyra\n");
    PS_printf("%%%%DocumentFonts: %s %s %s\n", psGetFid(0), psGetFid(1), psGetFid(2));
    PS_output("%%Pages: (atend)\n%%EndComments\n");
    psMathPrologue();
    PS_output("%%EndProlog\n");
}

void epsEpilogue() { PS_output("showpage\n%%Trailer\n%%Pages: 1\n%% END of Orvek Output\n"); }

// Returns 0 when the file was written, -1 when there is no layout and -2 when the file cannot be
// opened or written.
int epsFormat(const char* filename, DAG dag) {
    LCB* saved_device = DeviceLCB;
    DeviceLCB = &PS_lcb;
    Area area;
    XppResult* result = nullptr;
    try {
        result = xppPostscript(dag, 0, 46800, &area);
    } catch (...) {
        // The layout may throw; the caller's device must be back in place and the area released
        // before the exception goes on.
        DeviceLCB = saved_device;
        freearea(&area);
        throw;
    }
    DeviceLCB = saved_device;
    if (!result) {
        freearea(&area);
        return -1;
    }
    // The file is made only now that there is something to write into it.
    int rc = 0;
    // Opened without waiting: a FIFO that nobody reads is refused at once
    // instead of holding the program in open().
    std::FILE* fp = fopen_nonblocking(filename, "w");
    if (!fp) {
        rc = -2;
    } else {
        std::FILE* saved_out = PSFptr;
        const std::int64_t saved_len = PSPageLength;
        PSFptr = fp;
        // The picture starts at x 0: lines are placed relative to the
        // smallest indent, the first line's unless the continuation indent
        // is set smaller.
        std::int64_t origin = result->nlines > 0 ? result->lines[0]->indent : 0;
        for (int i = 1; i < result->nlines; ++i)
            origin = std::min<std::int64_t>(origin, result->lines[i]->indent);
        std::int64_t width = 0;
        // A line that is continued may end in the continuation mark, drawn
        // in the reserve beyond its width: the box takes the reserve in.  A
        // line holding more than fits (the closing brackets of deeply nested
        // calls) has its width capped at the available width; the box takes
        // the line's whole window, which is what is drawn.
        for (int i = 0; i < result->nlines; ++i) {
            const LineBlock* l = result->lines[i];
            const std::int64_t mark = i + 1 < result->nlines ? PS_lcb.contReserve : 0;
            const std::int64_t drawn = std::max<std::int64_t>(l->width, std::int64_t{l->maxx} - l->minx);
            width = std::max<std::int64_t>(width, drawn + mark + l->indent - origin);
        }
        // A result that shows nothing (an empty name) still gets a box a
        // reader can make a page of: one point wide.
        width = std::max<std::int64_t>(width, 100);
        const std::int64_t height = result->total_height;
        // With the page length equal to the picture's height, the last line ends at the bottom
        // edge of the box.
        PSPageLength = height;
        epsPrologue(width, height);
        for (int i = 0; i < result->nlines; ++i) {
            LineBlock* l = result->lines[i];
            MinX = std::int64_t{l->rootx} + l->minx;
            MaxX = std::int64_t{l->rootx} + l->maxx;
            // Maps the window's left edge to the line's indent relative to origin. With MinX 5000,
            // indent 2000 and origin 0 the offset is 3000, so the line starts at 2000.
            RenderOfsX = MinX + origin - l->indent;
            IndentX = int(l->indent - origin);
            ps_render_line(l->root, l->rootx, std::int64_t{l->top} + l->rooty - l->miny, 0);
        }
        epsEpilogue();
        PSFptr = saved_out;
        PSPageLength = saved_len;
        const bool failed = std::ferror(fp) != 0;
        // errno is kept before fclose, which may overwrite it. fclose comes first in the
        // condition, so the file is closed even after a write error, and its own failure to flush
        // counts too.
        const int err = errno;
        if (std::fclose(fp) != 0 || failed) {
            rc = -2;
            if (failed) errno = err;
        }
    }
    std::free(result);
    freearea(&area);
    return rc;
}

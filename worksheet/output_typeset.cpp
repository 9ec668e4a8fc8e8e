// Typeset output regions: drawing the broken lines of a layout, re-breaking
// them for a new width, the cursor that stands on whole lines, scrolling by
// lines, and the start-up of the typesetter's X11 device.
#include <algorithm>

#include "layout.h"
#include "dialogs.h"
#include "region.h"
#include "textregions.h"
#include "xdevice.h"
#include "psdevice.h"
#include "xrender.h"
#include "wsservices.h"

// Draws typeset results and moves the cursor and the scroll position through them by whole lines,
// using the line blocks that line_break leaves in a layout. A line's top counts from the top of
// its region, and y0 places that region in the window. Drawing hands its state to xRenderExpr
// through shared globals, set again for each line. install_typesetter passes the fonts, indents
// and callbacks to the X11 and PostScript sides.
int xMainWinMinWidth() {
    return std::max(LBFirstIndent, LBSubseqIndent) + OutputLMargin + OutputRMargin + 80;
}

void install_typesetter() {
    XMathSetup s;
    s.display = Dxi;
    const char* const names[3][3] = {{norm_large, norm_medium, norm_small},
                                     {ital_large, ital_medium, ital_small},
                                     {sym_large, sym_medium, sym_small}};
    for (int f = 0; f < 3; ++f)
        for (int l = 0; l < 3; ++l) s.names[f][l] = names[f][l];
    s.fontsize = InitialFontSize;
    s.first_indent = LBFirstIndent;
    s.subseq_indent = LBSubseqIndent;
    xInitFonts(s);
    // The PostScript mathematics: fonts, sizes and the AFM directories.
    psSetup.fonts[0] = PSNumberFontName;
    psSetup.fonts[1] = PSVariableFontName;
    psSetup.fonts[2] = PSSymbolFontName;
    for (int i = 0; i < 3; ++i) psSetup.root_sizes[i] = psRootFontSize[i];
    psSetup.min_size = psMinFontSize;
    psSetup.first_indent = LBFirstIndent;
    psSetup.subseq_indent = LBSubseqIndent;
    // The error reporter is in place before the AFM directories are read.
    ps_font_error = error_dialog;
    read_afm_dirs(AFMDirectories, OrvekDir);
    xpp_debug_print = bug_print;
    wsservices.layout_Label = layout_Label;
}

void math_render_line(SessionRegion* r, XppResult* layout, int n, Drawable d, int x0, int y0) {
    const LineBlock* l = layout->lines[n];
    const bool marked = r->selected != 0;
    HighLightOn = marked;
    RenderGC = marked ? OutputSelGC : OutputGC;
    RenderFG = marked ? Background : OutputFG;
    RenderBG = marked ? OutputFG : Background;
    // Widened before adding, so that large coordinates do not overflow int. With rootx 500, minx
    // 20, x0 10 and indent 30, MinX is 520 and RenderOfsX 480; their difference, 40, is IndentX.
    MinX = std::int64_t{l->rootx} + l->minx;
    MaxX = std::int64_t{l->rootx} + l->maxx;
    IndentX = x0 + l->indent;
    RenderRightX = std::int64_t{x0} + X11_lcb.availWidth;
    RenderOfsX = MinX - x0 - l->indent;
    // The root sits rooty - miny below the line's top: y0 100, top 40, rooty 20 and miny 8 give
    // 152.
    const int y = y0 + l->top + l->rooty - l->miny;
    xRenderExpr(l->root, d, l->rootx, y);
}

void math_refresh(SessionRegion* r, XppResult* layout, Region exposed, Drawable d, int x0, int y0) {
    // The selected background goes down first, since the lines are then drawn over it in the
    // background colour.
    if (r->selected) fill_exposed_reg(r, exposed, d, x0, y0, OutputGC);
    for (int i = 0; i < layout->nlines; ++i) {
        const LineBlock* l = layout->lines[i];
        const int top = y0 + l->top;
        if (top >= WinHeight) break;
        if (top + l->height <= 0) continue;
        // A line's ink reaches past its width (the continuation mark after a
        // split number or name, the overflow bar at the right edge): the
        // line is drawn when the exposure meets its band across the window.
        if (exposed != nullptr &&
            XRectInRegion(exposed, 0, top, static_cast<unsigned>(std::max(WinWidth, 0)),
                          static_cast<unsigned>(std::max(l->height, 0))) == RectangleOut)
            continue;
        math_render_line(r, layout, i, d, x0, y0);
    }
}

// The caller has already freed the old lines and made the region's area current, so line_break
// builds the new ones there. Fewer lines may result, hence the limit on cursor_line.
void math_resize(SessionRegion* r, XppResult* layout) {
    line_break(layout);
    r->height = static_cast<unsigned>(std::max(layout->total_height, 0));
    layout->cursor_line = std::min(layout->cursor_line, layout->nlines - 1);
}

void math_cursor_to_line(SessionRegion* r, XppResult* layout, int n) {
    // Needs at least one line: clamp has no valid range for an empty layout.
    n = std::clamp(n, 0, layout->nlines - 1);
    layout->cursor_line = n;
    const LineBlock* l = layout->lines[n];
    set_cursor_position(r, 0, l->top, l->height, 1);
}

void math_start_selection(SessionRegion* r, XppResult* layout, int dy) {
    int n = 0;
    while (n + 1 < layout->nlines && layout->lines[n + 1]->top <= dy) ++n;
    math_cursor_to_line(r, layout, n);
}

void math_prev_line(SessionRegion* r, XppResult* layout) {
    if (layout->cursor_line > 0)
        math_cursor_to_line(r, layout, layout->cursor_line - 1);
    else
        cursor_to_prev_region(r, 0, -1, -1);
}

void math_next_line(SessionRegion* r, XppResult* layout) {
    if (layout->cursor_line + 1 < layout->nlines)
        math_cursor_to_line(r, layout, layout->cursor_line + 1);
    else
        cursor_to_next_region(r, 0, 0, -1);
}

// Gives the distance that brings the first visible line's top to the window's top, or the previous
// line's top if it is there already. With 30-pixel lines, y0 -40 gives 10 and y0 -30 gives 30.
// Otherwise the step is 15.
int math_scroll_upline(XppResult* layout, int y0) {
    for (int i = 0; i < layout->nlines; ++i) {
        const LineBlock* l = layout->lines[i];
        if (y0 + l->top + l->height <= 0) continue;
        int a = -(y0 + l->top);
        if (a == 0 && i > 0) a = -(y0 + layout->lines[i - 1]->top);
        return a > 0 ? a : 15;
    }
    return 15;
}

// Gives the distance that brings the first line reaching the window's bottom fully into view. With
// 30-pixel lines, y0 0 and WinHeight 100, the fourth line ends at 120, so the step is 20. A bottom
// exactly on the edge moves on to the next line.
int math_scroll_downline(SessionRegion* r, XppResult* layout, int y0) {
    if (y0 + static_cast<int>(r->height) <= WinHeight) return 15;
    for (int i = 0; i < layout->nlines; ++i) {
        const LineBlock* l = layout->lines[i];
        const int bottom = y0 + l->top + l->height;
        if (bottom < WinHeight) continue;
        int a = bottom - WinHeight;
        if (a == 0 && i + 1 < layout->nlines) a = layout->lines[i + 1]->top + layout->lines[i + 1]->height - (l->top + l->height);
        return a > 0 ? a : 15;
    }
    return 15;
}

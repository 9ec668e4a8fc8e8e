#include "pspage.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "layout.h"
#include "psdevice.h"
#include "xrender.h"

PageInfo pageInfo;
int PSPageNumber = 0;

namespace {

struct PageState {
    int phys_length = 0;
    int left = 0, top = 0;  // the margins in use
    int free_width = 0, free_length = 0;
    int xoff = 0, yoff = 0;
};
PageState page;
const FontEntry* current_font = nullptr;
// Whether the font set last is current_font's re-encoded copy.
bool latin1_set = false;

const char* ps_font_name(const FontEntry* f) { return f->ps_name ? f->ps_name : "Courier"; }

const AFMInfo* metrics(const FontEntry* f) {
    return f && f->afm && f->afm->gfi && f->afm->cwi.size() == 256 ? f->afm : nullptr;
}

// Page Setup lets any length up to the range of int through.  The session
// works with each length and margin bounded to +-2^26 hundredths of a point
// (over 200 m), so that page positions and their sums stay inside int.
int bounded(std::int64_t v) {
    constexpr std::int64_t kLimit = 1 << 26;
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// An AFM metric at a region font's size, in hundredths of a point.  The size
// comes from the font dialog, a worksheet file or a resource and may be any
// int: the product is taken in 64 bits and bounded like the page's lengths.
int scaled(int size, int metric) { return bounded(std::int64_t{size} * metric / 10); }

}  // namespace

void PSBeginSession() {
    page = PageState{};
    const int width = bounded(pageInfo.width), length = bounded(pageInfo.length);
    page.left = bounded(pageInfo.left);
    page.top = bounded(pageInfo.top);
    page.phys_length = length;
    page.free_width = std::max(0, width - page.left - bounded(pageInfo.right));
    page.free_length = std::max(0, length - page.top - bounded(pageInfo.bottom));
    PSPageNumber = 0;
    PSPageLength = page.phys_length;
    current_font = nullptr;
    latin1_set = false;
    ps_latin1_new_page();
}

void PSPrologue() {
    PS_output("%!PS-Adobe-2.0\n%%Title: Orvek Session\n%%Creator: Orvek xnyra\n%%DocumentFonts:");
    for (const std::string& name : used_afm_fonts()) PS_printf(" %s", name.c_str());
    PS_output("\n%%Pages: (atend)\n%%EndComments\n");
    PS_output("/fsf    % stk: size font\n{ findfont exch scalefont setfont } def\n");
    PS_output("/sepline   % stk: x y\n{ gsave newpath moveto 1 setlinewidth\n");
    PS_printf("%.5g 0 rlineto stroke grestore } def\n", c2pts(page.free_width));
    if (pageInfo.page_numbers) {
        PS_output("/pagenum   % stk: string\n{ /Courier findfont 10 scalefont setfont\n");
        PS_printf("%.5g %d moveto\n", c2pts(page.left + page.free_width / 2.0), 36);
        PS_output("  dup stringwidth pop 2 div neg\n  0 rmoveto show\n} def\n");
    }
    psMathPrologue();
    PS_output("%%EndProlog\n");
}

void PSNewPage() {
    page.xoff = page.yoff = 0;
    PSPageNumber++;
    if (PSPageNumber > 1) PS_output("pagesave restore\nshowpage\n");
    PS_printf("%%%%Page: %d %d\n", PSPageNumber, PSPageNumber);
    PS_output("/pagesave save def\n");
    if (pageInfo.page_numbers) PS_printf("(%d) pagenum\n", PSPageNumber);
    // A new page starts with the default font: the next string sets its own.
    current_font = nullptr;
    latin1_set = false;
    ps_latin1_new_page();
}

void PSEpilogue() {
    PS_output("pagesave restore\nshowpage\n%%Trailer\n");
    PS_printf("%%%%Pages: %d\n", PSPageNumber);
    PS_output("%% END of Orvek Session Output\n");
}

int PSGetPageOffset(int h, int* x, int* y, int* used) {
    int fresh = 0, took;
    if (h < page.free_length) {
        if (h > page.free_length - page.yoff) {
            PSNewPage();
            fresh = 1;
        }
        *x = page.xoff + page.left;
        *y = page.yoff + page.top;
        page.yoff += h;
        took = h;
    } else {
        // A band as tall as the page or taller takes the rest of this page.
        *x = page.xoff + page.left;
        *y = page.yoff + page.top;
        took = page.free_length - page.yoff;
        page.yoff = page.free_length;
    }
    if (used) *used = took;
    return fresh;
}

int PSFreePageLength() { return page.free_length - page.yoff; }
int PSFreePageWidth() { return page.free_width - page.xoff; }
int PSPhysicalPageLength() { return page.phys_length; }

int PScharWidth(const FontEntry* f, int ch) {
    const AFMInfo* a = metrics(f);
    return a ? scaled(f->ps_size, a->cwi[std::size_t(ch & 0xFF)]) : 0;
}

int PSFontHeight(const FontEntry* f) {
    const AFMInfo* a = metrics(f);
    return a ? scaled(f->ps_size, a->gfi->fontBBox[3] - a->gfi->fontBBox[1]) : 0;
}

int PSFontBaseline(const FontEntry* f) {
    const AFMInfo* a = metrics(f);
    return a ? scaled(f->ps_size, a->gfi->fontBBox[3]) : 0;
}

int PSOutputLineWidthInChars(const FontEntry* f, int indent) {
    // A font without an M (or without metrics) counts as one character a
    // line rather than dividing by zero.
    const int m = PScharWidth(f, 'M');
    if (m <= 0) return 1;
    return std::max(1, (PSFreePageWidth() - indent) / m);
}

void PS_setfont(const FontEntry* f) {
    current_font = f;
    latin1_set = false;
    // A font without a PostScript name is printed in Courier, whose
    // metrics psfontinit gave it.
    if (f) PS_printf("%d /%s fsf\n", f->ps_size, ps_font_name(f));
}

void PS_showstring(int x, int y, const char* text, int n) {
    if (n <= 0) return;
    if (!latin1_set && current_font && ps_reencodes(metrics(current_font)) &&
        ps_needs_latin1(text, std::size_t(n))) {
        // The copy shows codes below 160 as the font does, so it stays set
        // for the strings that follow until the next font change.
        const std::string copy = ps_latin1_font(ps_font_name(current_font));
        PS_printf("%d /%s fsf\n", current_font->ps_size, copy.c_str());
        latin1_set = true;
    }
    PS_printf("%.5g %.5g moveto\n", c2pts(x),
              c2pts(double(page.phys_length) - y - PSFontBaseline(current_font)));
    PS_outputstring(text, std::size_t(n));
    PS_output(" show\n");
}

void PS_separator() {
    int x, y;
    PSGetPageOffset(200, &x, &y);
    PS_printf("%.5g %.5g sepline\n", c2pts(x), c2pts(double(page.phys_length) - y - 100));
}

int psfontinit(const FontEntry* const* fonts, int n) {
    int rc = 0;
    for (int i = 0; i < n; ++i) {
        FontEntry* f = const_cast<FontEntry*>(fonts[i]);
        if (!f) continue;
        const char* name = f->ps_name ? f->ps_name : "Courier";
        f->afm = getAFMInfo(name);
        if (!f->afm && rc == 0) {
            // The session cannot be printed: say which font stopped it.
            char msg[512];
            std::snprintf(msg, sizeof msg, "Unable to load Postscript font\nmetrics for font \"%.400s\"", name);
            ps_font_error(msg);
            rc = -1;
        }
        if (f->ps_size <= 0) f->ps_size = 10;
    }
    return rc;
}

int psFormat(DAG dag) {
    LCB* saved = DeviceLCB;
    DeviceLCB = &PS_lcb;
    Area area;
    XppResult* result = nullptr;
    try {
        result = xppPostscript(dag, 0, PSFreePageWidth(), &area);
    } catch (...) {
        DeviceLCB = saved;
        freearea(&area);
        throw;
    }
    if (!result) {
        DeviceLCB = saved;
        freearea(&area);
        return -1;
    }
    PSPageLength = PSPhysicalPageLength();
    std::int64_t bottom = 0;  // the previous line's bottom, in the result
    int band_x = 0, band_y = 0;
    for (int i = 0; i < result->nlines; ++i) {
        LineBlock* l = result->lines[i];
        const int gap = int(std::max<std::int64_t>(0, l->top - bottom));
        if (gap > 0) PSGetPageOffset(gap, &band_x, &band_y);
        PSGetPageOffset(std::max(l->height, 1), &band_x, &band_y);
        MinX = std::int64_t{l->rootx} + l->minx;
        MaxX = std::int64_t{l->rootx} + l->maxx;
        RenderOfsX = MinX - band_x - l->indent;
        IndentX = band_x + l->indent;
        ps_render_line(l->root, l->rootx, std::int64_t{band_y} + l->rooty - l->miny, page.left);
        bottom = std::int64_t{l->top} + l->height;
    }
    if (result->total_height > bottom) {
        int x, y;
        PSGetPageOffset(int(result->total_height - bottom), &x, &y);
    }
    std::free(result);
    freearea(&area);
    DeviceLCB = saved;
    return 0;
}

int PSRunPrintCommand(const char* command, const char* file) {
    std::string line = std::string(command ? command : "") + " <" + file;
    const int status = std::system(line.c_str());
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

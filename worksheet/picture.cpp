// Picture and separator regions.
#include "picture.h"
#include "selection.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "sessfile.h"
#include "window.h"

PicturePrintHooks picture_print_hooks;

namespace {

// Valid for picture regions alone: a separator's data is null, so the result must not be used for
// one.
PictureRegionData* pic(SessionRegion* r) { return static_cast<PictureRegionData*>(r->data); }

constexpr int kSeparatorWidth = 80;

// Entry b is b with its eight bits in reverse order.
constexpr auto kBitReversed = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; b++) {
        int r = 0;
        // Bit i moves to bit 7 - i, so 0x06 (bits 1 and 2) becomes 0x40 | 0x20 = 0x60.
        for (int i = 0; i < 8; i++)
            if (b & (1 << i)) r |= 0x80 >> i;
        t[b] = static_cast<std::uint8_t>(r);
    }
    return t;
}();

// True when all n bytes went out; nothing to write counts as success, a short write as failure.
bool put(std::FILE* f, const char* bytes, int n) {
    return n <= 0 || std::fwrite(bytes, 1, n, f) == static_cast<std::size_t>(n);
}

// 1/100 point as points.
double c2pts(int hundredths) { return hundredths / 100.0; }

// Uses the region's height as it stands, so the height must be set before this is called.
void cursor_onto(SessionRegion* r) { set_cursor_position(r, 0, 0, static_cast<int>(r->height), 1); }

// Pictures and separators are blocks: the keys up and down leave the region,
// start and end put the cursor onto it; a click puts the cursor onto it; a
// line up or down steps over all of it.
int block_key(SessionRegion* r, int code, const char*, int, Drawable, int, int) {
    // Typed text and the other key codes end in the default branch, so nothing typed can alter a
    // block.
    switch (code) {
    case KEY_UP: cursor_to_prev_region(r, 0, -1, -1); break;
    case KEY_DOWN: cursor_to_next_region(r, 0, 0, -1); break;
    case KEY_REGION_START:
    case KEY_REGION_END: cursor_onto(r); break;
    default: break;
    }
    return 0;
}

int block_startsel(SessionRegion* r, Drawable, int, int, int, int, int) {
    cursor_onto(r);
    return 0;
}

int block_line(SessionRegion* r, int) { return static_cast<int>(r->height); }

// A pasted block goes in after the cursor, with the cursor onto it.
int insert_pasted_block(SessionRegion* r) {
    // r->height must be right by now, because insertion pushes the regions below down by that
    // amount.
    insert_region(r, INSERT_AFTER_CURSOR, nullptr, 1);
    cursor_onto(r);
    return 0;
}

// 81 bytes with the newline, the size that sep_dup reports.
std::string separator_text() { return std::string(kSeparatorWidth, '-') + "\n"; }

}  // namespace

// ---------------------------------------------------------------- rasters

void trim_raster_rows(Raster& raster) {
    const int bpr = raster.bytes_per_row;
    auto row_empty = [&](int row) {
        const std::uint8_t* p = raster.data.data() + static_cast<std::size_t>(row) * bpr;
        return std::all_of(p, p + bpr, [](std::uint8_t b) { return b == 0; });
    };
    if (raster.height <= 0) return;
    // Both scans stop where they would cross, which is what keeps one row of a blank image: with 5
    // empty rows top ends at 4, bottom stays 4 and one row is left.
    int top = 0;
    while (top < raster.height - 1 && row_empty(top)) top++;
    int bottom = raster.height - 1;
    while (bottom > top && row_empty(bottom)) bottom--;
    const int rows = bottom - top + 1;
    // The kept rows move to the front before the vector is shortened, since shortening cuts at the
    // end. Source and target can overlap, hence memmove.
    if (top > 0)
        std::memmove(raster.data.data(), raster.data.data() + static_cast<std::size_t>(top) * bpr,
                     static_cast<std::size_t>(rows) * bpr);
    raster.data.resize(static_cast<std::size_t>(rows) * bpr);
    raster.height = rows;
}

Raster capture_bitmap(Drawable drawable, int width, int height, int depth) {
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.depth = depth;
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes.
    raster.bytes_per_row = (width + 7) / 8;
    // Starting from all zero bits means white everywhere, so the loop below only has to set the
    // black pixels.
    raster.data.assign(static_cast<std::size_t>(height) * raster.bytes_per_row, 0);
    XImage* image = XGetImage(Dxi, drawable, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, XYPixmap);
    // When the server gives no image the result is a blank raster of the full size, not trimmed.
    if (!image) return raster;
    // A pixel counts only if its whole value equals the screen's black; any other colour, dark
    // grey included, turns white. Pixel 10 of a row sets bit 2 of byte 1.
    const unsigned long black = BlackPixel(Dxi, DefaultScreen(Dxi));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (XGetPixel(image, x, y) == black)
                raster.data[static_cast<std::size_t>(y) * raster.bytes_per_row + x / 8] |=
                    static_cast<std::uint8_t>(1 << (x % 8));
    XDestroyImage(image);
    trim_raster_rows(raster);
    return raster;
}

// The raster already has the layout that XCreateBitmapFromData expects (low bit leftmost, rows
// padded to bytes), so the data goes in unconverted. The caller owns the pixmap; without a display
// or without data the result is None.
Pixmap make_picture_pixmap(const Raster& raster) {
    if (!Dxi || raster.data.empty()) return None;
    return XCreateBitmapFromData(Dxi, RootWin, reinterpret_cast<const char*>(raster.data.data()),
                                 static_cast<unsigned>(raster.width),
                                 static_cast<unsigned>(raster.height));
}

void picture_init(SessionRegion* r, Drawable drawable, int width, int height, int depth,
                  Raster* raster) {
    auto* d = new PictureRegionData;
    // With a raster given, the drawable and the size arguments are ignored; the dimensions below
    // come from the raster in both cases, since trimming may have reduced the height.
    d->raster = raster ? std::move(*raster) : capture_bitmap(drawable, width, height, depth);
    d->width = d->raster.width;
    d->height = d->raster.height;
    d->depth = d->raster.depth;
    r->type = PICTURE_REGION;
    r->data = d;
    r->lmargin = r->rmargin = 0;
    r->x = 0;
    // The 10 extra pixels are the 5 of y_offset above the image and 5 more below it.
    r->height = static_cast<unsigned>(d->height + 10);
    d->bitmap = make_picture_pixmap(d->raster);
}

std::vector<char> picture_postscript(const Raster& raster, int left, int w, int h, int page_length,
                                     int band_top) {
    std::vector<char> out;
    char buf[160];
    // n is the length snprintf wanted to write, so each piece must fit into buf; a longer one
    // would make this read past its end.
    auto emit = [&](int n) { out.insert(out.end(), buf, buf + n); };
    // The string holds exactly one row, so each readhexstring call supplies one row of the image.
    emit(std::snprintf(buf, sizeof buf, "/imagestr %d string def\n", raster.bytes_per_row));
    // PostScript counts y upwards from the bottom of the page, so the lower edge is found by
    // subtraction. With a page of 79200, h 20000 and band_top 5000 it lies at 53200, which is 532
    // points; the 1000 leaves 10 points above the picture.
    emit(std::snprintf(buf, sizeof buf, "gsave %.5g %.5g translate\n", c2pts(left),
                       c2pts(page_length - h - band_top - 1000)));
    emit(std::snprintf(buf, sizeof buf, "%.5g %.5g scale\n", c2pts(w), c2pts(h)));
    // The negative height in the matrix flips the image: the raster starts with its top row, while
    // the unit square has its origin at the bottom.
    emit(std::snprintf(buf, sizeof buf, "%d %d 1 [%d 0 0 %d 0 %d]\n", raster.width, raster.height,
                       raster.width, -raster.height, raster.height));
    emit(std::snprintf(buf, sizeof buf, "{currentfile imagestr readhexstring pop} image\n"));
    int count = 0;
    for (std::uint8_t b : raster.data) {
        // PostScript takes the leftmost pixel from the high bit and paints a 0 sample black, so
        // the bits are reversed and then inverted: 0x01 becomes 0x80 and is written as 7f.
        emit(std::snprintf(buf, sizeof buf, "%02x", kBitReversed[b] ^ 0xFF));
        // A line break after 37 bytes keeps the lines at 74 digits; readhexstring skips the
        // breaks.
        if (++count % 37 == 0) out.push_back('\n');
    }
    emit(std::snprintf(buf, sizeof buf, "\ngrestore\n"));
    return out;
}

// --------------------------------------------------------------- pictures

int pic_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0) {
    PictureRegionData* p = pic(r);
    // The selection colour goes down first, because the image is copied over it and would
    // otherwise be hidden.
    if (r->selected) fill_exposed_reg(r, exposed, d, x0, y0, PictureGC);
    if (p->bitmap == None) return 0;
    // XCopyPlane paints set bits in the foreground and clear bits in the background of the GC, so
    // choosing another GC is enough to show the picture as selected.
    XCopyPlane(Dxi, p->bitmap, d, r->selected ? PictureSelGC : PictureGC, 0, 0,
               static_cast<unsigned>(p->width), static_cast<unsigned>(p->height), x0 + p->x_offset,
               y0 + p->y_offset, 1);
    return 0;
}

int pic_resize(SessionRegion* r) {
    PictureRegionData* p = pic(r);
    // A picture 200 wide in a region 600 wide starts at 200; one as wide as the region or wider
    // starts at the left edge. pic_ps also reads a nonzero offset as "narrower than the region".
    p->x_offset = p->width < r->width ? (r->width - p->width) / 2 : 0;
    return 0;
}

int pic_destroy(SessionRegion* r) {
    PictureRegionData* p = pic(r);
    if (p->bitmap != None && Dxi) XFreePixmap(Dxi, p->bitmap);
    delete p;
    r->data = nullptr;
    return 0;
}

int pic_export(SessionRegion*, std::FILE* file) {
    return put(file, kPicturePlaceholder, sizeof kPicturePlaceholder - 1) ? 0 : 1;
}

int pic_ps(SessionRegion* r) {
    const PicturePrintHooks& h = picture_print_hooks;
    if (!h.PSFreePageWidth || !h.PSGetPageOffset || !h.PSPhysicalPageLength || !h.ps_write) return 0;
    PictureRegionData* p = pic(r);
    if (p->width <= 0 || p->height <= 0) return 0;
    const int free_width = h.PSFreePageWidth();
    int w = free_width, left = 0;
    // A centred picture takes the same share of the page as of its region, any other the full
    // width. With 50000 free, a picture of 200 in a region of 600 gets w = 16666 and left = 16667.
    if (p->x_offset != 0 && r->width > 0) {
        w = static_cast<int>(static_cast<long long>(w) * p->width / r->width);
        left = (free_width - w) / 2;
    }
    // Keeps the proportions of the image. The product is formed in 64 bits because a page width in
    // hundredths of a point times a pixel count can exceed an int.
    const int ht = static_cast<int>(static_cast<long long>(w) * p->height / p->width);
    int x = 0, top = 0;
    // Asks for 20 points more than the picture needs; picture_postscript puts 10 of them above it,
    // which leaves 10 below.
    h.PSGetPageOffset(ht + 2000, &x, &top);
    std::vector<char> text =
        picture_postscript(p->raster, left + x, w, ht, h.PSPhysicalPageLength(), top);
    h.ps_write(text.data(), static_cast<int>(text.size()));
    return 0;
}

int pic_dup(SessionRegion* source, SessionRegion* copy, int* size) {
    PictureRegionData* s = pic(source);
    auto* d = new PictureRegionData(*s);
    // The copied struct names the source's pixmap. Keeping it would let pic_destroy free the same
    // pixmap twice, so the copy starts without one and pic_paste makes its own.
    d->bitmap = None;
    copy->data = d;
    *size = static_cast<int>(sizeof kPicturePlaceholder - 1);
    return 0;
}

int pic_paste(SessionRegion* r, int insert) {
    if (!insert) {
        out_to_clipboard(kPicturePlaceholder, static_cast<int>(sizeof kPicturePlaceholder - 1));
        return 0;
    }
    PictureRegionData* p = pic(r);
    // A region that came from pic_dup has its raster but no pixmap yet.
    if (p->bitmap == None) p->bitmap = make_picture_pixmap(p->raster);
    pic_resize(r);
    return insert_pasted_block(r);
}

int pic_save(SessionRegion* r) {
    start_record("GRH_R");
    // The index, a zero and then the raster, all inside one record; whatever reads the record has
    // to take them in this order.
    sout_int(r->index);
    sout_int(0);
    write_raster_record(pic(r)->raster);
    end_record();
    return 0;
}

int pic_latex(SessionRegion*, std::FILE* file, int picture, const char* base) {
    // The doubled signs print as two percent signs, so LaTeX sees the line as a comment.
    std::fprintf(file, "%%%% Graphic: %s%d.ps\n", base ? base : "", picture);
    return 0;
}

// ------------------------------------------------------------- separators

void init_separator(SessionRegion* r) {
    r->type = SEPARATOR_REGION;
    r->data = nullptr;
    r->lmargin = r->rmargin = 0;
    r->x = 0;
    r->height = kSeparatorHeight;
}

SessionRegion* separator_create(int mode, SessionRegion* reference) {
    SessionRegion* r = create_region();
    init_separator(r);
    // A negative window width becomes 0 first; converted directly it would wrap to a large
    // unsigned value.
    r->width = static_cast<unsigned short>(std::max(WinWidth, 0));
    insert_region(r, mode, reference, 1);
    cursor_onto(r);
    return r;
}

int sep_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0) {
    if (r->selected) fill_exposed_reg(r, exposed, d, x0, y0, SeparatorGC);
    // Three pixels down is the middle of the region's 6. The rule ends at the window's width, not
    // at r->width.
    XDrawLine(Dxi, d, r->selected ? SeparatorSelGC : SeparatorGC, x0, y0 + 3, WinWidth, y0 + 3);
    return 0;
}

int sep_destroy(SessionRegion*) { return 0; }

int sep_export(SessionRegion*, std::FILE* file) {
    const std::string line = separator_text();
    return put(file, line.data(), static_cast<int>(line.size())) ? 0 : 1;
}

int sep_ps(SessionRegion*) {
    if (picture_print_hooks.PS_separator) picture_print_hooks.PS_separator();
    return 0;
}

int sep_dup(SessionRegion*, SessionRegion* copy, int* size) {
    // There is no data to copy, since init_separator gives a separator none.
    copy->data = nullptr;
    *size = kSeparatorWidth + 1;
    return 0;
}

int sep_paste(SessionRegion* r, int insert) {
    if (!insert) {
        const std::string text = separator_text();
        out_to_clipboard(text.data(), static_cast<int>(text.size()));
        return 0;
    }
    return insert_pasted_block(r);
}

int sep_save(SessionRegion* r) {
    start_record("SEP_R");
    sout_int(r->index);
    sout_int(0);
    end_record();
    return 0;
}

int sep_latex(SessionRegion*, std::FILE* file, int, const char*) {
    std::fputs("\\orveksepline\n", file);
    return 0;
}

// ----------------------------------------------------------------- table

void install_picture_services() {
    set_region_type_ops(PICTURE_REGION,
                        RegionTypeOps{.refresh = pic_refresh, .resize = pic_resize, .key = block_key,
                                      .startsel = block_startsel, .dnline = block_line,
                                      .upline = block_line, .destroy = pic_destroy,
                                      .export_ = pic_export, .ps = pic_ps, .dup = pic_dup,
                                      .paste = pic_paste, .save = pic_save, .latex = pic_latex});
    // Separators register no resize operation, as they keep no centring offset that would depend
    // on the width.
    set_region_type_ops(SEPARATOR_REGION,
                        RegionTypeOps{.refresh = sep_refresh, .key = block_key,
                                      .startsel = block_startsel, .dnline = block_line,
                                      .upline = block_line, .destroy = sep_destroy,
                                      .export_ = sep_export, .ps = sep_ps, .dup = sep_dup,
                                      .paste = sep_paste, .save = sep_save, .latex = sep_latex});
}

// Picture regions (a one-bit image pasted from the clipboard or stored in a
// worksheet file) and separator regions (thin rules between groups of
// regions).  Neither has text: no text selection, no conversion, no split.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "region.h"

// A stored image: rows top to bottom, (width + 7) / 8 bytes each; pixel j of
// a row is bit j % 8 of its byte, least significant bit first; a set bit is
// black.
struct Raster {
    int width = 0, height = 0;
    int depth = 1;  // depth of the source pixmap, kept and saved
    int bytes_per_row = 0;
    std::vector<std::uint8_t> data;
};

struct PictureRegionData {
    int width = 0, height = 0, depth = 0;
    Pixmap bitmap = None;  // made from the raster, or none
    Raster raster;
    int x_offset = 0;      // centring within the region
    int y_offset = 5;
};

// The plain-text stand-in of a picture (export, copies, the clipboard).
inline constexpr char kPicturePlaceholder[] = "\n   ** Orvek Graphics **\n\n";
constexpr int kSeparatorHeight = 6;

// Turns a fresh region into a picture of raster (moved in); with no raster,
// one is captured from drawable.
void picture_init(SessionRegion* r, Drawable drawable, int width, int height, int depth,
                  Raster* raster);
// The black pixels of drawable as a raster, empty top and bottom rows
// trimmed.
Raster capture_bitmap(Drawable drawable, int width, int height, int depth);
// Drops empty rows at the top and bottom of raster (one row stays).
void trim_raster_rows(Raster& raster);
Pixmap make_picture_pixmap(const Raster& raster);

void init_separator(SessionRegion* r);
SessionRegion* separator_create(int mode, SessionRegion* reference);

// What printing a picture needs of the PostScript session output; unset
// (nothing printed) until that output exists.
struct PicturePrintHooks {
    int (*PSFreePageWidth)() = nullptr;
    int (*PSGetPageOffset)(int height, int* x, int* top) = nullptr;
    int (*PSPhysicalPageLength)() = nullptr;
    void (*ps_write)(const char* text, int n) = nullptr;
    void (*PS_separator)() = nullptr;
    void (*PSNewPage)() = nullptr;
};
extern PicturePrintHooks picture_print_hooks;

// The PostScript of one picture, its width and left edge in 1/100 point
// already chosen; returned for ps_write.
std::vector<char> picture_postscript(const Raster& raster, int left, int w, int h, int page_length,
                                     int band_top);

// Fills the picture and separator columns of the operation table.
void install_picture_services();

int pic_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0);
int pic_resize(SessionRegion* r);
int pic_destroy(SessionRegion* r);
int pic_export(SessionRegion* r, std::FILE* file);
int pic_ps(SessionRegion* r);
int pic_dup(SessionRegion* source, SessionRegion* copy, int* size);
int pic_paste(SessionRegion* r, int insert);
int pic_save(SessionRegion* r);
int pic_latex(SessionRegion* r, std::FILE* file, int picture, const char* base);

int sep_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0);
int sep_destroy(SessionRegion* r);
int sep_export(SessionRegion* r, std::FILE* file);
int sep_ps(SessionRegion* r);
int sep_dup(SessionRegion* source, SessionRegion* copy, int* size);
int sep_paste(SessionRegion* r, int insert);
int sep_save(SessionRegion* r);
int sep_latex(SessionRegion* r, std::FILE* file, int picture, const char* base);

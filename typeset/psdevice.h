// The PostScript device: font metrics from AFM files found by PostScript
// font name, PS_lcb (sizes in hundredths of a point), the layout driver for
// PostScript, the renderer of typeset lines into PostScript, and EPS files
// of one result.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "afm.h"
#include "area.h"
#include "dag.h"
#include "lcb.h"
#include "xppbox.h"

// ---- AFM files by font name ----

// Builds the list of AFM files: the comma-separated directories of dirs (at
// most 9), then <orvek_dir>/afm, then the program's own folder
// <exe>/../share/xnyra/afm; a file name is the PostScript font name and the
// first directory holding a name wins.  Unreadable directories are skipped.
void read_afm_dirs(const char* dirs, const char* orvek_dir);
// The directories read_afm_dirs searched, in order.
const std::vector<std::string>& afm_directories();
// The metrics of a font (global section and widths), loaded on first use;
// "Courier" stands in for a font without a file.  Null (with a message on
// standard error) when neither can be read.
AFMInfo* getAFMInfo(const char* name);
// The AFM file of a font (or Courier's), open for reading, or null.
std::FILE* openAFMfile(const char* name);
// The fonts whose metrics were used since the last clear, in name order.
void clear_afm_used();
std::vector<std::string> used_afm_fonts();

// ---- Output ----

// Where the PostScript output goes.
extern std::FILE* PSFptr;
void PS_output(const char* text);
void PS_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A PostScript string literal of n bytes (pieces of at most 2043 characters
// joined by backslash-newline).
void PS_outputstring(const char* text, std::size_t n);
inline double c2pts(double v) { return v / 100.0; }

// ---- Letters outside ASCII ----

// Worksheet text is ISO 8859-1.  A font in the standard encoding has none of
// the Latin-1 letters and signs at their codes (160-255), so a string holding
// any of them is shown in a copy of its font re-encoded there; codes below
// 160 keep the standard encoding, and text without such a byte is written as
// it always was.  The metrics getAFMInfo loads for such a font give codes
// 160-255 the widths and bearings of the Latin-1 glyphs, found by name.
//
// Whether a font (by its metrics) is re-encoded for such strings.
bool ps_reencodes(const AFMInfo* metrics);
// Whether n bytes of text hold a code from 160 on.
bool ps_needs_latin1(const char* text, std::size_t n);
// The name of the re-encoded copy of a font; its definition is written into
// the output the first time the current page asks for it.
std::string ps_latin1_font(const std::string& name);
// A new page or EPS file: what the last one defined is gone (a page ends
// with restore).
void ps_latin1_new_page();

// ---- The device ----

// What the output resources give the PostScript mathematics.
struct PSMathSetup {
    const char* fonts[3] = {"Times-Roman", "Times-Italic", "Symbol"};  // number, variable, symbol
    int root_sizes[3] = {24, 18, 12};  // by the window's current level
    int min_size = 4;
    int first_indent = 10, subseq_indent = 40;  // pixels on the screen, points here
};
extern PSMathSetup psSetup;
extern LCB PS_lcb;

// 0, or -1 when a font's metrics cannot be loaded (each reported through
// ps_font_error).  Root 0 takes the size of the window's current level.
int psInitMathFonts(const char* number_font, const char* variable_font, const char* symbol_font,
                    int root);
// How a missing font is reported; by default a line on standard error.
extern void (*ps_font_error)(const char* message);
const char* psGetFid(int font);
// The metrics of a mathematics font (null before they are loaded).
const AFMInfo* psGetMetrics(int font);
int psGetFontSize(int level);

// The composed form of an extensible Symbol glyph.
struct ComposedNote {
    int plain = 0, top = 0, middle = 0, ext = 0, bottom = 0;
    int bbox[5][4] = {};  // plain, top, middle, extension, bottom: llx lly urx ury
    int plain_height = 0, plain_width = 0;
    int piece_total = 0;  // top + middle + bottom heights
    int widest = 0;
};
// The record of a device-drawn type (159-165, 170, 171), or null.
const ComposedNote* psComposedNote(std::uint32_t type);

// Lays dag out for PostScript (DeviceLCB must be PS_lcb) in the caller's
// area; the caller frees the area and the result.
XppResult* xppPostscript(DAG dag, int root, int width, Area* area);

// ---- Rendering ----

// Device y is flipped against this length (hundredths of a point).
extern std::int64_t PSPageLength;
void psDrawString(std::int64_t x, std::int64_t y, const char* text, std::size_t n, int font,
                  int level);
void psDrawLine(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int width);
void psRenderScaledNote(const XppBox* box, std::int64_t x, std::int64_t y, int level);
void psRenderComposedNote(const XppBox* box, std::int64_t x, std::int64_t y, int level,
                          std::int64_t page_length);
void psRenderVRoot(int level, std::int64_t x, std::int64_t y, int bar, int height);
// Renders one line's root at (x, y); MinX, MaxX and RenderOfsX as for the
// window.  The left margin bounds the overflow warning.
void ps_render_line(PDBox* root, std::int64_t x, std::int64_t y, std::int64_t left_margin);

void psMathPrologue();
void epsPrologue(std::int64_t width, std::int64_t height);
void epsEpilogue();

// Writes dag as an EPS file; the file is created only once the layout
// succeeded.  0 written; -1 no layout (fonts or expression); -2 the file
// could not be written (errno tells why).
int epsFormat(const char* filename, DAG dag);

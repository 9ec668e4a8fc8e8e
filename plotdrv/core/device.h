// The contract between the rendering core and a back end: the table of drawing
// operations a back end fills (`plot_device`), the colour word every drawing
// operation receives, and the back-end entry that the driver program calls.
#pragma once

#include <cstdint>

#include "plotrec.h"  // text alignment bits, the plot records

struct Area;
struct PlotData;
struct scene;
struct plot_device;

// Colour word: bits 0-23 the colour as 0xRRGGBB; bit 24 marks a polygon that
// only hides what lies behind it; points carry their symbol in bits 28-31,
// lines their thickness in bits 28-31 and their line style in bits 25-27.
using Colour = std::uint32_t;

constexpr Colour COLOUR_BITS = 0xFFFFFF;  // the 0xRRGGBB part
constexpr Colour COLOUR_HIDDEN = 0x1000000;

constexpr Colour symbol_bits(int symbol) { return static_cast<Colour>(symbol) << 28; }
constexpr Colour line_bits(int thickness, int linestyle) {
    return static_cast<Colour>(thickness) << 28 | (static_cast<Colour>(linestyle) & 7) << 25;
}
constexpr int colour_symbol(Colour c) { return static_cast<int>(c >> 28); }
constexpr int colour_thickness(Colour c) { return static_cast<int>(c >> 28); }

// The 3-bit index of the back ends: 4 x red >= 128 + 2 x green >= 128 + blue >= 128.
constexpr int colour_index(Colour c) {
    return static_cast<int>(((c >> 23) & 1) * 4 + ((c >> 15) & 1) * 2 + ((c >> 7) & 1));
}

// Point symbols (bits 28-31 of a point's colour word).
enum : int { SYMBOL_DEFAULT = 0, SYMBOL_DIAMOND = 1, SYMBOL_CIRCLE = 2, SYMBOL_CROSS = 3,
             SYMBOL_BOX = 4, SYMBOL_POINT = 5 };

using point_op = void (*)(plot_device* dev, double x, double y, Colour colour);
using line_op = void (*)(plot_device* dev, double x1, double y1, double x2, double y2,
                         Colour colour);
using polygon_op = void (*)(plot_device* dev, int n, const double* x, const double* y,
                            Colour colour);
using text_op = void (*)(plot_device* dev, double x, double y, const char* text, int align,
                         Colour colour, int font);
using window_op = void (*)(plot_device* dev, double xmin, double xmax, double ymin,
                           double ymax);
using begin_frame_op = void (*)(plot_device* dev, scene* frame);
using end_frame_op = void (*)(plot_device* dev, int more);

struct buffered_entry;

// The state of the output buffering layer (bufferstart, bufferend): which kinds
// are recorded, the six recorded lists and the operations the recorders stand in
// for.  Owned by that layer; a back end leaves it alone.
struct output_buffering {
    enum : int { POINTS, LINES, TEXTS, POLYGONS, AXIS_LINES, AXIS_TEXTS, KINDS };
    Area* area = nullptr;  // "buffering": every recorded entry
    int flags = 0;         // 1 lines, 2 points, 4 texts, 8 polygons
    buffered_entry* head[KINDS] = {};
    buffered_entry* tail[KINDS] = {};
    point_op point = nullptr;
    line_op line = nullptr;
    polygon_op polygon = nullptr;
    text_op text = nullptr;
    line_op axis_line = nullptr;
    text_op axis_text = nullptr;
};

// One per back-end run.  Every coordinate is in the core's normalised output
// space; the back end maps it to device units from what set_window announced.
// A slot a device does not need holds a function that does nothing.
struct plot_device {
    point_op point = nullptr;
    line_op line = nullptr;
    polygon_op polygon = nullptr;
    text_op text = nullptr;
    line_op axis_line = nullptr;  // used only by the axes
    text_op axis_text = nullptr;  // used only by the axes
    window_op set_window = nullptr;
    begin_frame_op begin_frame = nullptr;
    end_frame_op end_frame = nullptr;
    Colour background = 0;  // 0 (black) or 0xFFFFFF (white)
    output_buffering buffering;
    void* state = nullptr;  // the back end's own record
};

// A back-end entry: the items of the init record in order, with the plot record
// before the output name.  Pre- and post-plot strings are a count byte followed
// by that many bytes (or null).
using backend_entry = void (*)(const char* device, const unsigned char* preplot,
                               const unsigned char* postplot, const char* options, int outfd,
                               int dimension, PlotData* plot, const char* output,
                               int screenheight, int screenwidth);

// {device word, entry} pairs ended by {nullptr, nullptr}.
struct driver_entry {
    const char* word;
    backend_entry entry;
};

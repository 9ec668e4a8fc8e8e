// The VT100 back end: one plot as a page of text for a character terminal.
// Every primitive is rasterised into a raster of character cells held in
// memory, each cell split into 5 sub-rows; a cell holds either a printable
// character (of a text, an axis or the title) or a mask of the sub-rows a
// stroke passes, printed as one of the five horizontal scan-line characters
// of the special graphics set.  The raster is written out at the end, top row
// first.
#include "vt100.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "area.h"
#include "devout.h"
#include "driver.h"
#include "errors.h"
#include "pipeline.h"

namespace {
constexpr unsigned char SO = 14, SI = 15;
// The scan-line character of each sub-row mask (o top .. s bottom).
constexpr const char* kScanLines = " srrqrqrpqqqpqqqoqpqpqpqoppqpppq";

// Screen sizes from the init record are held within these bounds, so the
// raster always has at least one row and column and its size cannot overflow.
constexpr int kMinWidth = 2, kMaxWidth = 1024, kMinHeight = 3, kMaxHeight = 1024;

// A far-off position (beyond any screen) is not drawn: stepping a stroke to it
// would take time without marking a cell.
constexpr double kFar = 1e6;

struct Vt100State {
    int fd;
    double xscale, xoffset, yscale, yoffset;
    int columns, rows;
    PlotData* plot;
    Area* area;
    unsigned char* raster;  // rows x columns cells, row 0 at the bottom
    devout::Writer* out;
};

Vt100State* st(plot_device* dev) { return static_cast<Vt100State*>(dev->state); }

bool is_mask(unsigned char c) { return c >= 1 && c <= 31; }

unsigned char* cell(Vt100State* s, long column, long row) {
    if (column < 0 || column >= s->columns || row < 0 || row >= s->rows) return nullptr;
    return s->raster + row * s->columns + column;
}

// Marks sub-row Y mod 5 of the cell at (X, Y / 5).
void mark(Vt100State* s, long X, long Y) {
    if (Y < 0) return;
    unsigned char* c = cell(s, X, Y / 5);
    if (c == nullptr) return;
    const auto bit = static_cast<unsigned char>(1 << (Y % 5));
    if (*c == ' ')
        *c = bit;
    else if (is_mask(*c))
        *c |= bit;
}

// The scaled position before truncation; false when it is not to be drawn.
bool scaled(const Vt100State* s, double x, double y, double* sx, double* sy) {
    *sx = (x + s->xoffset) * s->xscale + 0.5;
    *sy = (y + s->yoffset) * s->yscale + 0.5;
    return std::fabs(*sx) < kFar && std::fabs(*sy) < kFar;
}

void vt_point(plot_device* dev, double x, double y, Colour) {
    Vt100State* s = st(dev);
    double sx, sy;
    if (scaled(s, x, y, &sx, &sy)) mark(s, static_cast<long>(sx), static_cast<long>(sy));
}

// Visits the points of a stroke: n = max(|dX|, |dY|) + 2 evenly spaced points
// from one end to the other, each truncated to a column and a sub-row.  The
// stroke is steep when it spans no more columns than sub-rows.
template <class Visit>
void stroke(const Vt100State* s, double x1, double y1, double x2, double y2, Visit visit) {
    double a, b, c, d;
    if (!scaled(s, x1, y1, &a, &b) || !scaled(s, x2, y2, &c, &d)) return;
    const long X1 = static_cast<long>(a), Y1 = static_cast<long>(b), X2 = static_cast<long>(c),
               Y2 = static_cast<long>(d);
    const long n = std::max(std::labs(X1 - X2), std::labs(Y1 - Y2)) + 2;
    const bool steep = std::fabs(c - a) <= std::fabs(d - b);
    const auto m = static_cast<double>(n - 1);
    for (long k = 0; k < n; ++k) {
        const auto j = static_cast<double>(k);
        visit(static_cast<long>(a + j * (c - a) / m), static_cast<long>(b + j * (d - b) / m), steep);
    }
}

void vt_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour) {
    Vt100State* s = st(dev);
    stroke(s, x1, y1, x2, y2, [s](long X, long Y, bool) { mark(s, X, Y); });
}

// An axis stroke writes '|' (steep) or '-' (flat); where it meets the other
// kind the cell becomes '+'.  Tick marks (thickness 1) show only there.
void vt_axis_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour colour) {
    Vt100State* s = st(dev);
    const bool tick = colour_thickness(colour) == 1;
    stroke(s, x1, y1, x2, y2, [s, tick](long X, long Y, bool steep) {
        if (Y < 0) return;
        unsigned char* c = cell(s, X, Y / 5);
        if (c == nullptr || *c == '+') return;
        const unsigned char mine = steep ? '|' : '-', other = steep ? '-' : '|';
        if (*c == other)
            *c = '+';
        else if (!tick)
            *c = mine;
    });
}

void vt_polygon(plot_device*, int, const double*, const double*, Colour) {
    userror("vt100 device cannot draw polygons ");
}

// Stores the characters in the cells of row `row` from column x on; control
// bytes are left out (the terminal would act on them).
void store(Vt100State* s, long x, long row, const std::string& t) {
    for (std::size_t i = 0; i < t.size(); ++i)
        if (unsigned char* c = cell(s, x + static_cast<long>(i), row))
            *c = static_cast<unsigned char>(t[i]);
}

void vt_text(plot_device* dev, double x, double y, const char* text, int align, Colour, int) {
    Vt100State* s = st(dev);
    const std::string t = devout::terminal_text(text);
    double sx, sy;
    if (t.empty() || !scaled(s, x, y, &sx, &sy)) return;
    const long L = static_cast<long>(t.size());
    long X = static_cast<long>(sx), Y = static_cast<long>(sy);
    if (align & ALIGNLEFT)
        X -= L;
    else if (!(align & ALIGNRIGHT))
        X -= L / 2;
    if (X + L > s->columns) X = s->columns - L;
    if (X < 0) X = 0;
    if (align & ALIGNBELOW)
        Y -= 5;
    else if (!(align & ALIGNABOVE))
        Y -= 2;
    if (Y + 5 > s->rows * 5) Y = s->rows * 5 - 5;
    store(s, X, std::max(Y, 0L) / 5, t);
}

void vt_window(plot_device* dev, double xmin, double xmax, double ymin, double ymax) {
    Vt100State* s = st(dev);
    const double width = s->columns, height = s->rows * 5.0;
    devout::set_window(s, xmin, xmax, ymin, ymax, width * 0.95, height * 0.95, width, height);
}

void vt_begin(plot_device*, scene*) {}
void vt_end(plot_device*, int) {}

void write_raster(Vt100State* s) {
    devout::Writer* w = s->out;
    w->put('\n');
    for (long r = s->rows - 1; r >= 0; --r) {
        for (long c = 0; c < s->columns; ++c) {
            const unsigned char v = s->raster[r * s->columns + c];
            if (v <= 31) {
                w->put(SO);
                w->put(static_cast<unsigned char>(kScanLines[v]));
                w->put(SI);
            } else {
                w->put(v);
            }
        }
        w->put('\n');
    }
}
}  // namespace

void vt100plot(const char*, const unsigned char* preplot, const unsigned char* postplot,
               const char*, int outfd, int, PlotData* plot, const char*, int screenheight,
               int screenwidth) {
    devout::refuse_animation(plot, "VT100 device does not support animation.\n");
    const int width = devout::clamp(screenwidth, kMinWidth, kMaxWidth);
    const int height = devout::clamp(screenheight, kMinHeight, kMaxHeight);
    Area* area = take_area(AREA_ALIGN8, "vt100");
    auto* dev = new (area_bytes(area, sizeof(plot_device))) plot_device{};
    auto* s = new (area_bytes(area, sizeof(Vt100State))) Vt100State{};
    {
        // Output is not checked for write errors.
        devout::Writer out(outfd, nullptr);
        *s = {outfd, width / 2.4, 1.2, height / 2.4, 1.2, width - 1, height - 2, plot, area,
              nullptr, &out};
        const std::size_t cells = static_cast<std::size_t>(s->rows) * s->columns;
        s->raster = static_cast<unsigned char*>(area_bytes(area, cells));
        std::memset(s->raster, ' ', cells);
        dev->point = vt_point;
        dev->line = vt_line;
        dev->polygon = vt_polygon;
        dev->text = vt_text;
        dev->axis_line = vt_axis_line;
        dev->axis_text = vt_text;
        dev->set_window = vt_window;
        dev->begin_frame = vt_begin;
        dev->end_frame = vt_end;
        dev->background = 0;
        dev->state = s;
        bufferstart(dev, BUFFER_TEXTS);

        out.counted(preplot);
        out.put("\x1b)0");
        devout::unfill_styles(plot);
        if (plot->dimension == 3 && plot->axes != nullptr) plot->axes->style = 1;  // NONE
        devout::draw_plot(area, dev, plot);
        bufferend(dev);

        std::string title = devout::terminal_text(plot->title);
        if (!title.empty()) {
            if (static_cast<long>(title.size()) >= s->columns) title.resize(s->columns - 1);
            store(s, (s->columns - static_cast<long>(title.size())) / 2, s->rows - 1, title);
        }
        write_raster(s);
        out.counted(postplot);
    }
    give_area(area);
    disconnect(plot);
}

// The Unix plot back end.  The device space is 0 .. 4096 in both directions,
// y upward; coordinates are 16-bit integers, low byte first.  Colours become
// line styles, in 2-D plots only.  The device cannot fill polygons, so the
// filled surface styles are turned into line styles before drawing.
#include "unix.h"

#include <cstring>

#include "area.h"
#include "devout.h"
#include "driver.h"
#include "errors.h"
#include "pipeline.h"
#include "plotrec.h"
#include "scenebuild.h"

namespace {
constexpr double kSpace = 4096.0;
constexpr int kCharWidth = 56;   // device units per character of a label
constexpr int kCharHeight = 60;

using devout::Writer;

struct UnixState {
    int fd;
    double xscale, xoffset, yscale, yoffset;
    PlotData* plot;
    Area* area;
    Colour key;  // the colour of the current line style
    Writer* out;
};

UnixState* st(plot_device* dev) { return static_cast<UnixState*>(dev->state); }

// A coordinate in device units, truncated toward zero.  False for a value that
// is not finite or that 16 bits cannot hold: such a primitive is not drawn.
bool device_coordinate(double v, double offset, double scale, int* out) {
    const double d = (v + offset) * scale;
    if (!(d > -32769.0 && d < 32768.0)) return false;
    *out = static_cast<int>(d);
    return true;
}

bool device_point(plot_device* dev, double x, double y, int* X, int* Y) {
    const UnixState* s = st(dev);
    return device_coordinate(x, s->xoffset, s->xscale, X) &&
           device_coordinate(y, s->yoffset, s->yscale, Y);
}

void command(Writer* w, unsigned char c, int x, int y) {
    w->put(c);
    w->put16le(x);
    w->put16le(y);
}

// A label's bytes: a newline would end the label early, so it becomes a blank.
void label_bytes(Writer* w, const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) w->put(static_cast<unsigned char>(text[i] == '\n' ? ' ' : text[i]));
    w->put('\n');
}

const char* const kLineStyles[8] = {"fsolid\n",      "fdotted\n",     "fdotdashed\n",
                                    "fshortdashed\n", "flongdashed\n", "fdotted\n",
                                    "fdotdashed\n",  "fsolid\n"};

void up_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour colour) {
    UnixState* s = st(dev);
    const Colour masked = colour & COLOUR_BITS;
    if (masked != s->key) {
        s->key = masked;
        if (s->plot->dimension == 2) {
            const char* style = kLineStyles[colour_index(masked)];
            s->out->put(style, std::strlen(style));
        }
    }
    int X1, Y1, X2, Y2;
    if (!device_point(dev, x1, y1, &X1, &Y1) || !device_point(dev, x2, y2, &X2, &Y2)) return;
    const unsigned char record[9] = {'l',
                                     static_cast<unsigned char>(X1 & 0xFF), static_cast<unsigned char>((X1 >> 8) & 0xFF),
                                     static_cast<unsigned char>(Y1 & 0xFF), static_cast<unsigned char>((Y1 >> 8) & 0xFF),
                                     static_cast<unsigned char>(X2 & 0xFF), static_cast<unsigned char>((X2 >> 8) & 0xFF),
                                     static_cast<unsigned char>(Y2 & 0xFF), static_cast<unsigned char>((Y2 >> 8) & 0xFF)};
    s->out->put(record, sizeof record);
}

void up_point(plot_device* dev, double x, double y, Colour colour) {
    if (colour_symbol(colour) != 0) {
        drawshape(dev, x, y, colour);
        return;
    }
    int X, Y;
    if (device_point(dev, x, y, &X, &Y)) command(st(dev)->out, 'p', X, Y);
}

void up_polygon(plot_device*, int, const double*, const double*, Colour) {
    userror("unix plot cannot draw polygons ");
}

void up_text(plot_device* dev, double x, double y, const char* text, int align, Colour, int) {
    int X, Y;
    if (text == nullptr || !device_point(dev, x, y, &X, &Y)) return;
    const std::size_t len = std::strlen(text);
    const long w = kCharWidth * static_cast<long>(len);
    const devout::TextCorner at = devout::text_corner(X, Y, w, kCharHeight, align, 4096, 4096, 4036);
    Writer* out = st(dev)->out;
    command(out, 'm', static_cast<int>(at.x), static_cast<int>(at.y));
    out->put('t');
    label_bytes(out, text, len);
}

void up_window(plot_device* dev, double xmin, double xmax, double ymin, double ymax) {
    UnixState* s = st(dev);
    // The window covers four fifths of the space (3276.8 units).
    devout::set_window(s, xmin, xmax, ymin, ymax, 3276.8, 3276.8, kSpace, kSpace);
}

void up_begin(plot_device* dev, scene*) {
    st(dev)->out->put("efsolid\n", 8);
    st(dev)->key = 1;
}

void up_end(plot_device* dev, int more) {
    UnixState* s = st(dev);
    const char* title = s->plot->title;
    if (title != nullptr && title[0] != '\0') {
        const std::size_t len = std::strlen(title);
        // Centred; a title wider than the space starts at its left edge, as
        // the texts are kept on it, instead of losing its beginning.
        long x = (4097 - kCharWidth * static_cast<long>(len)) / 2;
        if (x < 0) x = 0;
        command(s->out, 'm', static_cast<int>(x), 4035);
        s->out->put('t');
        label_bytes(s->out, title, len);
    }
    command(s->out, 'm', 0, 0);
    if (more == 1) s->out->put('e');
}

}  // namespace

void upplot(const char*, const unsigned char* preplot, const unsigned char* postplot, const char*,
            int outfd, int, PlotData* plot, const char*, int, int) {
    devout::refuse_animation(plot, "Printer devices do not support animation");
    Area* area = take_area(AREA_ALIGN8, "unix plot");
    auto* dev = new (area_bytes(area, sizeof(plot_device))) plot_device{};
    auto* s = new (area_bytes(area, sizeof(UnixState))) UnixState{};
    {
        Writer out(outfd, "Orvek unixplot driver - write failed.");
        *s = {outfd, kSpace / 2.4, 1.2, kSpace / 2.4, 1.2, plot, area, 0, &out};
        dev->point = up_point;
        dev->line = up_line;
        dev->polygon = up_polygon;
        dev->text = up_text;
        dev->axis_line = up_line;
        dev->axis_text = up_text;
        dev->set_window = up_window;
        dev->begin_frame = up_begin;
        dev->end_frame = up_end;
        dev->background = 0xFFFFFF;
        dev->state = s;

        out.counted(preplot);
        const unsigned char space[9] = {'s', 0, 0, 0, 0, 1, 16, 1, 16};
        out.put(space, sizeof space);
        devout::unfill_styles(plot);
        devout::draw_plot(area, dev, plot);
        out.counted(postplot);
    }
    give_area(area);
    disconnect(plot);
}

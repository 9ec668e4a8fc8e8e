// The pic back end: one plot as a troff pic picture, the text lines between
// ".PS" and ".PE".  The device space is 0 .. 1800 in both directions, y
// upward, at 300 units to the inch.  In 2-D plots coloured lines are dashed.
// The device cannot fill polygons, so filled surface styles are turned into
// line styles before drawing.
#include "pic.h"

#include <cstring>
#include <string>

#include "area.h"
#include "devout.h"
#include "driver.h"
#include "errors.h"
#include "pipeline.h"

namespace {
constexpr double kSpace = 1800.0;
constexpr int kCharWidth = 35;  // device units per character of a 10-point text
constexpr int kCharHeight = 42;

struct PicState {
    int fd;
    double xscale, xoffset, yscale, yoffset;
    PlotData* plot;
    Area* area;
    Colour key;
    int penx, peny;
    const char* attribute;  // "" or "dashed "
    devout::Writer* out;
};

PicState* st(plot_device* dev) { return static_cast<PicState*>(dev->state); }

using devout::device_point;

// A pic string holding the text as its characters: the quote and the
// backslash are escaped (a bare quote would end the string and let the rest
// run as pic or troff commands), and a newline becomes a blank, since the
// string must stay on its line; so does a tab, which pic2plot will not
// print.  The other control bytes, DEL and 0x80 .. 0x9f are dropped: pic
// rejects them as input, and troff cannot print them or acts on them.
void quoted_text(devout::Writer* w, const char* text) {
    w->put("\"\\s10");
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"')
            w->put("\\\"");
        else if (c == '\\')
            w->put("\\e");
        else if (c == '\n' || c == '\r' || c == '\t')
            w->put(' ');
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            continue;
        else
            w->put(c);
    }
    w->put("\" ljust\n");
}

void pic_point(plot_device* dev, double x, double y, Colour colour) {
    PicState* s = st(dev);
    const int symbol = colour_symbol(colour);
    if (symbol != SYMBOL_DEFAULT && symbol != SYMBOL_POINT) {
        drawshape(dev, x, y, colour);
        return;
    }
    int X, Y;
    if (!device_point(s, x, y, &X, &Y)) return;
    if (symbol == SYMBOL_POINT) {
        s->out->format("move to %d,%d\n", X, Y);
        s->out->format("line to %d,%d\n", X, Y);
        s->penx = X;
        s->peny = Y;
        return;
    }
    s->out->format("move to %d,%d\n", X - 3, Y);
    s->out->format("line to %d,%d\n", X, Y + 3);
    s->out->format("line to %d,%d\n", X + 3, Y);
    s->out->format("line to %d,%d\n", X, Y - 3);
    s->out->format("line to %d,%d\n", X - 3, Y);
    s->penx = X - 3;
    s->peny = Y;
}

void pic_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour colour) {
    PicState* s = st(dev);
    const Colour key = colour & COLOUR_BITS;
    if (key != s->key) {
        s->key = key;
        if (s->plot->dimension == 2) {
            const int i = colour_index(key);
            s->attribute = i >= 2 && i <= 6 ? "dashed " : "";
        }
    }
    int X1, Y1, X2, Y2;
    if (!device_point(s, x1, y1, &X1, &Y1) || !device_point(s, x2, y2, &X2, &Y2)) return;
    if (X1 != s->penx || Y1 != s->peny) s->out->format("move to %d,%d\n", X1, Y1);
    s->out->format("line to %d,%d %s\n", X2, Y2, s->attribute);
    s->penx = X2;
    s->peny = Y2;
}

void pic_polygon(plot_device*, int, const double*, const double*, Colour) {
    userror("pic device cannot draw polygons ");
}

void pic_text(plot_device* dev, double x, double y, const char* text, int align, Colour, int) {
    PicState* s = st(dev);
    int X, Y;
    if (text == nullptr || !device_point(s, x, y, &X, &Y)) return;
    const long w = kCharWidth * static_cast<long>(std::strlen(text));
    const devout::TextCorner at = devout::text_corner(X, Y, w, kCharHeight, align, 1800, 1800, 1758);
    s->out->format("move to %ld,%ld\n", at.x, at.y);
    quoted_text(s->out, text);
    s->penx = s->peny = -1;
}

void pic_window(plot_device* dev, double xmin, double xmax, double ymin, double ymax) {
    devout::set_window(st(dev), xmin, xmax, ymin, ymax, 1440, 1440, kSpace, kSpace);
}

void pic_begin(plot_device* dev, scene*) {
    st(dev)->out->put(".PS\n scale=300\n");
    st(dev)->key = 1;
}

void pic_end(plot_device* dev, int) {
    PicState* s = st(dev);
    const char* title = s->plot->title;
    if (title != nullptr && title[0] != '\0') {
        const long len = static_cast<long>(std::strlen(title));
        // Centred; a title wider than the picture starts at its left edge: a
        // start left of 0 would widen the picture's box and push the drawing
        // to the right, off the page.
        const long x = (1801 - kCharWidth * len) / 2;
        s->out->format("move to %ld,%d\n", x < 0 ? 0 : x, 1757);
        quoted_text(s->out, title);
    }
    s->out->put(".PE\n");
}
}  // namespace

void picplot(const char*, const unsigned char* preplot, const unsigned char* postplot, const char*,
             int outfd, int, PlotData* plot, const char*, int, int) {
    devout::refuse_animation(plot, "PIC device does not handle animation.\n");
    Area* area = take_area(AREA_ALIGN8, "pic");
    auto* dev = new (area_bytes(area, sizeof(plot_device))) plot_device{};
    auto* s = new (area_bytes(area, sizeof(PicState))) PicState{};
    {
        devout::Writer out(outfd, "Orvek pic driver - write failed.");
        *s = {outfd, kSpace / 2.4, 1.2, kSpace / 2.4, 1.2, plot, area, 0, 0, 0, "", &out};
        dev->point = pic_point;
        dev->line = pic_line;
        dev->polygon = pic_polygon;
        dev->text = pic_text;
        dev->axis_line = pic_line;
        dev->axis_text = pic_text;
        dev->set_window = pic_window;
        dev->begin_frame = pic_begin;
        dev->end_frame = pic_end;
        dev->background = 0xFFFFFF;
        dev->state = s;

        out.counted(preplot);
        devout::unfill_styles(plot);
        devout::draw_plot(area, dev, plot);
        out.counted(postplot);
    }
    give_area(area);
    disconnect(plot);
}

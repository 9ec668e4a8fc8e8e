// The imPRESS back end: one plot as an imPRESS document for a laser printer: a
// header line, a byte-coded setup, one path per line segment, texts placed at
// absolute positions, then the end of the page and of the file.  The device
// space is 0 .. 3100 across and 0 .. 2290 up.  Colours of 2-D plots become pen
// widths.  The device cannot fill polygons, so filled surface styles are
// turned into line styles first.  The pre- and post-plot strings are not used.
#include "i300.h"

#include <cstring>
#include <string>

#include "area.h"
#include "devout.h"
#include "driver.h"
#include "errors.h"
#include "pipeline.h"

namespace {
constexpr double kWidth = 3100.0, kHeight = 2290.0;
constexpr int kCharWidth = 35;
constexpr int kCharHeight = 70;

// imPRESS command bytes.
enum : unsigned char {
    SP = 128, SET_ABS_H = 135, SET_ABS_V = 137, ENDPAGE = 219, CREATE_PATH = 230, SET_PEN = 232,
    DRAW_PATH = 234, EOF_BYTE = 255
};

const unsigned char kHeader[] = "@document(language imPRESS)";
const unsigned char kSetup[21] = {205, 125, 207, 2, 221, 2, 1, 0, 'c', 'o', 'u',
                                  'r', '1', '4', 0,   208, 0, 70, 210, 0, 35};

struct I300State {
    int fd;
    double xscale, xoffset, yscale, yoffset;
    PlotData* plot;
    Area* area;
    Colour key;
    devout::Writer* out;
};

I300State* st(plot_device* dev) { return static_cast<I300State*>(dev->state); }

using devout::device_point;

// A coordinate as a 16-bit signed integer, high byte first; a position beyond
// that range is held at its end.
void coordinate(devout::Writer* w, long v) {
    w->put16be(static_cast<int>(v < -32768 ? -32768 : v > 32767 ? 32767 : v));
}

void segment(devout::Writer* w, int x1, int y1, int x2, int y2) {
    const unsigned char path[3] = {CREATE_PATH, 0, 1};
    w->put(path, 3);
    coordinate(w, x1);
    coordinate(w, y1);
    const unsigned char mid[5] = {225, 1, CREATE_PATH, 0, 1};
    w->put(mid, 5);
    coordinate(w, x2);
    coordinate(w, y2);
    const unsigned char end[4] = {DRAW_PATH, 13, 225, 0};
    w->put(end, 4);
}

// Pen widths by colour index: thin for the light colours.
const unsigned char kPens[8] = {4, 4, 3, 1, 4, 2, 3, 4};

void pen_update(I300State* s, Colour key) {
    if (key == s->key) return;
    s->key = key;
    if (s->plot->dimension == 2) {
        s->out->put(SET_PEN);
        s->out->put(kPens[colour_index(key)]);
    }
}

void i3_point(plot_device* dev, double x, double y, Colour) {
    I300State* s = st(dev);
    int X, Y;
    if (!device_point(s, x, y, &X, &Y)) return;
    segment(s->out, X, Y + 14, X + 15, Y);
    segment(s->out, X + 15, Y, X, Y - 14);
    segment(s->out, X, Y - 14, X - 15, Y);
    segment(s->out, X, Y + 14, X - 15, Y);
}

void draw_line(I300State* s, double x1, double y1, double x2, double y2, Colour key) {
    pen_update(s, key);
    int X1, Y1, X2, Y2;
    if (!device_point(s, x1, y1, &X1, &Y1) || !device_point(s, x2, y2, &X2, &Y2)) return;
    segment(s->out, X1, Y1, X2, Y2);
}

void i3_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour colour) {
    draw_line(st(dev), x1, y1, x2, y2, colour & COLOUR_BITS);
}

void i3_axis_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour) {
    draw_line(st(dev), x1, y1, x2, y2, 0);
}

void i3_polygon(plot_device*, int, const double*, const double*, Colour) {
    userror("i300 device cannot draw polygons ");
}

// The characters of a text: a blank is the SP command; bytes that imPRESS
// would read as commands (128 and above) or that print nothing (control
// bytes) are left out, so a text cannot end the page or the document.
void characters(devout::Writer* w, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == ' ' || c == '\n')
            w->put(SP);
        else if (c > ' ' && c < 0x7F)
            w->put(c);
    }
}

void i3_text(plot_device* dev, double x, double y, const char* text, int align, Colour, int) {
    I300State* s = st(dev);
    int X, Y;
    if (text == nullptr || !device_point(s, x, y, &X, &Y)) return;
    const long w = kCharWidth * static_cast<long>(std::strlen(text));
    const devout::TextCorner at = devout::text_corner(X, Y, w, kCharHeight, align, 3100, 2290, 2220);
    s->out->put(SET_ABS_H);
    coordinate(s->out, at.x);
    s->out->put(SET_ABS_V);
    coordinate(s->out, at.y);
    characters(s->out, text);
}

void i3_window(plot_device* dev, double xmin, double xmax, double ymin, double ymax) {
    devout::set_window(st(dev), xmin, xmax, ymin, ymax, 2480, 1832, kWidth, kHeight);
}

void i3_begin(plot_device*, scene*) {}

void i3_end(plot_device* dev, int) {
    I300State* s = st(dev);
    const char* title = s->plot->title;
    if (title != nullptr && title[0] != '\0') {
        const long len = static_cast<long>(std::strlen(title));
        s->out->put(SET_ABS_H);
        // Centred; a title wider than the page starts at its left edge.
        const long h = (3101 - kCharWidth * len) / 2;
        coordinate(s->out, h < 0 ? 0 : h);
        const unsigned char v[3] = {SET_ABS_V, 8, 171};  // 2219
        s->out->put(v, 3);
        characters(s->out, title);
    }
    s->out->put(ENDPAGE);
}
}  // namespace

void i300plot(const char*, const unsigned char*, const unsigned char*, const char*, int outfd,
              int, PlotData* plot, const char*, int, int) {
    devout::refuse_animation(plot, "Printer devices do not support animation");
    Area* area = take_area(AREA_ALIGN8, "i300");
    auto* dev = new (area_bytes(area, sizeof(plot_device))) plot_device{};
    auto* s = new (area_bytes(area, sizeof(I300State))) I300State{};
    {
        devout::Writer out(outfd, "Orvek i300 driver - write failed.");
        *s = {outfd, kWidth / 2.4, 1.2, kHeight / 2.4, 1.2, plot, area, 0, &out};
        dev->point = i3_point;
        dev->line = i3_line;
        dev->polygon = i3_polygon;
        dev->text = i3_text;
        dev->axis_line = i3_axis_line;
        dev->axis_text = i3_text;
        dev->set_window = i3_window;
        dev->begin_frame = i3_begin;
        dev->end_frame = i3_end;
        dev->background = 0xFFFFFF;
        dev->state = s;

        out.put(kHeader, sizeof kHeader - 1);
        out.put(kSetup, sizeof kSetup);
        devout::unfill_styles(plot);
        devout::draw_plot(area, dev, plot);
        out.put(EOF_BYTE);
    }
    give_area(area);
    disconnect(plot);
}

// The LN03 back end: one plot for a printer switched into its Tektronix 4014
// emulation, vectors in graph mode with 12-bit addresses and texts in alpha
// mode.  The device space is 0 .. 4040 across and 0 .. 3060 up, y upward.  In
// 2-D plots colours become the 4014 line styles.  The device cannot fill
// polygons, so filled surface styles are turned into line styles first.
#include "ln03.h"

#include <cstring>
#include <string>

#include "area.h"
#include "devout.h"
#include "driver.h"
#include "errors.h"
#include "pipeline.h"

namespace {
constexpr double kWidth = 4040.0, kHeight = 3060.0;
constexpr int kCharWidth = 56;
constexpr int kCharHeight = 60;
constexpr unsigned char GS = 29, US = 31;

struct Ln03State {
    int fd;
    double xscale, xoffset, yscale, yoffset;
    PlotData* plot;
    Area* area;
    Colour key;
    int penx, peny;
    devout::Writer* out;
};

Ln03State* st(plot_device* dev) { return static_cast<Ln03State*>(dev->state); }

using devout::device_point;

// The five bytes of a 12-bit 4014 address.  A position off the page is held
// at its edge: the encoding has room for 0 .. 4095 only, and a value outside
// would spill into the neighbouring bytes' tag bits.
void address(devout::Writer* w, int x, int y) {
    const int X = devout::clamp(x, 0, 4095), Y = devout::clamp(y, 0, 4095);
    const unsigned char b[5] = {
        static_cast<unsigned char>((Y >> 7) | 0x20),
        static_cast<unsigned char>(((Y & 3) << 2) | (X & 3) | 0x60),
        static_cast<unsigned char>(((Y >> 2) & 0x1F) | 0x60),
        static_cast<unsigned char>((X >> 7) | 0x20),
        static_cast<unsigned char>(((X >> 2) & 0x1F) | 0x40)};
    w->put(b, 5);
}

const char* const kStyles[8] = {"\x1bh", "\x1b" "a", "\x1b" "b", "\x1b" "c",
                                "\x1b" "d", "\x1bi", "\x1bj", "\x1bh"};

void style_update(Ln03State* s, Colour key) {
    if (key == s->key) return;
    s->key = key;
    if (s->plot->dimension == 2) s->out->put(kStyles[colour_index(key)], 2);
}

void ln_point(plot_device* dev, double x, double y, Colour) {
    Ln03State* s = st(dev);
    int X, Y;
    if (!device_point(s, x, y, &X, &Y)) return;
    s->out->put('\n');
    s->out->put(GS);
    address(s->out, X - 12, Y);
    address(s->out, X, Y + 10);
    address(s->out, X + 12, Y);
    address(s->out, X, Y - 10);
    address(s->out, X - 12, Y);
    s->penx = X - 12;
    s->peny = Y;
}

void draw_line(Ln03State* s, double x1, double y1, double x2, double y2, Colour key) {
    style_update(s, key);
    int X1, Y1, X2, Y2;
    if (!device_point(s, x1, y1, &X1, &Y1) || !device_point(s, x2, y2, &X2, &Y2)) return;
    if (X1 != s->penx || Y1 != s->peny) {
        s->out->put('\n');
        s->out->put(GS);
        address(s->out, X1, Y1);
    }
    address(s->out, X2, Y2);
    s->penx = X2;
    s->peny = Y2;
}

void ln_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour colour) {
    draw_line(st(dev), x1, y1, x2, y2, colour & COLOUR_BITS);
}

void ln_axis_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour) {
    draw_line(st(dev), x1, y1, x2, y2, 0);
}

void ln_polygon(plot_device*, int, const double*, const double*, Colour) {
    userror("ln03 device cannot draw polygons ");
}

void ln_text(plot_device* dev, double x, double y, const char* text, int align, Colour, int) {
    Ln03State* s = st(dev);
    int X, Y;
    if (text == nullptr || !device_point(s, x, y, &X, &Y)) return;
    // Control bytes in a text, also as seven bits, would switch the emulation's modes.
    const std::string t = devout::seven_bit_text(text);
    const long w = kCharWidth * static_cast<long>(t.size());
    const devout::TextCorner at = devout::text_corner(X, Y, w, kCharHeight, align, 4040, 3060, 3000);
    s->out->put('\n');
    s->out->put(GS);
    address(s->out, static_cast<int>(at.x), static_cast<int>(at.y));
    s->out->put(US);
    s->out->put(t);
    s->out->put(GS);
    s->penx = s->peny = -1;
}

void ln_window(plot_device* dev, double xmin, double xmax, double ymin, double ymax) {
    devout::set_window(st(dev), xmin, xmax, ymin, ymax, 3232, 2448, kWidth, kHeight);
}

void ln_begin(plot_device*, scene*) {}

void ln_end(plot_device* dev, int) {
    Ln03State* s = st(dev);
    const std::string title = devout::seven_bit_text(s->plot->title);
    if (title.empty()) return;
    const long x = (4040 - kCharWidth * static_cast<long>(title.size())) / 2;
    s->out->put(GS);
    address(s->out, static_cast<int>(x < 0 ? 0 : x), 2999);
    s->out->put(US);
    s->out->put(static_cast<unsigned char>(0));
    s->out->put(title);
    s->out->put(GS);
    s->out->put(static_cast<unsigned char>(0));
    s->penx = s->peny = -1;
}
}  // namespace

void ln03plot(const char*, const unsigned char* preplot, const unsigned char* postplot,
              const char*, int outfd, int, PlotData* plot, const char*, int, int) {
    devout::refuse_animation(plot, "Printer devices do not support animation");
    Area* area = take_area(AREA_ALIGN8, "ln03");
    auto* dev = new (area_bytes(area, sizeof(plot_device))) plot_device{};
    auto* s = new (area_bytes(area, sizeof(Ln03State))) Ln03State{};
    {
        devout::Writer out(outfd, "Orvek ln03 driver - write failed.");
        // The pen starts nowhere: the first line always begins with its own
        // start, since the emulation is in alpha mode until the first GS.
        *s = {outfd, kWidth / 2.4, 1.2, kHeight / 2.4, 1.2, plot, area, 0, -1, -1, &out};
        dev->point = ln_point;
        dev->line = ln_line;
        dev->polygon = ln_polygon;
        dev->text = ln_text;
        dev->axis_line = ln_axis_line;
        dev->axis_text = ln_text;
        dev->set_window = ln_window;
        dev->begin_frame = ln_begin;
        dev->end_frame = ln_end;
        dev->background = 0xFFFFFF;
        dev->state = s;

        out.counted(preplot);
        out.put("\x1b[?38h");
        s->key = static_cast<Colour>(-1);
        devout::unfill_styles(plot);
        devout::draw_plot(area, dev, plot);
        out.put("\x1b[!p\x1b" "c");
        out.counted(postplot);
        out.put('\n');
    }
    give_area(area);
    disconnect(plot);
}

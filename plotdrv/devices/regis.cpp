// The ReGIS back end: one plot as ReGIS graphics commands for a terminal.  The
// screen is addressed as 0 .. 799 across and 0 .. 459 down, y downward.  The
// writing colour follows the kind of primitive: points, lines and texts in
// W(I1), polygons in W(I2), the axes in W(I3).  Everything but the polygons
// is buffered, so the strokes and texts come on top of the filled areas.
// After the picture the back end waits for two lines typed at the terminal.
#include "regis.h"

#include <cstring>
#include <string>

#include "area.h"
#include "devout.h"
#include "driver.h"
#include "errors.h"
#include "pipeline.h"

namespace {
constexpr double kWidth = 799.0, kHeight = 459.0;
constexpr Colour kPrimitiveColour = 255, kPolygonColour = 0xFF0000, kAxisColour = 0x00FF00;

struct RegisState {
    int fd;
    double xscale, xoffset, yscale, yoffset;
    PlotData* plot;
    Area* area;
    Colour colour;
    int penx, peny;
    devout::Writer* out;
};

RegisState* st(plot_device* dev) { return static_cast<RegisState*>(dev->state); }

// A signed number in a ReGIS position is an offset from the current one, so a
// position left of or above the screen is held at its edge.
int absolute(int v) { return v < 0 ? 0 : v; }

bool device_point(const RegisState* s, double x, double y, int* X, int* Y) {
    int yy;
    if (!devout::device_int(x, s->xoffset, s->xscale, X) ||
        !devout::device_int(y, s->yoffset, s->yscale, &yy))
        return false;
    *Y = 459 - yy;
    return true;
}

void position(devout::Writer* w, char command, int x, int y) {
    w->format("%c[%d,%d]", command, absolute(x), absolute(y));
}

void select_colour(RegisState* s, Colour c) {
    if (c == s->colour) return;
    s->colour = c;
    switch (colour_index(c)) {
        case 2:
        case 6: s->out->put("W(I3)"); break;
        case 4:
        case 5: s->out->put("W(I2)"); break;
        default: s->out->put("W(I1)"); break;
    }
}

void rg_point(plot_device* dev, double x, double y, Colour colour) {
    RegisState* s = st(dev);
    const int symbol = colour_symbol(colour);
    if (symbol != SYMBOL_DEFAULT && symbol != SYMBOL_POINT) {
        drawshape(dev, x, y, colour);
        return;
    }
    int X, Y;
    if (!device_point(s, x, y, &X, &Y)) return;
    select_colour(s, kPrimitiveColour);
    if (symbol == SYMBOL_POINT) {
        position(s->out, 'P', X, Y);
        position(s->out, 'V', X, Y);
        s->penx = X;
        s->peny = Y;
        return;
    }
    position(s->out, 'P', X - 1, Y);
    position(s->out, 'V', X, Y + 1);
    position(s->out, 'V', X + 1, Y);
    position(s->out, 'V', X, Y - 1);
    position(s->out, 'V', X - 1, Y);
    s->penx = X - 1;
    s->peny = Y;
}

void draw_line(RegisState* s, double x1, double y1, double x2, double y2, Colour colour) {
    int X1, Y1, X2, Y2;
    if (!device_point(s, x1, y1, &X1, &Y1) || !device_point(s, x2, y2, &X2, &Y2)) return;
    select_colour(s, colour);
    if (X1 != s->penx || Y1 != s->peny) position(s->out, 'P', X1, Y1);
    position(s->out, 'V', X2, Y2);
    s->penx = X2;
    s->peny = Y2;
}

void rg_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour) {
    draw_line(st(dev), x1, y1, x2, y2, kPrimitiveColour);
}

void rg_axis_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour) {
    draw_line(st(dev), x1, y1, x2, y2, kAxisColour);
}

void rg_polygon(plot_device* dev, int n, const double* xs, const double* ys, Colour) {
    RegisState* s = st(dev);
    if (n < 1) return;
    std::string cmd;
    for (int i = 0; i < n; ++i) {
        int X, Y;
        if (!device_point(s, xs[i], ys[i], &X, &Y)) return;
        char buf[64];
        std::snprintf(buf, sizeof buf, i == 0 ? "P[%d,%d]F(V(B)" : "[%d,%d]", absolute(X),
                      absolute(Y));
        cmd += buf;
    }
    select_colour(s, kPolygonColour);
    s->out->put(cmd);
    s->out->put("(E))");
}

// The characters of a ReGIS text string between apostrophes: control bytes
// are dropped (the terminal would act on them), and an apostrophe, which
// would end the string, becomes `replacement`.
std::string text_string(const char* text, char replacement, std::size_t limit) {
    std::string t = devout::terminal_text(text, limit);
    for (char& c : t)
        if (c == '\'') c = replacement;
    return t;
}

void draw_text(RegisState* s, double x, double y, const char* text, int align, Colour colour) {
    int X, Y;
    if (text == nullptr || !device_point(s, x, y, &X, &Y)) return;
    select_colour(s, colour);
    const std::string t = text_string(text, '"', std::string::npos);
    const long w = 10 * static_cast<long>(t.size());
    long lx = devout::aligned_x(X, w, align);
    if (lx + w > 799) lx = 799 - w;
    if (lx < 0) lx = 0;
    long ly = Y;
    if (align & ALIGNBELOW)
        ly += 8;
    else if (!(align & ALIGNABOVE))
        ly += 4;
    if (ly >= 459) ly = 458;
    if (ly < 8) ly = 8;
    position(s->out, 'P', static_cast<int>(lx), static_cast<int>(ly));
    s->out->put("T'");
    s->out->put(t);
    s->out->put('\'');
    s->penx = s->peny = -1;
}

void rg_text(plot_device* dev, double x, double y, const char* text, int align, Colour, int) {
    draw_text(st(dev), x, y, text, align, kPrimitiveColour);
}

void rg_axis_text(plot_device* dev, double x, double y, const char* text, int align, Colour, int) {
    draw_text(st(dev), x, y, text, align, kAxisColour);
}

void rg_window(plot_device* dev, double xmin, double xmax, double ymin, double ymax) {
    devout::set_window(st(dev), xmin, xmax, ymin, ymax, 639.2, 367.2, kWidth, kHeight);
}

void rg_begin(plot_device*, scene*) {}
void rg_end(plot_device*, int) {}

void write_title(RegisState* s) {
    const std::string title = text_string(s->plot->title, '`', 1023);
    if (title.empty()) return;
    const long len = static_cast<long>(title.size());
    const long b = 400 - 5 * len < 0 ? 0 : 400 - 5 * len;
    position(s->out, 'P', static_cast<int>(b), 9);
    s->out->put("T'");
    s->out->put(title);
    s->out->put('\'');
    position(s->out, 'P', static_cast<int>(b), 9);
}
}  // namespace

void regisplot(const char*, const unsigned char* preplot, const unsigned char* postplot,
               const char*, int outfd, int, PlotData* plot, const char*, int, int) {
    devout::refuse_animation(plot, "REGIS device does not handle animation.\n");
    Area* area = take_area(AREA_ALIGN8, "regis");
    auto* dev = new (area_bytes(area, sizeof(plot_device))) plot_device{};
    auto* s = new (area_bytes(area, sizeof(RegisState))) RegisState{};
    {
        devout::Writer out(outfd, "Orvek regis driver - write failed.");
        *s = {outfd, kWidth / 2.4, 1.2, kHeight / 2.4, 1.2, plot, area, 1, 0, 0, &out};
        dev->point = rg_point;
        dev->line = rg_line;
        dev->polygon = rg_polygon;
        dev->text = rg_text;
        dev->axis_line = rg_axis_line;
        dev->axis_text = rg_axis_text;
        dev->set_window = rg_window;
        dev->begin_frame = rg_begin;
        dev->end_frame = rg_end;
        dev->background = 0;
        dev->state = s;

        bufferstart(dev, BUFFER_LINES | BUFFER_POINTS | BUFFER_TEXTS);
        out.counted(preplot);
        out.put("\x1bP0pS(E)S(C0)");
        s->colour = 1;
        devout::draw_plot(area, dev, plot);
        bufferend(dev);
        write_title(s);
        out.flush();
        devout::wait_for_user();
        out.put("\x1b\\");
        out.counted(postplot);
    }
    give_area(area);
    disconnect(plot);
}

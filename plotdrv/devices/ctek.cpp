// The Tektronix back end: one plot for a colour Tektronix 4100-series terminal
// in its 1024 x 768 address space, y upward as the terminal counts it.
// Polygons are drawn at once as filled panels; points, lines, texts and the
// axes are recorded and written after the frame pipeline has finished, so
// they come on top of every panel.  The title is written when the frame ends.
// After the picture the back end waits for two lines typed at the terminal.
#include "ctek.h"

#include <cstring>
#include <string>
#include <vector>

#include "area.h"
#include "devout.h"
#include "driver.h"
#include "errors.h"
#include "pipeline.h"

namespace {
constexpr double kWidth = 1024.0, kHeight = 768.0;
constexpr unsigned char LF = 10, GS = 29, US = 31;
constexpr int kCharWidth = 15, kCharHeight = 12;

// The terminal's colour index for each 3-bit colour index.
const int kTerminalColour[8] = {0, 4, 3, 5, 2, 6, 7, 1};

struct RecordedPoint {
    double x, y;
    Colour colour;
    RecordedPoint* next;
};
struct RecordedLine {
    double x1, y1, x2, y2;
    Colour colour;
    RecordedLine* next;
};
struct RecordedText {
    double x, y;
    char* text;
    Colour colour;
    int align;
    RecordedText* next;
};

struct CtekState {
    int fd;
    double xscale, xoffset, yscale, yoffset;
    PlotData* plot;
    Area* area;
    int colour;  // the terminal's current colour index, -1 before the first
    int penx, peny;
    RecordedPoint* points;
    RecordedLine* lines;
    RecordedLine* lines_tail;
    RecordedText* texts;
    RecordedLine* axis_lines;
    RecordedText* axis_texts;
    devout::Writer* out;
};

CtekState* st(plot_device* dev) { return static_cast<CtekState*>(dev->state); }

using devout::device_point;

// The four bytes of a 10-bit address.  A position off the screen is held at
// its edge: a value outside 0 .. 1023 would spill into the tag bits.
void address(devout::Writer* w, int x, int y) {
    const int X = devout::clamp(x, 0, 1023), Y = devout::clamp(y, 0, 1023);
    const unsigned char b[4] = {static_cast<unsigned char>((Y >> 5) | 0x20),
                                static_cast<unsigned char>((Y & 0x1F) | 0x60),
                                static_cast<unsigned char>((X >> 5) | 0x20),
                                static_cast<unsigned char>((X & 0x1F) | 0x40)};
    w->put(b, 4);
}

void select_colour(CtekState* s, Colour c) {
    const int i = colour_index(c);
    if (i == s->colour) return;
    s->colour = i;
    s->out->format("\x1bML%d", kTerminalColour[i]);
}

void ct_point(plot_device* dev, double x, double y, Colour colour) {
    CtekState* s = st(dev);
    auto* p = static_cast<RecordedPoint*>(area_bytes(s->area, sizeof(RecordedPoint)));
    *p = {x, y, colour, s->points};
    s->points = p;
}

RecordedLine* new_line(CtekState* s, double x1, double y1, double x2, double y2, Colour colour) {
    auto* l = static_cast<RecordedLine*>(area_bytes(s->area, sizeof(RecordedLine)));
    *l = {x1, y1, x2, y2, colour, nullptr};
    return l;
}

void ct_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour colour) {
    CtekState* s = st(dev);
    RecordedLine* l = new_line(s, x1, y1, x2, y2, colour);
    if (s->lines_tail != nullptr)
        s->lines_tail->next = l;
    else
        s->lines = l;
    s->lines_tail = l;
}

void ct_axis_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour colour) {
    CtekState* s = st(dev);
    RecordedLine* l = new_line(s, x1, y1, x2, y2, colour);
    l->next = s->axis_lines;
    s->axis_lines = l;
}

// A text is kept as the terminal will print it: without the bytes it would
// read as control bytes (seven bits of each) and act on.
RecordedText* new_text(CtekState* s, double x, double y, const char* text, int align,
                       Colour colour) {
    if (text == nullptr || text[0] == '\0') return nullptr;
    const std::string t = devout::seven_bit_text(text);
    auto* r = static_cast<RecordedText*>(area_bytes(s->area, sizeof(RecordedText)));
    r->text = static_cast<char*>(area_bytes(s->area, t.size() + 1));
    std::memcpy(r->text, t.c_str(), t.size() + 1);
    r->x = x;
    r->y = y;
    r->colour = colour;
    r->align = align;
    return r;
}

void ct_text(plot_device* dev, double x, double y, const char* text, int align, Colour colour,
             int) {
    CtekState* s = st(dev);
    if (RecordedText* t = new_text(s, x, y, text, align, colour)) {
        t->next = s->texts;
        s->texts = t;
    }
}

void ct_axis_text(plot_device* dev, double x, double y, const char* text, int align,
                  Colour colour, int) {
    CtekState* s = st(dev);
    if (RecordedText* t = new_text(s, x, y, text, align, colour)) {
        t->next = s->axis_texts;
        s->axis_texts = t;
    }
}

void ct_polygon(plot_device* dev, int n, const double* xs, const double* ys, Colour colour) {
    CtekState* s = st(dev);
    if (n < 1) return;
    std::vector<int> at(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        if (!device_point(s, xs[i], ys[i], &at[2 * i], &at[2 * i + 1])) return;
    s->out->put("\x1bMP");
    s->out->put(static_cast<unsigned char>(32 + kTerminalColour[colour_index(colour)]));
    s->out->put("\x1bLP");
    for (int i = 0; i < n; ++i) {
        address(s->out, at[2 * i] - 5, at[2 * i + 1]);
        if (i == 0) s->out->put('1');
    }
    s->out->put("\x1bLE");
}

void ct_window(plot_device* dev, double xmin, double xmax, double ymin, double ymax) {
    devout::set_window(st(dev), xmin, xmax, ymin, ymax, 819.2, 614.4, kWidth, kHeight);
}

void ct_begin(plot_device*, scene*) {}

void ct_end(plot_device* dev, int) {
    CtekState* s = st(dev);
    const std::string title = devout::seven_bit_text(s->plot->title);
    if (title.empty()) return;
    s->out->put(LF);
    s->out->put(GS);
    address(s->out, static_cast<int>((1025 - kCharWidth * static_cast<long>(title.size())) / 2),
            755);
    s->out->put(US);
    s->out->put(title);
    s->out->put(GS);
}

void write_line(CtekState* s, const RecordedLine* l) {
    int X1, Y1, X2, Y2;
    if (!device_point(s, l->x1, l->y1, &X1, &Y1) || !device_point(s, l->x2, l->y2, &X2, &Y2))
        return;
    if (X1 != s->penx || Y1 != s->peny) {
        s->out->put(LF);
        s->out->put(GS);
        address(s->out, X1, Y1);
    }
    address(s->out, X2, Y2);
    s->penx = X2;
    s->peny = Y2;
}

void write_text(CtekState* s, const RecordedText* t) {
    int X, Y;
    if (!device_point(s, t->x, t->y, &X, &Y)) return;
    const long w = kCharWidth * static_cast<long>(std::strlen(t->text));
    const devout::TextCorner at = devout::text_corner(X, Y, w, kCharHeight, t->align, 1024, 768, 756);
    s->out->put(LF);
    s->out->put(GS);
    address(s->out, static_cast<int>(at.x), static_cast<int>(at.y));
    s->out->put(US);
    s->out->put(t->text);
    s->out->put(GS);
}

void write_recorded(CtekState* s) {
    for (const RecordedLine* l = s->lines; l != nullptr; l = l->next) {
        select_colour(s, l->colour);
        write_line(s, l);
    }
    for (const RecordedPoint* p = s->points; p != nullptr; p = p->next) {
        int X, Y;
        if (!device_point(s, p->x, p->y, &X, &Y)) continue;
        select_colour(s, p->colour);
        s->out->put(LF);
        s->out->put(GS);
        address(s->out, X - 5, Y);
        address(s->out, X, Y + 4);
        address(s->out, X + 5, Y);
        address(s->out, X, Y - 4);
        address(s->out, X - 5, Y);
        s->penx = X - 5;
        s->peny = Y;
    }
    for (const RecordedText* t = s->texts; t != nullptr; t = t->next) {
        select_colour(s, t->colour);
        write_text(s, t);
    }
    s->penx = s->peny = -1;
    // Axes take the colour the core gave them, which stands out from the
    // background: colour 0 is the terminal's background, so axes drawn in it
    // would not show.
    for (const RecordedLine* l = s->axis_lines; l != nullptr; l = l->next) {
        select_colour(s, l->colour);
        write_line(s, l);
    }
    for (const RecordedText* t = s->axis_texts; t != nullptr; t = t->next) {
        select_colour(s, t->colour);
        write_text(s, t);
    }
}
}  // namespace

void ctekplot(const char*, const unsigned char* preplot, const unsigned char* postplot,
              const char*, int outfd, int, PlotData* plot, const char*, int, int) {
    devout::refuse_animation(plot, "Tektronix device does not support animation.\n");
    Area* area = take_area(AREA_ALIGN8, "ctek");
    auto* dev = new (area_bytes(area, sizeof(plot_device))) plot_device{};
    auto* s = new (area_bytes(area, sizeof(CtekState))) CtekState{};
    {
        devout::Writer out(outfd, "Orvek ctek driver - write failed.");
        *s = {};
        s->fd = outfd;
        s->xscale = kWidth / 2.4;
        s->xoffset = 1.2;
        s->yscale = kHeight / 2.4;
        s->yoffset = 1.2;
        s->plot = plot;
        s->area = area;
        // The pen starts nowhere: the first line always begins with its own
        // start, since the terminal is in alpha mode until the first GS.
        s->penx = s->peny = -1;
        s->out = &out;
        dev->point = ct_point;
        dev->line = ct_line;
        dev->polygon = ct_polygon;
        dev->text = ct_text;
        dev->axis_line = ct_axis_line;
        dev->axis_text = ct_axis_text;
        dev->set_window = ct_window;
        dev->begin_frame = ct_begin;
        dev->end_frame = ct_end;
        dev->background = 0;
        dev->state = s;

        out.counted(preplot);
        s->colour = -1;
        devout::draw_plot(area, dev, plot);
        write_recorded(s);
        out.flush();
        devout::wait_for_user();
        out.counted(postplot);
        out.put('\n');
    }
    give_area(area);
    disconnect(plot);
}

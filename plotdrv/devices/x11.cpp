// The X11 back end: the plot drawn in a window of its own.  Every frame is
// recorded as a display list in the window's device space (640 x 512 pixels,
// y downward), then drawn into a pixmap that is the window's background, so
// the server repaints it without the driver.  The back end replies done as
// soon as the picture is up, so the worksheet goes on at once, and keeps the
// window until the user closes it or presses q.  An animation shows its
// frames in turn.  On a true-colour screen every primitive has its own
// 0xRRGGBB colour; on other screens it has the colour of its 3-bit index.
#include "x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "area.h"
#include "devout.h"
#include "driver.h"
#include "errors.h"
#include "pipeline.h"

namespace {
constexpr int kWidth = 640, kHeight = 512;
constexpr long kFrameMicroseconds = 200000;  // an animation's pace

// The colours of the 3-bit index, for screens without true colour.
const char* const kColourNames[8] = {"#000000", "#0000ff", "#00c000", "#00c0c0",
                                     "#ff0000", "#ff00ff", "#c0c000", "#ffffff"};
constexpr Colour kBackground = 0xFFFFFF;

struct Op {
    enum : std::uint8_t { LINE, POINT, POLYGON, TEXT } kind;
    std::int16_t align;
    Colour colour;  // 0xRRGGBB
    std::uint32_t first, count;  // points in `points`, or the text's index
};

struct Frame {
    std::vector<Op> ops;
};

struct X11State {
    double xscale, xoffset, yscale, yoffset;
    PlotData* plot;
    std::vector<XPoint> points;
    std::vector<std::string> texts;
    std::vector<Frame> frames;
};

X11State* st(plot_device* dev) { return static_cast<X11State*>(dev->state); }

bool device_point(const X11State* s, double x, double y, XPoint* p) {
    int X, Y;
    if (!devout::device_int(x, s->xoffset, s->xscale, &X) ||
        !devout::device_int(y, s->yoffset, s->yscale, &Y))
        return false;
    p->x = static_cast<short>(devout::clamp(X, -32000, 32000));
    p->y = static_cast<short>(devout::clamp(kHeight - Y, -32000, 32000));
    return true;
}

void add(X11State* s, std::uint8_t kind, Colour colour, std::uint32_t first, std::uint32_t count,
         int align = 0) {
    if (s->frames.empty()) s->frames.emplace_back();
    s->frames.back().ops.push_back({static_cast<decltype(Op::kind)>(kind),
                                    static_cast<std::int16_t>(align), colour & COLOUR_BITS, first,
                                    count});
}

void x_point(plot_device* dev, double x, double y, Colour colour) {
    X11State* s = st(dev);
    if (colour_symbol(colour) != SYMBOL_DEFAULT && colour_symbol(colour) != SYMBOL_POINT) {
        drawshape(dev, x, y, colour);
        return;
    }
    XPoint p;
    if (!device_point(s, x, y, &p)) return;
    const auto first = static_cast<std::uint32_t>(s->points.size());
    s->points.push_back(p);
    add(s, Op::POINT, colour, first, 1);
}

void x_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour colour) {
    X11State* s = st(dev);
    XPoint a, b;
    if (!device_point(s, x1, y1, &a) || !device_point(s, x2, y2, &b)) return;
    const auto first = static_cast<std::uint32_t>(s->points.size());
    s->points.push_back(a);
    s->points.push_back(b);
    add(s, Op::LINE, colour, first, 2);
}

void x_polygon(plot_device* dev, int n, const double* xs, const double* ys, Colour colour) {
    X11State* s = st(dev);
    if (n < 3) return;
    const auto first = static_cast<std::uint32_t>(s->points.size());
    for (int i = 0; i < n; ++i) {
        XPoint p;
        if (!device_point(s, xs[i], ys[i], &p)) {
            s->points.resize(first);
            return;
        }
        s->points.push_back(p);
    }
    add(s, Op::POLYGON, colour, first, static_cast<std::uint32_t>(n));
    // A polygon that only hides what lies behind it is filled with the
    // background.
    if (colour & COLOUR_HIDDEN) s->frames.back().ops.back().colour = kBackground;
}

void x_text(plot_device* dev, double x, double y, const char* text, int align, Colour colour,
            int) {
    X11State* s = st(dev);
    XPoint p;
    const std::string t = devout::terminal_text(text);
    if (t.empty() || !device_point(s, x, y, &p)) return;
    const auto first = static_cast<std::uint32_t>(s->points.size());
    s->points.push_back(p);
    s->texts.push_back(t);
    add(s, Op::TEXT, colour, first, static_cast<std::uint32_t>(s->texts.size() - 1), align);
}

void x_window(plot_device* dev, double xmin, double xmax, double ymin, double ymax) {
    devout::set_window(st(dev), xmin, xmax, ymin, ymax, kWidth * 0.8, kHeight * 0.8, kWidth, kHeight);
}

void x_begin(plot_device* dev, scene*) { st(dev)->frames.emplace_back(); }
void x_end(plot_device*, int) {}

// The open display and what drawing on it needs; closed when the run ends.
struct PlotWindow {
    Display* display = nullptr;
    Window window = 0;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    unsigned long pixels[8] = {};  // the 3-bit index's colours
    bool true_colour = false;
    unsigned long masks[3] = {};  // red, green and blue of a true-colour visual
    Atom delete_window = 0;

    unsigned long pixel(Colour c) const {
        if (!true_colour) return pixels[colour_index(c)];
        unsigned long p = 0;
        for (int i = 0; i < 3; ++i) p |= channel(masks[i], (c >> (16 - 8 * i)) & 0xFF);
        return p;
    }
    // An 8-bit channel value in the bits of `mask`, scaled to their width.
    static unsigned long channel(unsigned long mask, unsigned long v) {
        if (mask == 0) return 0;
        constexpr int kBits = 8 * sizeof mask;
        int shift = 0, bits = 0;
        while (((mask >> shift) & 1) == 0) ++shift;
        while (shift + bits < kBits && ((mask >> (shift + bits)) & 1) != 0) ++bits;
        const unsigned long scaled = bits >= 8 ? v << (bits - 8) : v >> (8 - bits);
        return (scaled << shift) & mask;
    }

    ~PlotWindow() {
        if (display == nullptr) return;
        if (font != nullptr) XFreeFont(display, font);
        if (gc != nullptr) XFreeGC(display, gc);
        if (pixmap != 0) XFreePixmap(display, pixmap);
        if (window != 0) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

void draw_text(PlotWindow& x, int px, int py, const std::string& t, int align, bool title) {
    if (x.font == nullptr) return;
    const int width = XTextWidth(x.font, t.data(), static_cast<int>(t.size()));
    const int ascent = x.font->ascent, height = x.font->ascent + x.font->descent;
    int left = title ? (kWidth - width) / 2 : static_cast<int>(devout::aligned_x(px, width, align));
    int baseline;
    if (title)
        baseline = ascent + 6;
    else if (align & ALIGNBELOW)
        baseline = py + ascent;  // the text hangs below the anchor
    else if (align & ALIGNABOVE)
        baseline = py - x.font->descent;
    else
        baseline = py + ascent - height / 2;
    if (left + width > kWidth) left = kWidth - width;
    if (left < 0) left = 0;
    XDrawString(x.display, x.pixmap, x.gc, left, baseline, t.data(), static_cast<int>(t.size()));
}

// The frame's polygons are filled first and its lines, points and texts drawn
// over them: the hidden-surface sweep hands a polygon's visible piece over
// only when the piece ends, after the edges around it, and filling it then
// would paint over half of each edge's pixels.
void render(PlotWindow& x, const X11State* s, const Frame& f) {
    XSetForeground(x.display, x.gc, x.pixel(kBackground));
    XFillRectangle(x.display, x.pixmap, x.gc, 0, 0, kWidth, kHeight);
    XPoint* pts = const_cast<XPoint*>(s->points.data());
    for (const Op& op : f.ops) {
        if (op.kind != Op::POLYGON) continue;
        XSetForeground(x.display, x.gc, x.pixel(op.colour));
        XFillPolygon(x.display, x.pixmap, x.gc, pts + op.first, static_cast<int>(op.count), Complex,
                     CoordModeOrigin);
    }
    for (const Op& op : f.ops) {
        XSetForeground(x.display, x.gc, x.pixel(op.colour));
        switch (op.kind) {
            case Op::LINE:
                XDrawLine(x.display, x.pixmap, x.gc, pts[op.first].x, pts[op.first].y,
                          pts[op.first + 1].x, pts[op.first + 1].y);
                break;
            case Op::POINT:
                XFillRectangle(x.display, x.pixmap, x.gc, pts[op.first].x - 1, pts[op.first].y - 1, 3, 3);
                break;
            case Op::POLYGON:
                break;
            case Op::TEXT:
                draw_text(x, pts[op.first].x, pts[op.first].y, s->texts[op.count], op.align, false);
                break;
        }
    }
    const std::string title = devout::terminal_text(s->plot->title);
    if (!title.empty()) {
        XSetForeground(x.display, x.gc, x.pixel(0));
        draw_text(x, 0, 0, title, 0, true);
    }
}

// A display that goes away while the window is up ends the driver quietly:
// the plot was answered long ago.
int display_gone(Display*) { _exit(0); }

void open_screen(PlotWindow& x, const X11State* s) {
    x.display = XOpenDisplay(nullptr);
    if (x.display == nullptr) userror("x11 device cannot open the display\n");
    XSetIOErrorHandler(display_gone);
    const int screen = DefaultScreen(x.display);
    const Colormap map = DefaultColormap(x.display, screen);
    for (int i = 0; i < 8; ++i) {
        XColor c;
        x.pixels[i] = XParseColor(x.display, map, kColourNames[i], &c) && XAllocColor(x.display, map, &c)
                          ? c.pixel
                          : (i == 7 ? WhitePixel(x.display, screen) : BlackPixel(x.display, screen));
    }
    const Visual* visual = DefaultVisual(x.display, screen);
    x.true_colour = visual->c_class == TrueColor;
    x.masks[0] = visual->red_mask;
    x.masks[1] = visual->green_mask;
    x.masks[2] = visual->blue_mask;
    x.window = XCreateSimpleWindow(x.display, RootWindow(x.display, screen), 0, 0, kWidth, kHeight,
                                   0, x.pixel(0), x.pixel(kBackground));
    const std::string title = devout::terminal_text(s->plot->title);
    XStoreName(x.display, x.window, title.empty() ? "Plot" : title.c_str());
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = kWidth;
    hints.min_height = hints.max_height = kHeight;
    XSetWMNormalHints(x.display, x.window, &hints);
    x.delete_window = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x.display, x.window, &x.delete_window, 1);
    XSelectInput(x.display, x.window, KeyPressMask | StructureNotifyMask);
    x.pixmap = XCreatePixmap(x.display, x.window, kWidth, kHeight,
                             static_cast<unsigned>(DefaultDepth(x.display, screen)));
    x.gc = XCreateGC(x.display, x.pixmap, 0, nullptr);
    x.font = XLoadQueryFont(x.display, "fixed");
    if (x.font != nullptr) XSetFont(x.display, x.gc, x.font->fid);
}

// Serves the window's events until it is closed or q is pressed; with more
// than one frame, shows the next frame every kFrameMicroseconds.
void serve(PlotWindow& x, const X11State* s) {
    std::size_t shown = 0;
    const int fd = ConnectionNumber(x.display);
    for (;;) {
        while (XPending(x.display) > 0) {
            XEvent e;
            XNextEvent(x.display, &e);
            if (e.type == KeyPress) {
                char buf[8];
                KeySym key;
                const int n = XLookupString(&e.xkey, buf, sizeof buf, &key, nullptr);
                if (n == 1 && (buf[0] == 'q' || buf[0] == 'Q')) return;
            } else if (e.type == ClientMessage &&
                       static_cast<Atom>(e.xclient.data.l[0]) == x.delete_window) {
                return;
            } else if (e.type == DestroyNotify) {
                x.window = 0;
                return;
            }
        }
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        timeval pace{0, kFrameMicroseconds};
        const bool animated = s->frames.size() > 1;
        if (select(fd + 1, &in, nullptr, nullptr, animated ? &pace : nullptr) == 0 && animated) {
            shown = (shown + 1) % s->frames.size();
            render(x, s, s->frames[shown]);
            // The server may have copied the background when it was set.
            XSetWindowBackgroundPixmap(x.display, x.window, x.pixmap);
            XClearWindow(x.display, x.window);
            XFlush(x.display);
        }
    }
}
}  // namespace

void x11plot(const char*, const unsigned char*, const unsigned char*, const char*, int, int,
             PlotData* plot, const char*, int, int) {
    Area* area = take_area(AREA_ALIGN8, "x11");
    auto* dev = new (area_bytes(area, sizeof(plot_device))) plot_device{};
    X11State state{};
    state.xscale = kWidth / 2.4;
    state.xoffset = 1.2;
    state.yscale = kHeight / 2.4;
    state.yoffset = 1.2;
    state.plot = plot;
    dev->point = x_point;
    dev->line = x_line;
    dev->polygon = x_polygon;
    dev->text = x_text;
    dev->axis_line = x_line;
    dev->axis_text = x_text;
    dev->set_window = x_window;
    dev->begin_frame = x_begin;
    dev->end_frame = x_end;
    dev->background = 0xFFFFFF;
    dev->state = &state;

    PlotWindow x;
    open_screen(x, &state);
    devout::draw_plot(area, dev, plot);
    if (state.frames.empty()) state.frames.emplace_back();
    render(x, &state, state.frames[0]);
    XSetWindowBackgroundPixmap(x.display, x.window, x.pixmap);
    XMapWindow(x.display, x.window);
    for (XEvent e; XWindowEvent(x.display, x.window, StructureNotifyMask, &e), e.type != MapNotify;) {
    }
    XClearWindow(x.display, x.window);
    XSync(x.display, False);
    give_area(area);
    disconnect(plot);
    serve(x, &state);
}

// A probe for the window tests.
//   xprobe bells        prints "bell" for every bell rung on the display
//   xprobe tree WINDOW  prints every descendant window of WINDOW, one a line:
//                       depth x y width height mapped
//   xprobe menus        prints the number of posted menus (viewable
//                       override-redirect windows on the root)
//   xprobe silent-owner owns PRIMARY, prints "ready" and never answers a
//                       request for it
//   xprobe offer-pixmap DEPTH
//                       owns CLIPBOARD with a pixmap of that depth and a
//                       text (below)
//   xprobe screen-sum   prints a checksum of the screen's picture
//   xprobe dark-rows [sum]
//                       for every row of a binary PPM on standard input, top
//                       first, its dark pixels (every channel below 100; with
//                       sum, the three channels' sum below 600): "N LO HI
//                       RUN END", their number, the first and last column
//                       holding one (-1 for none), the longest run and the
//                       column where the last run of that length ends
//   xprobe cover WxH+X+Y
//                       shows a black window over that rectangle of the
//                       screen and takes it away again, so that what lies
//                       below is exposed there and nowhere else
//   xprobe ink-rows [WxH+X+Y]
//                       for every row of an image, top first: "R N", R 1 when
//                       the row holds a red pixel, N its number of black
//                       pixels (below); the image is that rectangle of the
//                       screen, or without one a binary PPM on standard input
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Once the server has taken every request so far, tells the test so.
void announce_ready(Display* display) {
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
}

int watch_bells(Display* display) {
    int opcode, event_base, error_base, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "xprobe: no keyboard extension\n");
        return 1;
    }
    XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    announce_ready(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == event_base &&
            reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbBellNotify) {
            std::printf("bell\n");
            std::fflush(stdout);
        }
    }
}

void print_tree(Display* display, Window window, int depth) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a)) continue;
        std::printf("%d %d %d %d %d %d\n", depth, a.x, a.y, a.width, a.height,
                    a.map_state != IsUnmapped ? 1 : 0);
        print_tree(display, children[i], depth + 1);
    }
    if (children) XFree(children);
}

int silent_owner(Display* display) {
    Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XA_PRIMARY, w, CurrentTime);
    announce_ready(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);  // requests are read and left unanswered
    }
}

// Owns CLIPBOARD and offers a pixmap of 16x8 pixels and the given depth, its
// left half set (all planes), as the PIXMAP target (one pixmap id, format
// 32), and the text "+zz" as STRING.  Prints "request NAME" for every
// request.
int offer_pixmap(Display* display, int depth) {
    Window root = DefaultRootWindow(display);
    Window w = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    Pixmap pixmap = XCreatePixmap(display, root, 16, 8, static_cast<unsigned>(depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, 0);
    XFillRectangle(display, pixmap, gc, 0, 0, 16, 8);
    XSetForeground(display, gc, depth >= 32 ? ~0ul : (1ul << depth) - 1);
    XFillRectangle(display, pixmap, gc, 0, 0, 8, 8);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom targets = XInternAtom(display, "TARGETS", False);
    Atom pixmap_atom = XInternAtom(display, "PIXMAP", False);
    XSetSelectionOwner(display, clipboard, w, CurrentTime);
    announce_ready(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest) continue;
        XSelectionRequestEvent& r = event.xselectionrequest;
        char* name = XGetAtomName(display, r.target);
        std::printf("request %s\n", name ? name : "?");
        std::fflush(stdout);
        if (name) XFree(name);
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = r.property == None ? r.target : r.property;
        if (r.target == targets) {
            Atom list[3] = {targets, pixmap_atom, XA_STRING};
            XChangeProperty(display, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list), 3);
        } else if (r.target == pixmap_atom) {
            long id = static_cast<long>(pixmap);
            XChangeProperty(display, r.requestor, reply.property, XA_PIXMAP, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&id), 1);
        } else if (r.target == XA_STRING) {
            XChangeProperty(display, r.requestor, reply.property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>("+zz"), 3);
        } else {
            reply.property = None;
        }
        XSendEvent(display, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
}

int posted_menus(Display* display) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    int menus = 0;
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
            menus++;
    }
    if (children) XFree(children);
    return menus;
}

// The ink of one row of the canvas: red is the input's colour (red above
// 150, green and blue below 100), black any pixel with all three below 100.
struct RowInk {
    bool red = false;
    long black = 0;
    void add(unsigned r, unsigned g, unsigned b) {
        if (r > 150 && g < 100 && b < 100) red = true;
        else if (r < 100 && g < 100 && b < 100) black++;
    }
};

void print_rows(const std::vector<RowInk>& rows) {
    for (const RowInk& row : rows) std::printf("%d %ld\n", row.red ? 1 : 0, row.black);
}

// One number of a PPM header, skipping blanks and comments.
bool ppm_number(std::FILE* in, long& value) {
    int c = std::fgetc(in);
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = std::fgetc(in);
        if (c != '#') break;
        while (c != EOF && c != '\n') c = std::fgetc(in);
    }
    if (c < '0' || c > '9') return false;
    value = 0;
    while (c >= '0' && c <= '9') {
        if (value > 1000000) return false;
        value = value * 10 + (c - '0');
        c = std::fgetc(in);
    }
    // The one blank after the header's last number is part of the header.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads a binary PPM (P6, 8 or 16 bits a sample; 16-bit samples are taken
// at their high byte, as an 8-bit reading of the image would be) and calls
// pixel(x, r, g, b) for every pixel of a row and end_row() after each row.
template <typename Pixel, typename EndRow>
int read_ppm(std::FILE* in, Pixel pixel, EndRow end_row) {
    long width, height, maxval;
    if (std::fgetc(in) != 'P' || std::fgetc(in) != '6' || !ppm_number(in, width) ||
        !ppm_number(in, height) || !ppm_number(in, maxval) || maxval < 1 || maxval > 65535) {
        std::fprintf(stderr, "xprobe: not a binary PPM image\n");
        return 1;
    }
    const long sample = maxval > 255 ? 2 : 1;
    std::vector<unsigned char> line(static_cast<size_t>(width * 3 * sample));
    for (long y = 0; y < height; y++) {
        if (std::fread(line.data(), 1, line.size(), in) != line.size()) {
            std::fprintf(stderr, "xprobe: the image ends early\n");
            return 1;
        }
        for (long x = 0; x < width; x++) {
            const unsigned char* p = &line[static_cast<size_t>(x * 3 * sample)];
            auto value = [&](int i) -> unsigned {
                unsigned v = sample == 2 ? (p[2 * i] << 8 | p[2 * i + 1]) : p[i];
                return static_cast<unsigned>((v * 255ul + maxval / 2) / maxval);
            };
            pixel(x, value(0), value(1), value(2));
        }
        end_row();
    }
    return 0;
}

int ink_rows_of_ppm(std::FILE* in) {
    std::vector<RowInk> rows;
    RowInk row;
    int status = read_ppm(
        in, [&](long, unsigned r, unsigned g, unsigned b) { row.add(r, g, b); },
        [&] {
            rows.push_back(row);
            row = RowInk();
        });
    if (status == 0) print_rows(rows);
    return status;
}

int dark_rows_of_ppm(std::FILE* in, bool by_sum) {
    long count = 0, lo = -1, hi = -1, run = 0, best = 0, end = -1;
    return read_ppm(
        in,
        [&](long x, unsigned r, unsigned g, unsigned b) {
            const bool dark = by_sum ? r + g + b < 600 : r < 100 && g < 100 && b < 100;
            if (!dark) {
                run = 0;
                return;
            }
            count++;
            if (lo < 0) lo = x;
            hi = x;
            if (++run >= best) {
                best = run;
                end = x;
            }
        },
        [&] {
            std::printf("%ld %ld %ld %ld %ld\n", count, lo, hi, best, end);
            count = run = best = 0;
            lo = hi = end = -1;
        });
}

// The 8-bit value of the channel of pixel under mask.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) { mask >>= 1; shift++; }
    return static_cast<unsigned>(((pixel >> shift) & mask) * 255ul / mask);
}

// Reads rectangle geometry ("WxH+X+Y") of the screen as it is shown, windows
// above it included, clipped to the screen.
int ink_rows_of_screen(Display* display, const char* geometry) {
    int x, y;
    unsigned width, height;
    int flags = XParseGeometry(geometry, &x, &y, &width, &height);
    if (!(flags & WidthValue) || !(flags & HeightValue)) {
        std::fprintf(stderr, "xprobe: bad geometry %s\n", geometry);
        return 2;
    }
    Window root = DefaultRootWindow(display);
    XWindowAttributes a;
    XGetWindowAttributes(display, root, &a);
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + static_cast<int>(width), y1 = y + static_cast<int>(height);
    if (x1 > a.width) x1 = a.width;
    if (y1 > a.height) y1 = a.height;
    if (x1 <= x0 || y1 <= y0) return 0;
    XImage* image = XGetImage(display, root, x0, y0, static_cast<unsigned>(x1 - x0),
                              static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "xprobe: cannot read the screen\n");
        return 1;
    }
    Visual* visual = a.visual;
    std::vector<RowInk> rows(static_cast<size_t>(y1 - y0));
    for (int row = 0; row < y1 - y0; row++)
        for (int col = 0; col < x1 - x0; col++) {
            unsigned long pixel = XGetPixel(image, col, row);
            rows[static_cast<size_t>(row)].add(channel(pixel, visual->red_mask),
                                               channel(pixel, visual->green_mask),
                                               channel(pixel, visual->blue_mask));
        }
    XDestroyImage(image);
    print_rows(rows);
    return 0;
}

// FNV-1a over the screen's pixels: equal sums for equal pictures.
int screen_sum(Display* display) {
    Window root = DefaultRootWindow(display);
    XWindowAttributes a;
    XGetWindowAttributes(display, root, &a);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "xprobe: cannot read the screen\n");
        return 1;
    }
    unsigned long long sum = 14695981039346656037ull;
    const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(image->data);
    for (size_t i = 0; i < size; i++) sum = (sum ^ data[i]) * 1099511628211ull;
    XDestroyImage(image);
    std::printf("%016llx\n", sum);
    return 0;
}

}  // namespace

int cover(Display* display, const char* geometry) {
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    const int got = XParseGeometry(geometry, &x, &y, &w, &h);
    if ((got & (WidthValue | HeightValue)) != (WidthValue | HeightValue) || w == 0 || h == 0) {
        std::fprintf(stderr, "xprobe: bad geometry %s\n", geometry);
        return 2;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.background_pixel = BlackPixel(display, screen);
    a.event_mask = ExposureMask;
    const Window win = XCreateWindow(display, RootWindow(display, screen), x, y, w, h, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapRaised(display, win);
    // Shown once its first exposure arrives.
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != Expose || event.xexpose.window != win);
    XDestroyWindow(display, win);
    XSync(display, False);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "ink-rows") == 0) return ink_rows_of_ppm(stdin);
    if ((argc == 2 || (argc == 3 && std::strcmp(argv[2], "sum") == 0)) &&
        std::strcmp(argv[1], "dark-rows") == 0)
        return dark_rows_of_ppm(stdin, argc == 3);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xprobe: cannot open the display\n");
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "bells") == 0) return watch_bells(display);
    if (argc == 3 && std::strcmp(argv[1], "tree") == 0) {
        print_tree(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), 0);
        XCloseDisplay(display);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "menus") == 0) {
        std::printf("%d\n", posted_menus(display));
        XCloseDisplay(display);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "ink-rows") == 0) {
        int status = ink_rows_of_screen(display, argv[2]);
        XCloseDisplay(display);
        return status;
    }
    if (argc == 2 && std::strcmp(argv[1], "screen-sum") == 0) {
        int status = screen_sum(display);
        XCloseDisplay(display);
        return status;
    }
    if (argc == 3 && std::strcmp(argv[1], "cover") == 0) {
        int status = cover(display, argv[2]);
        XCloseDisplay(display);
        return status;
    }
    if (argc == 2 && std::strcmp(argv[1], "silent-owner") == 0) return silent_owner(display);
    if (argc == 3 && std::strcmp(argv[1], "offer-pixmap") == 0)
        return offer_pixmap(display, std::atoi(argv[2]));
    std::fprintf(stderr,
                 "usage: xprobe bells | xprobe tree WINDOW | xprobe menus | xprobe silent-owner |"
                 " xprobe offer-pixmap DEPTH | xprobe screen-sum |"
                 " xprobe ink-rows [WxH+X+Y] | xprobe dark-rows [sum] | xprobe cover WxH+X+Y\n");
    return 2;
}

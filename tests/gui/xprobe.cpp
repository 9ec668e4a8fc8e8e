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
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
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
    if (argc == 2 && std::strcmp(argv[1], "silent-owner") == 0) return silent_owner(display);
    if (argc == 3 && std::strcmp(argv[1], "offer-pixmap") == 0)
        return offer_pixmap(display, std::atoi(argv[2]));
    std::fprintf(stderr,
                 "usage: xprobe bells | xprobe tree WINDOW | xprobe menus | xprobe silent-owner |"
                 " xprobe offer-pixmap DEPTH\n");
    return 2;
}

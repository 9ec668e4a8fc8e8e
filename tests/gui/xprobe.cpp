// A probe for the window tests.
//   xprobe bells        prints "bell" for every bell rung on the display
//   xprobe tree WINDOW  prints every descendant window of WINDOW, one a line:
//                       depth x y width height mapped
//   xprobe menus        prints the number of posted menus (viewable
//                       override-redirect windows on the root)
//   xprobe silent-owner owns PRIMARY, prints "ready" and never answers a
//                       request for it
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int watch_bells(Display* display) {
    int opcode, event_base, error_base, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "xprobe: no keyboard extension\n");
        return 1;
    }
    XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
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
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);  // requests are read and left unanswered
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
    std::fprintf(stderr, "usage: xprobe bells | xprobe tree WINDOW | xprobe menus | xprobe silent-owner\n");
    return 2;
}

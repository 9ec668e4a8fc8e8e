// cliplock: holds the Motif clipboard locked for the window tests.  Locks it
// on a window of its own, prints "locked", and on the line "unlock" from its
// standard input unlocks it and prints "unlocked"; ends at end of input.
#include <Xm/CutPaste.h>
#include <Xm/Xm.h>
#include <X11/Shell.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

Widget Shell;
char Line[64];
std::size_t Filled = 0;

void on_input(XtPointer, int* fd, XtInputId*) {
    char c;
    const ssize_t n = read(*fd, &c, 1);
    if (n <= 0) std::exit(0);
    if (c != '\n') {
        if (Filled < sizeof Line - 1) Line[Filled++] = c;
        return;
    }
    Line[Filled] = '\0';
    Filled = 0;
    if (std::strcmp(Line, "unlock") == 0) {
        const int status = XmClipboardUnlock(XtDisplay(Shell), XtWindow(Shell), True);
        std::printf(status == XmClipboardSuccess ? "unlocked\n" : "unlock failed\n");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    XtAppContext app;
    Shell = XtVaOpenApplication(&app, "Cliplock", nullptr, 0, &argc, argv, nullptr,
                                applicationShellWidgetClass, XmNmappedWhenManaged, False,
                                XmNwidth, 10, XmNheight, 10, nullptr);
    XtRealizeWidget(Shell);
    if (XmClipboardLock(XtDisplay(Shell), XtWindow(Shell)) != XmClipboardSuccess) {
        std::fprintf(stderr, "cliplock: the clipboard could not be locked\n");
        return 1;
    }
    XFlush(XtDisplay(Shell));
    std::printf("locked\n");
    std::fflush(stdout);
    XtAppAddInput(app, 0, reinterpret_cast<XtPointer>(XtInputReadMask), on_input, nullptr);
    XtAppMainLoop(app);
}

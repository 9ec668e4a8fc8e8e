// cliplock: holds the Motif clipboard locked for the window tests.  Locks it
// on a window of its own and prints "locked"; each line "unlock" or "lock"
// on its standard input unlocks it ("unlocked") or locks it again; ends at
// the end of its input.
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

void lock() {
    const int status = XmClipboardLock(XtDisplay(Shell), XtWindow(Shell));
    XFlush(XtDisplay(Shell));
    std::printf(status == XmClipboardSuccess ? "locked\n" : "lock failed\n");
}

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
    } else if (std::strcmp(Line, "lock") == 0) {
        lock();
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    XtAppContext app;
    Shell = XtVaOpenApplication(&app, "Cliplock", nullptr, 0, &argc, argv, nullptr,
                                applicationShellWidgetClass, XmNmappedWhenManaged, False,
                                XmNwidth, 10, XmNheight, 10, nullptr);
    XtRealizeWidget(Shell);
    lock();
    std::fflush(stdout);
    XtAppAddInput(app, 0, reinterpret_cast<XtPointer>(XtInputReadMask), on_input, nullptr);
    XtAppMainLoop(app);
}

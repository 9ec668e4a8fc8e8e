// The file selection dialog, the file-error and clipboard dialogs, the
// About box and the session title.
#include "filedialog.h"

#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/BulletinB.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/SashP.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "about_logo.xbm"
#include "area.h"
#include "dialogs.h"
#include "helpwin.h"
#include "latex.h"
#include "menus.h"
#include "pssession.h"
#include "region.h"
#include "sessfile.h"
#include "session.h"
#include "textio.h"
#include "window.h"

// Runs the file operations of the session through one shared, modeless file selection dialog, and
// supplies the other dialogs and the window title that go with them. A menu entry calls
// file_dialog with a mode, which relabels the dialog and shows it; when the user presses OK,
// answer_callback reads the path and run_mode acts on the mode stored in CurrentMode. Saving a
// session that already has a name skips the dialog. The dialog widgets are built on first use and
// then kept, so the state of the option toggles carries over from one operation to the next.
char* SessionName = nullptr;
// Points into the SessionName buffer and is not freed by itself; it has to be set anew whenever
// SessionName changes.
const char* SessionShortName = nullptr;

namespace {

struct ModeRow {
    const char* title;
    const char* word;  // the OK label and the operation word
    const char* pattern;
    int toggle;        // 0 save, 1 load, 2 import, -1 none
    int help;
};
// Indexed directly by the FD_ mode, so the rows must follow the order of those constants. The
// empty first row stands for mode 0, the value CurrentMode has before the dialog is first set up.
const ModeRow kModes[] = {
    {},
    {"Save Session", "Save", "*.qs", 0, saveHelp},
    {"Save Session", "Save", "*.qs", 0, saveHelp},
    {"Load Session", "Load", "*.qs", 1, openHelp},
    {"Export Session as Text", "Export", "*.txt", -1, exportHelp},
    {"Import Text Session", "Import", "*.txt", 2, importHelp},
    {"Read File Into Region", "Read", "*", -1, includeHelp},
};

Widget FileDialog = nullptr;
Widget OptionToggles[3];  // saveoption, loadoption, importoption
// The mode the dialog is currently set up for. answer_callback reads it when OK is pressed, long
// after file_dialog has returned.
int CurrentMode = 0;
int HelpNumber = -1;  // the help callback attached to the dialog, -1 for none
// Points to a string literal, so it is not freed. file_error_text falls back on it when it gets no
// word.
const char* OperationWord = nullptr;

// The caller frees the result with XmStringFree.
XmString compound(const char* text) {
    return XmStringCreateLtoR(const_cast<char*>(text), const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
}

bool toggle_state(int which) { return XmToggleButtonGetState(OptionToggles[which]) == True; }
// The last False keeps the toggle's value-changed callbacks from running.
void set_toggle(int which, bool on) {
    XmToggleButtonSetState(OptionToggles[which], on ? True : False, False);
}

// Any failure of stat counts as "not there", a directory that may not be searched included.
// Directories themselves count as existing.
bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Asks before a save or export writes over an existing file.
bool may_replace(const std::string& path) {
    if (!file_exists(path)) return true;
    std::string text = "The file \"" + path + "\" already exists.\nDo you wish to replace it?";
    // Cancel is the default button, so a hasty Return does not overwrite the file.
    return query_user_dialog(text.c_str(), "Replace", "Cancel", 1, -1);
}

void run_mode(int mode, const std::string& path) {
    switch (mode) {
    case FD_LOAD:
        load_session(path.c_str(), toggle_state(1));
        // The choice made for loading becomes the choice for saving, so a later plain save, which
        // shows no dialog, follows it. If the load throws, this line is not reached and the save
        // toggle keeps its state.
        set_toggle(0, toggle_state(1));
        break;
    case FD_EXPORT:
        if (may_replace(path)) export_session(path.c_str());
        break;
    case FD_IMPORT: import_session(path.c_str(), toggle_state(2)); break;
    case FD_READ: read_file_into_region(path.c_str()); break;
    case FD_SAVE:
    case FD_SAVE_AS:
        // The question is about the name save_file_name returns, which may differ from the path
        // typed.
        if (may_replace(save_file_name(path.c_str()))) save_session(path.c_str(), toggle_state(0));
        set_toggle(1, toggle_state(0));
        break;
    default: break;
    }
}

void answer_callback(Widget w, XtPointer, XtPointer call) {
    auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(call);
    // The dialog is created with XmNautoUnmanage off, so it must be taken down here, for OK and
    // Cancel alike.
    XtUnmanageChild(w);
    if (cbs->reason != XmCR_OK) return;
    WaitForExposures();
    char* text = nullptr;
    if (!XmStringGetLtoR(cbs->value, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text) || !text) return;
    std::string path = text;
    // XmStringGetLtoR allocates the text; path holds a copy by now.
    XtFree(text);
    if (path.empty()) return;
    set_busy_status(1);
    // guarded catches whatever the operation throws, so the busy status below is reset on failure
    // too.
    guarded([&] { run_mode(CurrentMode, path); });
    set_busy_status(0);
}

// A directory without matching files puts its name into the selection.
void filter_callback(Widget w, XtPointer, XtPointer) {
    Boolean valid = False;
    int count = 0;
    XtVaGetValues(w, XmNdirectoryValid, &valid, XmNlistItemCount, &count, nullptr);
    // An invalid directory or a list with entries leaves the selection field as it is. If
    // "/tmp/out/" holds nothing that matches "*.qs", the field is set to "/tmp/out/", and only the
    // file name remains to be typed.
    if (!valid || count != 0) return;
    XmString dir = nullptr;
    XtVaGetValues(w, XmNdirectory, &dir, nullptr);
    char* text = nullptr;
    if (dir && XmStringGetLtoR(dir, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
        XmTextSetString(XmFileSelectionBoxGetChild(w, XmDIALOG_TEXT), text);
        XtFree(text);
    }
    if (dir) XmStringFree(dir);
}

void build_file_dialog() {
    Arg args[3];
    int n = 0;
    XtSetArg(args[n], XmNautoUnmanage, False); n++;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_MODELESS); n++;
    XtSetArg(args[n], XmNdefaultPosition, True); n++;
    FileDialog = XmCreateFileSelectionDialog(Toplevel, const_cast<char*>("fileselection"), args, n);
    XtAddCallback(FileDialog, XmNapplyCallback, filter_callback, nullptr);
    XtAddCallback(FileDialog, XmNokCallback, answer_callback, nullptr);
    XtAddCallback(FileDialog, XmNcancelCallback, answer_callback, nullptr);
    // Becomes the extra work area of the selection box. The toggles in it start unmanaged;
    // file_dialog shows the one that fits the mode. Their order in names gives the indexes used by
    // ModeRow::toggle, toggle_state and set_toggle.
    Widget list = XtVaCreateManagedWidget("fsoptionlist", xmRowColumnWidgetClass, FileDialog, nullptr);
    const char* names[3] = {"saveoption", "loadoption", "importoption"};
    for (int i = 0; i < 3; i++)
        OptionToggles[i] = XtVaCreateWidget(names[i], xmToggleButtonWidgetClass, list, nullptr);
}

// Shows the dialog with the keyboard in its selection field, where the
// file name is typed.
void show_file_dialog() {
    // The dialog must be managed first, since Motif cannot move the keyboard to a widget that is
    // not visible.
    XtManageChild(FileDialog);
    XmProcessTraversal(XmFileSelectionBoxGetChild(FileDialog, XmDIALOG_TEXT), XmTRAVERSE_CURRENT);
}

// The About box's notice of ownership and trademarks, below the lines of
// the program and the kernel.
constexpr const char* kNoticeLines[NLogoLines - 3] = {
    "Orvek and its documentation are the property of their authors.",
    "All rights reserved.  Copying and use are governed by its licence.",
    "Orvek is a trademark of its owners.  Other names mentioned here",
    "may be trademarks of their respective holders.",
};

GC AboutGC = nullptr;
Widget AboutDialog = nullptr;
Pixmap AboutLogo = None;
// Set once from the font in build_about_dialog and used at each expose to place the text lines.
int AboutAscent = 0, AboutLineHeight = 0;

void about_callback(Widget w, XtPointer, XtPointer call) {
    auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call);
    if (cbs->reason == XmCR_INPUT) {
        // A button release anywhere in the drawing area closes the box; key input is ignored.
        if (cbs->event && cbs->event->type == ButtonRelease) XtUnmanageChild(AboutDialog);
        return;
    }
    if (cbs->reason != XmCR_EXPOSE) return;
    Window win = XtWindow(w);
    // The logo is one bit deep, so XCopyPlane paints its bits in the foreground and background
    // colours of the GC.
    XCopyPlane(Dxi, AboutLogo, win, AboutGC, 0, 0, orvek_logo_width, orvek_logo_height, 0, 0, 1);
    // XDrawString places text by its baseline, so the ascent is added to bring the top of the
    // first line to AboutY. With an ascent of 10 and a line height of 13 the baselines are AboutY
    // + 10, AboutY + 23 and so on; a null line takes no space.
    int y = AboutY + AboutAscent;
    for (const char* line : LogoLines) {
        if (!line) continue;
        XDrawString(Dxi, win, AboutGC, AboutX, y, line, static_cast<int>(std::strlen(line)));
        y += AboutLineHeight;
    }
}

void build_about_dialog() {
    for (int i = 3; i < NLogoLines; i++) LogoLines[i] = kNoticeLines[i - 3];
    XmString title = compound("About Orvek");
    AboutDialog = create_fixed_dialog("aboutdialog", title, True);
    XmStringFree(title);
    Widget area = XtVaCreateManagedWidget("about", xmDrawingAreaWidgetClass, AboutDialog, XmNwidth,
                                          orvek_logo_width, XmNheight, orvek_logo_height, nullptr);
    XtAddCallback(area, XmNinputCallback, about_callback, nullptr);
    XtAddCallback(area, XmNexposeCallback, about_callback, nullptr);
    AboutGC = createGC(Foreground, Background);
    XtVaSetValues(area, XmNuserData, AboutGC, nullptr);
    AboutLogo = XCreateBitmapFromData(Dxi, RootWin, reinterpret_cast<const char*>(orvek_logo_bits),
                                      orvek_logo_width, orvek_logo_height);
    XFontStruct* fs = AboutFontName ? XLoadQueryFont(Dxi, AboutFontName) : nullptr;
    if (!fs) fs = XLoadQueryFont(Dxi, "XtDefaultFont");
    if (fs) {
        XSetFont(Dxi, AboutGC, fs->fid);
        AboutAscent = fs->ascent;
        AboutLineHeight = fs->ascent + fs->descent;
        // The metrics are read before this call. The server keeps the font itself alive as long as
        // the GC refers to it.
        XFreeFont(Dxi, fs);
    } else {
        AboutAscent = 10;
        AboutLineHeight = 13;
    }
}

}  // namespace

// ------------------------------------------------------------ file dialog

void file_dialog(int mode) {
    // Built even for a save that shows no dialog, because toggle_state(0) below reads one of its
    // widgets.
    if (!FileDialog) build_file_dialog();
    if (mode == FD_SAVE && SessionName) {
        OperationWord = "Save";
        // A copy, which stays valid even if SessionName is freed during the save.
        std::string name = SessionName;
        save_session(name.c_str(), toggle_state(0));
        return;
    }
    // The dialog already has the right labels and pattern, so what the user last set in it is
    // kept.
    if (mode == CurrentMode) {
        show_file_dialog();
        return;
    }
    // Keeps the index into kModes within its rows.
    if (mode < FD_SAVE || mode > FD_READ) {
        OperationWord = "unidentified";
        return;
    }
    const ModeRow& row = kModes[mode];
    for (int i = 0; i < 3; i++) {
        // A row with toggle -1 matches no index, so all three toggles are hidden.
        if (i == row.toggle)
            XtManageChild(OptionToggles[i]);
        else
            XtUnmanageChild(OptionToggles[i]);
    }
    // The Help button shows the mode's contextual help.
    if (HelpNumber != -1)
        XtRemoveCallback(FileDialog, XmNhelpCallback, contextual_help_CB,
                         reinterpret_cast<XtPointer>(long{HelpNumber}));
    // Remembered because XtRemoveCallback takes off a callback only when both procedure and client
    // data match the ones added. Without the removal, Help would open the pages of earlier modes
    // as well.
    HelpNumber = row.help;
    XtAddCallback(FileDialog, XmNhelpCallback, contextual_help_CB, reinterpret_cast<XtPointer>(long{HelpNumber}));
    CurrentMode = mode;
    OperationWord = row.word;
    XmString title = compound(row.title);
    XmString ok = compound(row.word);
    XmString pattern = compound(row.pattern);
    XtVaSetValues(FileDialog, XmNdialogTitle, title, XmNokLabelString, ok, XmNpattern, pattern,
                  nullptr);
    XmStringFree(title);
    XmStringFree(ok);
    XmStringFree(pattern);
    show_file_dialog();
}

void init_save() { file_dialog(FD_SAVE); }
void init_save_as() { file_dialog(FD_SAVE_AS); }
void init_load() { file_dialog(FD_LOAD); }
void init_export() { file_dialog(FD_EXPORT); }
void init_import() { file_dialog(FD_IMPORT); }
void init_read() { file_dialog(FD_READ); }

// ------------------------------------------------------------ session name

void session_title(const char* path, char* out, int size) {
    if (!path) {
        std::snprintf(out, size, "%s", DefaultTitle);
        return;
    }
    const char* slash = std::strrchr(path, '/');
    // "/tmp/a.qs" gives "Orvek -- a.qs". At most 50 bytes of the name are used, so the result
    // needs 60 bytes with its terminator and fits the 80 of set_session_name.
    std::snprintf(out, size, "Orvek -- %.50s", slash ? slash + 1 : path);
}

// A remembered name wins unchanged. Otherwise the short name is cut to keep bytes first and loses
// its last extension afterwards: "report.v2.qs" with keep 20 and ".tex" gives "report.v2.tex",
// while with keep 6 it gives "report.tex". The extension argument brings its own dot.
std::string default_output_name(const char* remembered, const char* short_name, std::size_t keep,
                                const char* extension) {
    if (remembered != nullptr && *remembered != '\0') return remembered;
    if (short_name == nullptr || *short_name == '\0') return std::string("session") + extension;
    std::string name(short_name);
    if (name.size() > keep) name.resize(keep);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name + extension;
}

void set_session_name(const char* path) {
    // The old name is freed before path is copied, so path must not point into SessionName. A null
    // path leaves the session unnamed.
    std::free(SessionName);
    SessionName = path ? copy_string(path) : nullptr;
    SessionShortName = nullptr;
    // The TeX and PostScript names belong to the previous session and are forgotten with it.
    TeXFileName.clear();
    std::free(PSFileName);
    PSFileName = nullptr;
    if (SessionName) {
        const char* slash = std::strrchr(SessionName, '/');
        SessionShortName = slash ? slash + 1 : SessionName;
    }
    char title[80];
    session_title(SessionName, title, sizeof title);
    if (Toplevel) XtVaSetValues(Toplevel, XmNtitle, title, nullptr);
}

// ------------------------------------------------------------ message dialogs

void file_error_text(const char* word, int err, char* out, int size) {
    // Stays "unknown" for a zero or negative err and for numbers that strerror answers with
    // "Unknown error". Word "Save" with ENOENT, which is 2 on Linux, gives "Reason: No such file
    // or directory (2)".
    const char* reason = "unknown";
    if (err > 0) {
        const char* s = std::strerror(err);
        if (s && std::strncmp(s, "Unknown error", 13) != 0) reason = s;
    }
    std::snprintf(out, size, "Error on \"%s\" operation\nReason: %s (%d)",
                  word ? word : (OperationWord ? OperationWord : ""), reason, err);
}

void file_error_dialog(const char* word) {
    char text[512];
    // errno is read before anything else here can change it. The caller must likewise come here
    // straight from the failing call.
    file_error_text(word, errno, text, sizeof text);
    post_dialog(Toplevel, DIALOG_ERROR, text, "File Error Dialog");
}

// True means retry. Cancel is the default button.
bool clipboard_locked_dialog() {
    return query_user_dialog(
        "The Clipboard is currently locked by\nanother program.  Do you wish to retry\n"
        "the current clipboard operation?",
        "Retry", "Cancel", 1, -1);
}

// Connects the file code to these dialogs through function hooks. Type 0 in the notice hook gives
// the plain message style instead of the error one.
void install_file_dialogs() {
    file_messages.error = error_dialog;
    file_messages.file_error = file_error_dialog;
    file_messages.notice = [](const char* message) {
        post_dialog(Toplevel, 0, message, "Message Dialog");
    };
    file_messages.query = [](const char* message, const char* ok, const char* cancel, int cancel_default) {
        return query_user_dialog(message, ok, cancel, cancel_default, -1);
    };
    globals_changed = sync_toggle_items;
}

void about_dialog() {
    if (!AboutDialog) build_about_dialog();
    XtManageChild(AboutDialog);
}

// ------------------------------------------------------------ custom dialogs

Widget create_action_area(Widget pane, const ActionAreaItem* items, int count) {
    // Each button takes 9 of the form's units with 1 unit between neighbours. Three buttons give a
    // base of 29: the first spans 0 to 9, the second 10 to 19, and the third runs from 20 to the
    // right edge of the form.
    Widget form = XtVaCreateWidget("action_area", xmFormWidgetClass, pane, XmNfractionBase,
                                   10 * count - 1, XmNskipAdjust, True, nullptr);
    Widget first = nullptr;
    for (int i = 0; i < count; i++) {
        Widget b = XtVaCreateManagedWidget(
            items[i].label, xmPushButtonWidgetClass, form, XmNleftAttachment,
            i ? XmATTACH_POSITION : XmATTACH_FORM, XmNleftPosition, 10 * i, XmNtopAttachment,
            XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment,
            i != count - 1 ? XmATTACH_POSITION : XmATTACH_FORM, XmNrightPosition, 10 * i + 9,
            XmNshowAsDefault, i == 0, XmNdefaultButtonShadowThickness, 1, nullptr);
        if (items[i].callback) XtAddCallback(b, XmNactivateCallback, items[i].callback, items[i].data);
        if (i == 0) {
            first = b;
            XtVaSetValues(form, XmNdefaultButton, b, nullptr);
        }
    }
    XtManageChild(form);
    if (first) {
        Dimension h = 0, margin = 0;
        XtVaGetValues(first, XmNheight, &h, nullptr);
        XtVaGetValues(form, XmNmarginHeight, &margin, nullptr);
        // Equal minimum and maximum fix the pane's height, so resizing the window goes to the
        // other panes. The button's height is read after the form is managed.
        XtVaSetValues(form, XmNpaneMaximum, h + 2 * margin, XmNpaneMinimum, h + 2 * margin, nullptr);
    }
    return first;
}

// Returns the dialog unmanaged, and the caller still owns title. auto_unmanage decides whether
// pressing a button in the dialog takes it down.
Widget create_fixed_dialog(const char* name, XmString title, Boolean auto_unmanage) {
    Arg args[7];
    int n = 0;
    XtSetArg(args[n], XmNdialogTitle, title); n++;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_MODELESS); n++;
    XtSetArg(args[n], XmNautoUnmanage, auto_unmanage); n++;
    XtSetArg(args[n], XmNdefaultPosition, True); n++;
    XtSetArg(args[n], XmNmarginWidth, 0); n++;
    XtSetArg(args[n], XmNmarginHeight, 0); n++;
    XtSetArg(args[n], XmNnoResize, True); n++;
    Widget dialog = XmCreateBulletinBoardDialog(Toplevel, const_cast<char*>(name), args, n);
    // Closing from the window manager just hides the dialog. Pointers kept to it, such as
    // AboutDialog, therefore stay valid for the next showing.
    XtVaSetValues(XtParent(dialog), XmNdeleteResponse, XmUNMAP, nullptr);
    return dialog;
}

Widget create_setup_dialog(const char* name, const char* title, XtCallbackProc help) {
    XmString text = XmStringCreateLocalized(const_cast<char*>(title));
    // False keeps the dialog up when its buttons are pressed; their callbacks have to take it
    // down.
    Widget dialog = create_fixed_dialog(name, text, False);
    XmStringFree(text);
    XtAddCallback(dialog, XmNhelpCallback, help, nullptr);
    return dialog;
}

// Takes the sashes between panes out of keyboard traversal, so Tab moves between the real
// controls. The paned window creates the sashes itself as additional children, so call this once
// the panes exist. The child list belongs to the widget and must not be freed.
void turn_off_sash_traversal(Widget pane) {
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pane, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++)
        if (XmIsSash(children[i])) XtVaSetValues(children[i], XmNtraversalOn, False, nullptr);
}

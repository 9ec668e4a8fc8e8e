// The file selection dialog shared by the file commands, the file-error and
// clipboard dialogs, the About box, the session title, and the button row
// and sash setting of the program's custom dialogs.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <cstddef>
#include <string>

// Modes of the file dialog.
enum FileDialogMode {
    FD_SAVE = 1,
    FD_SAVE_AS = 2,
    FD_LOAD = 3,
    FD_EXPORT = 4,
    FD_IMPORT = 5,
    FD_READ = 6,
};

// The six file commands of the menus.
void init_save();
void init_save_as();
void init_load();
void init_export();
void init_import();
void init_read();
// The shared body: shows the dialog in `mode` (Save with a worksheet name
// saves at once).
void file_dialog(int mode);

// The path of the current worksheet and its last component; null for a new
// worksheet.
extern char* SessionName;
extern const char* SessionShortName;
// Names the worksheet (null: none) and sets the window title from it.
void set_session_name(const char* path);
// The window title for a worksheet path: "Orvek -- " and at most 50 bytes
// of its last component, or the default title without one.
void session_title(const char* path, char* out, int size);
// The name an output file's dialog proposes: `remembered`, the one chosen
// last, when there is one; else the worksheet's short name (at most `keep`
// bytes of it) with `extension` for its last extension; else "session" with
// `extension`.
std::string default_output_name(const char* remembered, const char* short_name, std::size_t keep,
                                const char* extension);

// Modal "File Error Dialog": "Error on "WORD" operation" and the reason of
// the current errno; word null names the file dialog's current operation.
void file_error_dialog(const char* word);
// The text that dialog shows.
void file_error_text(const char* word, int err, char* out, int size);
// The clipboard is locked by another program: true to retry.
bool clipboard_locked_dialog();

// Points the worksheet file reader's and the session commands' messages at
// these dialogs.
void install_file_dialogs();

// The About box (menu item On Version).
void about_dialog();

struct ActionAreaItem {
    const char* label;
    XtCallbackProc callback;  // or null
    XtPointer data;
};
// The row of buttons at the bottom of a custom dialog; returns the first.
Widget create_action_area(Widget pane, const ActionAreaItem* items, int count);
// Keyboard traversal skips the paned window's sashes.
void turn_off_sash_traversal(Widget pane);
// A modeless bulletin-board dialog of fixed size without margins, titled
// `title`; the window manager's close only unmaps it.  With `auto_unmanage`
// a press of one of its buttons takes it down.
Widget create_fixed_dialog(const char* name, XmString title, Boolean auto_unmanage);
// A setup dialog: such a dialog whose own buttons decide when it goes;
// `help` answers its help key.
Widget create_setup_dialog(const char* name, const char* title, XtCallbackProc help);

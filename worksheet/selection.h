// Selection transfer with other X clients: the PRIMARY selection mirrors the
// canvas's text selection (cut buffer 0 gets its first 512 bytes), and the
// clipboard serves Cut, Copy and Paste of the Edit menu.
#pragma once

#include <X11/Xlib.h>

// Claims PRIMARY for the canvas (1 when owned) and copies text, when given,
// into cut buffer 0.
int grab_selection(const char* text, int length);
// Gives PRIMARY up when the canvas owns it.
void surrender_selection();
// Keeps the current selection's text so that PRIMARY can still deliver it
// after the selection is killed.
void save_current_selection();
// Pastes the PRIMARY selection at the cursor.
void request_selection(int paste, unsigned long time);

// Copy (cut 0) or Cut (cut 1) of the Edit menu, and its Paste.
void clip_from_session(int cut);
void paste_to_session();
// A picture region after the cursor region from a depth-1 pixmap; false
// when the id names no drawable (true when one of another depth is refused).
bool paste_pixmap(Pixmap pixmap);
// Appends a kept region's text to the clipboard data being produced.
void out_to_clipboard(const char* text, int length);
// Drops the regions kept by the last Copy or Cut.
void free_clipboard_selection();

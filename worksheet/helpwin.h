// Help windows: texts from the kernel and the contextual help of the
// resources, the help browser over the help index, and the keyword search.
#pragma once

#include <X11/Intrinsic.h>

#include <string>

// Shows the whole file in a help window; 0 when it cannot be read.
int printfile(const char* path);
// The title of a help file's window: "Orvek Help (topic)" with the topic
// after the first ":" up to a "-", tab or newline, or "Orvek Help".
std::string help_file_title(const std::string& head);
void open_help_window(const char* text, const char* title);
// The help callback of dialogs, bars and menus: client data is the help
// number; numbers outside the table and empty texts show nothing.
void contextual_help_CB(Widget w, XtPointer client, XtPointer call);
void point_and_click_help();
void open_help_browser();
void open_help_keysearch();
// The word a help window's Help item asks about, from the selection.
std::string help_selected_word(const char* selection);
// The label of a help window's last Help item for that word: Help on "word",
// or "General Help" without one.
std::string help_item_label(const std::string& word);
// Points the kernel's help texts at the help windows.
void install_help_services();

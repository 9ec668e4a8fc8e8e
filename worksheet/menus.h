// The menu bar, the busy rule of the menu callback, and the button bar's
// region-type option menu.
#pragma once

#include <X11/Intrinsic.h>

constexpr int kMenuItems = 50;
extern Widget MenuWidgets[kMenuItems];
extern Widget RegionID, OptInput, OptOutput, OptComment, OptSeparator, OptPicture;

void build_nyra_menus(Widget menubar);
void menu_callback(Widget w, XtPointer item, XtPointer call_data);

void build_current_region_menu(Widget buttonbar);
// Shows region type `type` in the option menu.
void update_current_region_menu(int type);
void update_cutpaste(int on);
void init_widget_settings();
// Sets the option toggles from their globals (after a worksheet was loaded).
void sync_toggle_items();

// The canvas actions and their default key and button bindings.
#pragma once

#include <X11/Intrinsic.h>

// Time stamp of the last key or button event that started or moved a selection.
extern Time LatestEventTime;
// The default translation table of the canvas.
extern const char original_translations[];

void init_actions();
Time event_time(XEvent* event);

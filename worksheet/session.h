// Worksheet-wide layout.
#pragma once

// Lays every region out again for the current window width; with keep_view
// the region at the window top keeps as much of it in view as before.
void reconfig_session(int keep_view);

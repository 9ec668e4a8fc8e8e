// Services of worksheet parts that are not written yet.  Each has a minimal
// form in pending.cpp that keeps the window working without it; the part
// that owns the service replaces its entry here.
#pragma once

struct SessionRegion;

// Selection transfer: claims PRIMARY for the canvas (1 on success) and keeps
// the killed selection for pasting.
int grab_selection(const char* text, int length);
void save_current_selection();

// Selection transfer: pastes the PRIMARY selection at the cursor.
void request_selection(int paste, unsigned long time);

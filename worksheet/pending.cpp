#include "pending.h"

// Without selection transfer the selection stays inside the worksheet.
int grab_selection(const char*, int) { return 1; }
void save_current_selection() {}

// Without selection transfer there is nothing to paste from other programs.
void request_selection(int, unsigned long) {}

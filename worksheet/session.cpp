/*
 * Resizes and restacks the region list from the top at the current window width, then can move the
 * scroll position to follow the region that was at the window top.
 */
#include "session.h"

#include "region.h"

void reconfig_session(int keep_view) {
    SessionRegion* anchor = nullptr;
    int visible = 0;
    if (keep_view && FirstRegion) {
        draw_cursor(0);
        anchor = FirstRegion;
        while (anchor && anchor->y + static_cast<int>(anchor->height) <= ScrollOffset)
            anchor = anchor->next;
        if (anchor && anchor->y != ScrollOffset)
            visible = anchor->y + static_cast<int>(anchor->height) - ScrollOffset;
    }
    SessionLength = 0;
    for (SessionRegion* r = FirstRegion; r; r = r->next) {
        // Clamped at zero, as a negative width would wrap in the unsigned short.
        r->width = static_cast<unsigned short>(max(WinWidth - r->lmargin - r->rmargin, 0));
        region_op<OP_RESIZE>(r->type)(r);
        r->y = SessionLength;
        SessionLength += static_cast<int>(r->height);
    }
    if (anchor) {
        // With 30 still visible, a region now at 200 and 80 high gives 250.
        ScrollOffset = visible ? anchor->y + max(static_cast<int>(anchor->height) - visible, 0)
                               : anchor->y;
        refresh_screen();
    }
    update_scrollbar(ScrollOffset, scroll_limit());
}

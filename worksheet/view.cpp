// The view onto the region list: the text cursor, scrolling by copying the
// window contents, making room for new or growing regions, and redrawing
// exposed areas region by region.
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "area.h"
#include "filedialog.h"
#include "selection.h"
#include "region.h"
#include "safefile.h"
#include "sessfile.h"

// Turns positions in the session, a tall column of regions, into window rows by subtracting
// ScrollOffset, and keeps the pixels in step when that offset or the regions change. Scrolling and
// layout changes erase the cursor, copy the rows that stay valid and pass the uncovered strip to
// clear_and_expose, which clears it and calls expose_screen. That walks the region list, lets each
// region touched by the strip redraw through its refresh operation, and puts the cursor back. The
// cursor is stored relative to its region, so its window row follows both region moves and
// scrolling; it must be erased before any of these values change.
int CursorOffsetX = 0, CursorOffsetY = 0, CursorHeight = 0, CursorWidth = 2;
// Tells whether the cursor's pixels are on the window now, not whether a cursor exists;
// draw_cursor relies on it to avoid filling twice.
std::uint8_t CursorShown = 0;

namespace {

// Drawing needs the canvas window; before it exists (and in tests without a
// display) the list and the view keep their numbers and draw nothing.
bool have_window() { return Dxi && OrvekWin; }

int window_top(const SessionRegion* r) { return r->y - ScrollOffset; }

// Needs a cursor region; callers test CursorRegion first.
int cursor_window_y() { return CursorRegion->y + CursorOffsetY - ScrollOffset; }

// Copies window rows; false when nothing was copied (then no exposure
// events of the copy will come to wait for).
bool copy_rows(int src_y, int dst_y, int height) {
    // Rows outside the window cannot be copied: cut both ends alike.
    const int cut = max(max(-src_y, -dst_y), 0);
    // With src_y -20, dst_y 10 and height 100, the cut is 20, so rows 0 to 79 go to row 30.
    src_y += cut;
    dst_y += cut;
    height -= cut;
    // The lower of the two bands decides, so that neither source nor target runs past the window's
    // bottom.
    height = min(height, WinHeight - max(src_y, dst_y));
    if (height <= 0 || !have_window()) return false;
    XCopyArea(Dxi, OrvekWin, OrvekWin, MainGC, 0, src_y, static_cast<unsigned>(WinWidth),
              static_cast<unsigned>(height), 0, dst_y);
    return true;
}

}  // namespace

// At the largest offset one input line of the session still shows at the window's top: a length of
// 1000 and a line of 20 give 980. A session shorter than a line gives 0.
int scroll_limit() { return max(SessionLength - input_line_height(), 0); }

// ---- Geometry ----

void remargin_region(SessionRegion* r, int left, int right) {
    r->lmargin = static_cast<short>(left);
    r->rmargin = static_cast<short>(right);
    r->x = static_cast<short>(left);
    // The floor of 0 matters because a negative width would wrap to a large value in the unsigned
    // field.
    r->width = static_cast<unsigned short>(max(WinWidth - left - right, 0));
}

void get_region_origin(SessionRegion* r, int* x, int* y, int with_margin) {
    *x = with_margin ? r->lmargin : 0;
    *y = window_top(r);
}

int is_region_visible(SessionRegion* r) {
    const int top = window_top(r);
    // Regions that merely touch the window's edge do not count: one whose bottom is at row 0 or
    // whose top is at WinHeight is outside.
    return top < WinHeight && top + static_cast<int>(r->height) > 0;
}

// Changes the numbers only: the difference is passed on from the next region onwards and nothing
// is redrawn. resize_region is the variant that also moves the pixels.
void set_region_height(SessionRegion* r, int height) {
    const int delta = height - static_cast<int>(r->height);
    r->height = static_cast<unsigned>(height);
    update_session_length(r->next, delta);
}

// ---- Cursor ----

void set_cursor_position(SessionRegion* r, int x, int y, int height, int show) {
    // A height of 0 asks for a cursor as tall as the whole region.
    if (height == 0) height = static_cast<int>(r->height);
    set_current_region_type(r->type);
    // Erasing works from the old region, offsets and height, so it has to come before they are
    // replaced.
    draw_cursor(0);
    CursorRegion = r;
    CursorOffsetX = x;
    CursorOffsetY = y;
    CursorHeight = height;
    if (show) {
        // Scrolls first, so that the cursor is drawn at its final row. If the scroll's redraw has
        // already drawn it, the next call does nothing.
        show_cursor();
        draw_cursor(1);
    }
}

void get_cursor_origin(int* x, int* y) {
    if (!CursorRegion) {
        *x = *y = 0;
        return;
    }
    *x = CursorRegion->x + CursorOffsetX;
    *y = cursor_window_y() + 1;
}

void draw_cursor(int on) {
    const std::uint8_t want = on ? 1 : 0;
    // Drawing and erasing issue the same fill, so a repeated request must not reach it.
    if (want == CursorShown || !CursorRegion) return;
    const int y = cursor_window_y();
    if (y + CursorHeight <= 0 || y >= WinHeight) {
        // Outside the window there are no pixels to change, but the flag is reset so that a later
        // request draws the cursor once it is back in view.
        CursorShown = 0;
        return;
    }
    if (have_window())
        XFillRectangle(Dxi, OrvekWin, CursorGC, CursorRegion->x + CursorOffsetX, y,
                       static_cast<unsigned>(CursorWidth), static_cast<unsigned>(CursorHeight));
    CursorShown = want;
}

void show_cursor() {
    if (!CursorRegion) return;
    // Compared in session coordinates. With ScrollOffset 100, WinHeight 500 and a cursor 20 high
    // at 620, its end at 640 is past 600, so the view scrolls to 140 and the cursor sits on the
    // bottom edge.
    const int c = CursorRegion->y + CursorOffsetY;
    if (c < ScrollOffset)
        full_scroll(c);
    else if (c + CursorHeight > ScrollOffset + WinHeight)
        full_scroll(c + CursorHeight - WinHeight);
}

void cursor_to_region_origin(SessionRegion* r) {
    draw_cursor(0);
    // key_region takes no region argument, so the cursor's region is set before the key is sent.
    CursorRegion = r;
    key_region(KEY_REGION_START, nullptr, 0);
}

void cursor_to_region_end(SessionRegion* r) {
    draw_cursor(0);
    CursorRegion = r;
    key_region(KEY_REGION_END, nullptr, 0);
}

// The cursor into the first region of the type (-1: any) that `step` leads
// to from r (null: the cursor's region), at (dx, dy) in it (dy < 0: its last
// row).
static void cursor_to_region_along(SessionRegion* SessionRegion::*step, SessionRegion* r, int dx,
                                   int dy, int type) {
    if (!r) r = CursorRegion;
    if (!r) return;
    // The search starts one step away, so r itself is never chosen, even if its type matches.
    SessionRegion* t = r->*step;
    while (t && type != -1 && t->type != type) t = t->*step;
    // Without a matching region the cursor stays where it is.
    if (!t) return;
    if (dy < 0) dy = static_cast<int>(t->height) - 1;
    pick_in_region(t, t->x, window_top(t), dx, dy, 0);
}

void cursor_to_next_region(SessionRegion* r, int dx, int dy, int type) {
    cursor_to_region_along(&SessionRegion::next, r, dx, dy, type);
}

void cursor_to_prev_region(SessionRegion* r, int dx, int dy, int type) {
    cursor_to_region_along(&SessionRegion::prev, r, dx, dy, type);
}

void cursor_to_session_top() {
    if (FirstRegion) cursor_to_region_origin(FirstRegion);
}

void cursor_to_session_end() {
    if (LastRegion) cursor_to_region_end(LastRegion);
}

// ---- Scrolling ----

void partial_scroll(int top, int delta) {
    // A positive delta moves the rows from top on downwards, a negative one closes a gap of -delta
    // rows at top. The caller erases the cursor first, or its image would be copied along, and
    // redraws the uncovered strip afterwards.
    const bool copied = delta > 0 ? copy_rows(top, top + delta, WinHeight - (top + delta))
                                  : copy_rows(top - delta, top, WinHeight - (top - delta));
    if (copied) sync_graphicsexpose();
}

void full_scroll(int target) {
    const int limit = scroll_limit();
    if (target > limit) target = limit;
    if (target < 0) target = 0;
    if (target == ScrollOffset) return;
    // Must precede the new ScrollOffset, from which the cursor's window row is computed.
    draw_cursor(0);
    const int old = ScrollOffset;
    ScrollOffset = target;
    // The copy's exposure events are taken at once, before any drawing can
    // dispatch them elsewhere.
    if (target < old) {
        // A jump of a window or more leaves nothing to copy: d becomes WinHeight, copy_rows gets a
        // height of 0 and the whole window is redrawn.
        const int d = min(old - target, WinHeight);
        if (copy_rows(0, d, WinHeight - d)) sync_graphicsexpose();
        clear_and_expose(0, 0, 0, d, 1);
    } else {
        const int d = min(target - old, WinHeight);
        if (copy_rows(d, 0, WinHeight - d)) sync_graphicsexpose();
        clear_and_expose(0, WinHeight - d, 0, d, 1);
    }
    update_scrollbar(ScrollOffset, limit);
}

int scroll_upline(int doit) {
    if (ScrollOffset == 0) return 0;
    SessionRegion* r = find_region_by_y_offset(0, nullptr, nullptr, nullptr);
    // When a region starts exactly at the window's top, the line to reveal belongs to the region
    // before it.
    if (r && r->y == ScrollOffset) r = r->prev;
    if (!r) return 0;
    int amount = region_op<OP_UPLINE>(r->type)(r, window_top(r));
    // A tall line moves the view by at most a third of the window: 200 pixels when it is 600 high.
    amount = min(amount, WinHeight / 3);
    if (doit && amount > 0) full_scroll(ScrollOffset - amount);
    return amount;
}

int scroll_downline(int doit) {
    const int limit = scroll_limit();
    if (ScrollOffset >= limit) return 0;
    // The region on the window's last row decides the step, since its next line is the one to
    // bring in.
    SessionRegion* r = find_region_by_y_offset(WinHeight - 1, nullptr, nullptr, nullptr);
    if (!r) return 0;
    int amount = region_op<OP_DNLINE>(r->type)(r, window_top(r));
    amount = min(min(amount, WinHeight / 3), limit - ScrollOffset);
    if (doit && amount > 0) full_scroll(ScrollOffset + amount);
    return amount;
}

void scroll_uppage() { full_scroll(max(ScrollOffset - WinHeight, 0)); }
void scroll_downpage() { full_scroll(min(ScrollOffset + WinHeight, scroll_limit())); }
void scroll_totop() { full_scroll(0); }
void scroll_tobottom() { full_scroll(scroll_limit()); }
void scroll_to_offset(int offset) { full_scroll(offset); }

// ---- Layout changes ----

void show_region(SessionRegion* r) {
    const int top = window_top(r);
    const int height = static_cast<int>(r->height);
    if (height > WinHeight) {
        draw_cursor(0);
        // Too tall to fit: the view is placed so that the region's end and one input line below it
        // fit at the bottom, within the scroll limit.
        ScrollOffset = min(max(r->y + height + input_line_height() - WinHeight, 0), scroll_limit());
        clear_and_expose(0, 0, 0, 0, 1);
    } else if (top < 0) {
        // The window still shows what now lies `height` further down.
        ScrollOffset += height;
        full_scroll(r->y);
    } else if (top + height <= WinHeight) {
        draw_cursor(0);
        // Moves the following regions down to open the gap; after the last region there is nothing
        // to move.
        if (r->next) partial_scroll(top, height);
        clear_and_expose(0, top, 0, height, 1);
    } else {
        const int shift = top + height - WinHeight;
        // With WinHeight 500, top 480 and height 60, the scroll is 40 and redraws the bottom 40
        // rows. The 20 rows from 480 on held old contents and moved up to 440, so they are redrawn
        // separately.
        const int inside = top < WinHeight ? WinHeight - top : height;
        full_scroll(ScrollOffset + shift);
        clear_and_expose(0, window_top(r), 0, min(inside, height), 1);
    }
    update_scrollbar(ScrollOffset, scroll_limit());
}

void resize_region(SessionRegion* r, int at, int delta) {
    draw_cursor(0);
    const int w = window_top(r) + at;
    // Copy first, then change the geometry, then draw the uncovered strip
    // with the new geometry.
    int strip_y, strip_h;
    // Shrinking by 30 at row 200 of a 500-row window copies rows 230 to 499 up to 200 and leaves
    // 470 to 499 to redraw.
    if (delta < 0) {
        partial_scroll(w, delta);
        strip_y = WinHeight + delta;
        strip_h = -delta;
    } else if (w + delta >= WinHeight) {
        strip_y = w;
        strip_h = WinHeight - w;
    } else {
        partial_scroll(w, delta);
        strip_y = w;
        strip_h = delta;
    }
    r->height = static_cast<unsigned>(static_cast<int>(r->height) + delta);
    update_session_length(r->next, delta);
    if (strip_h > 0) {
        // Cuts off the part above the window: a strip of 30 rows at -10 becomes 20 rows at 0.
        const int y = max(strip_y, 0);
        const int h = strip_h - (y - strip_y);
        if (h > 0 && y < WinHeight) clear_and_expose(0, y, 0, h, 1);
    }
    // Shrinking can leave the view beyond the session's end.
    if (ScrollOffset >= SessionLength) full_scroll(scroll_limit());
    update_scrollbar(ScrollOffset, scroll_limit());
}

// ---- Redraw ----

void clear_and_expose(int x, int y, int width, int height, int expose) {
    // A width or height of 0 means up to the window's edge, so callers with a possibly empty area
    // must test for that themselves, as refresh_region does.
    if (width == 0) width = WinWidth - x;
    if (height == 0) height = WinHeight - y;
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (y + height > WinHeight) height = WinHeight - y;
    if (width <= 0 || height <= 0 || !have_window()) return;
    // False suppresses the server's Expose events; the redraw is done directly below, before this
    // call returns.
    XClearArea(Dxi, OrvekWin, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
               False);
    if (!expose) return;
    XRectangle rect{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
                    static_cast<unsigned short>(height)};
    Region area = XCreateRegion();
    XUnionRectWithRegion(&rect, area, area);
    expose_screen(area);
    XDestroyRegion(area);
}

void refresh_region_boundary(int selected, int x, int y) {
    if (!have_window()) return;
    XDrawLine(Dxi, OrvekWin, selected ? RegBoundSelGC : RegBoundGC, x, y, WinWidth, y);
}

void expose_screen(Region exposed) {
    if (!KernelInitComplete || !have_window()) return;

    // The exposed area is expected to be cleared already. Whatever remains of the cursor is
    // removed here, so that the final draw_cursor(1) starts from a clean state and is not skipped.
    if (CursorShown && CursorRegion) {
        const int cx = CursorRegion->x + CursorOffsetX;
        const int cy = cursor_window_y();
        switch (XRectInRegion(exposed, cx, cy, static_cast<unsigned>(CursorWidth),
                              static_cast<unsigned>(CursorHeight))) {
            case RectangleIn:
                CursorShown = 0;  // cleared with the exposed area
                break;
            case RectanglePart: {
                // Erase only the part that was not cleared.
                XRectangle all{0, 0, static_cast<unsigned short>(WinWidth),
                               static_cast<unsigned short>(WinHeight)};
                Region outside = XCreateRegion();
                XUnionRectWithRegion(&all, outside, outside);
                XSubtractRegion(outside, exposed, outside);
                XSetRegion(Dxi, CursorGC, outside);
                draw_cursor(0);
                // The clip is lifted again, or the cursor drawn at the end would lack its exposed
                // part.
                XSetClipMask(Dxi, CursorGC, None);
                XDestroyRegion(outside);
                break;
            }
            default:
                draw_cursor(0);
        }
    }

    for (SessionRegion* r = FirstRegion; r; r = r->next) {
        const int top = window_top(r);
        const int bottom = top + static_cast<int>(r->height);
        if (bottom <= 0) continue;
        // Regions lie in the list from top to bottom, so none after this one can be visible.
        if (top >= WinHeight) break;
        // Only the visible rows are tested: a region 200 high with its top at -50 gives rows 0 to
        // 149. The refresh handler still receives the uncut top, as its lines are placed from
        // there.
        const int band_y = max(0, top);
        const int band_h = min(bottom - band_y, WinHeight);
        if (XRectInRegion(exposed, 0, band_y, static_cast<unsigned>(WinWidth),
                          static_cast<unsigned>(band_h)) != RectangleOut)
            region_op<OP_REFRESH>(r->type)(r, exposed, OrvekWin, r->x, top);
        if (ShowRegionBoundaries && r != FirstRegion && top >= 0 &&
            XRectInRegion(exposed, 0, top, static_cast<unsigned>(WinWidth), 1) != RectangleOut)
            refresh_region_boundary(r->selected, 0, top);
    }

    draw_cursor(1);
}

void refresh_region(SessionRegion* r) {
    const int height = static_cast<int>(r->height);
    if (height > 0 && is_region_visible(r)) clear_and_expose(0, window_top(r), 0, height, 1);
}

void refresh_screen() {
    const int limit = scroll_limit();
    if (ScrollOffset > limit) {
        // A view beyond the limit goes back to a full window above it: limit 980 and height 500
        // give 480.
        ScrollOffset = max(limit - WinHeight, 0);
        update_scrollbar(ScrollOffset, limit);
    }
    clear_and_expose(0, 0, 0, 0, 1);
}

void full_refresh() {
    show_nyra_memusage();
    refresh_screen();
    update_scrollbar(ScrollOffset, scroll_limit());
}

// ---- Inserting a file at the cursor ----

void read_file_into_region(const char* path) {
    if (!CursorRegion ||
        (CursorRegion->type != INPUT_REGION && CursorRegion->type != COMMENT_REGION))
        return;
    // Opened without waiting: a FIFO with no writer would hold the program in
    // open(); it then fails below on the seek like any file without a size.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fopen_nonblocking(path, "r"), std::fclose);
    if (!file) {
        file_messages.file_error(nullptr);
        return;
    }
    // A folder opens and seeks (to a size that means nothing): the dialog
    // names the reason, not whatever errno held before.
    struct stat st;
    if (fstat(fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        file_messages.file_error(nullptr);
        return;
    }
    // Stays -1 when the seek fails, which leads to the error branch below.
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    // Here the seek succeeded and set no reason, so one is supplied for the dialog. The bound
    // keeps the size within the int that key_region takes.
    if (size > 0x7fffffffL) errno = EFBIG;
    if (size < 0 || size > 0x7fffffffL || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        file_messages.file_error(nullptr);
        return;
    }
    if (size == 0) return;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    // A short read inserts nothing, rather than part of the file.
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        file_messages.file_error(nullptr);
        return;
    }
    key_region(KEY_INSERT, bytes.data(), static_cast<int>(size));
}

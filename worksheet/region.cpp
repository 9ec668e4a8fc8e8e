// The region list: creation, insertion, destruction, transformation, split and
// join, bulk deletion, key dispatch and the dispatch of mouse selection.
#include "region.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <new>

#include "area.h"
#include "menus.h"
#include "selection.h"
#include "textregions.h"

SessionRegion* FirstRegion = nullptr;
SessionRegion* LastRegion = nullptr;
SessionRegion* CursorRegion = nullptr;
// The anchor of the selection. If its selected mark is set, whole regions are selected; if not,
// the selection is text inside this one region.
SessionRegion* SelectRegion = nullptr;
SessionRegion* CurrentInput = nullptr;
SessionRegion* LatestOutput = nullptr;
SessionRegion* IncTextOutputRegion = nullptr;
// The sum of all region heights. Each region's y is the sum of the heights before it, so a change
// of height must go through update_session_length or resize_region.
int SessionLength = 0;
// The session's y at the top edge of the window.
int ScrollOffset = 0;
// Starts as no type at all, so the first real type counts as a change and reaches the menu.
int CurrentRegionType = -1;

namespace {

int is_text_region(const SessionRegion* r) {
    return r->type == INPUT_REGION || r->type == COMMENT_REGION;
}

// Negative when the region begins above the window.
int window_top(const SessionRegion* r) { return r->y - ScrollOffset; }

void unmark_all_regions() {
    for (SessionRegion* p = FirstRegion; p; p = p->next) mark_region_selected(p, 0);
}

// Claims PRIMARY for a whole-region selection; drops the selection when that fails.
void claim_region_selection() {
    if (SelectRegion && !grab_selection(nullptr, 0)) kill_selection(0);
}

// The counterpart of create_region: the object was constructed in memory from chkalloc, so it is
// destroyed and freed in two steps rather than with delete. The type's data is not touched.
void free_region(SessionRegion* r) {
    r->~SessionRegion();
    std::free(r);
}

}  // namespace

SessionRegion* create_region() {
    return new (chkalloc(sizeof(SessionRegion))) SessionRegion();
}

// With from null only the total changes, which is the case when the last region grows, goes or is
// added.
void update_session_length(SessionRegion* from, int delta) {
    for (SessionRegion* p = from; p; p = p->next) p->y += delta;
    SessionLength += delta;
}

void insert_region(SessionRegion* r, int mode, SessionRegion* reference, int show) {
    // The cursor is drawn at its region's old place: take it away before the
    // regions below the insertion point move.
    if (show) draw_cursor(0);
    SessionRegion* after = LastRegion;
    // Without a cursor region this mode falls back to the end of the list.
    if (mode == INSERT_AFTER_CURSOR && CursorRegion) after = CursorRegion;
    // A null reference puts the region at the front.
    if (mode == INSERT_AFTER_REFERENCE) after = reference;

    r->prev = after;
    r->next = after ? after->next : FirstRegion;
    if (r->next)
        r->next->prev = r;
    else
        LastRegion = r;
    if (after)
        after->next = r;
    else
        FirstRegion = r;
    // The new region takes the place of its successor, so its y is read before the successor
    // moves. With regions at 0 (height 20) and 20 (height 30), a region of height 10 put between
    // them gets y 20, the next moves to 30 and the length goes from 50 to 60.
    r->y = r->next ? r->next->y : SessionLength;
    update_session_length(r->next, static_cast<int>(r->height));

    if (show) {
        show_region(r);
        show_nyra_memusage();
    }
}

void destroy_region(SessionRegion* r, int unlink, int redraw) {
    if (!r) r = CursorRegion;
    if (!r) return;
    // Loops that delete many regions rely on this: the list never becomes empty through them.
    if (FirstRegion == LastRegion) return;  // the last region stays

    if (SelectRegion == r) {
        // Whole regions still marked stay selected, the first of them the
        // anchor, as when the anchor's own mark is removed.
        SelectRegion = nullptr;
        if (r->selected)
            for (SessionRegion* p = FirstRegion; p && !SelectRegion; p = p->next)
                if (p != r && p->selected) SelectRegion = p;
    }
    // These pointers are cleared before the memory goes, so none of them is left pointing at a
    // freed region.
    if (IncTextOutputRegion == r) IncTextOutputRegion = nullptr;
    if (LatestOutput == r) LatestOutput = nullptr;
    if (CurrentInput == r) CurrentInput = nullptr;

    if (unlink && r->type == OUTPUT_REGION) input_del_from_outputs(r);
    if (redraw) draw_cursor(0);

    SessionRegion* next = r->next;
    SessionRegion* prev = r->prev;
    if (prev)
        prev->next = next;
    else
        FirstRegion = next;
    if (next)
        next->prev = prev;
    else
        LastRegion = prev;
    const int height = static_cast<int>(r->height);
    update_session_length(next, -height);

    if (redraw) {
        // r->y still holds the old place, since only the regions after r were moved.
        const int t = window_top(r);
        if (t >= WinHeight) {
            // below the window: nothing to redraw
        } else if (t <= 0 && (t + height >= WinHeight || t + height <= 0)) {
            // The region filled the window or lay entirely above it, so there is no part of the
            // picture worth moving. If the cursor is in r itself, r->y is where the next region
            // now begins.
            ScrollOffset = CursorRegion ? CursorRegion->y : 0;
            refresh_screen();
        } else {
            const int top = max(t, 0);
            // In a window of 400 a region at 100 with height 50 gives top 100 and amount 50: what
            // lies below moves up by 50 and the rows from 350 on are drawn afresh.
            const int amount = min(WinHeight - top, height);
            partial_scroll(top, -amount);
            clear_and_expose(0, WinHeight - amount, 0, amount, 1);
            // The copy moved the next region's boundary up with it; as the
            // new first region it has none, so its top row is drawn afresh.
            if (!prev && next && ShowRegionBoundaries) {
                const int next_top = window_top(next);
                if (next_top >= 0 && next_top < WinHeight) clear_and_expose(0, next_top, 0, 1, 1);
            }
        }
    }

    if (CursorRegion == r) {
        if (!redraw) {
            draw_cursor(0);
            CursorRegion = nullptr;  // the caller places the cursor again
        } else if (next) {
            cursor_to_region_origin(next);
        } else if (prev) {
            cursor_to_region_end(prev);
        } else {
            CursorRegion = nullptr;
        }
    }

    // The type's own data is released while the region still exists, and the region after it; r
    // must not be used from here on.
    region_op<OP_DESTROY>(r->type)(r);
    free_region(r);

    if (redraw) {
        update_scrollbar(ScrollOffset, scroll_limit());
        show_nyra_memusage();
    }
}

SessionRegion* duplicate_region(SessionRegion* r, int* size) {
    SessionRegion* copy = create_region();
    *copy = *r;
    copy->next = copy->prev = nullptr;
    copy->selected = 0;
    copy->y = 0;
    // The assignment copied the pointer to the source's data. It is cleared so that the copy never
    // shares it; the type's operation supplies data of its own.
    copy->data = nullptr;
    if (region_op<OP_DUP>(r->type)(r, copy, size) != 0) {
        // Frees the bare region only, so a failing dup operation must not leave data behind in the
        // copy.
        free_region(copy);
        return nullptr;
    }
    return copy;
}

void apply_height_change(SessionRegion* r, unsigned int old_height) {
    const int new_height = static_cast<int>(r->height);
    if (new_height == static_cast<int>(old_height)) return;
    // The operation has already stored the new height, but resize_region is to start from the old
    // one and apply the difference. Growing from 40 to 60 calls it with 40 and 20, shrinking from
    // 40 to 30 with 30 and -10.
    r->height = old_height;
    resize_region(r, min(new_height, static_cast<int>(old_height)),
                  new_height - static_cast<int>(old_height));
}

int transform_region(SessionRegion* r, int target_type) {
    if (!r) r = CursorRegion;
    if (!r) return 1;
    draw_cursor(0);
    const unsigned int old_height = r->height;
    if (region_op<OP_TRANSF>(r->type)(r, target_type) != 0) {
        draw_cursor(1);
        return 1;
    }
    if (r->height != old_height) {
        apply_height_change(r, old_height);
        update_scrollbar(ScrollOffset, scroll_limit());
    }
    // Repaints the region even if its height stayed the same, because the new type may look
    // different.
    clear_and_expose(0, window_top(r), 0, static_cast<int>(r->height), 1);
    show_cursor();
    draw_cursor(1);
    return 0;
}

int split_region_at_cursor() {
    SessionRegion* r = CursorRegion;
    if (!r || !is_text_region(r)) return 1;
    draw_cursor(0);
    const unsigned int old_height = r->height;
    SessionRegion* copy = nullptr;
    // An operation that reports success but delivers no second region is treated as a failure too.
    if (region_op<OP_SPLIT>(r->type)(r, &copy) != 0 || !copy) {
        draw_cursor(1);
        return 1;
    }
    // The first half must have its final height before the second is inserted, because
    // insert_region takes the new region's y from what follows.
    apply_height_change(r, old_height);
    refresh_region(r);
    insert_region(copy, INSERT_AFTER_REFERENCE, r, 1);
    cursor_to_region_origin(copy);
    return 0;
}

int join_regions() {
    SessionRegion* r = CursorRegion;
    if (!r) return 1;
    SessionRegion* n = r->next;
    // A neighbour of another type, or none, is not an error: nothing changes and the result is
    // still 0.
    if (!is_text_region(r) || !n || n->type != r->type) return 0;

    // The joined texts go in as typed text, which would replace a text
    // selected in this region: the selection ends first (kept for PRIMARY,
    // as an edit keeps it), so that both texts stay whole.
    kill_selection(1);

    // The whole text of the next region, taken as its full selection.
    char* bytes = nullptr;
    int length = 0;
    region_op<OP_FULLSEL>(n->type)(n, OrvekWin, n->x, window_top(n));
    // If no text can be fetched, the join still adds the line break and removes the next region.
    const int got = region_op<OP_GETSEL>(n->type)(n, &bytes, &length, XA_STRING);
    region_op<OP_KILLSEL>(n->type)(n, OrvekWin, n->x, window_top(n), 0);

    // The bytes lie in the next region's text, which stays until it is destroyed.
    cursor_to_region_end(r);
    key_region(KEY_INSERT, "\n", 1);
    if (got && bytes && length > 0) key_region(KEY_INSERT, bytes, length);
    destroy_region(n, 1, 1);
    return 0;
}

int delete_regions_by_type(int type) {
    draw_cursor(0);
    // Noted in advance, because deleting the cursor's region without redrawing leaves CursorRegion
    // null.
    const bool cursor_had_type = CursorRegion && CursorRegion->type == type;
    // Goes from the end towards the front and stops before the first region, which therefore stays
    // even if it has the type.
    for (SessionRegion* p = LastRegion; p && p != FirstRegion;) {
        // Fetched first, since destroy_region frees p.
        SessionRegion* prev = p->prev;
        if (p->type == type) destroy_region(p, 1, 0);
        p = prev;
    }
    if (FirstRegion) {
        if (type == OUTPUT_REGION) {
            SessionRegion* input = FirstRegion;
            while (input && input->type != INPUT_REGION) input = input->next;
            ScrollOffset = FirstRegion->y;
            if (input)
                cursor_to_region_end(input);
            else
                cursor_to_region_origin(FirstRegion);
        } else if (cursor_had_type) {
            // The cursor's region had the type and may be gone, so the cursor goes to the start.
            // If it had another type, cursor and scroll position stay as they are.
            ScrollOffset = FirstRegion->y;
            cursor_to_region_origin(FirstRegion);
        }
    }
    show_nyra_memusage();
    // One repaint serves all the deletions, which were done without redrawing.
    refresh_screen();
    update_scrollbar(ScrollOffset, scroll_limit());
    return 0;
}

int delete_to_end_of_session() {
    SessionRegion* r = CursorRegion;
    if (!r) return 0;
    while (r->next) destroy_region(r->next, 1, 0);
    // Where the session now ends in the window. With a length of 500 scrolled by 300 this is 200,
    // and in a window of 400 the lower 200 rows are cleared; a negative end clears the whole
    // window.
    const int end = SessionLength - ScrollOffset;
    if (end < WinHeight) clear_and_expose(0, max(end, 0), 0, WinHeight - max(end, 0), 0);
    show_nyra_memusage();
    update_scrollbar(ScrollOffset, scroll_limit());
    return 0;
}

int delete_current_selection() {
    if (!SelectRegion) return 0;
    if (SelectRegion->selected) {
        // The cursor's new home when its region goes: the nearest unmarked
        // region before it, else the first region.
        SessionRegion* home = nullptr;
        // Looked up before anything is deleted, while the links and marks around the cursor still
        // exist.
        if (CursorRegion && CursorRegion->selected)
            for (SessionRegion* p = CursorRegion->prev; p && !home; p = p->prev)
                if (!p->selected) home = p;
        draw_cursor(0);
        for (SessionRegion* p = FirstRegion; p;) {
            SessionRegion* next = p->next;
            // If every region is marked, the last one reached survives, because destroy_region
            // keeps the only region left; it is then FirstRegion.
            if (p->selected) destroy_region(p, 1, 0);
            p = next;
        }
        // CursorRegion is null here only if its region was deleted.
        if (!CursorRegion) cursor_to_region_origin(home ? home : FirstRegion);
        refresh_screen();
        update_scrollbar(ScrollOffset, scroll_limit());
    } else {
        draw_cursor(0);  // taken away where it is drawn, before it changes region
        CursorRegion = SelectRegion;
        // The region removes its own selected text. This code is not KEY_INSERT, so key_region
        // does not come back here.
        key_region(KEY_DELETE_SELECTION, nullptr, 0);
    }
    // Deleting may have cleared the anchor, and kill_selection returns early without one. An
    // existing region is put in its place so that it runs through, which also takes the mark off a
    // last region that could not be deleted.
    SelectRegion = FirstRegion;
    kill_selection(0);
    return 0;
}

void key_region(int code, const char* text, int length) {
    draw_cursor(0);
    SessionRegion* r = CursorRegion;
    if (!r) return;

    // These codes only move the cursor, so they never reach the region's key operation. With no
    // region to go to, the cursor stays where it is.
    if (code == KEY_NEXT_REGION || code == KEY_PREV_REGION || code == KEY_NEXT_INPUT ||
        code == KEY_PREV_INPUT) {
        const bool forward = code == KEY_NEXT_REGION || code == KEY_NEXT_INPUT;
        const bool inputs_only = code == KEY_NEXT_INPUT || code == KEY_PREV_INPUT;
        SessionRegion* t = forward ? r->next : r->prev;
        while (t && inputs_only && t->type != INPUT_REGION) t = forward ? t->next : t->prev;
        if (t) pick_in_region(t, t->x, window_top(t), 0, 0, 0);
        draw_cursor(1);
        return;
    }

    if (code == KEY_INSERT && r == SelectRegion && !r->selected && is_text_region(r))
        delete_current_selection();

    // Read again, because deleting the selection may have changed the cursor's region.
    r = CursorRegion;
    if (!r) return;
    region_op<OP_KEY>(r->type)(r, code, text, length, OrvekWin, r->x, window_top(r));
    show_cursor();
    draw_cursor(1);
}

SessionRegion* find_region_by_y_offset(int y, int* clamped_y, int* x0, int* y0) {
    // A point outside the window is brought to its nearest row, so a drag past the edge still
    // finds a region.
    if (y > WinHeight - 1) y = WinHeight - 1;
    if (y < 0) y = 0;
    SessionRegion* r = FirstRegion;
    while (r && window_top(r) + static_cast<int>(r->height) < y) r = r->next;
    // Below the last region the last one answers; the result is null only for an empty session. A
    // row exactly on a region's lower edge still belongs to that region, as the search compares
    // with "less than".
    if (!r) r = LastRegion;
    if (clamped_y) *clamped_y = y;
    if (r) {
        if (x0) *x0 = r->x;
        if (y0) *y0 = window_top(r);
    }
    return r;
}

void pick_in_region(SessionRegion* r, int x0, int y0, int dx, int dy, int reset) {
    region_op<OP_STARTSEL>(r->type)(r, OrvekWin, x0, y0, dx, dy, reset);
}

void startsel_region(int x, int y, int use_cursor) {
    if (use_cursor) get_cursor_origin(&x, &y);
    int cy = 0, x0 = 0, y0 = 0;
    SessionRegion* r = find_region_by_y_offset(y, &cy, &x0, &y0);
    if (!r) return;
    // The old selection ends first, since kill_selection works on SelectRegion and then clears it;
    // only afterwards is the new anchor set.
    kill_selection(1);
    SelectRegion = r;
    pick_in_region(r, x0, y0, x - x0, cy - y0, 1);
}

namespace {

// Moves the selection's end to (x, y): inside the region where the selection
// started through `within` (the region's own operation), into another region
// by selecting whole regions up to it.
template <class Within>
void move_selection_end(int x, int y, int use_cursor, Within within) {
    if (!SelectRegion) return;
    if (use_cursor) get_cursor_origin(&x, &y);
    int cy = 0, x0 = 0, y0 = 0;
    SessionRegion* r = find_region_by_y_offset(y, &cy, &x0, &y0);
    if (!r) return;
    if (r == SelectRegion) {
        // The pointer may have come back from other regions, whose marks from the earlier moves
        // must go before text inside the anchor is selected again.
        unmark_all_regions();
        within(r, x0, y0, x - x0, cy - y0);
    } else {
        select_region_range(r);
    }
    update_cutpaste(selection_exists());
}

}  // namespace

void dragsel_region(int x, int y, int use_cursor) {
    move_selection_end(x, y, use_cursor, [use_cursor](SessionRegion* r, int x0, int y0, int dx, int dy) {
        region_op<OP_DRAGSEL>(r->type)(r, OrvekWin, x0, y0, dx, dy, use_cursor);
    });
}

void extendsel_region(int x, int y, int use_cursor) {
    move_selection_end(x, y, use_cursor, [](SessionRegion* r, int x0, int y0, int dx, int dy) {
        region_op<OP_EXTSEL>(r->type)(r, OrvekWin, x0, y0, dx, dy);
    });
}

void fullsel_region(int x, int y, int use_cursor) {
    if (use_cursor) get_cursor_origin(&x, &y);
    int x0 = 0, y0 = 0;
    SessionRegion* r = find_region_by_y_offset(y, nullptr, &x0, &y0);
    // Works only in the region that already holds the anchor, so a selection must have been
    // started there beforehand.
    if (r && r == SelectRegion) region_op<OP_FULLSEL>(r->type)(r, OrvekWin, x0, y0);
    update_cutpaste(selection_exists());
}

void togglesel_region(int x, int y, int use_cursor) {
    if (use_cursor) get_cursor_origin(&x, &y);
    SessionRegion* r = find_region_by_y_offset(y, nullptr, nullptr, nullptr);
    if (!r) return;
    if (SelectRegion) {
        SessionRegion* a = SelectRegion;
        // Ends a text selection inside the anchor, because whole regions are selected from here
        // on.
        region_op<OP_KILLSEL>(a->type)(a, OrvekWin, a->x, window_top(a), a != r);
    }
    const bool was_marked = r->selected;
    mark_region_selected(r, !was_marked);
    if (!was_marked) {
        // The region marked last becomes the anchor, from which a later range extends.
        SelectRegion = r;
    } else if (r == SelectRegion) {
        // The anchor lost its mark, so the first region still marked takes over: with A, B and C
        // marked and C the anchor, toggling C makes A the anchor. If none is left the selection is
        // over. Unmarking any other region keeps the anchor.
        SelectRegion = nullptr;
        for (SessionRegion* p = FirstRegion; p && !SelectRegion; p = p->next)
            if (p->selected) SelectRegion = p;
    }
    claim_region_selection();
    update_cutpaste(selection_exists());
}

void select_region_range(SessionRegion* r) {
    // Ordering the two ends by y lets the range run upwards as well as downwards. With the anchor
    // at 90 and r at 20, regions at 20, 50 and 90 are marked and one at 120 loses its mark.
    // SelectRegion must not be null here.
    const int lo = min(SelectRegion->y, r->y);
    const int hi = max(SelectRegion->y, r->y);
    for (SessionRegion* p = FirstRegion; p; p = p->next)
        mark_region_selected(p, p->y >= lo && p->y <= hi);
    claim_region_selection();
}

int kill_selection(int save) {
    update_cutpaste(0);
    // With nothing selected the argument itself is returned; otherwise the result is 0 after a
    // selection of whole regions and 1 after one of text.
    if (!SelectRegion) return save;
    if (save) save_current_selection();
    SessionRegion* a = SelectRegion;
    // Kept in a local because unmarking the regions clears the mark that decides the return value.
    const bool whole = a->selected;
    region_op<OP_KILLSEL>(a->type)(a, OrvekWin, a->x, window_top(a), !whole);
    if (whole) unmark_all_regions();
    SelectRegion = nullptr;
    return whole ? 0 : 1;
}

int selection_exists() {
    if (!SelectRegion) return 0;
    // Whole marked regions always count; for text the region's own operation decides, as an anchor
    // alone may have nothing selected.
    if (SelectRegion->selected) return 1;
    return region_op<OP_EXISTSEL>(SelectRegion->type)(SelectRegion);
}

int retrieve_selection(char** bytes, int* length, Atom target) {
    if (!SelectRegion) return 0;
    return region_op<OP_GETSEL>(SelectRegion->type)(SelectRegion, bytes, length, target);
}

void mark_region_selected(SessionRegion* r, int on) {
    const std::uint8_t mark = on ? 1 : 0;
    // A region whose mark does not change is not repainted, so extending a range redraws only the
    // regions that enter or leave it.
    if (r->selected == mark) return;
    r->selected = mark;
    refresh_region(r);
}

void cursor_page(int direction) {
    SessionRegion* r = CursorRegion;
    if (!r) return;
    // The cursor's place in the session, not in the window.
    const int c = r->y + CursorOffsetY;
    int target;
    // Zero and negative directions page up. From 1000 in a window of 400 the target is 600, and
    // the loop goes back to the region that contains it.
    if (direction < 1) {
        target = max(c - WinHeight, 0);
        while (r->prev && r->y > target) r = r->prev;
    } else {
        target = min(c + WinHeight, scroll_limit());
        while (r->next && target >= r->y + static_cast<int>(r->height)) r = r->next;
    }
    // Keeps the point inside the region found, from its first row to its last; the outer limit
    // also yields 0 for a region of no height.
    const int dy = min(max(target - r->y, 0), max(static_cast<int>(r->height) - 1, 0));
    region_op<OP_STARTSEL>(r->type)(r, OrvekWin, r->x, window_top(r), 0, dy, 0);
}

void set_current_region_type(int type) {
    // Spares the menu an update when the cursor moves between regions of one type.
    if (type == CurrentRegionType) return;
    CurrentRegionType = type;
    update_current_region_menu(type);
}

void fill_exposed_reg(SessionRegion* r, Region exposed, Drawable d, int /*x*/, int y0, GC gc) {
    int left = 0, right = WinWidth;
    int top = y0, bottom = y0 + static_cast<int>(r->height);
    if (exposed) {
        // Only the bounding box of the exposed area is used, so the fill may cover more than was
        // exposed. Without an area the whole width of the window is filled over the region's
        // height.
        XRectangle box;
        XClipBox(exposed, &box);
        left = box.x;
        right = box.x + box.width;
        top = max(top, box.y);
        bottom = min(bottom, box.y + box.height);
    }
    top = max(top, 0);
    // Both extents must be positive before the casts, since a negative one would turn into a huge
    // unsigned size.
    if (bottom > top && right > left && Dxi)
        XFillRectangle(Dxi, d, gc, left, top, static_cast<unsigned>(right - left),
                       static_cast<unsigned>(bottom - top));
}

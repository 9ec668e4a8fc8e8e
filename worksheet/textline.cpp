/*
 * Keeps editable text as one flat byte buffer plus a table of display lines, and draws, edits,
 * selects and prints it through replaceable hooks. Interactive edits go through tl_change_text,
 * which erases the old tail, moves the bytes, rewraps the paragraph and redraws what changed; its
 * callers then settle the cursor and report it with tl_set_cursor_position. Positions are byte
 * offsets, and the line table must match the buffer before one is turned into a line or a pixel.
 * The drawing colours are shared by the texts, so tl_set_colours has to come before drawing.
 */
#include "textline.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "area.h"
#include "errors.h"
#include "fonts.h"
#include "region.h"

// The defaults let the text code run without a window: drawing does nothing, a resize just adds
// its delta to the region's height, a selection is granted, and the window is so tall that
// ordinary text never lies below it.
TextLineHooks tl_hooks = {
    [](Drawable, GC, int, int, const char*, int) {},
    [](Drawable, GC, int, int, int, int) {},
    [](GC, Font) {},
    [](SessionRegion*, int, int, int, int) {},
    [](int) {},
    [](SessionRegion* r, int, int delta) { r->height += delta; },
    [](int save) { return save; },
    [](const char*, int) { return 1; },
    [](SessionRegion*, Region, Drawable, int, int, GC) {},
    [](SessionRegion*, int, int, int) {},
    [](SessionRegion*, int, int, int) {},
    [] { return INT_MAX / 2; },
};

// The defaults measure everything as zero and discard the output, so tl_postscript and
// tl_latex_dump yield nothing until these are replaced.
TextLinePrintHooks tl_print_hooks = {
    [](int) {},
    [](int, int) { return 0; },
    [] { return 0; },
    [](int) { return 0; },
    [](int, int*, int*) { return 0; },
    [](int, int, const char*, int) {},
    [](const char*, int) {},
};

namespace {

// TextGC draws plain text and fills the band behind a selection; SelGC draws selected text and
// clears that band again. Null until tl_set_colours runs.
GC TextGC = nullptr, EraseGC = nullptr, SelGC = nullptr;

// Serves both as the size of a new owned buffer and as the least size one grows to.
constexpr int kInitialCapacity = 128;
// The most bytes of one display line that tl_latex_dump passes on.
constexpr int kLatexLineMax = 1536;

// Either byte ends a line by itself, so the pair "\r\n" makes two line ends with an empty line
// between them.
inline bool is_nl(char c) { return c == '\n' || c == '\r'; }

XFontStruct* tl_fs(const TextLine* tl) { return font_entry(tl->font)->fs; }

int byte_width(const TextLine* tl, char c) {
    // Newlines take no room, so spans may cross them without shifting what follows.
    if (is_nl(c)) return 0;
    XFontStruct* fs = tl_fs(tl);
    // The cast keeps bytes above 127 from becoming negative character codes; without a font the
    // width is 0.
    return fs ? charWidth(static_cast<unsigned char>(c), fs) : 0;
}

int span_width(const TextLine* tl, int from, int to) {
    int w = 0;
    for (int i = from; i < to; i++) w += byte_width(tl, tl->buffer[i]);
    return w;
}

int seg_end(const LineSegment& s) { return s.start + s.length; }

// Tells a line ended by a newline from one ended by wrapping. The text's last line has no newline
// after it and gives false.
bool newline_follows(const TextLine* tl, const LineSegment& s) {
    int e = seg_end(s);
    return e < tl->length && is_nl(tl->buffer[e]);
}

// Wraps buf[from, len) into lines no wider than width, calling emit(start,
// length) for each display line.  A newline ends a line and lies on none;
// with word wrap an overflowing line ends after its last blank.  A walk that
// starts on a line the one before overflowed into (`continued`: a rewrap
// from a later line) takes its first byte as the overflow did, so that the
// lines are those of a walk over the whole text.
template <class Width, class Emit>
void wrap_walk(const char* buf, int len, int from, bool continued, int width, bool wordwrap,
               Width char_width, Emit emit) {
    // Example with bytes 10 wide, width 80 and word wrap: "hello wo" fills the line and the 'r' at
    // 8 overflows. The search back finds the blank at 5, so i returns to 6, (0, 6) is emitted and
    // "world" is walked again as the next line.
    int lstart = from, total = 0;
    for (int i = from; i < len; i++) {
        bool nl = is_nl(buf[i]);
        int w = nl ? 0 : char_width(buf[i]);
        if (!nl && (total + w <= width || (continued && i == from))) {
            total += w;
            continue;
        }
        if (!nl && wordwrap) {
            // Without a blank on the line i stays put and the word is split there. A blank found
            // leaves i at least one past lstart, so going back cannot repeat the same line.
            for (int k = i - 1; k >= lstart; k--) {
                if (buf[k] == ' ') {
                    i = k + 1;
                    break;
                }
            }
        }
        emit(lstart, i - lstart);
        if (nl) {
            lstart = i + 1;
            total = 0;
        } else {
            // The byte at i opens the new line whatever its width, so the walk moves forward even
            // when the region is narrower than one byte.
            lstart = i;
            total = char_width(buf[i]);
        }
    }
    // Emitted even when empty: text that ends in a newline gets an empty last line, and empty text
    // gets one line, so the table has at least one entry.
    emit(lstart, len - lstart);
}

// Rewraps from display line `line` on (its start stays).  The line was
// begun by an overflow when no newline lies between it and the line before;
// that includes a line after the empty one that a byte wider than the
// region leaves at a paragraph's start.
void wrap_from(SessionRegion* r, TextLine* tl, int line) {
    int from = line == 0 ? 0 : tl->segments[line].start;
    // A newline would leave a gap of one byte between the end of the line before and this start;
    // equal offsets mean the line was wrapped.
    const bool continued = line > 0 && seg_end(tl->segments[line - 1]) == from;
    // The lines from here on are written anew over the old entries. line_count alone tells how
    // many entries count; the vector may hold stale ones past it.
    tl->line_count = line;
    wrap_walk(tl->buffer, tl->length, from, continued, r->width, (tl->flags & TL_WORDWRAP) != 0,
              [tl](char c) { return byte_width(tl, c); },
              [tl](int start, int n) {
                  if (tl->line_count >= static_cast<int>(tl->segments.size()))
                      tl->segments.push_back(LineSegment{});
                  tl->segments[tl->line_count++] = LineSegment{start, n};
              });
}

// An offset on a soft break belongs here to the earlier line, as prefer_next is 0. An offset past
// the last line gives 0.
int line_of(const TextLine* tl, int offset) {
    int line = 0, col = 0;
    tl_get_char_pos(tl, offset, &line, &col, 0);
    return line;
}

// Sets *below apart from the result, so that a loop running down the lines can stop at the
// window's bottom but must go on past lines above its top.
bool line_visible(int top, int lh, bool* below) {
    *below = top >= tl_hooks.window_height();
    return !*below && top + lh > 0;
}

void use_font(const TextLine* tl) {
    XFontStruct* fs = tl_fs(tl);
    if (!fs) return;
    // The GCs are shared by texts with different fonts, so the font is set again before drawing;
    // those not yet set are passed over.
    for (GC gc : {TextGC, EraseGC, SelGC})
        if (gc) tl_hooks.set_font(gc, fs->fid);
}

// Draws bytes [from, to) of display line `line` with gc.
void draw_range(TextLine* tl, Drawable d, int x0, int y0, int line, int from, int to, GC gc) {
    if (from >= to) return;
    int lh = tl_line_height(tl), top = y0 + line * lh;
    bool below;
    if (!line_visible(top, lh, &below)) return;
    const LineSegment& s = tl->segments[line];
    // The x position comes from measuring the line's bytes before `from`, so a part of a line
    // lands where it would in a drawing of the whole.
    tl_hooks.draw_string(d, gc, x0 + span_width(tl, s.start, from), top + tl_ascent(tl),
                         tl->buffer + from, to - from);
}

// Fills display line `line` from pixel x (relative to x0) to the region's
// right edge with gc.
void fill_line_from(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int line, int x,
                    GC gc) {
    int lh = tl_line_height(tl), top = y0 + line * lh;
    bool below;
    if (!line_visible(top, lh, &below) || x >= r->width) return;
    tl_hooks.fill_rect(d, gc, x0 + x, top, r->width - x, lh);
}

// Redraws one whole display line: its text and a cleared tail.
void redraw_line(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int line) {
    const LineSegment& s = tl->segments[line];
    fill_line_from(r, tl, d, x0, y0, line, span_width(tl, s.start, seg_end(s)), EraseGC);
    draw_range(tl, d, x0, y0, line, s.start, seg_end(s), TextGC);
}

// Makes room for n more bytes in an owned buffer.  The capacity at least
// doubles, so that text growing by small pieces is copied a bounded number of
// times in all.
void grow_buffer(TextLine* tl, int n) {
    // Example: capacity 128, length 120 and n = 20 need 140 but get 256; with n = 300 the need of
    // 420 is larger than the doubled size and is taken as it is.
    const long wanted = std::max<long>(static_cast<long>(tl->length) + n,
                                       std::max<long>(2L * tl->capacity, kInitialCapacity));
    if (wanted > INT_MAX) error_tty("failure allocating dynamic memory\n");
    const int grown = static_cast<int>(wanted);
    char* buffer = static_cast<char*>(std::realloc(tl->buffer, grown));
    if (!buffer) error_tty("failure allocating dynamic memory\n");
    tl->buffer = buffer;
    tl->capacity = grown;
}

// Inserts (delta > 0) the bytes at `at`, or deletes -delta bytes there, and
// redraws what changed.  False when an insertion does not fit a buffer that
// cannot grow: then nothing at all happens.
bool tl_change_text(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int at, int delta,
                    const char* bytes) {
    if (delta == 0 || at < 0 || at > tl->length) return false;
    // A deletion reaching past the end is cut short: length 10, at 8 and delta -5 become delta -2.
    if (delta < 0 && at - delta > tl->length) delta = at - tl->length;
    // Tested before the screen, the selection or the buffer is touched, which is what lets a
    // refused insertion leave no trace.
    if (delta > 0 && tl->length + delta > tl->capacity && (tl->flags & TL_NOT_OWNED)) return false;
    // A deletion at the very end of the text has just been cut to zero.
    if (delta == 0) return false;

    // Clearing the worksheet's selection redraws it with its own region's
    // colours; this text keeps the ones it was called with.
    GC text = TextGC, erase = EraseGC, sel = SelGC;
    tl_hooks.kill_selection(1);
    tl_set_colours(text, erase, sel);
    tl->sel_start = tl->sel_end = tl->sel_anchor = std::min(tl->cursor, tl->length);
    // The cursor stays hidden from here on; the callers show it again through
    // tl_set_cursor_position once its new offset is known.
    tl_hooks.draw_cursor(0);
    use_font(tl);
    int lh = tl_line_height(tl);

    // pe is the newline or text end that closes the edited paragraph, in offsets from before the
    // edit. For a deletion the search starts behind the deleted bytes. Wrapping starts afresh
    // after a newline, so lines beyond pe keep their breaks.
    int pe = delta < 0 ? at - delta : at;
    while (pe < tl->length && !is_nl(tl->buffer[pe])) pe++;
    // la is the line holding the edit and a the paragraph's last line, both read from the old
    // table and so before the bytes move.
    int la = line_of(tl, at);
    int a = line_of(tl, pe);
    // The old tail is erased by drawing its own glyphs in the erase colour, which works just while
    // the buffer still holds the old bytes.
    draw_range(tl, d, x0, y0, la, at, seg_end(tl->segments[la]), EraseGC);

    if (delta < 0) {
        std::memmove(tl->buffer + at, tl->buffer + at - delta, tl->length - (at - delta));
    } else {
        // `bytes` must not point into this buffer: growing can move the buffer, and the memmove
        // shifts its contents before they are copied.
        if (tl->length + delta > tl->capacity) grow_buffer(tl, delta);
        std::memmove(tl->buffer + at + delta, tl->buffer + at, tl->length - at);
        std::memcpy(tl->buffer + at, bytes, delta);
    }
    tl->length += delta;
    // The cursor may lie beyond a shortened text, and the selection must not keep offsets from
    // before the edit, so it collapses onto the cursor.
    tl->cursor = std::min(tl->cursor, tl->length);
    tl->sel_start = tl->sel_end = tl->sel_anchor = tl->cursor;

    int old_height = static_cast<int>(r->height);
    // With word wrap the edited line's first word can come to fit at the end
    // of the line before, which the line had overflowed into: the rewrap
    // starts there, so that the lines stay those of a wrap of the whole text.
    const bool overflowed_into =
        (tl->flags & TL_WORDWRAP) && la > 0 && seg_end(tl->segments[la - 1]) == tl->segments[la].start;
    // Kept from the old table to tell after the rewrap whether the line before took a word back.
    const int before_length = overflowed_into ? tl->segments[la - 1].length : 0;
    wrap_from(r, tl, overflowed_into ? la - 1 : la);
    const bool pulled_up = overflowed_into && tl->segments[la - 1].length != before_length;
    // The same paragraph end in new offsets: in "ab cd\nef", deleting one byte at 1 moves it from
    // 5 to 4. b is the paragraph's last line now, and b - a the number of lines gained or lost.
    int b = line_of(tl, pe + delta);

    if (pulled_up) {
        // The line before grew and the edited line now starts later: the
        // line before is drawn afresh here, the edited one with the lines
        // below it.
        redraw_line(r, tl, d, x0, y0, la - 1);
    } else {
        const LineSegment& sa = tl->segments[la];
        if (seg_end(sa) < at)  // word wrap moved the line's last word down
            fill_line_from(r, tl, d, x0, y0, la, span_width(tl, sa.start, seg_end(sa)), EraseGC);
        // Bytes of this line before `at` did not change and are still on the screen, so drawing
        // starts at the edit.
        draw_range(tl, d, x0, y0, la, at, seg_end(sa), TextGC);
    }

    r->height = old_height;
    if (b != a) tl_hooks.resize_region(r, (std::min(a, b) + 1) * lh, (b - a) * lh);

    // Lines after b hold the text they held before, so the redraw ends with the paragraph.
    for (int line = pulled_up ? la : la + 1; line <= b && line < tl->line_count; line++) {
        bool below;
        if (!line_visible(y0 + line * lh, lh, &below)) {
            if (below) break;
            continue;
        }
        redraw_line(r, tl, d, x0, y0, line);
    }
    return true;
}

// Draws the change from selection [os, oe) to [ns, ne).
void draw_selection_change(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int os,
                           int oe, int ns, int ne) {
    // An empty old selection lends no offsets, or a stale position far away would stretch the
    // range. Otherwise the range spans both selections.
    int lo = std::min(os == oe ? ns : os, ns), hi = std::max(os == oe ? ne : oe, ne);
    // hi is included because a cursor standing just behind the last changed byte touches that
    // byte's edge.
    bool hide = tl->cursor >= lo && tl->cursor <= hi;
    if (hide) tl_hooks.draw_cursor(0);
    auto covered = [](int p, int s, int e) { return p >= s && p < e; };
    // Walk maximal runs of bytes whose state changed.
    int i = lo;
    while (i < hi) {
        // Going from [2, 6) to [4, 9) gives three runs: 2 to 4 is drawn plain, 4 to 6 is left as
        // it is, and 6 to 9 is drawn selected.
        bool was = covered(i, os, oe), now = covered(i, ns, ne);
        int j = i + 1;
        while (j < hi && covered(j, os, oe) == was && covered(j, ns, ne) == now) j++;
        if (was != now) tl_draw_select(r, tl, d, x0, y0, i, j, now ? 0 : 1);
        i = j;
    }
    if (hide) tl_hooks.draw_cursor(1);
}

void collapse_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0) {
    // Drawn plain first, while the offsets still say what was highlighted.
    tl_draw_select(r, tl, d, x0, y0, tl->sel_start, tl->sel_end, 1);
    tl->sel_start = tl->sel_end = tl->sel_anchor;
}

// The selection's offsets have to be set before this call, as the hook is handed the bytes they
// cover. Zero means the selection was refused, and the callers then skip the drawing.
bool claim_selection(TextLine* tl) {
    return tl_hooks.grab_selection(tl->buffer + tl->sel_start, tl->sel_end - tl->sel_start) != 0;
}

// The offset a selection starts or moves to at (x, y).  A point where the
// cursor is drawn is the cursor's own offset: selections made from the
// keyboard start and move at the cursor, and picking by pixel would put the
// cursor at the text's end onto its last byte (and the left edge of the last
// byte past it).  Any other point picks the byte under it.
int pick_for_selection(const TextLine* tl, int x, int y, int mode) {
    int cx = 0, cy = 0;
    tl_get_char_offsets(tl, tl->cursor, &cx, &cy);
    const int lh = tl_line_height(tl);
    // cx is -1 when the cursor has no position. Comparing y / lh with cy / lh accepts a point at
    // any height within the cursor's line.
    if (cx >= 0 && x == cx && y >= 0 && y / lh == cy / lh) return tl->cursor;
    return tl_pickchar_ofs(tl, x, y, mode);
}

}  // namespace

void tl_set_colours(GC text, GC erase, GC sel) {
    TextGC = text;
    EraseGC = erase;
    SelGC = sel;
}

int tl_line_height(const TextLine* tl) {
    int lh = font_entry(tl->font)->line_height;
    // At least 1, because callers divide by the line height.
    return lh > 0 ? lh : 1;
}

int tl_ascent(const TextLine* tl) { return font_entry(tl->font)->ascent; }

// A buffer passed with a positive capacity is borrowed: it is neither freed nor grown here.
// Otherwise the text owns a buffer that can grow. r may be null, as in tl_duplicate, and then no
// height is set.
TextLine* tl_create(SessionRegion* r, int font, int capacity, char* buffer, std::uint8_t flags) {
    auto* tl = new TextLine;
    tl->font = font;
    // Just word wrap is taken from the caller's flags; ownership follows from the arguments below,
    // so a copy does not inherit it.
    tl->flags = flags & TL_WORDWRAP;
    if (capacity > 0 && buffer) {
        tl->buffer = buffer;
        tl->capacity = capacity;
        tl->flags |= TL_NOT_OWNED;
    } else {
        tl->capacity = capacity > 0 ? capacity : kInitialCapacity;
        tl->buffer = static_cast<char*>(chkalloc(tl->capacity));
    }
    // Empty text has one empty line, the same table a wrap of it would give, so lookups work
    // before the first wrap.
    tl->segments.assign(1, LineSegment{});
    tl->line_count = 1;
    if (r) r->height = tl_line_height(tl);
    return tl;
}

void tl_destroy(TextLine* tl) {
    if (!tl) return;
    if (!(tl->flags & TL_NOT_OWNED)) std::free(tl->buffer);
    delete tl;
}

// Copies the text, font and wrap flag but not the cursor, selection or line table, so the copy
// needs tl_wrapline before use. A buffer passed in must hold tl->capacity bytes; with null the
// copy owns one of that size.
TextLine* tl_duplicate(TextLine* tl, char* buffer) {
    TextLine* copy = tl_create(nullptr, tl->font, tl->capacity, buffer, tl->flags);
    std::memcpy(copy->buffer, tl->buffer, std::min(tl->length, copy->capacity));
    copy->length = std::min(tl->length, copy->capacity);
    return copy;
}

void tl_transform_text(SessionRegion* r, TextLine* dst, TextLine* src) {
    // dst is not grown: text beyond its capacity is left behind, and the cursor is held within
    // what was copied.
    int n = std::min(src->length, dst->capacity);
    std::memcpy(dst->buffer, src->buffer, n);
    dst->length = n;
    dst->cursor = dst->sel_anchor = dst->sel_start = dst->sel_end = std::min(src->cursor, n);
    // The wrap comes first, because the cursor's pixel position is read from the line table.
    tl_wrapline(r, dst);
    tl_set_cursor_position(r, dst, 0);
}

void tl_split(SessionRegion* r, SessionRegion* nr, TextLine* tl, TextLine* ntl) {
    // The bytes from the cursor on go to ntl, the ones before stay: "abcdef" split at 2 gives "ab"
    // and "cdef". ntl needs capacity for the whole tail, since it is not grown here.
    int n = std::min(tl->length - tl->cursor, ntl->capacity);
    std::memmove(ntl->buffer, tl->buffer + tl->cursor, n);
    ntl->length = n;
    ntl->cursor = ntl->sel_anchor = ntl->sel_start = ntl->sel_end = 0;
    tl->length = tl->cursor;
    tl->sel_anchor = tl->sel_start = tl->sel_end = tl->cursor;
    tl_wrapline(r, tl);
    tl_wrapline(nr, ntl);
    tl_set_cursor_position(nr, ntl, 0);
}

void tl_quick_append(TextLine* tl, const char* bytes, int n) {
    // Text that does not fit is refused whole, not cut. Nothing is wrapped or drawn, so
    // tl_wrapline must follow a series of these calls.
    if (n <= 0 || tl->length + n > tl->capacity) return;
    std::memcpy(tl->buffer + tl->length, bytes, n);
    tl->length += n;
    tl->cursor += n;
}

void tl_wrapline(SessionRegion* r, TextLine* tl) {
    // Needs r->width set beforehand; the height is then derived from the resulting line count.
    wrap_from(r, tl, 0);
    r->height = tl->line_count * tl_line_height(tl);
}

void tl_append_text(SessionRegion* r, TextLine* tl, const char* bytes, int n) {
    if (n <= 0) return;
    if (tl->length + n > tl->capacity) {
        // A borrowed buffer cannot grow, so the append is dropped whole.
        if (tl->flags & TL_NOT_OWNED) return;
        grow_buffer(tl, n);
    }
    std::memcpy(tl->buffer + tl->length, bytes, n);
    tl->length += n;
    tl->cursor += n;
    // Bytes added at the end cannot change earlier lines, so the wrap resumes at the last one.
    // This keeps output arriving in small pieces from rewrapping the whole text. Nothing is drawn
    // here.
    wrap_from(r, tl, tl->line_count - 1);
    r->height = tl->line_count * tl_line_height(tl);
}

void tl_insert_string(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0,
                      const char* bytes, int n) {
    // tl_change_text leaves the cursor at the insertion point; it steps over the new bytes just
    // when they were accepted.
    if (n > 0 && tl_change_text(r, tl, d, x0, y0, tl->cursor, n, bytes)) tl->cursor += n;
    tl_set_cursor_position(r, tl, 1);
}

void tl_backspace(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0) {
    if (tl->cursor > 0) {
        // The cursor steps back first, since tl_change_text collapses the selection onto it.
        tl->cursor -= 1;
        tl_change_text(r, tl, d, x0, y0, tl->cursor, -1, nullptr);
    }
    tl_set_cursor_position(r, tl, 1);
}

void tl_delete(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0) {
    if (tl->cursor < tl->length) tl_change_text(r, tl, d, x0, y0, tl->cursor, -1, nullptr);
    tl_set_cursor_position(r, tl, 1);
}

void tl_delete_all(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0) {
    tl->cursor = 0;
    if (tl->length > 0) tl_change_text(r, tl, d, x0, y0, 0, -tl->length, nullptr);
    tl_set_cursor_position(r, tl, 1);
}

void tl_delete_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0) {
    // Copied out, because tl_change_text overwrites the selection's offsets before it deletes.
    int s = tl->sel_start, e = std::min(tl->sel_end, tl->length);
    if (s < e) {
        tl->cursor = s;
        tl_change_text(r, tl, d, x0, y0, s, -(e - s), nullptr);
    }
    tl_set_cursor_position(r, tl, 1);
}

void tl_delete_to_eol(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0) {
    int line = 0, col = 0;
    const LineSegment* s = tl_get_char_pos(tl, tl->cursor, &line, &col, 1);
    // The end is that of the display line, not of the paragraph. The newline lies outside the line
    // and is kept, so at a line's end nothing is deleted.
    if (s && seg_end(*s) - tl->cursor >= 1)
        tl_change_text(r, tl, d, x0, y0, tl->cursor, -(seg_end(*s) - tl->cursor), nullptr);
    tl_set_cursor_position(r, tl, 1);
}

void tl_cursor_left(SessionRegion* r, TextLine* tl) {
    if (tl->cursor > 0) tl->cursor--;
    tl_set_cursor_position(r, tl, 1);
}

void tl_cursor_right(SessionRegion* r, TextLine* tl) {
    if (tl->cursor < tl->length) tl->cursor++;
    tl_set_cursor_position(r, tl, 1);
}

void tl_cursor_to_bol(SessionRegion* r, TextLine* tl) {
    int line = 0, col = 0;
    if (const LineSegment* s = tl_get_char_pos(tl, tl->cursor, &line, &col, 1)) tl->cursor = s->start;
    tl_set_cursor_position(r, tl, 1);
}

void tl_cursor_to_eol(SessionRegion* r, TextLine* tl) {
    int line = 0, col = 0;
    if (const LineSegment* s = tl_get_char_pos(tl, tl->cursor, &line, &col, 1)) {
        int e = seg_end(*s);
        // A wrapped line's end offset is also the next line's start, where the cursor would be
        // shown, so it stops one byte earlier. With lines [0, 6) and [6, 11), the first gives 5
        // and the second 11.
        bool soft = line + 1 < tl->line_count && !newline_follows(tl, *s);
        tl->cursor = soft && e > s->start ? e - 1 : e;
    }
    tl_set_cursor_position(r, tl, 1);
}

void tl_cursor_to_origin(SessionRegion* r, TextLine* tl) {
    tl->cursor = 0;
    tl_set_cursor_position(r, tl, 1);
}

void tl_cursor_to_end(SessionRegion* r, TextLine* tl) {
    tl->cursor = tl->length;
    tl_set_cursor_position(r, tl, 1);
}

namespace {

// The pixel column the next region's cursor takes when the cursor leaves
// this region vertically: the cursor's x plus the width of the byte at it.
int leaving_column(const TextLine* tl) {
    int x = 0, y = 0;
    tl_get_char_offsets(tl, tl->cursor, &x, &y);
    int w = tl->cursor < tl->length ? byte_width(tl, tl->buffer[tl->cursor]) : 0;
    return std::max(x, 0) + w;
}

void move_to_line(TextLine* tl, int line, int col) {
    const LineSegment& s = tl->segments[line];
    // The column is counted in bytes, not pixels, so with a proportional font the cursor may shift
    // sideways. A line shorter than the column takes the cursor at its last position.
    tl->cursor = s.length < col ? tl_lastchar_on_line(tl, &s) : s.start + col;
}

}  // namespace

void tl_next_line(SessionRegion* r, TextLine* tl) {
    int line = 0, col = 0;
    if (!tl_get_char_pos(tl, tl->cursor, &line, &col, 1)) return;
    if (line + 1 < tl->line_count) {
        move_to_line(tl, line + 1, col);
        tl_set_cursor_position(r, tl, 1);
    } else {
        // On the last line the cursor leaves this text, and its own offset stays where it was.
        tl_hooks.cursor_to_next_region(r, leaving_column(tl), 0, -1);
    }
}

void tl_prev_line(SessionRegion* r, TextLine* tl) {
    int line = 0, col = 0;
    if (!tl_get_char_pos(tl, tl->cursor, &line, &col, 1)) return;
    if (line > 0) {
        move_to_line(tl, line - 1, col);
        tl_set_cursor_position(r, tl, 1);
    } else {
        tl_hooks.cursor_to_prev_region(r, leaving_column(tl), -1, -1);
    }
}

void tl_balance_paren(SessionRegion* r, TextLine* tl) {
    static const char kOpen[] = "([{", kClose[] = ")]}", kAll[] = "(){}[]";
    const char* buf = tl->buffer;
    int cur = tl->cursor, n = tl->length;
    const char* o = cur < n ? std::strchr(kOpen, buf[cur]) : nullptr;
    const char* c = cur < n ? std::strchr(kClose, buf[cur]) : nullptr;
    // The test for a zero byte is needed because strchr also finds the terminator of the bracket
    // strings. On a bracket the search is for its partner, elsewhere for the nearest bracket.
    if (cur < n && buf[cur] != '\0' && (o || c)) {
        char self = buf[cur];
        char partner = o ? kClose[o - kOpen] : kOpen[c - kClose];
        int step = o ? 1 : -1, depth = 0;
        // Brackets of the same kind nest: in "(a(b)c)" from 0, the '(' at 2 raises depth to 1, the
        // ')' at 4 lowers it to 0, and the ')' at 6 matches. Other kinds are ignored, and without
        // a partner the cursor stays.
        for (int i = cur + step; i >= 0 && i < n; i += step) {
            if (buf[i] == partner) {
                if (depth == 0) {
                    tl->cursor = i;
                    break;
                }
                depth--;
            } else if (buf[i] == self) {
                depth++;
            }
        }
    } else {
        auto is_bracket = [&](int i) { return buf[i] != '\0' && std::strchr(kAll, buf[i]); };
        // Looks one byte farther to both sides in each round, right side first, so a tie goes to
        // the bracket on the right.
        for (int dist = 1; dist <= std::max(cur, n - cur); dist++) {
            if (cur + dist < n && is_bracket(cur + dist)) {
                tl->cursor = cur + dist;
                break;
            }
            if (cur - dist >= 0 && cur - dist < n && is_bracket(cur - dist)) {
                tl->cursor = cur - dist;
                break;
            }
        }
    }
    tl_set_cursor_position(r, tl, 1);
}

void tl_start_selection(SessionRegion* r, TextLine* tl, Drawable, int, int, int x, int y,
                        int reset) {
    int p = pick_for_selection(tl, x, y, 0);
    if (p < 0) {
        int lh = tl_line_height(tl), line = y / lh;
        if (line >= 0 && line < tl->line_count) return;
        // A point a full line or more above the text means its start, one below the last line its
        // end.
        p = y < 0 ? 0 : tl->length;
    }
    tl->cursor = p;
    // Without reset the anchor and selection stay, and just the cursor moves.
    if (reset) tl->sel_anchor = tl->sel_start = tl->sel_end = p;
    tl_set_cursor_position(r, tl, 1);
}

void tl_perform_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int x, int y) {
    int p = pick_for_selection(tl, x, y, 1);
    if (p == tl->sel_anchor) {
        collapse_selection(r, tl, d, x0, y0);
        return;
    }
    if (p < 0 || p == tl->sel_start || p == tl->sel_end) return;
    int os = tl->sel_start, oe = tl->sel_end, a = tl->sel_anchor;
    // The moving end has passed the anchor. With anchor 5, selection [5, 9) and p = 2, the old
    // bytes are drawn plain and the selection becomes [2, 5).
    bool crosses = (tl->sel_start == a && p < a) || (tl->sel_end == a && p > a);
    if (crosses) {
        tl_draw_select(r, tl, d, x0, y0, os, oe, 1);
        // The old selection is already off the screen, so it is passed on as empty.
        os = oe = a;
        tl->sel_start = std::min(p, a);
        tl->sel_end = std::max(p, a);
    } else if (tl->sel_start == a) {
        tl->sel_end = p;
    } else {
        tl->sel_start = p;
    }
    if (claim_selection(tl))
        draw_selection_change(r, tl, d, x0, y0, os, oe, tl->sel_start, tl->sel_end);
}

void tl_extend_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int x, int y) {
    int p = pick_for_selection(tl, x, y, 1);
    if (p == tl->sel_anchor) {
        collapse_selection(r, tl, d, x0, y0);
        return;
    }
    if (p < 0 || p == tl->sel_start || p == tl->sel_end) return;
    int os = tl->sel_start, oe = tl->sel_end;
    // Outside the selection the end on that side moves out; inside, the nearer end moves in and a
    // tie moves the start. From [10, 20), p = 17 gives [10, 17) and p = 12 gives [12, 20).
    if (p < tl->sel_start)
        tl->sel_start = p;
    else if (p >= tl->sel_end)
        tl->sel_end = p;
    else if (tl->sel_end - p < p - tl->sel_start)
        tl->sel_end = p;
    else
        tl->sel_start = p;
    if (claim_selection(tl))
        draw_selection_change(r, tl, d, x0, y0, os, oe, tl->sel_start, tl->sel_end);
    else
        tl_hooks.kill_selection(0);
}

void tl_full_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0) {
    int os = tl->sel_start, oe = tl->sel_end;
    // Set before claiming, since the claim reads them; the cursor and anchor do not move.
    tl->sel_start = 0;
    tl->sel_end = tl->length;
    if (claim_selection(tl)) draw_selection_change(r, tl, d, x0, y0, os, oe, 0, tl->length);
}

void tl_kill_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int redraw) {
    // The highlight is taken off before its offsets are lost. With redraw 0 the screen is left
    // alone.
    if (redraw) tl_draw_select(r, tl, d, x0, y0, tl->sel_start, tl->sel_end, 1);
    tl->sel_start = tl->sel_end = tl->cursor;
}

// Answers just requests for XA_STRING. *bytes points into the text's own buffer without a
// terminating zero, so the caller must use *length and copy before the next edit.
int tl_get_selection(TextLine* tl, char** bytes, int* length, unsigned long target) {
    if (target != XA_STRING) return 0;
    int s = std::min(tl->sel_start, tl->length), e = std::min(tl->sel_end, tl->length);
    *bytes = tl->buffer + s;
    *length = std::max(e - s, 0);
    return 1;
}

int tl_exist_selection(const TextLine* tl) { return tl->sel_start != tl->sel_end; }

void tl_refresh(SessionRegion* r, TextLine* tl, Region exposed, Drawable d, int x0, int y0) {
    GC gc = TextGC;
    if (r->selected) {
        // A selected region is shown inverted: its exposed part is filled with the text colour and
        // the glyphs are drawn with SelGC.
        tl_hooks.fill_exposed_reg(r, exposed, d, x0, y0, TextGC);
        gc = SelGC;
    }
    use_font(tl);
    XFontStruct* fs = tl_fs(tl);
    int lh = tl_line_height(tl), asc = tl_ascent(tl);
    // Lines wholly above the window are skipped without a walk over them.
    const int first = y0 < 0 ? std::min(-y0 / lh, tl->line_count) : 0;
    for (int line = first; line < tl->line_count; line++) {
        int top = y0 + line * lh;
        bool below;
        if (!line_visible(top, lh, &below)) {
            if (below) break;
            continue;
        }
        const LineSegment& s = tl->segments[line];
        if (s.length == 0) continue;
        // The line's band is tested first: measuring every visible line
        // for each exposure would cost more than the drawing itself.
        if (exposed && XRectInRegion(exposed, x0, top, r->width, lh) == RectangleOut) continue;
        const char* text = tl->buffer + s.start;
        int w = fs ? stringWidth(fs, text, s.length, nullptr) : 0;
        if (exposed && XRectInRegion(exposed, x0, top, w, lh) == RectangleOut) continue;
        tl_hooks.draw_string(d, gc, x0, top + asc, text, s.length);
    }
    // Comes last, so that the highlight lies over the plain text just drawn.
    tl_draw_select(r, tl, d, x0, y0, tl->sel_start, tl->sel_end, 0);
}

void tl_draw_select(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int from, int to,
                    int unselect) {
    if (from > to) std::swap(from, to);
    from = std::max(from, 0);
    to = std::min(to, tl->length);
    if (from >= to) return;
    use_font(tl);
    // The colours swap roles: selecting draws glyphs with SelGC and fills line tails with TextGC,
    // and unselecting does the reverse.
    GC text = unselect ? TextGC : SelGC, band = unselect ? SelGC : TextGC;
    for (int line = 0; line < tl->line_count; line++) {
        const LineSegment& s = tl->segments[line];
        int e = seg_end(s);
        // A line that ends exactly at `from` is kept, as the newline behind it may be the first
        // selected byte.
        if (e < from) continue;
        if (s.start >= to) break;
        draw_range(tl, d, x0, y0, line, std::max(from, s.start), std::min(to, e), text);
        // A selected newline shows as a band from the text to the right edge. In "ab\ncd" the
        // range 1 to 4 draws 'b', fills the rest of the first line and draws 'c'. Wrapped lines
        // get no band.
        if (newline_follows(tl, s) && e >= from && e < to)
            fill_line_from(r, tl, d, x0, y0, line, span_width(tl, s.start, e), band);
    }
}

int tl_scroll_upline(TextLine* tl, int y0) {
    int lh = tl_line_height(tl);
    int a = ((-y0) % lh + lh) % lh;
    return a == 0 ? lh : a;
}

int tl_scroll_downline(SessionRegion* r, TextLine* tl, int y0) {
    int lh = tl_line_height(tl), wh = tl_hooks.window_height();
    if (y0 + static_cast<int>(r->height) <= wh) return lh;
    return lh - ((wh - y0) % lh + lh) % lh;
}

const LineSegment* tl_get_char_pos(const TextLine* tl, int offset, int* line, int* column,
                                   int prefer_next) {
    // Segment ends ascend: the first segment ending at or after offset.
    auto begin = tl->segments.begin(), end = begin + tl->line_count;
    auto it = std::lower_bound(begin, end, offset,
                               [](const LineSegment& s, int off) { return seg_end(s) < off; });
    // Past the last line's end; *line and *column are then left unset, which is why callers
    // initialise them.
    if (it == end) return nullptr;
    if (prefer_next && seg_end(*it) == offset && it + 1 != end && !newline_follows(tl, *it)) ++it;
    *line = static_cast<int>(it - begin);
    *column = offset - it->start;
    return &*it;
}

void tl_get_char_offsets(const TextLine* tl, int offset, int* x, int* y) {
    int line = 0, col = 0;
    const LineSegment* s = tl_get_char_pos(tl, offset, &line, &col, 1);
    // -1 in both marks an offset that lies on no line; callers test x for it.
    if (!s || col < 0) {
        *x = *y = -1;
        return;
    }
    *y = line * tl_line_height(tl);
    *x = span_width(tl, s->start, offset);
}

int tl_pickchar_ofs(const TextLine* tl, int x, int y, int mode) {
    int lh = tl_line_height(tl);
    if (y < 0 || y / lh >= tl->line_count) return -1;
    const LineSegment& s = tl->segments[y / lh];
    // Without a newline behind it, the line's last byte is left out of the scan and handled by
    // mode below.
    int n = newline_follows(tl, s) ? s.length : std::max(s.length - 1, 0);
    int j = s.start;
    for (int k = 0; k < n; k++, j++) {
        int w = byte_width(tl, tl->buffer[j]);
        // The left half of a byte picks it, the right half the next one. With bytes 10 wide, x =
        // 13 picks byte 1, while x = 17 passes it, leaving x at -3, and picks byte 2.
        if (x - w / 2 < 0) return j;
        x -= w;
    }
    if (x < 0) return j;  // in the right half of the last byte scanned
    if (mode == 1) {
        // Mode 1 picks the end of a selection, so it may go past the line's last byte to include
        // it.
        if (j < tl->length && !is_nl(tl->buffer[j])) return j + 1;
        XFontStruct* fs = tl_fs(tl);
        // A point more than an 'M' beyond the text takes in the newline too.
        if (j < tl->length && fs && x > charWidth('M', fs)) return j + 1;
        return j;
    }
    // In mode 0 just the text's very last byte can be passed, and that by a point beyond its right
    // edge; this reaches the offset at the text's end.
    if (j == tl->length - 1 && x > byte_width(tl, tl->buffer[j])) return j + 1;
    return j;
}

int tl_lastchar_on_line(const TextLine* tl, const LineSegment* seg) {
    int e = seg_end(*seg);
    // Before a newline the end offset still belongs to this line. Otherwise the last byte is the
    // answer, since the end of a wrapped line already shows on the next.
    if (newline_follows(tl, *seg) || seg->length == 0) return e;
    return e - 1;
}

void tl_set_cursor_position(SessionRegion* r, TextLine* tl, int show) {
    int x = 0, y = 0;
    tl_get_char_offsets(tl, tl->cursor, &x, &y);
    // A cursor without a position is put at the region's top left corner.
    if (x < 0) x = y = 0;
    tl_hooks.set_cursor_position(r, x, y, tl_line_height(tl), show);
}

void tl_postscript(SessionRegion* r, TextLine* tl, int left, int right) {
    const TextLinePrintHooks& ps = tl_print_hooks;
    if (r->type != 0) ps.PS_setfont(tl->font);
    int width = ps.PSFreePageWidth() - left - right;
    int height = ps.PSFontHeight(tl->font);
    // Wraps anew for the page width and printer metrics; the emitted lines go straight to the
    // page, so the screen's line table stays as it is.
    wrap_walk(tl->buffer, tl->length, 0, false, width, (tl->flags & TL_WORDWRAP) != 0,
              [&](char c) { return is_nl(c) ? 0 : ps.PScharWidth(tl->font, static_cast<unsigned char>(c)); },
              [&](int start, int n) {
                  int x = 0, y = 0;
                  // A nonzero result calls for selecting the font again before the line is shown.
                  if (ps.PSGetPageOffset(height, &x, &y)) ps.PS_setfont(tl->font);
                  ps.PS_showstring(left + x, y, tl->buffer + start, n);
              });
}

void tl_latex_dump(SessionRegion*, TextLine* tl) {
    // Follows the screen's line table, so the exported breaks are the displayed ones and the text
    // must have been wrapped.
    for (int line = 0; line < tl->line_count; line++) {
        const LineSegment& s = tl->segments[line];
        tl_print_hooks.tex_outline(tl->buffer + s.start, std::min(s.length, kLatexLineMax));
    }
}

// Blanks, tabs and both newline bytes count as white; empty text gives 0.
int tl_has_nonwhite(const TextLine* tl) {
    for (int i = 0; i < tl->length; i++) {
        char c = tl->buffer[i];
        if (c != ' ' && c != '\t' && !is_nl(c)) return 1;
    }
    return 0;
}

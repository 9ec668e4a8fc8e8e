// The text-line editor: the editable text of input, comment and text output
// regions.  A byte buffer is wrapped into display lines for the region's
// width (at blanks when word wrap is on, else at any byte), with a cursor, a
// text selection, bracket matching and incremental redraw after each edit.
//
// Drawing and the few view services the editor needs (cursor placement,
// region growth, the worksheet's selection) go through `tl_hooks`, which the
// worksheet fills at start-up; without a window they do nothing, so the
// editing logic runs (and is tested) without a display.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

struct SessionRegion;

struct LineSegment {
    int start = 0;   // offset of the line's first byte
    int length = 0;  // bytes on the line; a newline ending it belongs to no line
};

enum : std::uint8_t {
    TL_NOT_OWNED = 1,  // the buffer lies in a memory area: never grown or freed
    TL_WORDWRAP = 2,   // wrap at blanks
};

struct TextLine {
    int font = 0;
    int capacity = 0;
    int length = 0;
    int cursor = 0;
    char* buffer = nullptr;
    int sel_anchor = 0;
    int sel_start = 0, sel_end = 0;
    int line_count = 1;
    // Display lines 0 .. line_count-1; the vector only grows, so the segment
    // records are reused across rewraps.
    std::vector<LineSegment> segments;
    std::uint8_t flags = 0;
};

// Services of the window that the editor calls.
struct TextLineHooks {
    void (*draw_string)(Drawable d, GC gc, int x, int y, const char* s, int n);
    void (*fill_rect)(Drawable d, GC gc, int x, int y, int w, int h);
    void (*set_font)(GC gc, Font font);
    void (*set_cursor_position)(SessionRegion* r, int x, int y, int height, int show);
    void (*draw_cursor)(int on);
    void (*resize_region)(SessionRegion* r, int at, int delta);
    int (*kill_selection)(int save);
    int (*grab_selection)(const char* bytes, int n);  // claim PRIMARY; 1 on success
    void (*fill_exposed_reg)(SessionRegion* r, Region exposed, Drawable d, int x, int y0, GC gc);
    void (*cursor_to_next_region)(SessionRegion* r, int dx, int dy, int type);
    void (*cursor_to_prev_region)(SessionRegion* r, int dx, int dy, int type);
    int (*window_height)();
};
extern TextLineHooks tl_hooks;

// The printing primitives of the PostScript session output and the LaTeX
// writer.  PSGetPageOffset reserves a band and returns 1 when it started a
// new page.  Unset (nothing printed) until those writers exist.
struct TextLinePrintHooks {
    void (*PS_setfont)(int font);
    int (*PScharWidth)(int font, int ch);
    int (*PSFreePageWidth)();
    int (*PSFontHeight)(int font);
    int (*PSGetPageOffset)(int height, int* x, int* y);
    void (*PS_showstring)(int x, int y, const char* s, int n);
    void (*tex_outline)(const char* s, int n);
};
extern TextLinePrintHooks tl_print_hooks;

// The three GCs of the next calls: normal text, erase, selected text.
void tl_set_colours(GC text, GC erase, GC sel);

TextLine* tl_create(SessionRegion* r, int font, int capacity, char* buffer, std::uint8_t flags);
void tl_destroy(TextLine* tl);
TextLine* tl_duplicate(TextLine* tl, char* buffer);
void tl_transform_text(SessionRegion* r, TextLine* dst, TextLine* src);
void tl_split(SessionRegion* r, SessionRegion* nr, TextLine* tl, TextLine* ntl);
void tl_quick_append(TextLine* tl, const char* bytes, int n);
void tl_wrapline(SessionRegion* r, TextLine* tl);
// Appends n bytes to the end of the text, growing an owned buffer as needed,
// and wraps only from the last display line on, as nothing before it can
// change; the region's height follows.  Nothing is drawn.
void tl_append_text(SessionRegion* r, TextLine* tl, const char* bytes, int n);

// Font metrics of the text's font.
int tl_line_height(const TextLine* tl);
int tl_ascent(const TextLine* tl);

// Edits: each places and shows the cursor afterwards.
void tl_insert_string(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0,
                      const char* bytes, int n);
void tl_backspace(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0);
void tl_delete(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0);
void tl_delete_all(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0);
void tl_delete_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0);
void tl_delete_to_eol(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0);

// Cursor motion.
void tl_cursor_left(SessionRegion* r, TextLine* tl);
void tl_cursor_right(SessionRegion* r, TextLine* tl);
void tl_cursor_to_bol(SessionRegion* r, TextLine* tl);
void tl_cursor_to_eol(SessionRegion* r, TextLine* tl);
void tl_cursor_to_origin(SessionRegion* r, TextLine* tl);
void tl_cursor_to_end(SessionRegion* r, TextLine* tl);
void tl_next_line(SessionRegion* r, TextLine* tl);
void tl_prev_line(SessionRegion* r, TextLine* tl);
void tl_balance_paren(SessionRegion* r, TextLine* tl);

// Selection.
void tl_start_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int x, int y,
                        int reset);
void tl_perform_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int x, int y);
void tl_extend_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int x, int y);
void tl_full_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0);
void tl_kill_selection(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int redraw);
int tl_get_selection(TextLine* tl, char** bytes, int* length, unsigned long target);
int tl_exist_selection(const TextLine* tl);

// Drawing.
void tl_refresh(SessionRegion* r, TextLine* tl, Region exposed, Drawable d, int x0, int y0);
void tl_draw_select(SessionRegion* r, TextLine* tl, Drawable d, int x0, int y0, int from, int to,
                    int unselect);

// Scrolling by one line: the pixels to scroll.
int tl_scroll_upline(TextLine* tl, int y0);
int tl_scroll_downline(SessionRegion* r, TextLine* tl, int y0);

// Geometry.
const LineSegment* tl_get_char_pos(const TextLine* tl, int offset, int* line, int* column,
                                   int prefer_next);
void tl_get_char_offsets(const TextLine* tl, int offset, int* x, int* y);
int tl_pickchar_ofs(const TextLine* tl, int x, int y, int mode);
int tl_lastchar_on_line(const TextLine* tl, const LineSegment* seg);
void tl_set_cursor_position(SessionRegion* r, TextLine* tl, int show);

// Output.
void tl_postscript(SessionRegion* r, TextLine* tl, int left, int right);
void tl_latex_dump(SessionRegion* r, TextLine* tl);
int tl_has_nonwhite(const TextLine* tl);

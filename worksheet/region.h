// The worksheet's region list, the operation table of the five region types,
// and the view onto the list (text cursor, scrolling, redraw).
//
// Regions lie top to bottom on one tall page of height SessionLength; the
// canvas shows it from ScrollOffset.  Everything a region does goes through
// RegionSelJumps, indexed operation * 5 + type.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>

#include "window.h"

enum RegionType {
    INPUT_REGION = 0,
    COMMENT_REGION = 1,
    OUTPUT_REGION = 2,
    PICTURE_REGION = 3,
    SEPARATOR_REGION = 4,
};
constexpr int kRegionTypes = 5;

struct SessionRegion {
    int type = 0;                 // RegionType: the column of RegionSelJumps
    std::uint8_t selected = 0;    // whole-region selection mark
    int index = 0;                // record number in a worksheet file
    unsigned int height = 0;      // pixels
    int y = 0;                    // top edge, from the top of the session
    short x = 0;                  // left edge of the content (= left margin)
    unsigned short width = 0;     // WinWidth - lmargin - rmargin
    short lmargin = 0, rmargin = 0;
    void* data = nullptr;         // type data, owned by the region
    SessionRegion* next = nullptr;
    SessionRegion* prev = nullptr;
};

// Key codes of key_region and the key operation.
enum RegionKeyCode {
    KEY_INSERT = -1,
    KEY_LEFT = 0,
    KEY_RIGHT = 1,
    KEY_UP = 2,
    KEY_DOWN = 3,
    KEY_BACKSPACE = 6,
    KEY_DELETE = 7,
    KEY_ACTIVATE = 10,
    KEY_NEXT_REGION = 11,
    KEY_PREV_REGION = 12,
    KEY_ERASE = 13,
    KEY_REGION_START = 14,
    KEY_REGION_END = 15,
    KEY_MATCH_BRACKET = 16,
    KEY_DELETE_SELECTION = 17,
    KEY_NEXT_INPUT = 18,
    KEY_PREV_INPUT = 19,
    KEY_EPS = 20,
    KEY_LINE_START = 21,
    KEY_LINE_END = 22,
    KEY_DELETE_TO_EOL = 23,
    KEY_LATEX_TEST = 24,
};

// ---- The operation table ----
enum RegionOp {
    OP_REFRESH, OP_RESIZE, OP_KEY, OP_STARTSEL, OP_DRAGSEL, OP_EXTSEL, OP_FULLSEL, OP_KILLSEL,
    OP_DNLINE, OP_UPLINE, OP_DESTROY, OP_TRANSF, OP_GETSEL, OP_EXPORT, OP_PS, OP_DUP, OP_PASTE,
    OP_EXISTSEL, OP_SPLIT, OP_SAVE, OP_LATEX,
    kRegionOps
};

// The signature of each operation.  x0, y0: the region's content origin in
// window coordinates (x, y - ScrollOffset); dx, dy: pointer position relative
// to it.  `exposed` is none for the whole region.
using RefreshFn = int (*)(SessionRegion* r, Region exposed, Drawable d, int x0, int y0);
using ResizeFn = int (*)(SessionRegion* r);
using KeyFn = int (*)(SessionRegion* r, int code, const char* text, int length, Drawable d, int x0,
                      int y0);
using StartselFn = int (*)(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int reset);
using DragselFn = int (*)(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int flag);
using ExtselFn = int (*)(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy);
using FullselFn = int (*)(SessionRegion* r, Drawable d, int x0, int y0);
using KillselFn = int (*)(SessionRegion* r, Drawable d, int x0, int y0, int redraw);
using LineFn = int (*)(SessionRegion* r, int y0);  // dnline, upline: pixels to scroll
using DestroyFn = int (*)(SessionRegion* r);
using TransfFn = int (*)(SessionRegion* r, int target_type);
// getsel: non-zero with *bytes pointing at the selected bytes inside the
// region's own text (valid until that text changes) when target is XA_STRING.
using GetselFn = int (*)(SessionRegion* r, char** bytes, int* length, Atom target);
using ExportFn = int (*)(SessionRegion* r, std::FILE* file);
using PsFn = int (*)(SessionRegion* r);
using DupFn = int (*)(SessionRegion* source, SessionRegion* copy, int* size);
using PasteFn = int (*)(SessionRegion* r, int insert);
using ExistselFn = int (*)(SessionRegion* r);
using SplitFn = int (*)(SessionRegion* r, SessionRegion** out);
using SaveFn = int (*)(SessionRegion* r);
using LatexFn = int (*)(SessionRegion* r, std::FILE* file, int picture, const char* base);

template <int Op> struct RegionOpSig;
template <> struct RegionOpSig<OP_REFRESH> { using type = RefreshFn; };
template <> struct RegionOpSig<OP_RESIZE> { using type = ResizeFn; };
template <> struct RegionOpSig<OP_KEY> { using type = KeyFn; };
template <> struct RegionOpSig<OP_STARTSEL> { using type = StartselFn; };
template <> struct RegionOpSig<OP_DRAGSEL> { using type = DragselFn; };
template <> struct RegionOpSig<OP_EXTSEL> { using type = ExtselFn; };
template <> struct RegionOpSig<OP_FULLSEL> { using type = FullselFn; };
template <> struct RegionOpSig<OP_KILLSEL> { using type = KillselFn; };
template <> struct RegionOpSig<OP_DNLINE> { using type = LineFn; };
template <> struct RegionOpSig<OP_UPLINE> { using type = LineFn; };
template <> struct RegionOpSig<OP_DESTROY> { using type = DestroyFn; };
template <> struct RegionOpSig<OP_TRANSF> { using type = TransfFn; };
template <> struct RegionOpSig<OP_GETSEL> { using type = GetselFn; };
template <> struct RegionOpSig<OP_EXPORT> { using type = ExportFn; };
template <> struct RegionOpSig<OP_PS> { using type = PsFn; };
template <> struct RegionOpSig<OP_DUP> { using type = DupFn; };
template <> struct RegionOpSig<OP_PASTE> { using type = PasteFn; };
template <> struct RegionOpSig<OP_EXISTSEL> { using type = ExistselFn; };
template <> struct RegionOpSig<OP_SPLIT> { using type = SplitFn; };
template <> struct RegionOpSig<OP_SAVE> { using type = SaveFn; };
template <> struct RegionOpSig<OP_LATEX> { using type = LatexFn; };

// One slot of the table.  Each slot is filled from a function of exactly its
// operation's signature (region_handler) and read back as that signature
// (region_op), so every call goes through the function's own type.
using AnyRegionHandler = void (*)();
extern AnyRegionHandler RegionSelJumps[kRegionOps * kRegionTypes];

template <int Op>
AnyRegionHandler region_handler(typename RegionOpSig<Op>::type fn) {
    return reinterpret_cast<AnyRegionHandler>(fn);
}
template <int Op>
typename RegionOpSig<Op>::type region_op(int type) {
    return reinterpret_cast<typename RegionOpSig<Op>::type>(RegionSelJumps[Op * kRegionTypes + type]);
}

// The handler of the gaps: does nothing, returns 0 (one per signature).
template <class Fn> struct NullHandler;
template <class... A> struct NullHandler<int (*)(A...)> {
    static int call(A...) { return 0; }
};
template <int Op>
constexpr typename RegionOpSig<Op>::type null_handler = &NullHandler<typename RegionOpSig<Op>::type>::call;

// One region type's row of the table: its handler for every operation.  An
// operation a type leaves out does nothing; a type sets only the handlers it
// has, e.g. RegionTypeOps{.refresh = pic_refresh, .destroy = pic_destroy}.
struct RegionTypeOps {
    RefreshFn refresh = null_handler<OP_REFRESH>;
    ResizeFn resize = null_handler<OP_RESIZE>;
    KeyFn key = null_handler<OP_KEY>;
    StartselFn startsel = null_handler<OP_STARTSEL>;
    DragselFn dragsel = null_handler<OP_DRAGSEL>;
    ExtselFn extsel = null_handler<OP_EXTSEL>;
    FullselFn fullsel = null_handler<OP_FULLSEL>;
    KillselFn killsel = null_handler<OP_KILLSEL>;
    LineFn dnline = null_handler<OP_DNLINE>;
    LineFn upline = null_handler<OP_UPLINE>;
    DestroyFn destroy = null_handler<OP_DESTROY>;
    TransfFn transf = null_handler<OP_TRANSF>;
    GetselFn getsel = null_handler<OP_GETSEL>;
    ExportFn export_ = null_handler<OP_EXPORT>;
    PsFn ps = null_handler<OP_PS>;
    DupFn dup = null_handler<OP_DUP>;
    PasteFn paste = null_handler<OP_PASTE>;
    ExistselFn existsel = null_handler<OP_EXISTSEL>;
    SplitFn split = null_handler<OP_SPLIT>;
    SaveFn save = null_handler<OP_SAVE>;
    LatexFn latex = null_handler<OP_LATEX>;
};

// Puts a type's row into its column of RegionSelJumps.
void set_region_type_ops(int type, const RegionTypeOps& ops);
// Installs one type's LaTeX operation alone.
void set_region_latex_op(int type, LatexFn fn);

// ---- The list and its globals ----
extern SessionRegion* FirstRegion;
extern SessionRegion* LastRegion;
extern SessionRegion* CursorRegion;
extern SessionRegion* SelectRegion;
extern SessionRegion* CurrentInput;
extern SessionRegion* LatestOutput;
extern SessionRegion* IncTextOutputRegion;
extern int SessionLength;
extern int ScrollOffset;
extern int CurrentRegionType;  // the region-type option menu's entry, -1 at start

// insert_region modes
enum { INSERT_AT_END = 0, INSERT_AFTER_CURSOR = 2, INSERT_AFTER_REFERENCE = 3 };

SessionRegion* create_region();
void insert_region(SessionRegion* r, int mode, SessionRegion* reference, int show);
void destroy_region(SessionRegion* r, int unlink, int redraw);
SessionRegion* duplicate_region(SessionRegion* r, int* size);
int transform_region(SessionRegion* r, int target_type);
int split_region_at_cursor();
int join_regions();
int delete_regions_by_type(int type);
int delete_to_end_of_session();
int delete_current_selection();
void update_session_length(SessionRegion* from, int delta);
void key_region(int code, const char* text, int length);

void startsel_region(int x, int y, int use_cursor);
void dragsel_region(int x, int y, int use_cursor);
void extendsel_region(int x, int y, int use_cursor);
void fullsel_region(int x, int y, int use_cursor);
void togglesel_region(int x, int y, int use_cursor);
SessionRegion* find_region_by_y_offset(int y, int* clamped_y, int* x0, int* y0);
void pick_in_region(SessionRegion* r, int x0, int y0, int dx, int dy, int reset);
void select_region_range(SessionRegion* r);
int kill_selection(int save);
int selection_exists();
int retrieve_selection(char** bytes, int* length, Atom target);
void mark_region_selected(SessionRegion* r, int on);
void cursor_page(int direction);
void set_current_region_type(int type);
void fill_exposed_reg(SessionRegion* r, Region exposed, Drawable d, int x, int y0, GC gc);

// ---- The view ----
extern int CursorOffsetX, CursorOffsetY, CursorHeight, CursorWidth;
extern std::uint8_t CursorShown;

// Line height of the default input font: the scroll limit keeps one such
// line of the session in view.
int input_line_height();
int scroll_limit();  // max(SessionLength - input_line_height(), 0)

void set_cursor_position(SessionRegion* r, int x, int y, int height, int show);
void get_cursor_origin(int* x, int* y);
void draw_cursor(int on);
void show_cursor();
void cursor_to_region_origin(SessionRegion* r);
void cursor_to_region_end(SessionRegion* r);
void cursor_to_prev_region(SessionRegion* r, int dx, int dy, int type);
void cursor_to_next_region(SessionRegion* r, int dx, int dy, int type);
void cursor_to_session_top();
void cursor_to_session_end();

void get_region_origin(SessionRegion* r, int* x, int* y, int with_margin);
int is_region_visible(SessionRegion* r);
void remargin_region(SessionRegion* r, int left, int right);
void set_region_height(SessionRegion* r, int height);

void show_region(SessionRegion* r);
void resize_region(SessionRegion* r, int at, int delta);
// Applies a height change that a handler already made to r (old_height is
// its height before): the list and the window follow it as if the rows were
// added or removed at the region's end.
void apply_height_change(SessionRegion* r, unsigned int old_height);

void partial_scroll(int top, int delta);
void full_scroll(int target);
int scroll_upline(int doit);
int scroll_downline(int doit);
void scroll_uppage();
void scroll_downpage();
void scroll_totop();
void scroll_tobottom();
void scroll_to_offset(int offset);

void clear_and_expose(int x, int y, int width, int height, int expose);
void expose_screen(Region exposed);
void refresh_region(SessionRegion* r);
void refresh_region_boundary(int selected, int x, int y);
void refresh_screen();
void full_refresh();

void read_file_into_region(const char* path);

// Input, comment and output regions, and the capture of printed output.
//
// Input regions hold statements behind a prompt and keep the list of the
// output regions their statement produced; comment regions hold free text;
// output regions show what the kernel prints: text (kind 0), the character
// formatter's pictures (kind 1) or typeset mathematics (kind 2).  Printed
// text is collected in a list of chunks and turned into output regions at
// flush time, placed after the input region that produced them.
#pragma once

#include <cstdio>

#include "area.h"
#include "dag.h"
#include "region.h"
#include "selection.h"
#include "textline.h"
#include "xppbox.h"

struct OutputListNode {
    SessionRegion* output = nullptr;
    OutputListNode* next = nullptr;
};

struct InputRegionData {
    TextLine* text = nullptr;
    char* prompt = nullptr;  // own copy, or none
    int prompt_width = 0;
    OutputListNode* outputs = nullptr;  // in the order the outputs were made
};

struct CommentRegionData {
    TextLine* text = nullptr;
};

enum OutputKind { OUTPUT_TEXT = 0, OUTPUT_CHAR = 1, OUTPUT_TYPESET = 2 };

struct OutputRegionData {
    int kind = OUTPUT_TEXT;
    SessionRegion* input = nullptr;  // the producing input region, or none
    DAG expr = nullptr;              // the printed expression, in `area`
    bool has_area = false;
    Area area;
    AreaMark expr_mark;    // right after the expression copy
    AreaMark layout_mark;  // after a typeset layout, before line breaking
    TextLine* text = nullptr;  // kinds 0 and 1
    XppResult* layout = nullptr;  // kind 2: the typeset layout, broken into lines
};

struct OutputTextChunk {
    char* data = nullptr;
    int length = 0;
    int capacity = 0;
    OutputTextChunk* next = nullptr;
};

// Output capture state.
extern SessionRegion* OutputRegion;  // being filled, not yet in the list
extern OutputTextChunk* OTLHead;
extern OutputTextChunk* OTLTail;
extern SessionRegion* OutputCaptureReuse;  // region for the next init_output
extern std::uint8_t OutputReprinting;      // a region is printed again in place
extern std::uint8_t OutputDiverted;        // printing goes to the chunk list only
extern int OutputPendingLength;
// The area that is current for the typesetter's and printers' allocations
// is CurrentArea (xppbox.h).

// Fills the input, comment and output columns of the operation table, the
// text editor's view hooks and the worksheet services of the interface
// library, and loads the region fonts.  Called by initio once the window and
// its graphics contexts exist.
void install_region_services();
// The part of it that routes the interface library's printing into output
// regions (no window needed).
void install_output_services();

// ---- Input and comment regions ----
void input_create(int from_menu, const char* prompt, int parse_complete);
void init_input(SessionRegion* r, int capacity, const char* prompt);
SessionRegion* comment_create(int after_cursor);
void init_comment(SessionRegion* r, int capacity);
void inp_activate(SessionRegion* r);
void input_act_init(SessionRegion* r);
SessionRegion* add_to_output_list(SessionRegion* input, SessionRegion* output);
SessionRegion* input_add_to_outputs(SessionRegion* output);
void input_del_from_outputs(SessionRegion* output);
void unlink_input_outputs(SessionRegion* input);
void set_input_colours();
void set_comment_colours();

int inp_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0);
int inp_resize(SessionRegion* r);
int inp_key(SessionRegion* r, int code, const char* text, int length, Drawable d, int x0, int y0);
int inp_destroy(SessionRegion* r);
int inp_transf(SessionRegion* r, int target);
int inp_export(SessionRegion* r, std::FILE* file);
int inp_dup(SessionRegion* source, SessionRegion* copy, int* size);
int inp_paste(SessionRegion* r, int insert);

int com_key(SessionRegion* r, int code, const char* text, int length, Drawable d, int x0, int y0);
int com_destroy(SessionRegion* r);
int com_transf(SessionRegion* r, int target);
int com_export(SessionRegion* r, std::FILE* file);
int com_dup(SessionRegion* source, SessionRegion* copy, int* size);

// ---- Output regions and capture ----
void output_printline(const char* bytes, int n);
void demand_text_flush();
void output_flush();
Area* init_output(int kind, DAG d);
void reinit_output();
int xppFormat(int context, DAG d);
void set_output_eob_mark();
void set_output_expr(XppResult* layout);
SessionRegion* output_create(int kind);
void output_finalize(SessionRegion* r);
void make_output_text(SessionRegion* r);
void append_incremental_output(SessionRegion* r);
void new_output_width();
void reformat_output(SessionRegion* r, int print_mode, int redraw);

int out_key(SessionRegion* r, int code, const char* text, int length, Drawable d, int x0, int y0);
int out_ps(SessionRegion* r);
int out_destroy(SessionRegion* r);
int out_transf(SessionRegion* r, int target);
int out_export(SessionRegion* r, std::FILE* file);
int out_dup(SessionRegion* source, SessionRegion* copy, int* size);

// ---- The handlers the text region types share ----
// Input, comment and output regions differ in these handlers only by the
// colours set before drawing and the text they reach.  An
// output region showing typeset mathematics has no text: its selection
// handlers do nothing (a selection start puts the cursor at its origin) and
// it scrolls by 15 pixels a line.
struct TextKind {
    void (*set_colours)();
    TextLine* (*text)(SessionRegion* r);  // null when the region shows no text
};

// A pasted text region goes in after the cursor, laid out for the window,
// with the cursor at its start.
inline int insert_pasted_text(SessionRegion* r) {
    region_op<OP_RESIZE>(r->type)(r);
    insert_region(r, INSERT_AFTER_CURSOR, nullptr, 1);
    cursor_to_region_origin(r);
    return 0;
}

template <const TextKind& K>
struct TextHandlers {
    static int refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0) {
        TextLine* tl = K.text(r);
        if (!tl) return 0;
        K.set_colours();
        tl_refresh(r, tl, exposed, d, x0, y0);
        return 0;
    }
    static int resize(SessionRegion* r) {
        if (TextLine* tl = K.text(r)) tl_wrapline(r, tl);
        return 0;
    }
    static int startsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int reset) {
        TextLine* tl = K.text(r);
        if (!tl) {
            set_cursor_position(r, 0, 0, 0, 1);
            return 0;
        }
        K.set_colours();
        tl_start_selection(r, tl, d, x0, y0, dx, dy, reset);
        return 0;
    }
    static int dragsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int) {
        if (TextLine* tl = K.text(r)) {
            K.set_colours();
            tl_perform_selection(r, tl, d, x0, y0, dx, dy);
        }
        return 0;
    }
    static int extsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy) {
        if (TextLine* tl = K.text(r)) {
            K.set_colours();
            tl_extend_selection(r, tl, d, x0, y0, dx, dy);
        }
        return 0;
    }
    static int fullsel(SessionRegion* r, Drawable d, int x0, int y0) {
        if (TextLine* tl = K.text(r)) {
            K.set_colours();
            tl_full_selection(r, tl, d, x0, y0);
        }
        return 0;
    }
    static int killsel(SessionRegion* r, Drawable d, int x0, int y0, int redraw) {
        if (TextLine* tl = K.text(r)) {
            K.set_colours();
            tl_kill_selection(r, tl, d, x0, y0, redraw);
        }
        return 0;
    }
    static int dnline(SessionRegion* r, int y0) {
        TextLine* tl = K.text(r);
        return tl ? tl_scroll_downline(r, tl, y0) : 15;
    }
    static int upline(SessionRegion* r, int y0) {
        TextLine* tl = K.text(r);
        return tl ? tl_scroll_upline(tl, y0) : 15;
    }
    static int getsel(SessionRegion* r, char** bytes, int* length, Atom target) {
        TextLine* tl = K.text(r);
        return tl ? tl_get_selection(tl, bytes, length, target) : 0;
    }
    static int existsel(SessionRegion* r) {
        TextLine* tl = K.text(r);
        return tl ? tl_exist_selection(tl) : 0;
    }
    // A pasted region is re-wrapped by its type's resize and inserted after
    // the cursor; without insert, its text and a newline go to the clipboard.
    static int paste(SessionRegion* r, int insert) {
        if (!insert) {
            if (TextLine* tl = K.text(r)) {
                out_to_clipboard(tl->buffer, tl->length);
                out_to_clipboard("\n", 1);
            }
            return 0;
        }
        return insert_pasted_text(r);
    }
    static int split(SessionRegion* r, SessionRegion** out) {
        int size = 0;
        SessionRegion* copy = duplicate_region(r, &size);
        if (!copy) return 1;
        tl_split(r, copy, K.text(r), K.text(copy));
        *out = copy;
        return 0;
    }
};

// The text each type reaches and its colours.
TextLine* input_text(SessionRegion* r);
TextLine* comment_text(SessionRegion* r);
TextLine* output_text(SessionRegion* r);  // null for typeset mathematics
void set_output_colours();

// The output column: typeset regions draw, re-break, place the cursor and
// scroll by their own lines; the other kinds use the shared text handlers.
inline constexpr TextKind kOutputTextKind{set_output_colours, output_text};
using OutputTextHandlers = TextHandlers<kOutputTextKind>;
int out_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0);
int out_resize(SessionRegion* r);
int out_startsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int reset);
int out_dnline(SessionRegion* r, int y0);
int out_upline(SessionRegion* r, int y0);
int out_paste(SessionRegion* r, int insert);

// ---- Typeset output (output_typeset.cpp) ----
// The narrowest main window that still lays out results.
int xMainWinMinWidth();
// Loads the mathematics fonts named by the output resources.
void install_typesetter();
void math_render_line(SessionRegion* r, XppResult* layout, int line, Drawable d, int x0, int y0);
void math_refresh(SessionRegion* r, XppResult* layout, Region exposed, Drawable d, int x0, int y0);
void math_resize(SessionRegion* r, XppResult* layout);
void math_cursor_to_line(SessionRegion* r, XppResult* layout, int line);
void math_start_selection(SessionRegion* r, XppResult* layout, int dy);
void math_prev_line(SessionRegion* r, XppResult* layout);
void math_next_line(SessionRegion* r, XppResult* layout);
int math_scroll_upline(XppResult* layout, int y0);
int math_scroll_downline(SessionRegion* r, XppResult* layout, int y0);

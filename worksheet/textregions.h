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
#include "textline.h"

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
// The area that is current for the typesetter's and printers' allocations.
#include "xppbox.h"  // CurrentArea

// Fills the input, comment and output columns of the operation table, the
// text editor's view hooks and the worksheet services of the interface
// library, and loads the region fonts.  Called by initio once the window and
// its graphics contexts exist.
void install_region_services();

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
int inp_startsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int reset);
int inp_dragsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int flag);
int inp_extsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy);
int inp_fullsel(SessionRegion* r, Drawable d, int x0, int y0);
int inp_killsel(SessionRegion* r, Drawable d, int x0, int y0, int redraw);
int inp_dnline(SessionRegion* r, int y0);
int inp_upline(SessionRegion* r, int y0);
int inp_destroy(SessionRegion* r);
int inp_transf(SessionRegion* r, int target);
int inp_getsel(SessionRegion* r, char** bytes, int* length, Atom target);
int inp_export(SessionRegion* r, std::FILE* file);
int inp_dup(SessionRegion* source, SessionRegion* copy, int* size);
int inp_paste(SessionRegion* r, int insert);
int inp_existsel(SessionRegion* r);
int inp_split(SessionRegion* r, SessionRegion** out);

int com_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0);
int com_resize(SessionRegion* r);
int com_key(SessionRegion* r, int code, const char* text, int length, Drawable d, int x0, int y0);
int com_startsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int reset);
int com_dragsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int flag);
int com_extsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy);
int com_fullsel(SessionRegion* r, Drawable d, int x0, int y0);
int com_killsel(SessionRegion* r, Drawable d, int x0, int y0, int redraw);
int com_dnline(SessionRegion* r, int y0);
int com_upline(SessionRegion* r, int y0);
int com_destroy(SessionRegion* r);
int com_transf(SessionRegion* r, int target);
int com_getsel(SessionRegion* r, char** bytes, int* length, Atom target);
int com_export(SessionRegion* r, std::FILE* file);
int com_dup(SessionRegion* source, SessionRegion* copy, int* size);
int com_paste(SessionRegion* r, int insert);
int com_existsel(SessionRegion* r);
int com_split(SessionRegion* r, SessionRegion** out);

// ---- Output regions and capture ----
void output_printline(const char* bytes, int n);
void demand_text_flush();
void output_flush();
Area* init_output(int kind, DAG d);
void reinit_output();
int xppFormat(int context, DAG d);
SessionRegion* output_create(int kind);
void output_finalize(SessionRegion* r);
void make_output_text(SessionRegion* r);
void append_incremental_output(SessionRegion* r);
void new_output_width();
void reformat_output(SessionRegion* r, int print_mode, int redraw);

int out_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0);
int out_resize(SessionRegion* r);
int out_key(SessionRegion* r, int code, const char* text, int length, Drawable d, int x0, int y0);
int out_startsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int reset);
int out_dragsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int flag);
int out_extsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy);
int out_fullsel(SessionRegion* r, Drawable d, int x0, int y0);
int out_killsel(SessionRegion* r, Drawable d, int x0, int y0, int redraw);
int out_dnline(SessionRegion* r, int y0);
int out_upline(SessionRegion* r, int y0);
int out_destroy(SessionRegion* r);
int out_transf(SessionRegion* r, int target);
int out_getsel(SessionRegion* r, char** bytes, int* length, Atom target);
int out_export(SessionRegion* r, std::FILE* file);
int out_dup(SessionRegion* source, SessionRegion* copy, int* size);
int out_paste(SessionRegion* r, int insert);
int out_existsel(SessionRegion* r);

// The typesetter's layouts: the driver that turns an expression into a
// measured box tree, the atoms and operators it is built from, and the line
// breaker that turns the tree into output lines.
#pragma once

#include <cstdint>

#include "dag.h"
#include "lcb.h"
#include "xppbox.h"

// ---- Driver ----

// The measured box tree of dag at the device's current level, or null when
// the expression cannot be typeset (the caller prints it in characters).
XppResult* xpp_layout(int context, DAG dag);
// Lays dag out into out->box; returns the precedence of what was placed.
int layout_expr(const Word* dag, int context, int level, PDBox* out);
int addParentheses(PDBox* pd, int prec, int context, int level);
void layout_bracket(XppBox** box, int level, int ch);
void linkParens(PDBox* left, PDBox* right);
void layout_ExprSeq(XppBox** box, const Word* dag, int level, int separation);
void layout_FnCallOrTabRef(XppBox** box, const Word* dag, int level);
void layout_FnOrTabBrackets(XppBox** box, int alevel, int level);
void layout_label_definition(int n, PDBox* out, int level);
void inherit_boxfacts(XppBox** box);
// The label hook of the labeller: the label's leaf at every level.
void layout_Label(DAG dag, int n);
// One more level of the layout's nesting, for a layout that recurses
// without going through layout_expr: false (and nothing entered) when the
// nesting limit is reached.  Every level entered is left again.
bool xpp_enter_level();
void xpp_leave_level();
// Abandons the layout; xpp_layout then returns null.
[[noreturn]] void xppfail();

// Layouts that plug into the driver from their own module: products, series
// and sums, and the special functions.  While a slot is empty, products,
// series and sums make the whole result fall back to characters, and every
// call takes the plain call layout.
struct XppPluggedLayouts {
    void (*product)(XppBox* box, const Word* prod, int level) = nullptr;
    void (*series)(XppBox* box, const Word* series, int level) = nullptr;
    int (*sum)(XppBox* box, const Word* sum, int level, int no_leading_sign) = nullptr;
    // Nonzero when the call was laid out into out (its precedence in *prec).
    int (*special)(PDBox* out, const Word* call, int level, int* prec) = nullptr;
};
extern XppPluggedLayouts xpp_plugged;

// ---- Atoms and operators ----

void layoutBox(XppBox** leaf, const char* text, int font, int level);
void layout_Literal(XppBox* box, int level, int n);
void layout_Int(XppBox* box, const Word* integer, int level, int withsign);
void layout_A_Int(PDBox* pd, const Word* integer, int level, int withsign);
void layout_A_Literal(PDBox* pd, int level, int n);
void layout_Name(XppBox* box, const Word* name, int level);
void layout_FnName(XppBox* box, const Word* name, int level);
void layout_Float(XppBox* box, const Word* f, int level, int withsign, PDBox* out);
void layout_Rational(XppBox* box, const Word* q, int level, int withsign, int inline_form);
int layout_Proc(XppBox* box, const Word* proc, int level);
int layout_Operator(XppBox* box, const Word* proc, int level);
void layout_Parameter(XppBox* box, const Word* param, int level);
void layout_Local(XppBox* box, const Word* local, int level);
// Places b relative to a: 0 and 2 superscript, 1 subscript, 3 side by side.
void layout_Op(int kind, int level, XppBox** box, PDBox* a, PDBox* b);
void align_baselines(XppBox** a, XppBox** b, int* ya, int* yb, int* height, int* baseline);
void align_child_baselines(XppBox** box, std::int64_t* width, int* ascent, int* depth);
// Ends a row of laid-out children: their baselines aligned, the box's
// baseline and height from them, its width the given one (clamped).
void finish_row(XppBox* box, std::int64_t width);
void layout_simple_op(XppBox** box, int level);
// A literal text leaf (type 168).
XppBox* buildCustomNBox(const char* text, int font, int level);
// A horizontal bar notation (type 166) of the given width and thickness.
XppBox* build_VSolidus(int width, int thickness, int level);

// The name translation table (the nameMap resource).
int addNameTx(const char* line);
// 0 when a translation applies to name as kind 1 (function) or 2 (variable).
int resolveNameTx(const char* name, int kind, const char** text, int* font);
void clearNameTx();

// ---- Line breaking ----

void line_break(XppResult* result);

// ---- Dump ----

#include <string>
// The box tree, one box a line (kind, x, y, width, height, baseline, flags,
// text), then the lines of a broken result.
std::string xpp_dump(const XppResult* result);

// The mathematical layouts that plug into the layout driver: products,
// fractions, roots, sums and series; the special functions (integrals, sums
// and products with limits, derivatives, limits and the small notations);
// matrices, vectors, tables and arrays.
#pragma once

#include "layout.h"

// The current device's font factor `kind` of a font at a level.
inline int ff(int font, int level, int kind) { return DeviceLCB->fontFact(font, level, kind); }

// The arguments of a call: the fields of its expression sequence (n is -1
// when its second operand is no sequence).
struct Args {
    const Word* seq = nullptr;
    int n = -1;
    const Word* operator[](int i) const { return fld(seq, static_cast<Word>(i + 1)); }
};
inline Args argsOf(const Word* call) {
    Args a;
    const Word* s = opnd(call, 2);
    if (has_type(s, EXPSEQ)) {
        a.seq = s;
        a.n = static_cast<int>(length_of(s)) - 1;
    }
    return a;
}

// An integer node equal to v, compared by shape (kernel results are never
// the permanent constants).
bool isSmallInt(const Word* d, int v);

// ---- Products, fractions, roots, sums and series ----

int nonNegative(const Word* exponent);
void layout_Product(XppBox* box, const Word* prod, int level);
void layout_ProdPair(int single, int level, const Word* factor, const Word* exponent, PDBox* out);
int layout_ProdExp(const Word* exponent, int level, PDBox* out, int base_width);
void layout_Sqrt(int level, XppBox** box, PDBox* base);
void layout_VRoot(XppBox** box, int level, int bar, int height);
XppBox* build_VLSolidus(int size, int level);
void make_paren_pair(int height, int level, PDBox* left, PDBox* right);
int layout_Sum(XppBox* box, const Word* sum, int level, int no_leading_sign);
int layout_coefficient(const Word* coefficient, int level, int drop_one, PDBox* out);
int layout_term_with_coefficient(const Word* coefficient, const Word* term, int level, PDBox* cpart,
                                 PDBox* tpart, XppBox** pair);
void layout_Series(XppBox* box, const Word* series, int level);
void layout_SeriesPower(const Word* var, bool coefficient_one, int exponent, int level, PDBox* out);
void layout_order_term(const Word* order, const Word* var, int exponent, int level, PDBox* out);

// ---- Special functions ----

struct FnTransRow;
using SpecialLayout = int (*)(XppBox** box, const Word* call, int level, int* prec, const FnTransRow* row);
struct FnTransRow {
    const char* name;
    int kind;  // 0 binary infix, 1 prefix, 2 postfix, 3 own layout
    const char* text;
    int font;
    SpecialLayout layout;
};
int layout_SpecialFn(XppBox** box, const Word* call, int level, int* prec);
void layout_VarOpExpr(PDBox* out, const Word* var, const Word* value, int level, std::uint32_t notation);

// ---- Matrices, vectors, tables and arrays ----

int layout_Matrix(XppBox** box, const Word* call, int level, int* prec, const FnTransRow* row);
int layout_Vector(XppBox** box, const Word* call, int level, int* prec, const FnTransRow* row);
int layout_Table(XppBox** box, const Word* call, int level, int* prec, const FnTransRow* row);
int layout_Array(XppBox** box, const Word* call, int level, int* prec, const FnTransRow* row);
void layout_row(XppBox** row, const Word* seq, int level);

// Special two-dimensional layouts: the character pictures of calls of
// certain names (integral, sum and product signs with their limits,
// derivative fractions, limits, infix set operators, composition, factorial,
// vectors, matrices, array and table constructors).
//
// Every layout takes the FUNCTION call and a place for its precedence value
// and gives its box, or null when the call's shape does not match or the
// picture would not fit the usable width while its main operand is a single
// line; the call then prints in its ordinary form.
#pragma once

#include "box.h"
#include "dag.h"

using SpecialLayout = Box* (*)(DAG call, int* value);

struct SpecialFunc {
    const char* name;
    SpecialLayout layout;
};

// The table of names and layouts, ended by a null name.
extern const SpecialFunc specialfuncs[];

// The grid that OutMatrix1 builds.
extern Box* arraybox;

// Also declared in format.h.
Box* PSpecialFuncs(DAG call, int* value);
Box* FormatTable(DAG table, DAG name);
bool HasSpecialLayout(const Word* call);

Box* FormatIntegral(DAG call, int* value);
Box* FormatSumSign(DAG call, int* value);
Box* FormatProductSign(DAG call, int* value);
Box* FormatDiff(DAG call, int* value);
Box* FormatLimit(DAG call, int* value);
Box* FormatInfixCall(DAG call, int* value);
Box* FormatCompose(DAG call, int* value);
Box* FormatRepeatedCompose(DAG call, int* value);
Box* FormatDollar(DAG call, int* value);
Box* FormatFactorial(DAG call, int* value);
Box* FormatNeutralOp(DAG call, int* value);
Box* FormatVector(DAG call, int* value);
Box* FormatMatrix(DAG call, int* value);
Box* FormatArrayCall(DAG call, int* value);
Box* FormatTableCall(DAG call, int* value);

// The two matrix pictures of a LIST of row LISTs: the bracketed grid, and
// the fallback of one bracketed row list per line.
Box* OutMatrix1(DAG list);
Box* OutMatrix2(DAG list);

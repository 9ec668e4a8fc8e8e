// The two-dimensional character formatter and `prt`, the one entry through
// which every result is printed in the current print mode.
#pragma once

#include <cstddef>

#include "box.h"
#include "dag.h"
#include "numconv.h"

// Set when the user interrupts; the character printer stops while it is set.
extern volatile int intr_flag;

// Precedence values: code * 131072 + offset, so the natural value of a node
// of type code t is its type bits.  An operand is parenthesised when its
// context is non-zero and below the operand's value.
constexpr int prec(int code, int offset) { return code * 131072 + offset; }

// Prints a result: prettyprint 0 on one line, 1 as characters with labels,
// 2 and more through the typesetter, falling back to characters.
void prt(DAG d, int explcall);

// The parts prt is made of, for a program that shows results its own way.
// While a PrintMarks lives, the boxes, strings and symbols of a result may be
// made; they are rolled back when it ends, also when formatting unwinds.
// (Labelling may release the whole "symbol" area, after which the mark is
// stale and the whole area goes; the symbol table is emptied first.)
struct PrintMarks {
    AreaMark box, string, symbol;
    int releases;
    PrintMarks();
    ~PrintMarks();
    PrintMarks(const PrintMarks&) = delete;
    PrintMarks& operator=(const PrintMarks&) = delete;
};
// d laid out in characters with its labels, centred unless it asks not to
// be (explcall as for prt), and painted through `emit` as PaintLines does,
// the label definitions after it; `start` (if any) is called once the result
// is laid out, before its first line.
void PrintFormatted(DAG d, int explcall, std::size_t bandbytes, void (*start)(),
                    void (*emit)(const char* text, int length));

void StartFormatting();
// The result's box followed by the label definitions, each formatted with
// the labels inside it but not itself.
Box* FinishLabelling(Box* result);
Box* Format(int context, DAG d);

// A special layout formats the operands of a call before it knows whether
// its picture fits; when it gives up, the call is printed in its plain form,
// which would lay the same operands out again, each time a nested call gives
// up, so that a call nested in the bound of another cost the whole subtree
// once per level.  Instead the layout hands the boxes it made over, and the
// plain form takes them where laying the operand out again would give the
// same picture: in the same indentation and procedure, with nothing shown
// as unprintable since, and not so much deeper that the nesting limit would
// now cut it.
struct FormattedPart {
    DAG d = nullptr;
    Box* box = nullptr;
    int context = 0;
    int value = 0;
    bool plain = false;  // returned as laid out, whatever the context
    bool top = false;    // laid out as the printed result itself (pdepth 1)
    int nest = 0;        // fmtnest at the part
    int depth = 0;       // how many levels below `nest` its layout reached
    long cuts = 0;       // fmtcuts before it was laid out
    int indent = 0;
    DAG proc = nullptr;
    std::size_t dissolved_from = 0, dissolved_to = 0;  // DissolvedCount() around its layout
};
// Format(context, d), noting in *part what taking the box over needs.
Box* FormatPart(int context, DAG d, FormattedPart* part);
// Hands the parts' boxes over, as their layout gives up; those that are
// parenthesised by their context are not handed over (the plain form puts
// them in another).  Nothing below a part's box may have been taken apart
// or placed.  When the parts were only measured, not placed in any box,
// the boxes of those not handed over are given back (measured_only).
void HandOver(FormattedPart* parts, int n, bool measured_only = false);
// While it lives, the boxes handed over since `mark` are taken by Format in
// place of laying their nodes out again.
class TakingHandedOver {
public:
    explicit TakingHandedOver(std::size_t mark);
    ~TakingHandedOver();
    TakingHandedOver(const TakingHandedOver&) = delete;
    TakingHandedOver& operator=(const TakingHandedOver&) = delete;
    static std::size_t Mark();

private:
    std::size_t mark_, base_;
};
// What a special layout does with the box of the operand it formats next,
// when all it may do is measure it and give up: a call in that operand that
// gives up in turn and lays its own operands out again (their boxes were cut
// by the nesting limit, so they could not be handed over) need then build
// only as much of that picture as the measurement reads.
enum class Measured {
    kIgnored,  // the layout gives up whatever the box is
    kWidth,    // gives up when WidthUpTo(box, limit) >= limit, or, after
               // leading pieces of the given widths, RowWidthUpTo >= limit
    kSpan,     // gives up when the row the box joins breaks
};
// Says so for Format(context, d) called next at this nesting.
void ExpectMeasured(DAG d, Measured how, int limit = 0, int lead = -1);
// As ExpectMeasured(d, Measured::kWidth, limit, w), where w is the width of
// the box that Format(lead_context, lead), called right after d's box is
// made, copies from the table of formatted nodes: the box of a node shared
// by a chain is laid out first by the deepest level, after the levels above
// have begun, but before their bounds are measured.  Where the table holds
// no such box by then, nothing is expected.  False, with nothing expected,
// when lead would be taken from the parts handed over instead.
bool ExpectMeasuredBeside(DAG d, int limit, DAG lead, int lead_context);
// The same for a bound that is measured against room - w, where w is the
// width of the box Format(0, lead) copies: the box beside a stack of
// bounds.  With `above` (the box of the bound above, laid out), the layout
// gives up whatever d's box is when WidthUpTo(above, room - w - 1) + 1
// reaches room - w.
bool ExpectMeasuredBeneath(DAG d, int room, DAG lead, Box* above);
// The width Format gives a name that is laid out as a short line of text,
// or -1.
int LeafNameWidth(const Word* d);
// The width Format(context, d) gives d here when its box is short, not
// broken into lines, and the same wherever it is laid out among the
// operands of the call being laid out: names, numbers and the rows, sums,
// products and calls of them (indexed names, plain calls, calls with a
// special layout, ...), with labelling on none kept in the table of
// formatted nodes, at most kTrialNodes nodes; -1 otherwise.  The box is
// laid out in a trial and dropped; what stays is only what laying d out
// here would leave the same (the calls whose special layouts gave up, and
// with labelling off the boxes kept).
constexpr int kTrialNodes = 64;
int TrialWidth(int context, DAG d);
Box* parenthesize(int context, int value, Box* box);
// A name's box; at the top of an explicit print call, the procedure or table
// the name holds.
Box* NameToBox(DAG name);
Box* FormatProduct(int alone, DAG base, DAG exponent);
Box* BuildFrac(Box* numerator, Box* denominator);
Box* FormatSeries(int index, DAG variable, DAG coefficient, int exponent);
int IsOrderTerm(const Word* d);
int FormatSignedTerm(int first, Box* row, DAG coefficient, int unit);
Box* AddNumberBox(Box* box, DAG exponent);
int CheckForName(const Word* sequence, const char* text);

// Paints a finished box into lines of text, band by band, through `emit`
// (one call per line, trailing blanks removed, no line end); `bandbytes` is
// the size of the band buffer.  prt paints onto the result display with it.
void PaintLines(const Box* box, std::size_t bandbytes, void (*emit)(const char* text, int length));

// Field i of a node, or null when the node is too short to have it.
inline DAG opnd(const Word* d, Word i) { return i < length_of(d) ? fld(d, i) : nullptr; }

// Defined with the statement printer and the special layouts.
Box* PrtStat(int context, DAG d, int terminate);
Box* PSpecialFuncs(DAG call, int* value);
// Whether the call's name has a special layout (PSpecialFuncs may try it).
bool HasSpecialLayout(const Word* call);
// Drops what the derivative layout keeps of the last chain of derivatives
// it took apart; every print starts with it.
void ForgetDerivativeChain();
Box* FormatTable(DAG table, DAG name);

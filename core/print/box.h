// Character boxes: the pieces of a two-dimensional character picture.
//
// A box is either a leaf over a text map (width x height characters, row by
// row, no terminators) or a parent whose children are placed relative to it.
// Boxes come from the "box" area and their maps from the "string" area; both
// are rolled back after every printed result, so nothing is freed one by one.
//
// Every layout works within the usable width W = scrwidth - scrindent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dag.h"

enum : std::int32_t {
    BOX_MULTILINE = 0x4,  // broken into rows, or ends on another line than it starts
    BOX_NOCENTRE = 0x8,   // the whole result is not centred (procedure text)
    BOX_STATEMENT = 0x10, // a statement: never dissolved into its parent
    BOX_KEEPWHOLE = 0x20, // never dissolved into its parent
    BOX_PARENS = 0x40,    // already parenthesised
};

// Bits of the layout's own bookkeeping, never seen by the rules that build
// boxes (a box with one child takes over its child's other flags only).
//
// A row box that breaks into several rows is usually taken apart again by
// the row it becomes part of, which breaks all the pieces anew.  So such a
// box is not laid out when it is made: it keeps its pieces, their total
// width, its widest piece and the usable width and blank-row rule of the
// moment, and is laid out only when something asks for its size or paints it
// (Settled).  A nested result then costs one layout of the finished
// picture instead of one per level.
enum : std::int32_t {
    BOX_PENDING = 0x1000,    // size and the children's places not computed yet
    BOX_FLAT = 0x2000,       // children are all pieces that are never taken apart
    BOX_UNEVEN = 0x4000,     // a child's first and last line baselines differ
    BOX_DISSOLVED = 0x8000,  // taken apart: its children belong to another box
    BOX_BLANKROWS = 0x10000, // pending: rows are separated by a blank row
    // Found too sparse to be turned into text (Flatten); the count of boxes
    // below it is kept, so that the boxes around it need not count them again.
    BOX_SPARSE = 0x80000,
    BOX_LAYOUT = BOX_PENDING | BOX_FLAT | BOX_UNEVEN | BOX_DISSOLVED | BOX_BLANKROWS | BOX_SPARSE,
    // Who else holds a box: the formatter's table of formatted nodes keeps
    // it, or it is a copy of a kept box and shares that box's children.
    // Neither the box nor such children are given back when a row that
    // contains them is turned into text (below).
    BOX_STORED = 0x20000,
    BOX_BORROWED = 0x40000,
    BOX_INTERNAL = BOX_LAYOUT | BOX_STORED | BOX_BORROWED,
};

struct Box {
    Box* first = nullptr;       // first child, null for a leaf
    Box* last = nullptr;        // last child
    Box* next = nullptr;        // next sibling
    const char* map = nullptr;  // width x height characters, or null
    std::int32_t x = 0;         // column of the left edge within the parent
    std::int32_t y = 0;         // row of the top within the parent
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t baseline = 0;  // row on which the box joins its neighbours
    std::int32_t flags = 0;
};

// Formatter state shared by the boxes, the formatter, the statement printer
// and the special layouts.
extern DAG pproc;       // procedure whose text is being formatted, or null
extern int scrindent;   // indentation of the statement being printed
extern int pdepth;      // depth of the node being formatted (1: the result)
extern int explcall;    // explicit-call flag of the current print

// Nesting of the formatter's walks (Format, PrtStat, LabelPass).  A node
// nested deeper than kMaxNesting levels is shown as kUnprintable, as on one
// line, so that a pathologically deep result cannot exhaust the stack.
constexpr int kMaxNesting = 3000;
extern const char* const kUnprintable;  // "----unable to print----"
extern int fmtnest;
// The deepest nesting a level of the walks has reached (a box taken over
// from an earlier layout counts as deep as laying it out again would have
// gone), and how many nodes have been shown as kUnprintable: together they
// tell whether a box laid out once may stand for laying it out again
// elsewhere (format.h, FormatPart).
extern int fmtdeepest;
extern long fmtcuts;

// One level of a formatter walk: raises pdepth and the nesting, and puts both
// back as they were when the level is left, also when formatting unwinds.
class FormatLevel {
public:
    FormatLevel() : pdepth_(pdepth), nest_(fmtnest) {
        ++pdepth;
        if (++fmtnest > fmtdeepest) fmtdeepest = fmtnest;
    }
    ~FormatLevel() {
        pdepth = pdepth_;
        fmtnest = nest_;
    }
    FormatLevel(const FormatLevel&) = delete;
    FormatLevel& operator=(const FormatLevel&) = delete;

private:
    int pdepth_, nest_;
};

// W = scrwidth - scrindent.
int UsableWidth();

// Storage.  Boxes given back within a result are reused by NewBox;
// ForgetFreeBoxes drops them before the "box" area is rolled back.
Box* NewBox();
void ForgetFreeBoxes();
// Gives back a box that nothing refers to any more.
void FreeBox(Box* box);
// The same for a box and the boxes below it, except boxes the table of
// formatted nodes keeps and the children a copy of such a box shares.
void FreeBoxTree(Box* box);
// A row takes a multi-line box apart (its children become the row's) and
// leaves the box itself behind, linked to nothing.  Those boxes are counted
// in the order rows take them apart; FreeDissolved gives back the ones
// taken apart while the count went from `from` to `to` (a layout whose whole
// picture is dropped), each once.
std::size_t DissolvedCount();
void FreeDissolved(std::size_t from, std::size_t to);
char* StringAlloc(std::size_t bytes);  // zeroed bytes from the "string" area

// Box construction.
Box* StrBox(const char* text);
Box* MapBox(int width, int height, const char* map);
Box* HRunBox(int n, char ch);
Box* IntToBox(const Word* i, int withsign);
Box* RationalToBox(const Word* r, int withsign);
Box* FloatToBox(const Word* f, int withsign);
Box* JB2(Box* a, Box* b);
Box* JB3(Box* a, Box* b, Box* c);
Box* JB4(Box* a, Box* b, Box* c, Box* d);
Box* MB2(Box* a, Box* b);
Box* MB3(Box* a, Box* b, Box* c);
Box* MB4(Box* a, Box* b, Box* c, Box* d);
Box* AddHeadBox(Box* parent, Box* child);
Box* AddTailBox(Box* parent, Box* child);

// Numerator over a bar of '-' over denominator, both centred; the baseline
// is the bar row.
Box* StackFraction(Box* numerator, Box* denominator);

// Layout; each changes the box it is given and returns it.
Box* AlignBoxContents(Box* box);
Box* AlignRow(Box* box, Box* first, Box* last, int x0);
Box* VAlignBox(Box* box);
Box* AlignExponent(Box* box);
Box* BracketAlign(Box* box);
Box* StatementAlign(Box* box);
int FirstLineBaseline(const Box* box);
int LastLineBaseline(const Box* box);
int ContinuationIndent(const Box* child);

// Turns a finished box of one piece (not multi-line) into a box of text of
// the same size and picture, giving back the boxes below it; a row does this
// to every piece it takes, and a rule may do it to a piece it has made and
// will only place in a row, so that the boxes are reused at once.  Returns
// the box.
Box* Flatten(Box* box);

// The width `box` has once laid out, or, as soon as that is known to be at
// least `limit`, some width at least `limit`.  The box is not taken apart or
// placed, so a layout may measure its parts before it decides to use them;
// a box whose layout was put off is measured only as far as its rows reach
// `limit`.
int WidthUpTo(Box* box, int limit);
// The same for the row that AlignBoxContents would make of the n parts.
int RowWidthUpTo(Box* const* parts, int n, int limit);
// Whether that row would be multi-line.
bool RowBreaks(Box* const* parts, int n);

// Whether the rows of what WidthUpTo(box, limit) measures (lead < 0), or of
// what RowWidthUpTo measures of a piece `lead` wide, " = " and the box,
// reach `limit` at a row end, whatever indent the rows after the first are
// given, on pieces that are all `clean` up to that row's end and the piece
// after it; false when that is not known from those pieces.  A piece that
// `stands` for a part laid out elsewhere as pieces wider than W together
// may end anywhere: the rows after it reach the limit when they do from
// every column that part may end at, whatever the indent.
bool RowsReach(Box* box, int lead, int limit, bool (*clean)(const Box*), bool (*stands)(const Box*) = nullptr);

// Completes the layout of a box whose layout was put off, and returns it.
// Every reader of a box's width, height, baseline or its children's places
// calls it first (a box that is not pending is returned as it is).
Box* Settled(Box* box);


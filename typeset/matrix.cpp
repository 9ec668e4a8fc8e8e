// Matrices (a grid between tall brackets; when too wide, bracketed comma
// rows; when even a row is too wide, one bracketed row per line), vectors,
// and tables and arrays (a header line, a line per entry, a closing line).
#include <algorithm>
#include <vector>

#include "format.h"
#include "mathlayout.h"

namespace {

// The elements of a list (its sequence's fields), or -1 when d is no list.
int listLength(const Word* d) {
    // Both the outer LIST and the EXPSEQ inside it are tested, so -1 (no list) stays apart from 0
    // (empty list). The length counts the header word: a sequence of length 4 holds 3 elements.
    if (!has_type(d, LIST)) return -1;
    const Word* s = opnd(d, 1);
    if (!has_type(s, EXPSEQ)) return -1;
    return static_cast<int>(length_of(s)) - 1;
}
// i counts from 0 while the fields count from 1. Nothing is checked here, so the caller must
// already know from listLength that d is a list with more than i elements.
const Word* listElement(const Word* d, int i) { return fld(opnd(d, 1), static_cast<Word>(i + 1)); }

// An empty list passes, since no element contradicts the type; something that is no list fails.
bool allElements(const Word* list, Word type) {
    const int n = listLength(list);
    if (n < 0) return false;
    for (int i = 0; i < n; ++i)
        if (!has_type(listElement(list, i), type)) return false;
    return true;
}

// Holds while ops[k] is the bare row from layout_Matrix. The last layout in dofmt_matrix hands
// these slots to layout_bracket, so row access belongs before that step.
XppIBox* rowOf(XppBox* matrix, int k) { return ibox(ibox(matrix)->ops[k].box); }

}  // namespace

// The last argument is the same 4 * FF_MINSPACE that dofmt_matrix and align_matrixA use as their
// column gap; change the three together.
void layout_row(XppBox** row, const Word* seq, int level) {
    layout_ExprSeq(row, seq, level, 4 * ff(MF_NORMAL, level, FF_MINSPACE));
}

namespace {

// Gives one flag per column, starting at 1 and cleared by an entry whose box type is neither 1 nor
// 2. One such entry is enough to turn the whole column from right-aligned to centred in
// align_matrixA.
std::vector<unsigned char> matrix_col_align(XppBox* box, int rows, int cols) {
    std::vector<unsigned char> integral(static_cast<std::size_t>(cols), 1);
    for (int k = 0; k < rows; ++k)
        for (int j = 0; j < cols; ++j) {
            const std::uint32_t t = rowOf(box, k)->ops[j].box->type;
            if (t != 1 && t != 2) integral[static_cast<std::size_t>(j)] = 0;
        }
    return integral;
}

// W and H are the extents of the content without brackets. The result is the left bracket's width,
// which the caller needs to move the rows clear of it. With W 100 and brackets 10 wide, the right
// one stands at 110 and the box becomes 120 wide.
int add_matrix_brackets(XppBox* box, int level, std::int64_t W, std::int64_t H) {
    LCB* L = DeviceLCB;
    XppIBox* b = ibox(box);
    PDBox* old = b->notes;
    const int n = b->nnotes;
    // The notes already present move up by one, so that the brackets are the first and the last
    // note.
    b->notes = allocPDBoxes(static_cast<std::size_t>(n + 2));
    for (int i = 0; i < n; ++i) b->notes[i + 1] = old[i];
    b->nnotes = n + 2;
    PDBox* l = &b->notes[0];
    PDBox* r = &b->notes[n + 1];
    l->box = L->getNotationBox(XN_TALL_LBRACKET, level);
    r->box = L->getNotationBox(XN_TALL_RBRACKET, level);
    // Sizing comes before the widths are read below, because sizing a note may change its width as
    // well as its height.
    L->sizeNote(l->box, level, clampExtent(H));
    L->sizeNote(r->box, level, clampExtent(H));
    // The two entries are rebuilt right after this and carry over just their box pointers.
    linkParens(l, r);
    *l = PDBox{0, 0, l->box};
    *r = PDBox{clampExtent(W + l->box->width), 0, r->box};
    box->width = clampExtent(W + l->box->width + r->box->width);
    box->height = clampExtent(H);
    // The matrix is centred on the text line, half of its height above the baseline; a height of
    // 50 puts it at 25.
    box->baseline = clampExtent(H / 2);
    return l->box->width;
}

// w holds the widest entry per column, extra is the widening per column and left the width of the
// left bracket. The rows must still have their entries without commas.
void align_matrixA(XppBox* box, int rows, int cols, const std::vector<std::int64_t>& w, int level, int left,
                   int extra) {
    const int g = 4 * ff(MF_NORMAL, level, FF_MINSPACE);
    const std::vector<unsigned char> right = matrix_col_align(box, rows, cols);
    std::int64_t y = 0;
    for (int k = 0; k < rows; ++k) {
        XppIBox* row = rowOf(box, k);
        // The row starts at 0 and its entries start at left, so the bracket's width is part of the
        // entry offsets and of the row's width. align_matrixB does it the other way round.
        ibox(box)->ops[k].x = 0;
        ibox(box)->ops[k].y = clampExtent(y);
        std::int64_t x = left;
        for (int j = 0; j < cols; ++j) {
            PDBox* e = &row->ops[j];
            // The free space in the column: a right-aligned entry takes all of it on its left, a
            // centred one half. With w 30, extra 10 and an entry 20 wide, off is 20 and the entry
            // moves by 20 or by 10.
            const std::int64_t off = extra + w[static_cast<std::size_t>(j)] - e->box->width;
            e->x = clampExtent(x + (right[static_cast<std::size_t>(j)] ? off : off / 2));
            x += extra + w[static_cast<std::size_t>(j)];
            if (j + 1 < cols) x += g;
        }
        row->width = clampExtent(x);
        // This step must match the sum for H in dofmt_matrix, or the brackets would not span the
        // rows.
        y += row->height + DeviceLCB->lineSpace;
    }
}

// Packs the entries of each row anew from x 0, giving up the column positions. With entries 20 and
// 30 wide, a minimum space of 4 and a comma 20 wide, the comma stands at 24, the second entry at
// 44, and the row ends at 74.
void add_matrix_commas(XppBox* box, int rows, int cols, int level) {
    LCB* L = DeviceLCB;
    const int ms = ff(MF_NORMAL, level, FF_MINSPACE);
    for (int k = 0; k < rows; ++k) {
        XppIBox* row = rowOf(box, k);
        row->nnotes = cols - 1;
        // A single column has no commas, yet room for one note is requested, so the allocation
        // size is never zero.
        row->notes = allocPDBoxes(static_cast<std::size_t>(cols > 1 ? cols - 1 : 1));
        std::int64_t x = 0;
        for (int j = 0; j < cols; ++j) {
            row->ops[j].x = clampExtent(x);
            x += row->ops[j].box->width;
            if (j + 1 < cols) {
                x += ms;
                row->notes[j] = PDBox{clampExtent(x), 0, L->getNotationBox(XN_COMMA, level)};
                x += row->notes[j].box->width;
            }
        }
        finish_row(row, x);
    }
}

// Stretches rows to the common width R by sharing the spare room among the gaps. It shifts
// positions that add_matrix_commas must have set before. With R 100, a row of 80 and 3 columns,
// spare is 10: the entries move by 0, 10 and 20, the commas by 0 and 10, so each comma keeps its
// distance from the entry before it.
void align_matrixB(XppBox* box, int rows, int cols, std::int64_t R, int left) {
    std::int64_t y = 0;
    for (int k = 0; k < rows; ++k) {
        XppIBox* row = rowOf(box, k);
        const std::int64_t spare = cols > 1 ? (R - row->width) / (cols - 1) : 0;
        for (int j = 1; j < cols; ++j) {
            row->ops[j].x = clampExtent(row->ops[j].x + spare * j);
            row->notes[j - 1].x = clampExtent(row->notes[j - 1].x + spare * (j - 1));
        }
        // The division may leave up to cols - 2 units over; they stay at the right end, and the
        // row still counts as R wide.
        row->width = clampExtent(R);
        ibox(box)->ops[k] = PDBox{left, clampExtent(y), row};
        y += row->height + DeviceLCB->lineSpace;
    }
}

// Tries the aligned grid first, then comma rows of equal width, then separate bracketed rows. It
// needs at least one row, and the same positive number of entries in all rows, because it divides
// by both counts; layout_Matrix checks this.
void dofmt_matrix(XppBox* box, int level) {
    LCB* L = DeviceLCB;
    XppIBox* b = ibox(box);
    // T and R are compared with this limit before the widths of the brackets are added.
    const std::int64_t limit = std::int64_t{L->maxBoxWidth} - 40;
    const int g = 4 * ff(MF_NORMAL, level, FF_MINSPACE);
    const int r = b->nops;
    const int n = rowOf(box, 0)->nops;
    std::vector<std::int64_t> w(static_cast<std::size_t>(n), 0);
    std::int64_t H = 0;
    for (int k = 0; k < r; ++k) {
        XppIBox* row = rowOf(box, k);
        // Line space goes between rows, not above the first: three rows of 20 with a line space of
        // 5 give 70.
        H += row->height + (k > 0 ? L->lineSpace : 0);
        for (int j = 0; j < n; ++j)
            w[static_cast<std::size_t>(j)] = std::max<std::int64_t>(w[static_cast<std::size_t>(j)], row->ops[j].box->width);
    }
    std::int64_t T = std::int64_t{n - 1} * g;
    for (std::int64_t c : w) T += c;
    if (T < limit) {
        // D is the width at which a cell would be about as wide as it is high. A narrower grid is
        // widened towards it, but not past the limit. For 2 by 2 with H 45 and T 30, D is 45,
        // extra is 7 and T becomes 44.
        const auto D = static_cast<std::int64_t>(static_cast<double>(H) * n / r);
        int extra = 0;
        if (T < D) {
            extra = static_cast<int>((std::min(D, limit) - T) / n);
            T += std::int64_t{n} * extra;
        }
        // The brackets come first, because the alignment needs the left one's width.
        const int left = add_matrix_brackets(box, level, T, H);
        align_matrixA(box, r, n, w, level, left, extra);
        box->level |= XB_UNBREAKABLE;
        return;
    }
    // From here on the rows carry commas, and both remaining layouts keep them.
    add_matrix_commas(box, r, n, level);
    std::int64_t R = 0;
    for (int k = 0; k < r; ++k) R = std::max<std::int64_t>(R, rowOf(box, k)->width);
    if (R < limit) {
        const int left = add_matrix_brackets(box, level, R, H);
        align_matrixB(box, r, n, R, left);
        box->level |= XB_UNBREAKABLE;
        return;
    }
    // One bracketed row per line.
    std::int64_t x = 0;
    for (int k = 0; k < r; ++k) {
        PDBox* pd = &b->ops[k];
        // The row's slot is passed by address, so the box is read again from it afterwards for its
        // place and width.
        layout_bracket(&pd->box, level, '[');
        *pd = PDBox{clampExtent(x), 0, pd->box};
        x += pd->box->width;
    }
    // The rows follow each other on one running x, so the width is their sum, while height and
    // baseline come from the first row alone.
    box->width = clampExtent(x);
    box->height = b->ops[0].box->height;
    box->baseline = b->ops[0].box->baseline;
    box->level |= XB_MULTILINE;
}

}  // namespace

// All checks come before the first allocation, so a result of 0 leaves *out untouched.
int layout_Matrix(XppBox** out, const Word* call, int level, int*, const FnTransRow*) {
    const Args a = argsOf(call);
    if (a.n != 1) return 0;
    const Word* m = a[0];
    const int rows = listLength(m);
    if (rows < 1) return 0;
    int cols = -1;
    for (int k = 0; k < rows; ++k) {
        const int c = listLength(listElement(m, k));
        // c < 1 refuses both an empty row and an element that is no list. cols starts at -1 so
        // that the first row sets it: for rows of 2 and 1 elements, the second one fails here.
        if (c < 1 || (cols >= 0 && c != cols)) return 0;
        cols = c;
    }
    XppBox* box = allocBox(XK_MATRIX, level);
    allocSubBoxes(box, rows, 0);
    XppIBox* b = ibox(box);
    for (int k = 0; k < rows; ++k) {
        const Word* row = listElement(m, k);
        b->ops[k].box = allocBox(codeOf(LIST), level);
        // All rows are laid out before dofmt_matrix runs, since a column's width depends on every
        // row.
        layout_row(&b->ops[k].box, opnd(row, 1), level);
    }
    dofmt_matrix(box, level);
    inherit_boxfacts(&box);
    *out = box;
    return 1;
}

int layout_Vector(XppBox** out, const Word* call, int level, int*, const FnTransRow*) {
    const Args a = argsOf(call);
    // An empty list is accepted here, unlike in layout_Matrix, which wants at least one row.
    if (a.n != 1 || listLength(a[0]) < 0) return 0;
    XppBox* box = allocBox(codeOf(FUNCTION), level);
    allocSubBoxes(box, 1, 0);
    XppIBox* b = ibox(box);
    b->ops[0].box = allocBox(codeOf(LIST), level);
    layout_row(&b->ops[0].box, opnd(a[0], 1), level);
    // The outer box takes over the row's extents before the brackets are put around it.
    copyBoxDims(box, b->ops[0].box);
    layout_bracket(&box, level, '[');
    inherit_boxfacts(&box);
    *out = box;
    return 1;
}

namespace {

// table( f , [ entries ] ) and array( f , bounds , [ entries ] ): the header
// pieces, the entries without separators, the closing brackets.
int layoutTableLike(XppBox** out, std::uint32_t type, const char* head, const Word* fn, const Word* bounds,
                    const Word* entries, int level) {
    LCB* L = DeviceLCB;
    const int nb = bounds != nullptr ? listLength(bounds) : 0;
    const int ne = listLength(entries);
    XppBox* box = allocBox(type, level);
    // Ops: 0 the function, 1 to nb the bounds, then the entries. Notes: 0 the head, 1 the comma
    // after the function, then a comma per bound, and the three brackets last. Two bounds and
    // three entries make 6 ops and 7 notes. Without a function, op 0 and note 1 are skipped but
    // keep their numbers.
    allocSubBoxes(box, 1 + nb + ne, 5 + nb);
    XppIBox* b = ibox(box);
    std::int64_t x = 0;
    // note and op both place at the running x and then advance it, so the order of the calls below
    // is the order of reading.
    auto note = [&](int i, XppBox* nb_) {
        b->notes[i] = PDBox{clampExtent(x), 0, nb_};
        x += nb_->width;
    };
    auto op = [&](int i, const Word* d) {
        layout_expr(d, 0, level, &b->ops[i]);
        b->ops[i].x = clampExtent(x);
        x += b->ops[i].box->width;
    };
    note(0, buildCustomNBox(head, MF_NORMAL, level));
    if (fn != nullptr) {
        op(0, fn);
        note(1, L->getNotationBox(XN_COMMA, level));
    }
    for (int i = 0; i < nb; ++i) {
        op(1 + i, listElement(bounds, i));
        note(2 + i, L->getNotationBox(XN_COMMA, level));
    }
    note(2 + nb, L->getNotationBox(XN_LBRACKET, level));
    for (int i = 0; i < ne; ++i) op(1 + nb + i, listElement(entries, i));
    note(3 + nb, L->getNotationBox(XN_RBRACKET, level));
    note(4 + nb, L->getNotationBox(XN_RPAREN, level));
    // The header and the closing line set the extents; entries keep y 0.
    const int saved = b->nops;
    // With the count at 1, finish_row does not see the bounds and entries; the full count must
    // come back afterwards, or they would be lost from the box.
    b->nops = 1;
    finish_row(box, x);
    b->nops = saved;
    inherit_boxfacts(&box);
    box->level |= XB_MULTILINE;
    *out = box;
    return 1;
}

// Accepts ranges whose two ends are integer constants; a symbolic end such as n is refused. An
// empty list of bounds passes.
bool integerRanges(const Word* bounds) {
    if (!allElements(bounds, RANGE)) return false;
    const int n = listLength(bounds);
    for (int i = 0; i < n; ++i) {
        const Word* r = listElement(bounds, i);
        if (length_of(r) != 3) return false;
        for (Word k = 1; k <= 2; ++k)
            if (!has_type(fld(r, k), INTPOS) && !has_type(fld(r, k), INTNEG)) return false;
    }
    return true;
}

}  // namespace

int layout_Table(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    const Args a = argsOf(call);
    if (a.n != 1 && a.n != 2) return 0;
    const Word* fn = a.n == 2 ? a[0] : nullptr;
    // The entries are the last argument and the function, when given, the first, so one argument
    // means entries alone.
    const Word* entries = a[a.n - 1];
    if ((fn != nullptr && !has_type(fn, NAME)) || !allElements(entries, EQUATION)) return 0;
    *prec = 0;
    return layoutTableLike(out, XK_TABLE, "table(", fn, nullptr, entries, level);
}

int layout_Array(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    const Args a = argsOf(call);
    if (a.n != 2 && a.n != 3) return 0;
    const Word* fn = a.n == 3 ? a[0] : nullptr;
    // Counting from the end finds bounds and entries with or without a leading function: they are
    // arguments 0 and 1 of two, or 1 and 2 of three.
    const Word* bounds = a[a.n - 2];
    const Word* entries = a[a.n - 1];
    if ((fn != nullptr && !has_type(fn, NAME)) || !integerRanges(bounds) || !allElements(entries, EQUATION))
        return 0;
    *prec = 0;
    return layoutTableLike(out, XK_ARRAY, "array(", fn, bounds, entries, level);
}

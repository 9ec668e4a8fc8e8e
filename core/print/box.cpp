#include "box.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>
#include <cstdio>
#include <cstring>

#include "area.h"
#include "format.h"
#include "numconv.h"
#include "poison.h"
#include "printsettings.h"
#include "printvariant.h"

DAG pproc = nullptr;
int scrindent = 0;
int pdepth = 0;
int explcall = 0;
const char* const kUnprintable = "----unable to print----";
int fmtnest = 0;
int fmtdeepest = 0;
long fmtcuts = 0;

int UsableWidth() { return scrwidth - scrindent; }

// Boxes given back while a result is formatted are reused for the next
// boxes of the same result: the "box" area keeps them on its list of cells,
// which it forgets when it is rolled back.
constexpr std::size_t kBoxWords = sizeof(Box) / 4;
static_assert(sizeof(Box) % 4 == 0 && alignof(Box) == 8);

namespace {
void ForgetSparseBoxes();
}

Box* NewBox() {
    if (boxarea.freelist != nullptr) {
        unpoison_region(boxarea.freelist, sizeof(Box));
        return new (WordAlloc(&boxarea, kBoxWords)) Box();  // a cell of a box: aligned
    }
    return AreaNew<Box>(&boxarea);
}

void FreeBox(Box* b) {
    Word* cell = reinterpret_cast<Word*>(b);
    cell[0] = dagref(boxarea.freelist);
    boxarea.freelist = cell;
    poison_region(cell, sizeof(Box));
}

namespace {
// Gives back `first` (and with `siblings` the boxes after it) and the boxes
// below, except those kept by the table and the children a copy of a kept
// box shares.
void GiveBack(Box* first, bool siblings) {
    static std::vector<Box*> free;
    free.clear();
    for (Box* k = first; k != nullptr; k = siblings ? k->next : nullptr) free.push_back(k);
    while (!free.empty()) {
        Box* b = free.back();
        free.pop_back();
        if (b->flags & BOX_STORED) continue;
        if (!(b->flags & BOX_BORROWED))
            for (Box* k = b->first; k != nullptr; k = k->next) free.push_back(k);
        FreeBox(b);
    }
}
}  // namespace

void FreeBoxTree(Box* box) { GiveBack(box, false); }

namespace {
// The boxes rows have taken apart, in the order they were, until the boxes
// are forgotten; null where given back.  The spans given back lie within
// one another or apart (layouts within layouts): past[i], where not 0, is
// the end of a span from i that is given back, which a wider span skips.
std::vector<Box*> dissolved;
std::vector<std::size_t> past;
}  // namespace

std::size_t DissolvedCount() { return dissolved.size(); }

void FreeDissolved(std::size_t from, std::size_t to) {
    to = std::min(to, dissolved.size());
    if (from >= to) return;
    for (std::size_t i = from; i < to;) {
        if (past[i] > i) {
            i = past[i];
            continue;
        }
        if (dissolved[i] != nullptr) {
            FreeBox(dissolved[i]);
            dissolved[i] = nullptr;
        }
        ++i;
    }
    past[from] = std::max(past[from], to);
}

void ForgetFreeBoxes() {
    std::vector<Box*>().swap(dissolved);
    std::vector<std::size_t>().swap(past);
    ForgetSparseBoxes();
#ifdef NYRA_ASAN
    // The cells go back to the area, which hands them out again.
    for (Word* cell = boxarea.freelist; cell != nullptr;) {
        unpoison_region(cell, sizeof(Box));
        cell = dagptr(cell[0]);
    }
#endif
    boxarea.freelist = nullptr;
}

char* StringAlloc(std::size_t bytes) {
    return reinterpret_cast<char*>(WordAlloc(&stringarea, (bytes + 3) / 4));
}

// ---------------------------------------------------------------- leaves

Box* StrBox(const char* text) {
    const int W = UsableWidth();
    const std::size_t n = std::strlen(text);

    // Measure.  A row is cut when its count reaches W - 1 and more characters
    // follow that do not start with a line end; the cut row counts W columns,
    // the last one for the backslash.  (Where newlines do not end rows, they
    // and the other control characters are placed like any character.)
    const bool lines = printvariant.text_rows_at_newlines;
    int rows = 1, col = 0, width = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (lines && text[i] == '\n') {
            width = std::max(width, col);
            ++rows;
            col = 0;
            continue;
        }
        ++col;
        if (col == W - 1 && i + 1 < n && (!lines || text[i + 1] != '\n')) {
            width = std::max(width, W);
            ++rows;
            col = 0;
        }
    }
    width = std::max(width, col);

    Box* b = NewBox();
    b->width = width;
    b->height = rows;
    b->baseline = 0;
    if (rows == 1) {
        b->map = text;
        return b;
    }

    b->flags |= BOX_MULTILINE;
    char* map = StringAlloc(static_cast<std::size_t>(width) * rows);
    std::memset(map, ' ', static_cast<std::size_t>(width) * rows);
    int row = 0;
    col = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (lines && c == '\n') {
            ++row;
            col = 0;
            continue;
        }
        map[static_cast<std::size_t>(row) * width + col] =
            lines && static_cast<unsigned char>(c) < 32 ? ' ' : c;
        ++col;
        if (col == W - 1 && i + 1 < n && (!lines || text[i + 1] != '\n')) {
            map[static_cast<std::size_t>(row) * width + col] = '\\';
            ++row;
            col = 0;
        }
    }
    b->map = map;
    return b;
}

Box* MapBox(int width, int height, const char* map) {
    Box* b = NewBox();
    b->width = width;
    b->height = height;
    b->baseline = height / 2;
    b->map = map;
    return b;
}

Box* HRunBox(int n, char ch) {
    n = std::max(n, 0);
    char* map = StringAlloc(static_cast<std::size_t>(n) + 1);
    std::memset(map, ch, static_cast<std::size_t>(n));
    Box* b = NewBox();
    b->width = n;
    b->height = 1;
    b->map = map;
    return b;
}

Box* IntToBox(const Word* i, int withsign) {
    return StrBox(NyraIntToStr(i, withsign && is_integer_node(i) && type_of(i) == INTNEG));
}

Box* StackFraction(Box* n, Box* d) {
    Settled(n);
    Settled(d);
    int e = std::max(n->width, d->width);
    if (e == 2) e = 4;
    Box* bar = HRunBox(e, '-');
    Box* b = MB3(n, bar, d);
    n->x = (e - n->width + 1) / 2;
    n->y = 0;
    bar->x = 0;
    bar->y = n->height;
    d->x = (e - d->width + 1) / 2;
    d->y = n->height + 1;
    b->width = e;
    b->height = n->height + d->height + 1;
    b->baseline = n->height;
    return b;
}

Box* RationalToBox(const Word* r, int withsign) {
    Box* n = IntToBox(opnd(r, 1), withsign);
    Box* d = IntToBox(opnd(r, 2), withsign);
    auto one_char = [](const Box* b) { return b->width == 1 && b->height == 1; };
    if (pproc != nullptr || one_char(n) || one_char(d)) return JB3(n, StrBox("/"), d);
    return StackFraction(n, d);
}

Box* FloatToBox(const Word* f, int withsign) {
    const Word* mant = opnd(f, 1);
    const Word* expo = opnd(f, 2);
    if (!is_integer_node(mant) || !is_integer_node(expo)) return StrBox(NyraFloatToStr(f, withsign));
    if (length_of(expo) > 3) {
        if (printvariant.float_call_form)
            return JB3(StrBox("Float("), JB3(IntToBox(mant, withsign), StrBox(","), IntToBox(expo, 1)), StrBox(")"));
        return JB3(IntToBox(mant, withsign), StrBox("e"), IntToBox(expo, 1));
    }

    const char* digits = NyraIntToStr(mant, 0);
    const long D = static_cast<long>(std::strlen(digits));
    const long e = value(expo);
    const long p = D + e;
    const int sign = withsign && type_of(mant) == INTNEG ? 1 : 0;

    auto text = [&](std::size_t extra) {
        char* t = StringAlloc(static_cast<std::size_t>(D) + extra + 2);
        if (sign) t[0] = '-';
        return t;
    };
    if (e < 0 && p >= 0 && p < 7) {  // 125e-1 is 12.5
        char* t = text(1);
        char* q = t + sign;
        std::memcpy(q, digits, static_cast<std::size_t>(p));
        q[p] = '.';
        std::memcpy(q + p + 1, digits + p, static_cast<std::size_t>(D - p));
        return StrBox(t);
    }
    if (e >= 0 && p <= 6) {  // 12e2 is 1200.
        char* t = text(static_cast<std::size_t>(e) + 1);
        char* q = t + sign;
        std::memcpy(q, digits, static_cast<std::size_t>(D));
        std::memset(q + D, '0', static_cast<std::size_t>(e));
        q[D + e] = '.';
        return StrBox(t);
    }
    if (p >= -4 && p < 0) {  // 5e-3 is .005
        char* t = text(static_cast<std::size_t>(-p) + 1);
        char* q = t + sign;
        q[0] = '.';
        std::memset(q + 1, '0', static_cast<std::size_t>(-p));
        std::memcpy(q + 1 - p, digits, static_cast<std::size_t>(D));
        return StrBox(t);
    }
    const long explen = static_cast<long>(std::strlen(NyraIntToStr(expo, 1)));
    if (explen + D + sign + 4 >= UsableWidth() || pproc != nullptr)
        return StrBox(NyraFloatToStr(f, withsign));

    // Two rows: the power of ten raised after "10".
    char t[24];
    std::snprintf(t, sizeof t, "%ld", p);
    const int tl = static_cast<int>(std::strlen(t));
    const int width = sign + static_cast<int>(D) + tl + 4;
    char* map = StringAlloc(static_cast<std::size_t>(width) * 2);
    std::memset(map, ' ', static_cast<std::size_t>(width) * 2);
    std::memcpy(map + sign + D + 4, t, static_cast<std::size_t>(tl));
    char* row1 = map + width;
    if (sign) row1[0] = '-';
    row1[sign] = '.';
    std::memcpy(row1 + sign + 1, digits, static_cast<std::size_t>(D));
    std::memcpy(row1 + sign + 1 + D, "*10", 3);
    Box* b = NewBox();
    b->width = width;
    b->height = 2;
    b->baseline = 1;
    b->map = map;
    return b;
}

// ---------------------------------------------------------------- joining

Box* AddHeadBox(Box* parent, Box* child) {
    child->next = parent->first;
    parent->first = child;
    if (parent->last == nullptr) parent->last = child;
    return parent;
}

Box* AddTailBox(Box* parent, Box* child) {
    child->next = nullptr;
    if (parent->last != nullptr)
        parent->last->next = child;
    else
        parent->first = child;
    parent->last = child;
    return parent;
}

Box* MB2(Box* a, Box* b) { return AddTailBox(AddTailBox(NewBox(), a), b); }
Box* MB3(Box* a, Box* b, Box* c) { return AddTailBox(MB2(a, b), c); }
Box* MB4(Box* a, Box* b, Box* c, Box* d) { return AddTailBox(MB3(a, b, c), d); }
Box* JB2(Box* a, Box* b) { return AlignBoxContents(MB2(a, b)); }
Box* JB3(Box* a, Box* b, Box* c) { return AlignBoxContents(MB3(a, b, c)); }
Box* JB4(Box* a, Box* b, Box* c, Box* d) { return AlignBoxContents(MB4(a, b, c, d)); }

// ---------------------------------------------------------------- layout

namespace {
bool Pending(const Box* b) { return (b->flags & BOX_PENDING) != 0; }

bool Dissolvable(const Box* c) {
    return (c->flags & BOX_MULTILINE) && !(c->flags & (BOX_STATEMENT | BOX_KEEPWHOLE)) && c->first != nullptr;
}

// The largest int a pending box keeps as its children's total width; only
// its comparison with the usable width counts.
constexpr std::int64_t kSpanCap = INT32_MAX;

// The total width of the children of a box whose children are all pieces.
std::int64_t Span(const Box* b) {
    if (Pending(b)) return b->baseline;
    std::int64_t sum = 0;
    for (const Box* c = b->first;; c = c->next) {
        sum += c->width;
        if (c == b->last) break;
    }
    return sum;
}

// The widest of those children (a box still to be laid out keeps it).
int Widest(const Box* b) {
    if (Pending(b)) return b->height;
    int widest = 0;
    for (const Box* c = b->first;; c = c->next) {
        widest = std::max(widest, c->width);
        if (c == b->last) break;
    }
    return widest;
}

// One row of a box: the children first..last side by side from column x0,
// each child's first line continuing the line on which the one before it
// ended, the row below the rows the box has already (after one blank row
// when `blank` holds).  With `place` clear only the box's size is computed
// and the children keep their places (they belong to another box).
void FlowRow(Box* box, Box* first, Box* last, int x0, bool blank, bool place) {
    int col = x0, offset = 0, least = 0;
    for (Box* c = first;; c = c->next) {
        const int f = FirstLineBaseline(c), l = LastLineBaseline(c);
        const int y = offset - f;
        if (place) {
            c->x = col;
            c->y = y;
        }
        offset += l - f;
        if (f != l) box->flags |= BOX_MULTILINE;
        least = std::min(least, y);
        col += c->width;
        if (c == last) break;
    }
    int shift = -least;
    if (box->height > 0 && blank) shift += 1;
    const int top = shift + box->height;
    int bottom = 0;
    offset = 0;
    for (Box* c = first;; c = c->next) {
        int y;
        if (place) {
            c->y += top;
            y = c->y;
        } else {
            const int f = FirstLineBaseline(c), l = LastLineBaseline(c);
            y = offset - f + top;
            offset += l - f;
        }
        bottom = std::max(bottom, y + c->height);
        if (c == last) break;
    }
    if (box->height == 0) box->baseline = top;
    box->height = bottom;
    box->width = std::max(box->width, col);
}

// The indent of continuation rows: at most `indent`, and small enough that
// every child from c to last fits a continuation row.
int Indent(const Box* c, const Box* last, int indent, int W) {
    int widest = 0;
    for (;; c = c->next) {
        widest = std::max(widest, c->width);
        if (c == last) break;
    }
    return std::max(0, std::min(indent, W - widest));
}

// The children of a box (all pieces) broken into rows at W: a child that
// does not fit the current row starts the next one, indented, unless the
// row is empty.
void Flow(Box* box, int W, int indent, bool blank, bool place) {
    Box* const last = box->last;
    int col = 0, rowstart = 0, cont = 0;
    bool broken = false;
    Box* rowfirst = box->first;
    Box* prev = nullptr;
    for (Box* c = box->first;; prev = c, c = c->next) {
        if (col + c->width > W && c != rowfirst) {
            box->flags |= BOX_MULTILINE;
            FlowRow(box, rowfirst, prev, rowstart, blank, place);
            if (!broken) {
                cont = Indent(c, last, indent, W);
                broken = true;
            }
            col = rowstart = cont;
            rowfirst = c;
        }
        col += c->width;
        if (c == last) break;
    }
    if (col > rowstart) FlowRow(box, rowfirst, last, rowstart, blank, place);
}
}  // namespace

// A finished box with children that lies in one piece inside a row is
// turned into a box of text: its picture is painted into a map of its size
// (children in painting order, each over the ones before), and the boxes
// below it are given back.  Laid-out boxes of a row never overlap, so the
// blanks of the map cover nothing that the children did not.  Only boxes
// whose map is smaller than the boxes it replaces are turned, and none that
// is still to be laid out or that has ink outside itself.  Boxes that the
// table of formatted nodes holds stay, with all below them; a kept box or a
// copy of one keeps its children too, since others may share them.
namespace {
// The boxes found too sparse to be turned into text, with the number of
// boxes in each (itself included) and what it looked like then.  A picture
// nested in itself, each level too sparse, would otherwise have its whole
// tree counted again by every level around it.
struct SparseCount {
    const Box* first;
    const Box* last;
    int width, height;
    std::size_t boxes;
};
std::unordered_map<const Box*, SparseCount> sparse_boxes;

void ForgetSparseBoxes() { sparse_boxes.clear(); }

// The boxes in b, when b was found too sparse as it is and lies within the
// rows and columns of the box being flattened; 0 otherwise.
std::size_t SparseBoxes(const Box* b, int x, int y, int w, int h) {
    if (!(b->flags & BOX_SPARSE) || x < 0 || y < 0 || x + b->width > w || y + b->height > h) return 0;
    const auto it = sparse_boxes.find(b);
    if (it == sparse_boxes.end()) return 0;
    const SparseCount& s = it->second;
    return s.first == b->first && s.last == b->last && s.width == b->width && s.height == b->height ? s.boxes : 0;
}
}  // namespace

Box* Flatten(Box* c) {
    if (c->first == nullptr || (c->flags & BOX_PENDING) || (c->flags & BOX_MULTILINE)) return c;
    const int w = c->width, h = c->height;
    if (w <= 0 || h <= 0) return c;
    struct Item {
        Box* b;
        int x, y;
    };
    static std::vector<Item> todo;
    auto push_children = [](const Box* b, int x, int y) {
        const std::size_t at = todo.size();
        for (Box* k = b->first; k != nullptr; k = k->next) todo.push_back({k, x + k->x, y + k->y});
        std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(at), todo.end());
    };
    std::size_t boxes = 0;
    todo.clear();
    push_children(c, 0, 0);
    while (!todo.empty()) {
        const Item it = todo.back();
        todo.pop_back();
        // A part counted before: it has no pending box, and its maps lie
        // within it, so within this box too.
        if (const std::size_t n = SparseBoxes(it.b, it.x, it.y, w, h); n != 0) {
            boxes += n;
            continue;
        }
        if (it.b->flags & BOX_PENDING) return c;
        if (it.b->map != nullptr && it.b->width > 0 && it.b->height > 0 &&
            (it.x < 0 || it.y < 0 || it.x + it.b->width > w || it.y + it.b->height > h))
            return c;
        ++boxes;
        push_children(it.b, it.x, it.y);
    }
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (cells > boxes * sizeof(Box)) {
        c->flags |= BOX_SPARSE;
        sparse_boxes[c] = {c->first, c->last, w, h, boxes + 1};
        return c;
    }

    char* map = StringAlloc(cells);
    std::memset(map, ' ', cells);
    if (c->map != nullptr) std::memcpy(map, c->map, cells);
    push_children(c, 0, 0);
    while (!todo.empty()) {
        const Item it = todo.back();
        todo.pop_back();
        const Box* b = it.b;
        if (b->map != nullptr && b->width > 0)
            for (int r = 0; r < b->height; ++r)
                std::memcpy(map + static_cast<std::size_t>(it.y + r) * w + it.x,
                            b->map + static_cast<std::size_t>(r) * b->width, static_cast<std::size_t>(b->width));
        push_children(b, it.x, it.y);
    }

    Box* kids = c->first;
    c->first = c->last = nullptr;
    c->map = map;
    if (c->flags & (BOX_STORED | BOX_BORROWED)) return c;
    GiveBack(kids, true);
    return c;
}

// ---------------------------------------------------------------- measuring

namespace {
// The pieces of a row as the layout would see them: single pieces, and the
// children of boxes whose children are all pieces (`from`).
struct Run {
    Box* first;
    Box* last;
    Box* from;
};

void AddRuns(Box* c, std::vector<Run>& runs) {
    if (!Dissolvable(c)) {
        runs.push_back({c, c, nullptr});
    } else if (c->flags & BOX_FLAT) {
        runs.push_back({c->first, c->last, c});
    } else {
        for (Box* k = c->first;; k = k->next) {
            AddRuns(k, runs);
            if (k == c->last) break;
        }
    }
}

// The widths Flow gives the rows of these pieces at W, whose widest piece is
// `widest`: the greatest row end, or, as soon as a row end or the widest
// piece shows that it reaches `limit`, that.  Rows after the first are
// indented as Flow indents them, by at most indentamt and so that every
// piece left fits one.
int FlowWidth(const std::vector<Run>& runs, int W, int widest, int limit) {
    if (widest >= limit) return widest;  // every piece lies within a row
    int col = 0, rowstart = 0, width = 0, seen = 0;  // seen: the widest piece of the first row
    bool broken = false, rowempty = true;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (Box* c = runs[r].first;; c = c->next) {
            if (col + c->width > W && !rowempty) {
                width = std::max(width, col);
                if (width >= limit) return width;
                if (!broken) {
                    // The widest of c and the pieces after it.
                    int rest = widest;
                    if (widest > W - indentamt && seen >= widest) {
                        rest = 0;
                        for (std::size_t q = r; q < runs.size(); ++q)
                            for (Box* k = q == r ? c : runs[q].first;; k = k->next) {
                                rest = std::max(rest, k->width);
                                if (k == runs[q].last) break;
                            }
                    }
                    col = rowstart = std::max(0, std::min(indentamt, W - rest));
                    broken = true;
                    // The widest piece is yet to come, on an indented row.
                    if (seen < widest && rowstart + widest >= limit) return rowstart + widest;
                } else {
                    col = rowstart;
                }
                rowempty = true;
            }
            if (!broken) seen = std::max(seen, c->width);
            col += c->width;
            rowempty = false;
            if (c == runs[r].last) break;
        }
    }
    if (col > rowstart) width = std::max(width, col);
    return width;
}
}  // namespace

int WidthUpTo(Box* b, int limit) {
    if (!Pending(b)) return b->width;
    Box* end = b;
    while (Pending(end) && !(end->flags & BOX_FLAT)) end = end->first;
    if (!Pending(end)) return end->width;
    return FlowWidth({Run{end->first, end->last, end}}, end->width, end->height, limit);
}

namespace {
// The pieces of the row AlignBoxContents would make of n > 1 parts, their
// total and greatest width, and whether the row would be multi-line.
struct RowPieces {
    std::vector<Run> runs;
    std::int64_t span = 0;
    int widest = 0;
    bool breaks = false;
    RowPieces(Box* const* parts, int n);
};

RowPieces::RowPieces(Box* const* parts, int n) {
    for (int i = 0; i < n; ++i) AddRuns(parts[i], runs);
    bool uneven = false;
    for (const Run& r : runs) {
        if (r.from != nullptr) {
            span += Span(r.from);
            widest = std::max(widest, Widest(r.from));
            uneven = uneven || (r.from->flags & BOX_UNEVEN);
        } else {
            Box* c = r.first;
            if ((c->flags & BOX_MULTILINE) && FirstLineBaseline(c) != LastLineBaseline(c)) uneven = true;
            span += Settled(c)->width;
            widest = std::max(widest, c->width);
        }
    }
    breaks = span > UsableWidth() || (span > 0 && uneven);
}
}  // namespace

int RowWidthUpTo(Box* const* parts, int n, int limit) {
    if (n <= 0) return 0;
    if (n == 1) return WidthUpTo(parts[0], limit);
    const RowPieces row(parts, n);
    if (!row.breaks) return static_cast<int>(row.span);
    return FlowWidth(row.runs, UsableWidth(), row.widest, limit);
}

bool RowBreaks(Box* const* parts, int n) {
    if (n <= 0) return false;
    if (n == 1) return (parts[0]->flags & BOX_MULTILINE) != 0;
    return RowPieces(parts, n).breaks;
}

namespace {
// Whether the rows of the pieces from runs[r], piece c, on reach `limit` at
// a row end before a piece that is not `clean`, when the row before them
// ends anywhere from column 0 to W (and holds a piece) and the rows after
// it start at any column from 0 to indentamt.
bool RowsAfterReach(const std::vector<Run>& runs, std::size_t r, Box* c, int W, int limit,
                    bool (*clean)(const Box*)) {
    if (limit > W) return false;
    std::vector<int> widths;  // of the clean pieces from c on, up to the first that is not
    [&] {
        for (std::size_t q = r; q < runs.size(); ++q)
            for (Box* k = q == r ? c : runs[q].first; k != nullptr; k = k->next) {
                if (!clean(k)) return;
                widths.push_back(k->width);
                if (k == runs[q].last) break;
            }
    }();
    for (int indent = 0; indent <= indentamt; ++indent)
        for (int start = 0; start <= W; ++start) {
            int col = start;
            bool reached = false;
            for (int w : widths) {
                if (col + w > W) {
                    if (col >= limit) {
                        reached = true;
                        break;
                    }
                    col = indent;
                }
                col += w;
            }
            if (!reached) return false;
        }
    return true;
}

// Whether the rows Flow makes of these pieces at W, the rows after the first
// starting at column `indent`, reach `limit` at a row end before a piece that
// is not `clean`.  At a piece that `stands` for a part laid out elsewhere the
// rows after it decide.
bool RowsReachAt(const std::vector<Run>& runs, int lead, int W, int indent, int limit, bool (*clean)(const Box*),
                 bool (*stands)(const Box*), int* seen) {
    int col = 0;
    bool rowempty = true, broken = false;
    *seen = 0;
    // -1: not known, 1: reaches the limit, 0: the rows go on.
    auto step = [&](int width, bool isclean) {
        if (!isclean) return -1;
        if (col + width > W && !rowempty) {
            if (col >= limit) return 1;
            col = indent;
            broken = true;
        }
        if (!broken) *seen = std::max(*seen, width);
        col += width;
        rowempty = false;
        return 0;
    };
    if (lead >= 0) {
        for (int width : {lead, 3})
            if (const int r = step(width, true); r != 0) return r > 0;
    }
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (Box* c = runs[r].first;; c = c->next) {
            if (stands != nullptr && stands(c)) {
                if (c == runs[r].last)
                    return r + 1 < runs.size() && RowsAfterReach(runs, r + 1, runs[r + 1].first, W, limit, clean);
                return RowsAfterReach(runs, r, c->next, W, limit, clean);
            }
            if (const int k = step(c->width, clean(c)); k != 0) return k > 0;
            if (c == runs[r].last) break;
        }
    return false;
}
}  // namespace

bool RowsReach(Box* b, int lead, int limit, bool (*clean)(const Box*), bool (*stands)(const Box*)) {
    std::vector<Run> runs;
    int W;
    if (lead < 0) {
        Box* end = b;
        while (Pending(end) && !(end->flags & BOX_FLAT)) end = end->first;
        if (!Pending(end)) return false;
        runs.push_back({end->first, end->last, end});
        W = end->width;
    } else {
        if (!Dissolvable(b)) return false;
        AddRuns(b, runs);
        W = UsableWidth();
    }
    // The rows after the first are indented by indentamt unless a piece is
    // wider than W - indentamt (FlowWidth).  When such a piece comes after
    // the first row, the measurement stops at the first row's end with at
    // least W, so at the limit if that is at most W.  One on the first row
    // (whose pieces are known here) leaves the indent to the widest of the
    // pieces after it, which may not be known: then every indent Flow may
    // give must lead there.  (The measurement stops early only on a width
    // that reaches the limit.)
    int seen = 0;
    if (!RowsReachAt(runs, lead, W, indentamt, limit, clean, stands, &seen)) return false;
    if (seen <= W - indentamt && limit <= W) return true;
    for (int indent = 0; indent < indentamt; ++indent)
        if (!RowsReachAt(runs, lead, W, indent, limit, clean, stands, &seen)) return false;
    return true;
}

Box* Settled(Box* b) {
    if (b == nullptr || !Pending(b)) return b;
    // A chain of boxes of one child each has the size of the box at its end.
    Box* end = b;
    while (Pending(end) && !(end->flags & BOX_FLAT)) end = end->first;
    if (Pending(end)) {
        const int W = end->width;
        const bool blank = (end->flags & BOX_BLANKROWS) != 0;
        end->width = end->height = end->baseline = 0;
        end->flags &= ~(BOX_PENDING | BOX_BLANKROWS);
        Flow(end, W, indentamt, blank, !(end->flags & BOX_DISSOLVED));
    }
    for (Box* w = b; w != end; w = w->first) {
        w->width = end->width;
        w->height = end->height;
        w->baseline = end->baseline;
        w->flags &= ~BOX_PENDING;
    }
    return b;
}

int FirstLineBaseline(const Box* b) {
    b = Settled(const_cast<Box*>(b));
    int y = 0;
    while (b->flags & BOX_MULTILINE) {
        if (b->first == nullptr) return y;
        y += b->first->y;
        b = b->first;
    }
    return y + b->baseline;
}

int LastLineBaseline(const Box* b) {
    b = Settled(const_cast<Box*>(b));
    int y = 0;
    while (b->flags & BOX_MULTILINE) {
        if (b->last == nullptr) return y + b->height - 1;
        y += b->last->y;
        b = b->last;
    }
    return y + b->baseline;
}

int ContinuationIndent(const Box* c) {
    int widest = 0;
    for (; c != nullptr; c = c->next) widest = std::max(widest, Settled(const_cast<Box*>(c))->width);
    return std::max(0, std::min(indentamt, UsableWidth() - widest));
}

Box* AlignRow(Box* box, Box* first, Box* last, int x0) {
    FlowRow(box, first, last, x0, pproc == nullptr, true);
    return box;
}

Box* AlignBoxContents(Box* box) {
    box->x = box->y = box->width = box->height = box->baseline = 0;
    box->flags &= ~BOX_LAYOUT;
    Box* c = box->first;
    if (c == nullptr) return box;
    if (c->next == nullptr) {
        c->x = c->y = 0;
        box->flags = (c->flags & ~BOX_INTERNAL) | (c->flags & BOX_PENDING) |
                     (box->flags & (BOX_STORED | BOX_BORROWED));
        if (Pending(c)) return box;
        box->width = c->width;
        box->height = c->height;
        box->baseline = c->baseline;
        return box;
    }

    // Multi-line children that may be taken apart are replaced by their
    // children, so that rows break inside them.  A child whose own children
    // are all pieces is spliced in whole.
    std::int64_t span = 0;
    int widest = 0;
    bool uneven = false;
    Box* prev = nullptr;
    while (c != nullptr) {
        if (Dissolvable(c)) {
            if (prev != nullptr)
                prev->next = c->first;
            else
                box->first = c->first;
            c->last->next = c->next;
            if (box->last == c) box->last = c->last;
            c->flags |= BOX_DISSOLVED;
            dissolved.push_back(c);
            past.push_back(0);
            if (c->flags & BOX_FLAT) {
                span += Span(c);
                widest = std::max(widest, Widest(c));
                uneven = uneven || (c->flags & BOX_UNEVEN);
                prev = c->last;
                c = c->last->next;
            } else {
                c = c->first;
            }
            continue;
        }
        if ((c->flags & BOX_MULTILINE) && FirstLineBaseline(c) != LastLineBaseline(c)) uneven = true;
        span += Settled(c)->width;
        widest = std::max(widest, c->width);
        Flatten(c);
        prev = c;
        c = c->next;
    }
    box->flags |= BOX_FLAT;
    if (uneven) box->flags |= BOX_UNEVEN;

    // Rows break when the pieces are wider than W together; a row of a piece
    // whose baselines differ spans several lines.  Either way the box is
    // multi-line, and its layout waits until it is needed.
    const int W = UsableWidth();
    const bool blank = pproc == nullptr;
    if (span > W || (span > 0 && uneven)) {
        box->flags |= BOX_MULTILINE;
        box->flags |= BOX_PENDING;
        if (blank) box->flags |= BOX_BLANKROWS;
        box->width = W;
        box->height = widest;
        box->baseline = static_cast<std::int32_t>(std::min(span, kSpanCap));
        return box;
    }
    Flow(box, W, indentamt, blank, true);
    return box;
}

Box* VAlignBox(Box* box) {
    int y = 0, width = 0;
    for (Box* c = box->first; c != nullptr; c = c->next) {
        Settled(c);
        c->y = y;
        y += c->height;
        width = std::max(width, c->x + c->width);
    }
    box->width = width;
    box->height = y;
    box->baseline = y / 2;
    return box;
}

Box* AlignExponent(Box* box) {
    Box* base = box->first;
    Box* ex = base != nullptr ? base->next : nullptr;
    if (ex == nullptr) return AlignBoxContents(box);
    if (((base->flags | ex->flags) & BOX_MULTILINE) || base->width + ex->width >= UsableWidth()) {
        Box* caret = JB2(StrBox("^"), ex);
        base->next = caret;
        box->last = caret;
        return AlignBoxContents(box);
    }
    base->x = 0;
    base->y = ex->height - (base->baseline > 0 ? 1 : 0);
    ex->x = base->width;
    ex->y = 0;
    box->width = base->width + ex->width;
    box->height = base->height + base->y;
    box->baseline = base->y + base->baseline;
    return box;
}

Box* BracketAlign(Box* box) {
    Box* open = box->first;
    Box* mid = open != nullptr ? open->next : nullptr;
    Box* close = mid != nullptr ? mid->next : nullptr;
    if (close == nullptr) return AlignBoxContents(box);
    Settled(open);
    Settled(mid);
    Settled(close);
    const int total = open->width + mid->width + close->width;
    if (total >= UsableWidth() || open->height != mid->height || mid->height != close->height)
        return AlignBoxContents(box);
    open->x = 0;
    mid->x = open->width;
    close->x = open->width + mid->width;
    open->y = mid->y = close->y = 0;
    box->width = total;
    box->height = mid->height;
    box->baseline = box->height / 2;
    return box;
}

Box* StatementAlign(Box* box) {
    bool onerow = true;
    int sum = 0;
    for (Box* c = box->first; c != nullptr; c = c->next) {
        if (Settled(c)->height != 1) onerow = false;
        sum += c->width + 1;
    }
    if (onerow && sum < UsableWidth()) {
        Settled(AlignBoxContents(box));
        int x = 0;
        for (Box* c = box->first; c != nullptr; c = c->next) {
            c->x = x;
            x += c->width + 1;
        }
        box->width = std::max(0, x - 1);
    } else {
        VAlignBox(box);
        box->flags |= BOX_MULTILINE;
    }
    box->flags |= BOX_STATEMENT;
    return box;
}

// Line breaking: the box tree of a result becomes lines that fit the
// device's available width.  Lines are windows onto the one tree (a root
// box, its origin, and the x and y range that belongs to the line); boxes
// are never copied or moved.  Breaking is greedy and top-down: a box that
// fits is placed whole, one that does not is taken apart by a strategy
// chosen by its type.
#include <algorithm>
#include <vector>

#include "layout.h"

namespace {

// More lines than the largest real results need (a number of 524,284
// digits, a sequence of 131,070 elements).
constexpr std::size_t kMaxLines = 100000;

// State of one run.
std::vector<LineBlock*> lines;
LineBlock* CurLine = nullptr;
int CurIndent = 0;
std::int64_t CurLineMaxY = 0;
std::int64_t MaxLineWidth = 0;
// By line index: the room the continuation mark after a split number or
// name takes at the end of that line (a space and the backslash); 0 for
// lines without one.
std::vector<std::int64_t> markRoom;

LCB* L() { return DeviceLCB; }

bool lineEmpty() { return CurLine->width == 0; }

// A result that would need more lines than any real one (a DAG shared at
// every level and printed without labels grows exponentially) is not broken
// further: the rest goes on the last line.
bool full() { return lines.size() >= kMaxLines; }

LineBlock* newBlock(int index) {
    LineBlock* l = allocLBentry();
    l->index = index;
    l->indent = CurIndent;
    return l;
}

void lb_new_line() {
    if (full()) return;
    if (lineEmpty()) {
        CurLine->indent = CurIndent;
        CurLine->top = 0;
    } else {
        CurLine = newBlock(static_cast<int>(lines.size()));
        lines.push_back(CurLine);
    }
    CurLineMaxY = 0;
    MaxLineWidth = std::int64_t{L()->availWidth} - CurIndent;
}

void lb_set_root(PDBox* pd, std::int64_t x, std::int64_t y) {
    const std::int64_t shift = std::int64_t{CurLine->rootx} - x;
    CurLine->minx = clampExtent(CurLine->minx + shift);
    CurLine->maxx = clampExtent(CurLine->maxx + shift);
    CurLine->rootx = clampExtent(x);
    CurLine->rooty = clampExtent(y);
    CurLine->root = pd;
}

void lb_place_box(PDBox* pd, std::int64_t x, std::int64_t y) {
    const XppBox* b = pd->box;
    if (b == nullptr) return;
    const bool empty = lineEmpty();
    const std::int64_t rx = x - CurLine->rootx;
    if (empty || rx < CurLine->minx) CurLine->minx = clampExtent(rx);
    if (empty || rx + b->width > CurLine->maxx) CurLine->maxx = clampExtent(rx + b->width);
    if (empty || y < CurLine->miny) CurLine->miny = clampExtent(y);
    if (empty)
        CurLineMaxY = y + b->height;
    else
        CurLineMaxY = std::max(CurLineMaxY, y + b->height);
    // The width is capped at the available width (at least 1, so that a
    // line holding anything wide is never taken for an empty one).
    const std::int64_t w = std::max<std::int64_t>(CurLine->width, std::int64_t{CurLine->maxx} - CurLine->minx);
    const std::int64_t cap = std::max<std::int64_t>(L()->availWidth, 1);
    CurLine->width = clampExtent(std::min(w, cap));
    CurLine->height = clampExtent(std::max<std::int64_t>(CurLine->height, CurLineMaxY - CurLine->miny));
}

bool lb_fits_empty_line(const PDBox* pd) {
    const XppBox* b = pd->box;
    return b == nullptr || (!(b->level & XB_MULTILINE) && b->width < std::int64_t{L()->availWidth} - CurIndent);
}

bool lb_box_fits(const PDBox* pd, std::int64_t x) {
    const XppBox* b = pd->box;
    if (b == nullptr || full()) return true;
    if (b->level & XB_MULTILINE) return false;
    if (lineEmpty()) return lb_fits_empty_line(pd);
    return x + b->width - CurLine->rootx - CurLine->minx < MaxLineWidth;
}

std::int64_t lb_remaining() { return MaxLineWidth - CurLine->width; }

bool multiLine(const PDBox* pd) { return pd->box != nullptr && (pd->box->level & XB_MULTILINE); }

int lb_break_box(PDBox* pd, std::int64_t x, std::int64_t y);

// A new line on which the box pd, laid at (x, y), goes on.
void continue_on_new_line(PDBox* pd, std::int64_t x, std::int64_t y) {
    lb_new_line();
    lb_set_root(pd, x, y);
}

// Where a part `extent` wide goes (`multi`: it holds lines of its own): whole
// on this line; whole on a new line when it fits one and this line holds
// something already; otherwise broken into its pieces.
enum class Fit { Whole, NewLine, Broken };
Fit fit_part(std::int64_t extent, bool multi) {
    if (full() || (!multi && lb_remaining() >= extent)) return Fit::Whole;
    if (!multi && !lineEmpty() && extent < std::int64_t{L()->availWidth} - CurIndent) return Fit::NewLine;
    return Fit::Broken;
}

int lb_break_children(PDBox* parent, std::int64_t x, std::int64_t y, int nops, int nnotes, PDBox* ops,
                      PDBox* notes) {
    int started = 0;
    int i = 0, j = 0;
    const bool call = parent->box->type == codeOf(FUNCTION);
    while (i < nops || j < nnotes) {
        PDBox* c;
        if (i < nops && (j >= nnotes || ops[i].x < notes[j].x))
            c = &ops[i++];
        else
            c = &notes[j++];
        const std::int64_t cx = x + c->x, cy = y + c->y;
        for (;;) {
            if (lb_box_fits(c, cx)) {
                lb_place_box(c, cx, cy);
            } else if (!lineEmpty() && lb_fits_empty_line(c) && !call) {
                continue_on_new_line(parent, x, y);
                started = 1;
                continue;
            } else if (lb_break_box(c, cx, cy)) {
                lb_set_root(parent, x, y);
                started = 1;
            }
            break;
        }
    }
    return started;
}

// A number or name that does not fit is cut into pieces, one a line.
int lb_split_text(PDBox* pd, std::int64_t x, std::int64_t y) {
    XppLBox* leaf = lbox(pd->box);
    const int font = leaf->fontbear >> 4;
    const int level = boxLevel(leaf);
    const std::int32_t saved = leaf->width;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(leaf->text);
    const std::int32_t n = leaf->length;
    std::int32_t pos = 0;
    std::int64_t placed = 0;
    int started = 0;
    while (pos < n) {
        const std::int64_t limit = full() ? kMaxExtent : lb_remaining() - L()->contReserve;
        std::int64_t w = 0;
        std::int32_t k = pos;
        if (lineEmpty()) w += L()->mathCharWidth(text[k++], font, level);
        while (k < n) {
            const int cw = L()->mathCharWidth(text[k], font, level);
            if (w + cw >= limit) break;
            w += cw;
            ++k;
        }
        if (k > pos) {
            leaf->width = clampExtent(w);
            lb_place_box(pd, x + placed, y);
            placed += w;
            pos = k;
        }
        if (pos < n) {
            const auto at = static_cast<std::size_t>(CurLine->index);
            if (markRoom.size() <= at) markRoom.resize(at + 1, 0);
            markRoom[at] = std::int64_t{L()->fontFact(font, level, FF_SPACE)} + L()->mathCharWidth('\\', font, level);
            continue_on_new_line(pd, x, y);
            started = 1;
        }
    }
    leaf->width = saved;
    return started;
}

int breakSum(PDBox* pd, std::int64_t x, std::int64_t y) {
    XppIBox* b = ibox(pd->box);
    int started = 0;
    const int terms = std::min(b->nops / 2, b->nnotes);
    for (int k = 0; k < terms; ++k) {
        PDBox* sign = &b->notes[k];
        PDBox* coef = &b->ops[2 * k];
        PDBox* term = &b->ops[2 * k + 1];
        for (;;) {
            std::int64_t left = kMaxExtent, right = -kMaxExtent;
            for (PDBox* part : {sign, coef, term})
                if (part->box != nullptr) left = std::min<std::int64_t>(left, part->x);
            const PDBox* end = term->box != nullptr ? term : coef;
            if (end->box != nullptr) right = std::int64_t{end->x} + end->box->width;
            const std::int64_t extent = right > left ? right - left : 0;
            const bool multi = multiLine(sign) || multiLine(coef) || multiLine(term);
            const Fit fit = fit_part(extent, multi);
            if (fit == Fit::NewLine) {
                continue_on_new_line(pd, x, y);
                started = 1;
                continue;
            }
            if (fit == Fit::Whole)
                for (PDBox* part : {sign, coef, term}) lb_place_box(part, x + part->x, y + part->y);
            else
                started |= lb_break_children(pd, x, y, 2, 1, coef, sign);
            break;
        }
    }
    return started;
}

int breakSequence(PDBox* pd, std::int64_t x, std::int64_t y) {
    XppIBox* b = ibox(pd->box);
    if (b->nnotes == 0 || b->nnotes != b->nops - 1)
        return lb_break_children(pd, x, y, b->nops, b->nnotes, b->ops, b->notes);
    int started = 0;
    for (int i = 0; i < b->nnotes; ++i) {
        PDBox* e = &b->ops[i];
        PDBox* comma = &b->notes[i];
        for (;;) {
            const std::int64_t extent = std::int64_t{comma->x} + comma->box->width - e->x;
            const bool multi = multiLine(e);
            const Fit fit = fit_part(extent, multi);
            if (fit == Fit::NewLine) {
                continue_on_new_line(pd, x, y);
                started = 1;
                continue;
            }
            if (fit == Fit::Whole) {
                lb_place_box(e, x + e->x, y + e->y);
                lb_place_box(comma, x + comma->x, y + comma->y);
            } else {
                started |= lb_break_children(pd, x, y, 1, 1, e, comma);
            }
            break;
        }
    }
    started |= lb_break_children(pd, x, y, 1, 0, &b->ops[b->nops - 1], nullptr);
    return started;
}

int breakMatrix(PDBox* pd, std::int64_t x, std::int64_t y) {
    XppIBox* b = ibox(pd->box);
    for (int i = 0; i < b->nops; ++i) {
        continue_on_new_line(pd, x, y);
        PDBox* row = &b->ops[i];
        lb_break_box(row, x + row->x, y + row->y);
    }
    return 1;
}

int breakTable(PDBox* pd, std::int64_t x, std::int64_t y) {
    XppIBox* b = ibox(pd->box);
    const int nb = b->nnotes;
    if (nb < 2) return lb_break_children(pd, x, y, b->nops, b->nnotes, b->ops, b->notes);
    const int d = nb < 6 ? 0 : nb - 5;
    const int head = std::min(d + 1, b->nops);
    lb_break_children(pd, x, y, head, nb - 2, b->ops, b->notes);
    for (int i = head; i < b->nops; ++i) {
        continue_on_new_line(pd, x, y);
        PDBox* e = &b->ops[i];
        lb_break_box(e, x + e->x, y + e->y);
    }
    continue_on_new_line(pd, x, y);
    for (int i = nb - 2; i < nb; ++i) lb_place_box(&b->notes[i], x + b->notes[i].x, y + b->notes[i].y);
    return 1;
}

int breakLabels(PDBox* pd, std::int64_t x, std::int64_t y) {
    XppIBox* b = ibox(pd->box);
    for (int i = 0; i < b->nops; ++i) {
        if (i > 0) {
            const int saved = CurIndent;
            CurIndent = L()->firstIndent;
            lb_new_line();
            CurIndent = saved;
            CurLine->top = 3 * L()->lineSpace;
            lb_set_root(pd, x, y);
        }
        PDBox* op = &b->ops[i];
        if (lb_box_fits(op, x + op->x))
            lb_place_box(op, x + op->x, y + op->y);
        else if (lb_break_box(op, x + op->x, y + op->y))
            lb_set_root(pd, x, y);
    }
    return b->nops > 1;
}

int lb_break_box(PDBox* pd, std::int64_t x, std::int64_t y) {
    XppBox* b = pd->box;
    if (lb_box_fits(pd, x) || b == nullptr || (b->level & XB_UNBREAKABLE)) {
        lb_place_box(pd, x, y);
        return 0;
    }
    if (leafKind(b->type)) {
        // Numbers and names are split; other leaves are placed whole.
        if (b->type == 1 || b->type == 2 || b->type == 4 || b->type == 5) return lb_split_text(pd, x, y);
        lb_place_box(pd, x, y);
        return 0;
    }
    if (isNotation(b->type)) {
        lb_place_box(pd, x, y);
        return 0;
    }
    switch (b->type) {
    case 11: return breakSum(pd, x, y);
    case 21: return breakSequence(pd, x, y);
    case XK_MATRIX: return breakMatrix(pd, x, y);
    case XK_TABLE:
    case XK_ARRAY: return breakTable(pd, x, y);
    case XK_LABELS: return breakLabels(pd, x, y);
    default: {
        XppIBox* ib = ibox(b);
        return lb_break_children(pd, x, y, ib->nops, ib->nnotes, ib->ops, ib->notes);
    }
    }
}

void lb_finish_lines(XppResult* r) {
    LCB* D = L();
    r->nlines = static_cast<std::int32_t>(lines.size());
    r->lines = static_cast<LineBlock**>(allocBytes(sizeof(LineBlock*) * lines.size()));
    std::copy(lines.begin(), lines.end(), r->lines);
    const int ls = D->lineSpace;
    LineBlock* first = r->lines[0];
    first->top = ls;
    std::int64_t total = std::int64_t{ls} + first->height + ls;
    std::int64_t shift = 0;
    if (r->nlines == 1) {
        first->indent = (D->availWidth - first->width) >> 1;
    } else {
        std::int64_t s = 0;
        for (LineBlock* l : lines) s = std::max<std::int64_t>(s, std::int64_t{l->width} + l->indent);
        shift = s < D->availWidth ? (D->availWidth - s) / 2 : 0;
        // The shift never pushes a continuation mark past the right edge:
        // at large sizes half the unused width can exceed what the reserve
        // leaves after the text.
        for (const LineBlock* l : lines) {
            const auto at = static_cast<std::size_t>(l->index);
            if (at < markRoom.size() && markRoom[at] > 0)
                shift = std::min(shift, std::int64_t{D->availWidth} - l->width - l->indent - markRoom[at]);
        }
        shift = std::max<std::int64_t>(shift, 0);
        first->indent = clampExtent(first->indent + shift);
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        LineBlock* l = lines[i];
        const std::int64_t extra = l->top;
        l->top = clampExtent(total + extra);
        total += extra + l->height + ls;
        l->indent = clampExtent(l->indent + shift);
    }
    r->total_height = clampExtent(total);
    lines.clear();
}

}  // namespace

void line_break(XppResult* r) {
    LCB* D = L();
    lines.clear();
    markRoom.clear();
    CurIndent = D->firstIndent;
    CurLine = newBlock(0);
    lines.push_back(CurLine);
    CurLineMaxY = 0;
    MaxLineWidth = std::int64_t{D->availWidth} - CurIndent;
    CurIndent = D->subseqIndent;
    lb_set_root(r->root, 0, 0);
    lb_break_box(r->root, 0, 0);
    lb_finish_lines(r);
}

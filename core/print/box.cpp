#include "box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "area.h"
#include "format.h"
#include "numconv.h"
#include "printsettings.h"
#include "printvariant.h"

DAG pproc = nullptr;
int scrindent = 0;
int pdepth = 0;
int explcall = 0;
const char* const kUnprintable = "----unable to print----";
int fmtnest = 0;

int UsableWidth() { return scrwidth - scrindent; }

Box* NewBox() { return AreaNew<Box>(&boxarea); }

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

int FirstLineBaseline(const Box* b) {
    int y = 0;
    while (b->flags & BOX_MULTILINE) {
        if (b->first == nullptr) return y;
        y += b->first->y;
        b = b->first;
    }
    return y + b->baseline;
}

int LastLineBaseline(const Box* b) {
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
    for (; c != nullptr; c = c->next) widest = std::max(widest, c->width);
    return std::max(0, std::min(indentamt, UsableWidth() - widest));
}

Box* AlignRow(Box* box, Box* first, Box* last, int x0) {
    int col = x0, offset = 0, least = 0;
    for (Box* c = first;; c = c->next) {
        const int f = FirstLineBaseline(c), l = LastLineBaseline(c);
        c->x = col;
        c->y = offset - f;
        offset += l - f;
        if (f != l) box->flags |= BOX_MULTILINE;
        least = std::min(least, c->y);
        col += c->width;
        if (c == last) break;
    }
    int shift = -least;
    if (box->height > 0 && pproc == nullptr) shift += 1;
    const int top = shift + box->height;
    int bottom = 0;
    for (Box* c = first;; c = c->next) {
        c->y += top;
        bottom = std::max(bottom, c->y + c->height);
        if (c == last) break;
    }
    if (box->height == 0) box->baseline = top;
    box->height = bottom;
    box->width = std::max(box->width, col);
    return box;
}

Box* AlignBoxContents(Box* box) {
    box->x = box->y = box->width = box->height = box->baseline = 0;
    Box* c = box->first;
    if (c == nullptr) return box;
    if (c->next == nullptr) {
        c->x = c->y = 0;
        box->width = c->width;
        box->height = c->height;
        box->baseline = c->baseline;
        box->flags = c->flags;
        return box;
    }

    // Multi-line children that may be taken apart are replaced by their
    // children, so that rows break inside them.
    Box* prev = nullptr;
    while (c != nullptr) {
        if ((c->flags & BOX_MULTILINE) && !(c->flags & (BOX_STATEMENT | BOX_KEEPWHOLE)) &&
            c->first != nullptr) {
            if (prev != nullptr)
                prev->next = c->first;
            else
                box->first = c->first;
            c->last->next = c->next;
            if (box->last == c) box->last = c->last;
            c = c->first;
            continue;
        }
        prev = c;
        c = c->next;
    }

    const int W = UsableWidth();
    int col = 0, rowstart = 0, indent = 0;
    bool broken = false;
    Box* rowfirst = box->first;
    prev = nullptr;
    for (c = box->first; c != nullptr; prev = c, c = c->next) {
        if (col + c->width > W && c != rowfirst) {
            box->flags |= BOX_MULTILINE;
            AlignRow(box, rowfirst, prev, rowstart);
            if (!broken) {
                indent = ContinuationIndent(c);
                broken = true;
            }
            col = rowstart = indent;
            rowfirst = c;
        }
        col += c->width;
    }
    if (col > rowstart) AlignRow(box, rowfirst, box->last, rowstart);
    return box;
}

Box* VAlignBox(Box* box) {
    int y = 0, width = 0;
    for (Box* c = box->first; c != nullptr; c = c->next) {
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
    if (base->width + ex->width >= UsableWidth() || ((base->flags | ex->flags) & BOX_MULTILINE)) {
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
        if (c->height != 1) onerow = false;
        sum += c->width + 1;
    }
    if (onerow && sum < UsableWidth()) {
        AlignBoxContents(box);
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

// Products (a row of factors, or a fraction of the factors with negative
// exponents, stacked or with a solidus), square roots, sums joined by their
// signs and truncated series ending with the order term.
#include <algorithm>
#include <cstdint>

#include "box.h"
#include "format.h"
#include "mathlayout.h"
#include "numconv.h"

// Length 2 means a header and one word of magnitude; the sign is in the type. So -1 matches an
// INTNEG node whose word is 1. A null node matches nothing.
bool isSmallInt(const Word* d, int v) {
    if (d == nullptr || length_of(d) != 2) return false;
    if (v >= 0) return type_of(d) == INTPOS && d[1] == static_cast<Word>(v);
    return type_of(d) == INTNEG && d[1] == static_cast<Word>(-v);
}

namespace {

// Bounds the level from above only, so that asking for level + 1 stays within the device's range.
int capLevel(int level) { return std::min(level, static_cast<int>(DeviceLCB->maxLevel)); }
bool isUnit(const Word* d) { return isSmallInt(d, 1) || isSmallInt(d, -1); }

// One side of a fraction: a row of factors with its extents.
struct Side {
    // first and count name a run of the box's ops; ascent and depth are measured from the baseline
    // that the factors share.
    int first = 0, count = 0;
    std::int64_t width = 0;
    int ascent = 0, depth = 0;
    int height() const { return ascent + depth; }
};

// The factor must already be laid out. Its x becomes relative to the start of the side, and the
// gap goes before all factors but the first: widths 20 and 30 with gap 4 give x 0 and 24 and a
// side of 54.
void addToSide(Side& s, PDBox* pd, int gap) {
    if (s.count > 0) s.width += gap;
    pd->x = clampExtent(s.width);
    s.width += pd->box->width;
    // Ascent and depth may come from different factors, so a side can be higher than each of them.
    // Baseline 10 of height 20 beside baseline 15 of height 18 gives 15 + 10 = 25.
    s.ascent = std::max(s.ascent, pd->box->baseline);
    s.depth = std::max(s.depth, pd->box->height - pd->box->baseline);
    ++s.count;
}

// Moves a finished side into place, with its baseline at top + ascent. dx is added to the x
// offsets, so a second call would move the side again; y is set afresh.
void shiftSide(XppIBox* b, const Side& s, std::int64_t dx, int top, int ascent) {
    for (int i = s.first; i < s.first + s.count; ++i) {
        PDBox& pd = b->ops[i];
        pd.x = clampExtent(pd.x + dx);
        pd.y = top + ascent - pd.box->baseline;
    }
}

}  // namespace

int nonNegative(const Word* exponent) { return IsNonNegative(exponent); }

// The slash reaches size above and size below its baseline, so it is twice as high as it is wide.
XppBox* build_VLSolidus(int size, int level) {
    XppBox* b = allocBox(XN_SOLIDUS, level);
    b->width = size;
    b->height = 2 * size;
    b->baseline = size;
    return b;
}

// Chooses and sizes the two boxes but leaves their places to the caller, which must read the
// height from the boxes: a tall pair may come out higher than asked.
void make_paren_pair(int height, int level, PDBox* left, PDBox* right) {
    LCB* L = DeviceLCB;
    if (height <= ff(MF_NORMAL, level, FF_HEIGHT)) {
        left->box = L->getNotationBox(XN_LPAREN, level);
        right->box = L->getNotationBox(XN_RPAREN, level);
        return;
    }
    left->box = L->getNotationBox(XN_TALL_LPAREN, level);
    right->box = L->getNotationBox(XN_TALL_RPAREN, level);
    // Both sides get the same height, at least the larger of the two minimums; a request for 30
    // with a minimum of 40 gives 40.
    const int h = std::max({height, L->minNoteHeight(XN_TALL_LPAREN, level), L->minNoteHeight(XN_TALL_RPAREN, level)});
    L->sizeNote(left->box, level, h);
    L->sizeNote(right->box, level, h);
}

void layout_VRoot(XppBox** box, int level, int bar, int height) {
    XppIBox* b = ibox(*box);
    // A box that already has notes is left alone, so a repeated call adds no second sign.
    if (b->nnotes > 0) return;
    b->notes = allocPDBoxes(1);
    b->nnotes = 1;
    XppBox* sign = DeviceLCB->getNotationBox(XN_RADICAL, level);
    // The sign itself measures nothing; the room for it is part of the box from layout_Sqrt, and
    // its real size travels in dev[0] and dev[1].
    sign->width = 0;
    sign->height = 0;
    sign->baseline = 0;
    nbox(sign)->dev[0] = bar;
    nbox(sign)->dev[1] = height;
    b->notes[0] = PDBox{0, 0, sign};
}

// Moves the base right to make room for the sign and down for the bar. With space 10, g 2,
// thickness 2 and FF_ULPOS 2, a base of 30 by 20 goes to (22, 4), the box is 54 by 24 and the bar
// 34 long, from g before the base to g after it.
void layout_Sqrt(int level, XppBox** box, PDBox* base) {
    const int g = ff(MF_NORMAL, level, FF_MINSPACE) / 2;
    const int k = ff(MF_NORMAL, level, FF_ULTHICK);
    const int sp = ff(MF_NORMAL, level, FF_SPACE);
    XppBox* X = *box;
    base->x = 2 * sp + g;
    base->y = k + ff(MF_NORMAL, level, FF_ULPOS);
    X->width = clampExtent(std::int64_t{base->x} + base->box->width + g);
    X->height = clampExtent(std::int64_t{base->box->height} + base->y);
    X->baseline = clampExtent(std::int64_t{base->box->baseline} + base->y);
    // Comes last, because it needs the finished height of the box.
    layout_VRoot(box, level, clampExtent(std::int64_t{base->box->width} + 2 * g), X->height);
}

// Returns 0, with no box, when the exponent should be shown as a square root, and 1 when out holds
// a laid out exponent.
int layout_ProdExp(const Word* e, int level, PDBox* out, int base_width) {
    level = capLevel(level);
    LCB* L = DeviceLCB;
    out->box = allocBox(code_of(e), level);
    switch (type_of(e)) {
    case INTPOS:
    case INTNEG:
        layout_Int(out->box, e, level, 0);
        break;
    case RATIONAL:
        // Both 1/2 and -1/2 count as a root, since layout_Product shows a negative exponent by
        // placing the factor in the denominator. A base as wide as maxBoxWidth or wider keeps its
        // written exponent.
        if (isUnit(opnd(e, 1)) && isSmallInt(opnd(e, 2), 2) && base_width < L->maxBoxWidth) {
            out->box = nullptr;
            return 0;
        }
        layout_Rational(out->box, e, level, 0, 1);
        break;
    case FLOAT:
        layout_Float(out->box, e, level, 0, out);
        break;
    default:
        out->box = buildCustomNBox("Oddity in prod exp", MF_NORMAL, level);
        break;
    }
    // A negative width marks a number that could not be laid out; a question mark takes its place.
    if (out->box->width < 0) out->box = buildCustomNBox("?", MF_NORMAL, level);
    return 1;
}

// An exponent of 1 or -1 shows the factor alone, as the side it stands on already tells the sign.
// single means the factor has its side to itself and is laid out with precedence 0.
void layout_ProdPair(int single, int level, const Word* factor, const Word* exponent, PDBox* out) {
    if (isUnit(exponent)) {
        layout_expr(factor, single ? 0 : 0x120000, level, out);
        return;
    }
    level = capLevel(level);
    XppBox* box = allocBox(codeOf(POWER), level);
    allocSubBoxes(box, 2, 0);
    out->box = box;
    XppIBox* b = ibox(box);
    // The base is laid out without parentheses first. They are added once it is known that an
    // exponent follows, because a base under a root needs none.
    const int prec = layout_expr(factor, 0, level, &b->ops[0]);
    if (layout_ProdExp(exponent, level + 1, &b->ops[1], b->ops[0].box->width)) {
        addParentheses(&b->ops[0], prec, 0xFFFFF, level);
        layout_Op(2, level, &out->box, &b->ops[0], &b->ops[1]);
    } else {
        // The root replaces the exponent, so its slot is emptied.
        b->ops[1] = PDBox();
        layout_Sqrt(level, &out->box, &b->ops[0]);
        box->level |= XB_UNBREAKABLE;
    }
    inherit_boxfacts(&out->box);
}

void layout_Product(XppBox* box, const Word* p, int level) {
    LCB* L = DeviceLCB;
    // The fields are pairs of factor and exponent after the header word: length 7 means 3 pairs.
    const Word npairs = (length_of(p) - 1) / 2;
    int N = 0, D = 0;
    int numprec = 0, denprec = 0;
    // The first pass counts the sides, since the numerator's factors fill the ops before the
    // denominator's and the latter's first index must be known. It also notes the precedence of
    // the first factor on each side.
    for (Word k = 0; k < npairs; ++k) {
        const Word* f = fld(p, 2 * k + 1);
        const Word* e = fld(p, 2 * k + 2);
        // A factor's own precedence is its code shifted by 17, so 0x120000 is that of code 9; a
        // factor shown with an exponent is given this value.
        const int own = f != nullptr ? static_cast<int>(code_of(f) << 17) : 0;
        if (nonNegative(e)) {
            if (N++ == 0) numprec = isSmallInt(e, 1) ? own : 0x120000;
        } else {
            if (D++ == 0) denprec = isSmallInt(e, -1) ? own : 0x120000;
        }
    }
    // With no factor above the line, a literal 1 takes op 0, so the reciprocal of x has two ops
    // though it has one pair.
    const int nops = N + D + (N == 0 ? 1 : 0);
    allocSubBoxes(box, nops, 0);
    XppIBox* b = ibox(box);
    const int s = ff(MF_VARIABLE, level, FF_MINSPACE);
    Side num, den;
    num.first = 0;
    den.first = N == 0 ? 1 : N;
    if (N == 0) {
        layout_A_Literal(&b->ops[0], level, 1);
        addToSide(num, &b->ops[0], s);
    }
    int ni = 0, di = den.first;
    // The second pass lays out the factors in their given order and sends each to the next free
    // slot of its side.
    for (Word k = 0; k < npairs; ++k) {
        const Word* f = fld(p, 2 * k + 1);
        const Word* e = fld(p, 2 * k + 2);
        if (nonNegative(e)) {
            layout_ProdPair(N == 1, level, f, e, &b->ops[ni]);
            addToSide(num, &b->ops[ni++], s);
        } else {
            layout_ProdPair(D == 1, level, f, e, &b->ops[di]);
            addToSide(den, &b->ops[di++], s);
        }
    }
    const auto maxw = static_cast<std::uint32_t>(L->maxBoxWidth);
    // A side that together with one gap exceeds maxBoxWidth rules out the stacked form, which
    // cannot be broken.
    const bool wide = static_cast<std::uint32_t>(den.width + s) > maxw ||
                      static_cast<std::uint32_t>(num.width + s) > maxw;
    if (D > 0 && !wide) {
        const int t = ff(MF_VARIABLE, level, FF_ULPOS);
        const int k = ff(MF_NORMAL, level, FF_ULTHICK);
        const int nh = num.height();
        const std::int64_t width = std::max(num.width, den.width);
        // The bar is at the baseline. With both sides 20 high and t and k 2, the baseline is 22,
        // the denominator starts at 26 and the height is 46.
        box->baseline = nh + t;
        box->height = clampExtent(std::int64_t{nh} + t + k + den.height() + t);
        const int dentop = box->baseline + t + k;
        box->width = clampExtent(width);
        // The narrower side is centred over or under the wider one, whose shift is 0.
        shiftSide(b, num, (width - num.width) / 2, 0, num.ascent);
        shiftSide(b, den, (width - den.width) / 2, dentop, den.ascent);
        b->notes = allocPDBoxes(1);
        b->nnotes = 1;
        b->notes[0] = PDBox{0, box->baseline, build_VSolidus(box->width, 0, level)};
        box->level |= XB_UNBREAKABLE;
        inherit_boxfacts(&box);
        return;
    }
    // The slash is as high as the lower of the two sides: heights 20 and 30 give size 10, a slash
    // of 20.
    const int size = D > 0 ? static_cast<int>(std::min(num.height(), den.height()) * 0.5) : 0;
    const int baseline = std::max(num.ascent, den.ascent);
    box->baseline = baseline;
    box->height = std::max(num.height(), den.height());
    // Without a denominator its side is empty, with ascent and depth 0, so the extents are those
    // of the numerator.
    if (D == 0) {
        shiftSide(b, num, 0, baseline - num.ascent, num.ascent);
        box->width = clampExtent(num.width);
        inherit_boxfacts(&box);
        return;
    }
    // A numerator of several factors needs no parentheses before the slash, a single factor does
    // when its precedence is above that of a power. A denominator of several factors needs them,
    // or the later factors would read as multiplying the fraction.
    const bool numparens = N == 1 && numprec > 0x120000;
    const bool denparens = D > 1 || denprec > 0x120000;
    // The count must match the notes taken below: the slash, and two for each side in parentheses.
    b->nnotes = 1 + (numparens ? 2 : 0) + (denparens ? 2 : 0);
    b->notes = allocPDBoxes(static_cast<std::size_t>(b->nnotes));
    const int g = ff(MF_NORMAL, level, FF_MINSPACE) / 2;
    int note = 0;
    std::int64_t x = 0;
    // The sides share the baseline, so the box reaches from the higher
    // ascent to the deeper depth (a side tall above it and a side deep below
    // it make it taller than either), and holds the solidus around it.
    int top = std::min(0, baseline - size);
    int bottom = std::max(baseline + std::max(num.depth, den.depth), baseline + size);
    // A parenthesis pair around one side: the left one at x, the side after
    // it and a gap, the right one after the side and a gap.
    auto wrap = [&](const Side& side) {
        PDBox* l = &b->notes[note++];
        PDBox* r = &b->notes[note++];
        make_paren_pair(side.height(), level, l, r);
        // The middle of the side's height, measured from the top of the box; it need not be on the
        // baseline.
        const int mid = baseline - side.ascent + side.height() / 2;
        l->x = clampExtent(x);
        x += l->box->width + g;
        shiftSide(b, side, x, baseline - side.ascent, side.ascent);
        x += side.width + g;
        r->x = clampExtent(x);
        x += r->box->width;
        for (PDBox* q : {l, r}) {
            // A pair taller than the side is centred on it and may rise above the box: a side from
            // 0 to 30 has its middle at 15, so a pair of 40 starts at -5. Other pairs stand on the
            // shared baseline.
            q->y = q->box->height > side.height() ? mid - q->box->height / 2 : baseline - q->box->baseline;
            top = std::min(top, q->y);
            bottom = std::max(bottom, q->y + q->box->height);
        }
        linkParens(l, r);
    };
    if (numparens) {
        wrap(num);
    } else {
        shiftSide(b, num, x, baseline - num.ascent, num.ascent);
        x += num.width;
    }
    PDBox* slash = &b->notes[note++];
    *slash = PDBox{clampExtent(x), baseline - size, build_VLSolidus(size, level)};
    x += size;
    if (denparens) {
        wrap(den);
    } else {
        shiftSide(b, den, x, baseline - den.ascent, den.ascent);
        x += den.width;
    }
    // Anything above 0 moves the whole content down, baseline and lower edge included. With top at
    // -5, all y offsets grow by 5 and keep their places relative to each other.
    if (top < 0) {
        for (int i = 0; i < b->nops; ++i) b->ops[i].y -= top;
        for (int i = 0; i < b->nnotes; ++i) b->notes[i].y -= top;
        box->baseline -= top;
        bottom -= top;
    }
    // Replaces the height set earlier, which covered neither the slash nor the parentheses.
    box->height = bottom;
    box->width = clampExtent(x);
    inherit_boxfacts(&box);
}

// ------------------------------------------------------------ sums

namespace {
// A level of the layout's nesting held while a coefficient recurses.
struct NestedCoefficient {
    // The level is given back when the object goes out of scope, and only if it was granted.
    // Copying is disabled, as a copy would give it back twice.
    bool entered = xpp_enter_level();
    NestedCoefficient() = default;
    ~NestedCoefficient() {
        if (entered) xpp_leave_level();
    }
    NestedCoefficient(const NestedCoefficient&) = delete;
    NestedCoefficient& operator=(const NestedCoefficient&) = delete;
};
}  // namespace

// Returns 1 when the caller must show a minus sign; the box then holds the coefficient without it.
// For other kinds of expression the result is 0.
int layout_coefficient(const Word* c, int level, int drop_one, PDBox* out) {
    switch (node_type(c)) {
    case INTPOS:
    case INTNEG: {
        const int neg = type_of(c) == INTNEG;
        // A coefficient of 1 or -1 before a term leaves no box; the sign still goes back through
        // the result, so -1 times x shows as a minus and x.
        if (drop_one && isUnit(c)) {
            out->box = nullptr;
            return neg;
        }
        layout_A_Int(out, c, level, 0);
        return neg;
    }
    case RATIONAL: {
        out->box = allocBox(codeOf(RATIONAL), capLevel(level));
        layout_Rational(out->box, c, capLevel(level), 0, 0);
        if (out->box->width < 0) out->box = buildCustomNBox("?", MF_NORMAL, capLevel(level));
        // The sign of a fraction is that of its numerator: -3/4 returns 1.
        return has_type(opnd(c, 1), INTNEG);
    }
    case FLOAT: {
        out->box = allocBox(codeOf(FLOAT), capLevel(level));
        layout_Float(out->box, c, capLevel(level), 0, out);
        if (out->box->width < 0) out->box = buildCustomNBox("?", MF_NORMAL, capLevel(level));
        return has_type(opnd(c, 1), INTNEG);
    }
    case SUM:
        // A one-term sum as a coefficient shows its own sign; it counts as
        // a level of the layout's nesting, and beyond the limit goes
        // through layout_expr, which stops there.
        if (length_of(c) == 3) {
            NestedCoefficient nest;
            if (!nest.entered) break;
            out->box = allocBox(codeOf(SUM), capLevel(level));
            // The inner sum leaves out its leading minus and reports it, so the outer sum can
            // merge it with its own sign.
            const int neg = layout_Sum(out->box, c, capLevel(level), 1);
            inherit_boxfacts(&out->box);
            return neg;
        }
        break;
    default:
        break;
    }
    layout_expr(c, 0x120000, level, out);
    return 0;
}

// pair receives the extents of the two parts together, with their offsets relative to it. A term
// box already present in tpart is used as it is, and term may then be null.
int layout_term_with_coefficient(const Word* c, const Word* term, int level, PDBox* cpart, PDBox* tpart,
                                 XppBox** pair) {
    const int neg = layout_coefficient(c, level, 1, cpart);
    if (tpart->box == nullptr) layout_expr(term, 0x120000, level, tpart);
    if (cpart->box != nullptr) {
        layout_Op(3, level, pair, cpart, tpart);
    } else {
        // With the coefficient dropped, the pair is the term alone; its offsets are cleared
        // because PairPlacer adds the position of the pair to them.
        copyBoxDims(*pair, tpart->box);
        tpart->x = 0;
        tpart->y = 0;
    }
    return neg;
}

namespace {

// Places the pairs of a sum or series after their signs, left to right.
// The pair k is ops[2k] (coefficient part) and ops[2k+1] (term part), with
// offsets relative to the pair; returns the final x.
struct PairPlacer {
    XppIBox* b;
    std::int64_t x = 0;
    void sign(int k, std::uint32_t type, int level) {
        // Type 0 stands for no sign: the note is left empty and takes no width.
        if (type == 0) {
            b->notes[k] = PDBox();
            return;
        }
        b->notes[k] = PDBox{clampExtent(x), 0, DeviceLCB->getNotationBox(type, level)};
        x += b->notes[k].box->width;
    }
    // Turns offsets within the pair into offsets within the whole box, so it must run once per
    // pair, after its sign. An absent part, such as a dropped coefficient, is passed over.
    void pair(int k, std::int64_t width) {
        for (int i = 2 * k; i <= 2 * k + 1; ++i)
            if (b->ops[i].box != nullptr) b->ops[i].x = clampExtent(x + b->ops[i].x);
        x += width;
    }
};

// Serves for measuring one pair after another and does not become part of the sum or series.
XppBox* scratchPair(int level) {
    XppBox* p = allocBox(codeOf(SUM), level);
    return p;
}

}  // namespace

// Fields come as term and coefficient in turn. The result is 1 only when the first term is
// negative and no_leading_sign kept its minus from being shown.
int layout_Sum(XppBox* box, const Word* s, int level, int no_leading_sign) {
    const int n = static_cast<int>((length_of(s) - 1) / 2);
    allocSubBoxes(box, 2 * n, n);
    XppIBox* b = ibox(box);
    PairPlacer place{b};
    XppBox* pair = scratchPair(level);
    int result = 0;
    int ascent = 0, depth = 0;
    for (int k = 0; k < n; ++k) {
        const Word* term = fld(s, static_cast<Word>(2 * k + 1));
        const Word* c = fld(s, static_cast<Word>(2 * k + 2));
        PDBox* cpart = &b->ops[2 * k];
        PDBox* tpart = &b->ops[2 * k + 1];
        int neg;
        std::int64_t w;
        int a, d;
        if (isSmallInt(c, 1) || isSmallInt(term, 1)) {
            // A term of coefficient 1 is its own coefficient; so is a
            // number standing alone (the term 1 with its coefficient).
            neg = layout_coefficient(isSmallInt(c, 1) ? term : c, level, 0, cpart);
            *tpart = PDBox();
            w = cpart->box->width;
            a = cpart->box->baseline;
            d = cpart->box->height - a;
        } else {
            neg = layout_term_with_coefficient(c, term, level, cpart, tpart, &pair);
            // The extents are copied at once, because the next term reuses the same scratch box.
            w = pair->width;
            a = pair->baseline;
            d = pair->height - a;
        }
        ascent = std::max(ascent, a);
        depth = std::max(depth, d);
        if (k == 0) {
            if (!neg || no_leading_sign) {
                place.sign(0, 0, level);
                result = neg && no_leading_sign;
            } else {
                place.sign(0, XN_UMINUS, level);
                const XppBox* cb = cpart->box;
                const XppBox* tb = tpart->box;
                // A leading minus has no space after it, so a little is added before a fraction: a
                // rational coefficient, or, with the coefficient dropped, a product that carries
                // notes such as the fraction bar.
                if ((cb != nullptr && cb->type == codeOf(RATIONAL)) ||
                    (cb == nullptr && tb != nullptr && tb->type == codeOf(PROD) && ibox(tb)->nnotes > 0))
                    place.x += ff(MF_NORMAL, level, FF_MINSPACE);
            }
        } else {
            place.sign(k, neg ? XN_MINUS : XN_PLUS, level);
        }
        place.pair(k, w);
    }
    box->baseline = ascent;
    box->height = ascent + depth;
    box->width = clampExtent(place.x);
    // Heights are settled after the loop, when the largest ascent is known; then all parts are set
    // on that common baseline.
    for (int i = 0; i < b->nops; ++i)
        if (b->ops[i].box != nullptr) b->ops[i].y = ascent - b->ops[i].box->baseline;
    // The first note may be empty, so the second one gives the baseline for all signs when there
    // is one.
    const PDBox* ref = n > 1 ? &b->notes[1] : &b->notes[0];
    const int sb = ref->box != nullptr ? ref->box->baseline : 0;
    for (int i = 0; i < b->nnotes; ++i)
        if (b->notes[i].box != nullptr) b->notes[i].y = ascent - sb;
    return result;
}

// ------------------------------------------------------------ series

void layout_SeriesPower(const Word* v, bool coefficient_one, int e, int level, PDBox* out) {
    level = capLevel(level);
    XppBox* box = allocBox(codeOf(POWER), level);
    allocSubBoxes(box, 2, 0);
    out->box = box;
    XppIBox* b = ibox(box);
    // A variable to the power 1 with coefficient 1 stands alone and gets the looser 0x160000. As
    // the base of a power, or beside a coefficient, it gets 0xFFFFF.
    layout_expr(v, e == 1 && coefficient_one ? 0x160000 : 0xFFFFF, level, &b->ops[0]);
    // The exponent 1 is not written; the box then just wraps the variable. Other values, negative
    // ones included, are shown as an exponent.
    if (e == 1) {
        b->ops[1] = PDBox();
        copyBoxDims(box, b->ops[0].box);
        b->ops[0].x = 0;
        b->ops[0].y = 0;
    } else {
        layout_A_Literal(&b->ops[1], level + 1, e);
        layout_Op(2, level, &out->box, &b->ops[0], &b->ops[1]);
    }
    inherit_boxfacts(&out->box);
}

void layout_order_term(const Word* o, const Word* v, int e, int level, PDBox* out) {
    level = capLevel(level);
    XppBox* box = allocBox(codeOf(FUNCTION), level);
    allocSubBoxes(box, 2, 0);
    out->box = box;
    XppIBox* b = ibox(box);
    XppBox* head = allocBox(codeOf(NAME), level);
    layout_FnName(head, opnd(o, 1), level);
    b->ops[0].box = head;
    // Passing true treats the variable as standing alone, as it does between the brackets of the
    // order term.
    layout_SeriesPower(v, true, e, level, &b->ops[1]);
    // The brackets come last, when both the name and the argument have their boxes.
    layout_FnOrTabBrackets(&out->box, level, level);
}

void layout_Series(XppBox* box, const Word* s, int level) {
    const Word L = length_of(s);
    const Word* v = fld(s, 1);
    // After the header and the variable come pairs of coefficient and exponent: length 8 gives 3
    // terms. A length below 2 counts as no terms.
    const int n = L >= 2 ? static_cast<int>((L - 2) / 2) : 0;
    allocSubBoxes(box, 2 * n, n);
    XppIBox* b = ibox(box);
    PairPlacer place{b};
    XppBox* pair = scratchPair(level);
    for (int k = 0; k < n; ++k) {
        const Word i = static_cast<Word>(2 + 2 * k);
        const Word* c = fld(s, i);
        // The exponent is stored in the word itself, not as a node, and is read as a signed 32-bit
        // value so that negative powers come out right.
        const int e = static_cast<std::int32_t>(s[i + 1]);
        PDBox* cpart = &b->ops[2 * k];
        PDBox* tpart = &b->ops[2 * k + 1];
        *tpart = PDBox();
        int neg = 0;
        std::int64_t w;
        // The order term is recognised in the last place only. It leaves neg at 0 and so is joined
        // by a plus, or by nothing when it is the sole term.
        if (k == n - 1 && IsOrderTerm(c)) {
            layout_order_term(c, v, e, level, cpart);
            w = cpart->box->width;
        } else if (e == 0) {
            // The constant term keeps a coefficient of 1, as there is no power beside it to show.
            neg = layout_coefficient(c, level, 0, cpart);
            w = cpart->box->width;
        } else {
            // The power is laid out first, so the call below finds tpart filled and does not use
            // the null term.
            layout_SeriesPower(v, isSmallInt(c, 1), e, level, tpart);
            neg = layout_term_with_coefficient(c, nullptr, level, cpart, tpart, &pair);
            w = pair->width;
        }
        // A negative first term gets XN_MINUS, where layout_Sum uses XN_UMINUS; a first term that
        // is not negative gets no sign.
        place.sign(k, neg ? std::uint32_t{XN_MINUS} : k == 0 ? 0u : std::uint32_t{XN_PLUS}, level);
        place.pair(k, w);
    }
    std::int64_t sum;
    int ascent = 0, depth = 0;
    if (n > 0) align_child_baselines(&box, &sum, &ascent, &depth);
    box->baseline = ascent;
    box->height = ascent + depth;
    // A series without terms has no height but is one minimum space wide.
    box->width = clampExtent(n > 0 ? place.x : DeviceLCB->fontFact(MF_NORMAL, level, FF_MINSPACE));
}

// Calls shown in mathematical notation: integrals, sums and products with
// limits, derivatives, limits, factorials, the exponential function,
// absolute values, composition powers and the infix operators.  Each layout
// builds into a fresh box and either succeeds or declines (returns 0,
// leaving the caller's box alone), so that the call is laid out as a plain
// call; a part too wide for a line makes several of them decline, so that
// the line breaker can break the plain form.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "box.h"
#include "format.h"
#include "mathlayout.h"

namespace {

// Looks up the name of a call in a sorted table and builds a box tree that draws the call as
// mathematics. layout_SpecialFn picks the row, then runs either the row's own layout function or
// the shared operator layout. Each box holds operands in ops and signs in notes, with positions
// relative to the box's corner; signs with limits and derivative fractions form an unbreakable
// block in ops[0]. The result and its precedence are stored only on success, so a return of 0
// leaves the caller free to lay the call out plainly.
int subLevel(int level) { return std::min(level + 1, static_cast<int>(DeviceLCB->maxLevel)); }
int space0(int level) { return ff(MF_NORMAL, level, FF_SPACE); }
int minspace0(int level) { return ff(MF_NORMAL, level, FF_MINSPACE); }
bool tooWide(const XppBox* b) { return b->width > DeviceLCB->maxBoxWidth; }

// The numbers of operand and sign slots are fixed here, so a layout must know them before it
// places anything.
XppBox* newBox(std::uint32_t type, int level, int nops, int nnotes) {
    XppBox* b = allocBox(type, level);
    allocSubBoxes(b, nops, nnotes);
    return b;
}

// The sign of an integral, sum or product inside a box laid out here (a
// parenthesised one too), or null.
const XppBox* innerSign(const XppBox* b, std::uint32_t block_a, std::uint32_t block_b) {
    // Looks through one pair of parentheses only, so that a bracketed inner integral still matches
    // its outer one.
    if (b != nullptr && b->type == XK_PARENS && ibox(b)->nops == 1) b = ibox(b)->ops[0].box;
    if (b == nullptr || b->type != XK_SPECIAL || ibox(b)->nops < 1) return nullptr;
    const XppBox* block = ibox(b)->ops[0].box;
    if (block == nullptr || (block->type != block_a && block->type != block_b) || ibox(block)->nnotes < 1)
        return nullptr;
    // The sign is found by place: layouts here put the block in ops[0] and the sign last among the
    // block's notes. Changing either order would break this lookup.
    return ibox(block)->notes[ibox(block)->nnotes - 1].box;
}

// The height a sign was sized to: its height less what the device adds to
// it (the X11 sum and product signs grow by their rules).  The device words
// cannot tell: the PostScript device keeps the glyph's scales there.
int sizedHeight(const XppBox* sign) {
    LCB* L = DeviceLCB;
    const int level = boxLevel(sign);
    XppBox* probe = L->getNotationBox(sign->type, level);
    // Sized to zero, the probe's height is just what the device adds. If the probe is 300 high and
    // the sign 1500, the sign was sized to 1200.
    L->sizeNote(probe, level, 0);
    return sign->height - probe->height;
}

// Operand 1 of a call word is its head, and the arguments follow it. Two spellings are taken so
// that the active and the inert form of a name match alike.
bool isCallOf(const Word* d, std::string_view a, std::string_view b) {
    if (!has_type(d, FUNCTION)) return false;
    const Word* h = opnd(d, 1);
    return spelled(h, a) || spelled(h, b);
}

// ------------------------------------------------------------ operators

int layoutOperator(XppBox** out, const Word* call, int level, int* prec, const FnTransRow* row) {
    // Kind 0 is an infix operator with two operands, kind 1 a prefix and kind 2 a postfix one with
    // a single operand. Any other argument count declines.
    const Args a = argsOf(call);
    const int want = row->kind == 0 ? 2 : 1;
    if (a.n != want) return 0;
    XppBox* box = newBox(codeOf(FUNCTION), level, want, 1);
    XppIBox* b = ibox(box);
    for (int i = 0; i < want; ++i) layout_expr(a[i], 0x120000, level, &b->ops[i]);
    const char* text = row->text;
    std::string_view name;
    // A row without text shows the function's own name, copied by its length into allocated text
    // for the sign box.
    if (text == nullptr) {
        name = name_chars(opnd(call, 1));
        text = allocText(name.data(), name.size());
    }
    b->notes[0].box = buildCustomNBox(text, row->font, level);
    std::int64_t x = 0;
    PDBox* op = &b->notes[0];
    if (row->kind == 0) {
        // The operator gets a space of its own font on both sides. With a left operand 1000 wide,
        // a space of 300 and an operator 900 wide, the operator sits at 1300 and the right operand
        // at 2500.
        const int sp = ff(row->font, level, FF_SPACE);
        x = b->ops[0].box->width;
        op->x = clampExtent(x + sp);
        x += sp + op->box->width + sp;
        b->ops[1].x = clampExtent(x);
        x += b->ops[1].box->width;
        *prec = 0x160001;
    } else {
        // Prefix and postfix differ only in which box comes first; the two touch, with no space
        // between them.
        PDBox* first = row->kind == 1 ? op : &b->ops[0];
        PDBox* second = row->kind == 1 ? &b->ops[0] : op;
        first->x = 0;
        second->x = first->box->width;
        x = std::int64_t{second->x} + second->box->width;
    }
    finish_row(box, x);
    *out = box;
    return 1;
}

// ------------------------------------------------------------ integrals

int layout_Integral(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    LCB* L = DeviceLCB;
    const Args a = argsOf(call);
    // Takes an integrand with either a plain variable or an equation of a variable and a range. An
    // equation whose right side is not a two-ended range declines.
    if (a.n != 2) return 0;
    const Word* spec = a[1];
    const Word* var = spec;
    const Word* lower = nullptr;
    const Word* upper = nullptr;
    if (has_type(spec, EQUATION)) {
        const Word* r = opnd(spec, 2);
        if (!has_type(r, RANGE) || length_of(r) != 3) return 0;
        var = opnd(spec, 1);
        lower = opnd(r, 1);
        upper = opnd(r, 2);
    }
    const bool definite = lower != nullptr;
    // Limits are set one level smaller, but not beyond the device's last level.
    const int sub = subLevel(level);
    // The limit slots exist only for a definite integral; an indefinite one holds just the sign.
    XppBox* block = newBox(XK_INTEGRAL, level, definite ? 2 : 0, 1);
    XppIBox* bb = ibox(block);
    if (definite) {
        layout_expr(lower, 0, sub, &bb->ops[0]);
        layout_expr(upper, 0, sub, &bb->ops[1]);
        // Checked before the integrand is laid out. Nothing has been stored through out yet, so
        // declining here leaves the caller's box untouched.
        if (tooWide(bb->ops[0].box) || tooWide(bb->ops[1].box)) return 0;
    }
    // Reading order is the sign block in ops[0], the integrand in ops[1], the \"d\" in notes[0]
    // and the variable in ops[2].
    XppBox* box = newBox(codeOf(FUNCTION), level, 3, 1);
    XppIBox* b = ibox(box);
    layout_expr(a[0], 0, level, &b->ops[1]);
    layout_expr(var, 0, level, &b->ops[2]);
    b->ops[0].box = block;

    XppBox* sign = L->getNotationBox(XN_INTEGRAL, level);
    // The sign is one text height taller than the integrand. For a directly nested integral the
    // inner sign's height is reused, so the signs of a multiple integral come out equal instead of
    // growing outward.
    int h = b->ops[1].box->height + ff(MF_NORMAL, level, FF_HEIGHT);
    if (isCallOf(a[0], "int", "Int"))
        if (const XppBox* inner = innerSign(b->ops[1].box, XK_INTEGRAL, XK_INTEGRAL)) h = sizedHeight(inner);
    L->sizeNote(sign, level, h);
    PDBox* sp = &bb->notes[0];
    *sp = PDBox{0, 0, sign};
    if (definite) {
        PDBox* lo = &bb->ops[0];
        PDBox* up = &bb->ops[1];
        // The scratch box takes the combined size of each placement, so that the block's own
        // dimensions can be worked out from both limits below.
        XppBox* scratch = allocBox(XK_INTEGRAL, level);
        layout_Op(0, level, &scratch, sp, up);
        // Placing the upper limit pushes the sign down by this much. The lower limit is placed
        // against a second copy at offset zero, and the shift is added to it afterwards.
        const int shift = sp->y;
        PDBox s2{0, 0, sign};
        layout_Op(1, level, &scratch, &s2, lo);
        // Tucks the lower limit in under the slanted sign: for a sign 1000 wide it moves 300 to
        // the left.
        lo->x -= static_cast<int>(0.3 * sign->width);
        // The lower limit has already been moved left, so the width must be taken after that step.
        block->width = clampExtent(std::max({std::int64_t{up->x} + up->box->width,
                                             std::int64_t{lo->x} + lo->box->width,
                                             std::int64_t{sign->width}}));
        block->height = clampExtent(std::int64_t{scratch->height} + shift);
        sp->y = shift;
        lo->y = clampExtent(std::int64_t{lo->y} + shift);
    } else {
        block->width = sign->width;
        block->height = sign->height;
    }
    // For an indefinite integral sp->y is still 0, so the block then has the sign's own baseline.
    block->baseline = sign->baseline + sp->y;
    // Keeps the line breaker from parting a sign from its limits. The PostScript renderer warns
    // when a box marked this way runs past the margin.
    block->level |= XB_UNBREAKABLE;

    // Positions are summed in 64 bits and clamped when stored, so that very wide operands cannot
    // overflow the box's integer fields.
    std::int64_t x = block->width;
    b->ops[1].x = clampExtent(x);
    x += b->ops[1].box->width + minspace0(level);
    // A small gap separates the integrand from the \"d\", while the variable follows the \"d\"
    // directly.
    b->notes[0].box = buildCustomNBox("d", MF_VARIABLE, level);
    b->notes[0].x = clampExtent(x);
    x += b->notes[0].box->width;
    b->ops[2].x = clampExtent(x);
    x += b->ops[2].box->width;
    finish_row(box, x);
    *prec = 0x120000;
    *out = box;
    return 1;
}

// ------------------------------------------------------------ sums and products

int layout_SumOrProd(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    LCB* L = DeviceLCB;
    const Args a = argsOf(call);
    // The second argument may be a name, a name with one value, or a name with a range. A range
    // puts its start below the sign and its end above it; any other value is shown whole below.
    if (a.n != 2) return 0;
    const Word* spec = a[1];
    const Word* name = spec;
    const Word* value = nullptr;
    const Word* upper = nullptr;
    if (has_type(spec, EQUATION)) {
        name = opnd(spec, 1);
        value = opnd(spec, 2);
        if (has_type(value, RANGE) && length_of(value) == 3) {
            upper = opnd(value, 2);
            value = opnd(value, 1);
        }
    }
    if (!has_type(name, NAME)) return 0;
    // Read from the call itself, since one layout function serves both the sum and the product
    // rows.
    const bool product = isCallOf(call, "product", "Product");
    const int sub = subLevel(level);
    XppBox* block = newBox(product ? XK_PRODSIGN : XK_SUMSIGN, level, upper != nullptr ? 2 : 1, 1);
    XppIBox* bb = ibox(block);
    PDBox* lo = &bb->ops[0];
    if (value != nullptr)
        layout_VarOpExpr(lo, name, value, sub, XN_EQUALS);
    else
        layout_expr(name, 0, sub, lo);
    PDBox* up = upper != nullptr ? &bb->ops[1] : nullptr;
    if (up != nullptr) layout_expr(upper, 0, sub, up);
    // up is null without an upper limit, so its width is tested only when there is one.
    if (tooWide(lo->box) || (up != nullptr && tooWide(up->box))) return 0;

    XppBox* box = newBox(codeOf(FUNCTION), level, 2, 0);
    XppIBox* b = ibox(box);
    b->ops[0].box = block;
    layout_expr(a[0], 0x120000, level, &b->ops[1]);
    XppBox* sign = L->getNotationBox(product ? XN_PI : XN_SIGMA, level);
    // The sign grows with its operand only up to three text heights. A directly nested sum or
    // product passes on its inner sign's height, so that neighbouring signs match.
    int h = std::min(b->ops[1].box->height, 3 * ff(MF_NORMAL, level, FF_HEIGHT));
    if (isCallOf(a[0], "sum", "Sum") || isCallOf(a[0], "product", "Product"))
        if (const XppBox* inner = innerSign(b->ops[1].box, XK_SUMSIGN, XK_PRODSIGN)) h = sizedHeight(inner);
    L->sizeNote(sign, level, h);
    const int uw = up != nullptr ? up->box->width : 0;
    const int uh = up != nullptr ? up->box->height : 0;
    // The widest of the three sets the block's width and the others are centred in it. With an
    // upper limit of 200, a sign of 600 and a lower limit of 900, they sit at 350, 150 and 0.
    const int W = std::max({uw, lo->box->width, sign->width});
    if (up != nullptr) *up = PDBox{(W - uw) / 2, 0, up->box};
    bb->notes[0] = PDBox{(W - sign->width) / 2, uh, sign};
    lo->x = (W - lo->box->width) / 2;
    lo->y = uh + sign->height;
    block->width = W;
    block->height = clampExtent(std::int64_t{uh} + sign->height + lo->box->height);
    // The sign's baseline, not a limit's, lines up with the operand that follows.
    block->baseline = uh + sign->baseline;
    block->level |= XB_UNBREAKABLE;

    b->ops[1].x = clampExtent(std::int64_t{W} + space0(level));
    finish_row(box, std::int64_t{b->ops[1].x} + b->ops[1].box->width);
    *prec = 0x1A0000;
    *out = box;
    return 1;
}

// ------------------------------------------------------------ derivatives

struct DiffVar {
    // One run of equal neighbouring variables; count becomes the exponent in the denominator.
    const Word* var;
    int count;
};

// Collects the variables of a derivative call, last to first, into runs;
// false when one is not a name.
bool collectVars(const Args& a, std::vector<DiffVar>& vars) {
    // Starts at the last argument and stops before a[0], which is the expression. For x, x, y it
    // gives y once and then x twice. Only neighbours merge, so x, y, x stays three runs.
    for (int i = a.n - 1; i >= 1; --i) {
        const Word* v = a[i];
        if (!has_type(v, NAME)) return false;
        if (!vars.empty() && name_chars(vars.back().var) == name_chars(v))
            ++vars.back().count;
        else
            vars.push_back({v, 1});
    }
    return true;
}

// The partial sign with the count as its exponent when it exceeds 1.
void diffPower(PDBox* out, XppBox* base, int count, int level, const Word* var) {
    // With var null the given base box is used; otherwise var is laid out and base is ignored. The
    // position in out is left for the caller to set.
    if (count <= 1) {
        if (var != nullptr)
            layout_expr(var, 0, level, out);
        else
            *out = PDBox{0, 0, base};
        return;
    }
    XppBox* p = newBox(codeOf(POWER), level, 2, 0);
    XppIBox* pb = ibox(p);
    if (var != nullptr)
        layout_expr(var, 0, level, &pb->ops[0]);
    else
        pb->ops[0].box = base;
    out->box = p;
    // The exponent is laid out first and then placed against the base by the same operation that
    // the exponential uses.
    layout_A_Literal(&pb->ops[1], level + 1, count);
    layout_Op(2, level, &out->box, &pb->ops[0], &pb->ops[1]);
    inherit_boxfacts(&out->box);
}

// Builds a fraction of partial signs followed by the expression. At least one variable is
// required, so the denominator is never empty.
int layout_Diff(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    const Args a = argsOf(call);
    if (a.n < 2 || !has_type(a[1], NAME)) return 0;
    std::vector<DiffVar> vars;
    if (!collectVars(a, vars)) return 0;
    const std::string_view fname = name_chars(opnd(call, 1));
    const Word* expr = a[0];
    // Nested derivatives of the same name merge into one fraction.
    for (int depth = 0; depth < kMaxNesting && has_type(expr, FUNCTION) && spelled(opnd(expr, 1), fname); ++depth) {
        const Args inner = argsOf(expr);
        if (inner.n < 2 || !has_type(inner[1], NAME)) break;
        // Works on a copy because collectVars may add some names before it meets something else.
        // On failure the outer variables stay as they were and the inner call remains part of the
        // expression.
        std::vector<DiffVar> more = vars;
        if (!collectVars(inner, more)) break;
        // Inner variables are appended after the outer ones, and equal ones meeting at the seam
        // merge: a derivative by x of a derivative by x becomes one run of count 2.
        vars.swap(more);
        expr = inner[0];
    }
    const int n = static_cast<int>(vars.size());
    // Slot 0 holds the numerator among the operands and the fraction bar among the signs; slot i +
    // 1 holds the variable and the partial sign of run i.
    XppBox* block = newBox(XK_DERIV, level, n + 1, n + 1);
    XppIBox* bb = ibox(block);
    // One box is shared by the numerator and the whole denominator. That works because positions
    // live in the referring slots, not in the box.
    XppBox* partial = buildCustomNBox("\xB6", MF_SYMBOL, level);
    std::int64_t x = 0;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0) x += minspace0(level);
        bb->notes[i + 1] = PDBox{clampExtent(x), 0, partial};
        x += partial->width;
        PDBox* v = &bb->ops[i + 1];
        diffPower(v, nullptr, vars[i].count, level, vars[i].var);
        v->x = clampExtent(x);
        x += v->box->width;
        // The order of the whole derivative, which becomes the exponent of the numerator's partial
        // sign.
        total += vars[i].count;
    }
    // Declines before the numerator or the expression has been laid out.
    if (x > DeviceLCB->maxBoxWidth) return 0;
    // The denominator row on its own baselines.
    int ascent = 0, depth = 0;
    // The greatest ascent and the greatest depth may come from different boxes, so the row's
    // height is their sum and not the height of its tallest member.
    for (int i = 0; i < n; ++i)
        for (const PDBox* p : {&bb->notes[i + 1], &bb->ops[i + 1]}) {
            ascent = std::max(ascent, p->box->baseline);
            depth = std::max(depth, p->box->height - p->box->baseline);
        }
    PDBox* num = &bb->ops[0];
    diffPower(num, partial, total, level, nullptr);
    const int t = ff(MF_VARIABLE, level, FF_ULPOS);
    const int nh = num->box->height;
    const std::int64_t rowwidth = x;
    const std::int64_t width = std::max<std::int64_t>(rowwidth, num->box->width);
    num->x = num->box->width < rowwidth ? static_cast<int>((rowwidth - num->box->width) / 2) : 0;
    num->y = 0;
    // The bar lies at nh + t with the denominator another t below. A numerator 1200 high with t
    // 150 puts the bar at 1350 and the top of the row at 1500.
    const int down = nh + 2 * t;
    for (int i = 0; i < n; ++i)
        for (PDBox* p : {&bb->notes[i + 1], &bb->ops[i + 1]}) p->y = down + ascent - p->box->baseline;
    block->baseline = nh + t;
    block->height = down + ascent + depth;
    block->width = clampExtent(width);
    // Built last, since the bar needs the final width of the block, the wider of numerator and
    // denominator.
    bb->notes[0] = PDBox{0, block->baseline, build_VSolidus(block->width, 0, level)};
    block->level |= XB_UNBREAKABLE;

    XppBox* box = newBox(codeOf(FUNCTION), level, 2, 0);
    XppIBox* b = ibox(box);
    b->ops[0].box = block;
    // expr is the innermost expression once nested derivatives have been merged.
    layout_expr(expr, 0x120000, level, &b->ops[1]);
    b->ops[1].x = clampExtent(std::int64_t{block->width} + minspace0(level));
    finish_row(box, std::int64_t{b->ops[1].x} + b->ops[1].box->width);
    *prec = 0x1A0000;
    *out = box;
    return 1;
}

// ------------------------------------------------------------ limits

int layout_Limit(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    LCB* L = DeviceLCB;
    const Args a = argsOf(call);
    // Needs the expression and an equation of variable and point, with an optional direction that
    // must be a name; anything else declines.
    if (a.n != 2 && a.n != 3) return 0;
    if (!has_type(a[1], EQUATION) || (a.n == 3 && !has_type(a[2], NAME))) return 0;
    const int sub = subLevel(level);
    XppBox* block = newBox(XK_LIMIT, level, 2, a.n == 3 ? 3 : 2);
    XppIBox* bb = ibox(block);
    layout_expr(opnd(a[1], 1), 0, sub, &bb->ops[0]);
    layout_expr(opnd(a[1], 2), 0x11FFFF, sub, &bb->ops[1]);
    bb->notes[0].box = buildCustomNBox("lim", MF_NORMAL, level);
    bb->notes[1].box = L->getNotationBox(XN_ARROW, sub);
    if (a.n == 3) {
        const Word* dir = a[2];
        // The longest text is a comma, 15 characters and the ending zero, 17 bytes in all, so
        // longer direction names are cut to fit.
        char text[20];
        if (spelled(dir, "left")) {
            std::snprintf(text, sizeof text, "-");
        } else if (spelled(dir, "right")) {
            std::snprintf(text, sizeof text, "+");
        } else {
            const std::string_view s = name_chars(dir);
            std::snprintf(text, sizeof text, ",%.*s", static_cast<int>(std::min<std::size_t>(s.size(), 15)), s.data());
        }
        bb->notes[2].box = buildCustomNBox(text, MF_NORMAL, sub);
    }
    // The row below "lim": variable, arrow, point, direction.
    PDBox* row[4] = {&bb->ops[0], &bb->notes[1], &bb->ops[1], a.n == 3 ? &bb->notes[2] : nullptr};
    // First pass: places the row from left to right and gathers its ascent and depth. The vertical
    // positions have to wait until both are known.
    std::int64_t x = 0;
    int ascent = 0, depth = 0;
    for (PDBox* p : row) {
        if (p == nullptr) continue;
        p->x = clampExtent(x);
        x += p->box->width;
        ascent = std::max(ascent, p->box->baseline);
        depth = std::max(depth, p->box->height - p->box->baseline);
    }
    // The row is unbreakable once built, so one wider than a box may be sends the call to its
    // plain form.
    if (x > L->maxBoxWidth) return 0;
    PDBox* lim = &bb->notes[0];
    // The narrower of \"lim\" and the row is centred under or over the other. With \"lim\" 1500
    // wide and a row of 2100, \"lim\" moves to 300 and dx is 0.
    const std::int64_t W = std::max<std::int64_t>(x, lim->box->width);
    lim->x = static_cast<int>((W - lim->box->width) / 2);
    lim->y = 0;
    const int dx = static_cast<int>((W - x) / 2);
    for (PDBox* p : row) {
        if (p == nullptr) continue;
        p->x += dx;
        p->y = lim->box->height + ascent - p->box->baseline;
    }
    block->width = clampExtent(W);
    block->height = lim->box->height + ascent + depth;
    // Taking the baseline of \"lim\" keeps the expression on its line, with the row hanging below.
    block->baseline = lim->box->baseline;
    block->level |= XB_UNBREAKABLE;

    XppBox* box = newBox(codeOf(FUNCTION), level, 2, 0);
    XppIBox* b = ibox(box);
    b->ops[0].box = block;
    layout_expr(a[0], 0, level, &b->ops[1]);
    b->ops[1].x = clampExtent(W + 2 * space0(level));
    finish_row(box, std::int64_t{b->ops[1].x} + b->ops[1].box->width);
    *prec = 0x160001;
    *out = box;
    return 1;
}

// ------------------------------------------------------------ small notations

int layout_Factorial(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    const Args a = argsOf(call);
    if (a.n != 1) return 0;
    XppBox* box = newBox(codeOf(FUNCTION), level, 1, 1);
    XppIBox* b = ibox(box);
    layout_expr(a[0], 0xFFFFF, level, &b->ops[0]);
    // The mark follows its operand directly, without a gap.
    b->notes[0] = PDBox{b->ops[0].box->width, 0, buildCustomNBox("!", MF_NORMAL, level)};
    finish_row(box, std::int64_t{b->ops[0].box->width} + b->notes[0].box->width);
    *prec = 0x120000;
    *out = box;
    return 1;
}

int layout_Exponential(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    const Args a = argsOf(call);
    if (a.n != 1) return 0;
    // An argument of 1 shows just the letter, so no operand slot is made and the box takes over
    // the letter's dimensions. Any other argument is raised as an exponent one level smaller.
    const bool bare = isSmallInt(a[0], 1);
    XppBox* box = newBox(XK_EXP, level, bare ? 0 : 1, 1);
    XppIBox* b = ibox(box);
    b->notes[0].box = buildCustomNBox("e", MF_NORMAL, level);
    if (bare) {
        copyBoxDims(box, b->notes[0].box);
    } else {
        layout_expr(a[0], 0xFFFFF, level + 1, &b->ops[0]);
        layout_Op(2, level, &box, &b->notes[0], &b->ops[0]);
    }
    *prec = 0x120000;
    *out = box;
    return 1;
}

int layout_Abs(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    LCB* L = DeviceLCB;
    const Args a = argsOf(call);
    if (a.n != 1) return 0;
    XppBox* box = newBox(codeOf(FUNCTION), level, 1, 2);
    XppIBox* b = ibox(box);
    PDBox* op = &b->ops[0];
    // The operand comes first, because both bars are sized to its height.
    layout_expr(a[0], 0, level, op);
    PDBox* l = &b->notes[0];
    PDBox* r = &b->notes[1];
    l->box = L->getNotationBox(XN_LABSBAR, level);
    r->box = L->getNotationBox(XN_RABSBAR, level);
    L->sizeNote(l->box, level, op->box->height);
    L->sizeNote(r->box, level, op->box->height);
    linkParens(l, r);
    const int ms = minspace0(level);
    *l = PDBox{0, 0, l->box};
    // Read after sizing, which may change a bar's width. The same small gap stands on both inner
    // sides.
    op->x = l->box->width + ms;
    op->y = 0;
    r->x = clampExtent(std::int64_t{op->x} + op->box->width + ms);
    r->y = 0;
    box->width = clampExtent(std::int64_t{r->x} + r->box->width);
    // The bars were sized to the operand, so its height and baseline serve for the whole box.
    box->height = op->box->height;
    box->baseline = op->box->baseline;
    *prec = 0;
    *out = box;
    return 1;
}

int layout_Composition(XppBox** out, const Word* call, int level, int* prec, const FnTransRow*) {
    const Args a = argsOf(call);
    if (a.n != 2) return 0;
    XppBox* box = newBox(XK_COMPOSE, level, 2, 0);
    XppIBox* b = ibox(box);
    layout_expr(a[0], 0x120000, level, &b->ops[0]);
    // The repeat count is set as an exponent, one level smaller than the function it belongs to.
    layout_expr(a[1], 1, level + 1, &b->ops[1]);
    layout_Op(2, level, &box, &b->ops[0], &b->ops[1]);
    *prec = 0xA0001;
    *out = box;
    return 1;
}

int layout_Nary_Infix(XppBox** out, const Word* call, int level, int* prec, const FnTransRow* row) {
    const Args a = argsOf(call);
    if (a.n < 2) return 0;
    XppBox* box = newBox(codeOf(FUNCTION), level, a.n, a.n - 1);
    XppIBox* b = ibox(box);
    // One operator box serves all the gaps, n - 1 of them for n operands. A row without text falls
    // back on the row's name.
    XppBox* op = buildCustomNBox(row->text != nullptr ? row->text : row->name, row->font, level);
    std::int64_t x = 0;
    for (int i = 0; i < a.n; ++i) {
        // No space is added around the operator. Three operands of 500 with an operator of 200
        // stand at 0, 700 and 1400, with the operators at 500 and 1200.
        if (i > 0) {
            b->notes[i - 1] = PDBox{clampExtent(x), 0, op};
            x += op->width;
        }
        layout_expr(a[i], 0x120000, level, &b->ops[i]);
        b->ops[i].x = clampExtent(x);
        x += b->ops[i].box->width;
    }
    finish_row(box, x);
    *prec = 0x120000;
    *out = box;
    return 1;
}

// Sorted by name (byte order), for the binary search.
const FnTransRow FnTable[] = {
    {"$", 0, "$", 0, nullptr},
    {"@", 3, "@", 0, layout_Nary_Infix},
    {"@@", 3, nullptr, 0, layout_Composition},
    {"ARRAY", 3, nullptr, 0, layout_Array},
    {"Diff", 3, nullptr, 0, layout_Diff},
    {"Int", 3, nullptr, 0, layout_Integral},
    {"Limit", 3, nullptr, 0, layout_Limit},
    {"MATRIX", 3, nullptr, 0, layout_Matrix},
    {"Product", 3, nullptr, 0, layout_SumOrProd},
    {"Sum", 3, nullptr, 0, layout_SumOrProd},
    {"TABLE", 3, nullptr, 0, layout_Table},
    {"VECTOR", 3, nullptr, 0, layout_Vector},
    {"abs", 3, nullptr, 0, layout_Abs},
    {"diff", 3, nullptr, 0, layout_Diff},
    {"exp", 3, nullptr, 0, layout_Exponential},
    {"factorial", 3, nullptr, 0, layout_Factorial},
    {"int", 3, nullptr, 0, layout_Integral},
    {"intersect", 0, "intersect", 0, nullptr},
    {"limit", 3, nullptr, 0, layout_Limit},
    {"mod", 0, "mod", 0, nullptr},
    {"product", 3, nullptr, 0, layout_SumOrProd},
    {"sum", 3, nullptr, 0, layout_SumOrProd},
    {"union", 0, "union", 0, nullptr},
};
constexpr int kFnRows = sizeof FnTable / sizeof FnTable[0];
// Makes a change in the number of rows a deliberate one. It checks the count only; the sorted
// order has to be kept by hand.
static_assert(kFnRows == 23);
// Stands in for names starting with an ampersand that the table does not list. Its text is null,
// so the operator is shown under its own name.
const FnTransRow AmpersandOperator = {"&", 0, nullptr, 0, nullptr};

// Capitals sort before small letters in byte order, and a row out of place could be missed without
// any error. Looking up \"int\" probes rows 11, 17, 14, 15 and 16; \"intersect\" at 17 compares
// greater because \"int\" is its prefix.
int lookupChars(std::string_view name) {
    int lo = 0, hi = kFnRows - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = name.compare(FnTable[mid].name);
        if (c == 0) return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

}  // namespace

// Lays out a variable, a sign and a value side by side without gaps, as in the lower limit of a
// sum. It caps the level itself and fills out->box, but leaves the position in out to the caller.
void layout_VarOpExpr(PDBox* out, const Word* var, const Word* value, int level, std::uint32_t notation) {
    level = std::min(level, static_cast<int>(DeviceLCB->maxLevel));
    XppBox* box = newBox(XK_VAROPEXPR, level, 2, 1);
    XppIBox* b = ibox(box);
    out->box = box;
    layout_expr(var, 0, level, &b->ops[0]);
    b->notes[0].box = DeviceLCB->getNotationBox(notation, level);
    layout_expr(value, 0, level, &b->ops[1]);
    std::int64_t x = b->ops[0].box->width;
    b->notes[0].x = clampExtent(x);
    x += b->notes[0].box->width;
    b->ops[1].x = clampExtent(x);
    x += b->ops[1].box->width;
    finish_row(out->box, x);
    inherit_boxfacts(&out->box);
}

int layout_SpecialFn(XppBox** box, const Word* call, int level, int* prec) {
    const Word* head = opnd(call, 1);
    // A call whose head is itself an expression has no name to look up and is declined.
    if (!has_type(head, NAME)) return 0;
    const std::string_view name = name_chars(head);
    const int i = lookupChars(name);
    const FnTransRow* row = i >= 0 ? &FnTable[i] : nullptr;
    if (row == nullptr) {
        // The table is searched first, so a listed name takes precedence over the general
        // ampersand rule. The empty test must come before name[0] is read.
        if (name.empty() || name[0] != '&') return 0;
        row = &AmpersandOperator;
    }
    // Kind 3 rows must carry a layout function, since it is called without a test. The other kinds
    // leave it null and use the shared operator layout.
    if (row->kind == 3) return row->layout(box, call, level, prec, row);
    return layoutOperator(box, call, level, prec, row);
}

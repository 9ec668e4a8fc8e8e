#include "special.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <unordered_map>
#include <vector>

#include "format.h"
#include "lineprint.h"
#include "numconv.h"
#include "printvariant.h"
#include "printsettings.h"

Box* arraybox = nullptr;

namespace {

// The arguments of a call: the fields of its EXPSEQ.
struct Args {
    const Word* seq;
    int count;
    explicit Args(const Word* call) : seq(opnd(call, 2)) {
        count = seq != nullptr && type_of(seq) == EXPSEQ ? static_cast<int>(length_of(seq)) - 1 : 0;
    }
    DAG operator[](int i) const { return fld(seq, static_cast<Word>(i + 1)); }
};

bool multi(const Box* b) { return (b->flags & BOX_MULTILINE) != 0; }

// A picture fits when it is at most W wide, or when its main operand is
// multi-line (and the picture breaks anyway): `rest` is its width without
// the main operand's.  A multi-line operand is not measured here, since the
// row it joins lays it out anew.
bool fits(const Box* main, int rest) { return multi(main) || main->width + rest <= UsableWidth(); }

int ceil_half(int w) { return w - w / 2; }

const char* call_name(const Word* call) { return name_text(fld(call, 1)); }

// Same variable: names by spelling (kernel DAGs are not interned), anything
// else by identity.
bool same_variable(const Word* a, const Word* b) {
    if (has_type(a, NAME) && has_type(b, NAME)) return std::strcmp(name_text(a), name_text(b)) == 0;
    return a == b;
}

Box* Row() { return NewBox(); }
Box* Add(Box* row, Box* b) { return AddTailBox(row, b); }
Box* Add(Box* row, const char* text) { return AddTailBox(row, StrBox(text)); }

// The sign pictures, read row by row.
Box* IntegralSign() { return MapBox(3, 5, "  / |  |  | /  "); }
Box* SumSign() { return MapBox(5, 5, "----- \\     )   /   -----"); }
Box* ProductSign() { return MapBox(10, 5, " --------''  |  |      |  |      |  |      |  |   "); }

// The elements of a LIST (its EXPSEQ's fields).
struct Elements {
    const Word* seq = nullptr;
    int count = -1;  // -1: not a LIST
    explicit Elements(const Word* list) {
        if (!has_type(list, LIST)) return;
        seq = opnd(list, 1);
        if (has_type(seq, EXPSEQ)) count = static_cast<int>(length_of(seq)) - 1;
        else count = seq != nullptr ? 1 : 0;
    }
    DAG operator[](int i) const {
        return type_of(seq) == EXPSEQ ? fld(seq, static_cast<Word>(i + 1)) : const_cast<DAG>(seq);
    }
};

// The width of the stack that a sign `signwidth` wide and its limits
// make, centred on column c as the layouts below place them.
int centred_stack(int minimum, int signwidth, int upper, int lower) {
    int c = std::max(minimum, ceil_half(lower));
    if (upper >= 0) c = std::max(c, ceil_half(upper));
    int w = std::max(c - minimum + signwidth, c - ceil_half(lower) + lower);
    if (upper >= 0) w = std::max(w, c - ceil_half(upper) + upper);
    return w;
}

// Sum and product signs: the bound under (and above) the sign, centred on
// one column.
Box* sign_with_bounds(DAG call, int* value, Box* (*sign)(), int minimum) {
    Args a(call);
    if (a.count != 2) return nullptr;
    DAG b = a[1];
    if (!has_type(b, NAME) && !has_type(b, EQUATION)) return nullptr;
    // A bound may hold the same kind of call, nested; when the stack is too
    // wide for the summand the plain form takes the parts over.
    FormattedPart parts[4];
    Box* f = FormatPart(prec(9, 0), a[0], &parts[0]);
    Box* s = sign();
    Box* stack;
    if (has_type(b, NAME)) {
        Box* name = Settled(Format(0, b));
        int c = std::max(minimum, ceil_half(name->width));
        s->x = c - minimum;
        name->x = c - ceil_half(name->width);
        stack = VAlignBox(MB2(s, name));
    } else {
        DAG var = opnd(b, 1);
        DAG rhs = opnd(b, 2);
        Box* upper = nullptr;
        Box* lower;
        Box* row[3];
        // The stack leaves no room for the summand once it is this wide;
        // the bounds are only measured against it, as far as that needs.
        const int limit = UsableWidth() - f->width;
        // The variable's box does not depend on the bounds: when it is a
        // short row, its width is known before they are laid out; when it
        // is kept, the box the table holds once the bounds are laid out is
        // copied.
        int varwidth = -1;
        if (!multi(f)) {
            varwidth = LeafNameWidth(var);
            if (varwidth < 0) varwidth = TrialWidth(has_type(rhs, RANGE) ? prec(9, 0) : 0, var);
        }
        if (has_type(rhs, RANGE)) {
            if (!multi(f)) ExpectMeasured(opnd(rhs, 2), Measured::kWidth, limit);
            upper = FormatPart(0, opnd(rhs, 2), &parts[1]);
            if (!multi(f) && varwidth >= 0) {
                if (WidthUpTo(upper, limit) >= limit)
                    ExpectMeasured(opnd(rhs, 1), Measured::kIgnored);
                else
                    ExpectMeasured(opnd(rhs, 1), Measured::kWidth, limit, varwidth);
            } else if (!multi(f) && WidthUpTo(upper, limit) < limit) {
                ExpectMeasuredBeside(opnd(rhs, 1), limit, var, prec(9, 0));
            }
            row[2] = FormatPart(0, opnd(rhs, 1), &parts[3]);
            row[1] = StrBox(" = ");
            row[0] = FormatPart(prec(9, 0), var, &parts[2]);
        } else {
            if (!multi(f) && varwidth >= 0)
                ExpectMeasured(rhs, Measured::kWidth, limit, varwidth);
            else if (!multi(f))
                ExpectMeasuredBeside(rhs, limit, var, 0);
            row[2] = FormatPart(0, rhs, &parts[3]);
            row[1] = StrBox(" = ");
            row[0] = FormatPart(0, var, &parts[2]);
        }
        // Whether the stack leaves room for the summand is known from the
        // widths of its bounds, measured as far as that needs; when it does
        // not, the bounds have been neither laid out nor placed.
        if (!multi(f)) {
            const int uw = upper != nullptr ? WidthUpTo(upper, limit) : -1;
            const int lw = uw < limit ? RowWidthUpTo(row, 3, limit) : limit;
            if (uw >= limit || lw >= limit || centred_stack(minimum, s->width, uw, lw) >= limit) {
                HandOver(parts, 4, true);
                return nullptr;
            }
        }
        if (upper != nullptr) Settled(upper);
        lower = Settled(JB3(row[0], row[1], row[2]));
        int c = std::max(minimum, ceil_half(lower->width));
        if (upper != nullptr) c = std::max(c, ceil_half(upper->width));
        s->x = c - minimum;
        lower->x = c - ceil_half(lower->width);
        if (upper != nullptr) {
            upper->x = c - ceil_half(upper->width);
            stack = VAlignBox(MB3(upper, s, lower));
        } else {
            stack = VAlignBox(MB2(s, lower));
        }
    }
    stack->baseline = s->y + 2;  // the sign's middle row
    if (!fits(f, stack->width + 1)) return nullptr;
    *value = prec(13, 0);
    return JB3(stack, StrBox(" "), f);
}

// Index entries of array(...) and table(...) calls: the header, then one
// entry per row, indented, then "])".
Box* constructor_layout(Box* header, const Elements& entries, int* value) {
    if (entries.count == 0) {
        Add(header, "])");
        return AlignBoxContents(header);
    }
    int saved = scrindent;
    int raise = scrindent < scrwidth / 2 ? indentamt : 0;
    scrindent += raise;
    AlignBoxContents(header);
    Box* stack = NewBox();
    AddTailBox(stack, header);
    for (int i = 0; i < entries.count; ++i) {
        Box* e = Format(0, entries[i]);
        e->x = raise;
        AddTailBox(stack, e);
    }
    scrindent = saved;
    AddTailBox(stack, StrBox("])"));
    VAlignBox(stack);
    stack->baseline = 0;
    *value = 0;
    return stack;
}

bool all_equations(const Elements& e) {
    if (e.count < 0) return false;
    for (int i = 0; i < e.count; ++i)
        if (!has_type(e[i], EQUATION)) return false;
    return true;
}

bool integer_node(const Word* d) { return has_type(d, INTPOS) || has_type(d, INTNEG); }

}  // namespace

Box* FormatIntegral(DAG call, int* value) {
    Args a(call);
    if (a.count != 2) return nullptr;
    DAG r = a[1];
    DAG var = r;
    Box* hi = nullptr;
    Box* lo = nullptr;
    // The limits may hold integrals, nested; when the stack leaves no room
    // for the integrand the plain form takes the parts over.
    FormattedPart parts[4];
    if (has_type(r, EQUATION)) {
        DAG lhs = opnd(r, 1);
        DAG rhs = opnd(r, 2);
        if (!(has_type(lhs, NAME) || has_type(lhs, LOCAL) || has_type(lhs, PARAM)) || !has_type(rhs, RANGE))
            return nullptr;
        // When the integrand and the variable are short rows (names, say),
        // the room the stack has is known before the limits are laid out.
        int fw = LeafNameWidth(a[0]), vw = LeafNameWidth(lhs);
        if (fw < 0) fw = TrialWidth(0, a[0]);
        if (fw >= 0 && vw < 0) vw = TrialWidth(0, lhs);
        const int room = UsableWidth() - fw - vw - 2;
        // A kept integrand is laid out first by the deepest level of a chain
        // of integrals in the limits; the levels above copy it.  Its width
        // is known once a limit's plain form is measured, as long as nothing
        // else is laid out between that limit and the integrand (the lower
        // limit is a name or a number).
        const bool copied = fw < 0 && vw >= 0;
        const DAG low = opnd(rhs, 1);
        if (fw >= 0 && vw >= 0)
            ExpectMeasured(opnd(rhs, 2), Measured::kWidth, room - 1);
        else if (copied && (has_type(low, NAME) || has_type(low, INTPOS) || has_type(low, INTNEG)))
            ExpectMeasuredBeneath(opnd(rhs, 2), UsableWidth() - vw - 2 - 1, a[0], nullptr);
        hi = FormatPart(0, opnd(rhs, 2), &parts[0]);
        if (fw >= 0 && vw >= 0) {
            if (WidthUpTo(hi, room - 1) + 1 >= room)
                ExpectMeasured(opnd(rhs, 1), Measured::kIgnored);
            else
                ExpectMeasured(opnd(rhs, 1), Measured::kWidth, room);
        } else if (copied) {
            ExpectMeasuredBeneath(opnd(rhs, 1), UsableWidth() - vw - 2, a[0], hi);
        }
        lo = FormatPart(0, opnd(rhs, 1), &parts[1]);
        var = lhs;
    }
    Box* f = FormatPart(0, a[0], &parts[2]);
    Box* v = Settled(FormatPart(0, var, &parts[3]));
    // As for sums: the stack's width from the widths of the limits.
    if (!multi(f)) {
        const int limit = UsableWidth() - f->width - v->width - 2;  // a stack this wide leaves no room
        int w = 3;  // the sign alone
        if (hi != nullptr) {
            const int hw = WidthUpTo(hi, limit - 1);
            const int lw = hw + 1 < limit ? WidthUpTo(lo, limit) : limit;
            if (hw + 1 >= limit || lw >= limit) {
                w = limit;
            } else {
                const int c = std::max({2, ceil_half(hw), ceil_half(lw) + 1});
                w = std::max({c - 2 + 3, c - ceil_half(lw) - 1 + lw, c - ceil_half(hw) + 1 + hw});
            }
        }
        if (w >= limit) {
            HandOver(parts, 4, true);
            return nullptr;
        }
    }
    Box* stack;
    if (hi != nullptr) {
        Settled(hi);
        Settled(lo);
        Box* sign = IntegralSign();
        int c = std::max({2, ceil_half(hi->width), ceil_half(lo->width) + 1});
        sign->x = c - 2;
        lo->x = c - ceil_half(lo->width) - 1;
        hi->x = c - ceil_half(hi->width) + 1;
        stack = VAlignBox(MB3(hi, sign, lo));
    } else {
        stack = IntegralSign();
    }
    if (!multi(f) && !fits(f, v->width + stack->width + 3)) return nullptr;
    *value = prec(9, 0);
    return JB4(stack, StrBox(" "), f, JB2(StrBox(" d"), v));
}

Box* FormatSumSign(DAG call, int* value) { return sign_with_bounds(call, value, SumSign, 3); }

Box* FormatProductSign(DAG call, int* value) { return sign_with_bounds(call, value, ProductSign, 5); }

namespace {
// The chains of derivatives last taken apart: diff(diff(...(e, v[n-1])...), v[0]).
// Each inner level that is printed in its plain form takes its own chain,
// which is the rest of one of these, from here instead of taking it apart
// again.  A few are kept, since the expression of one may hold others.
// Cleared at the start of every print.
struct DerivativeChain {
    std::vector<DAG> calls;  // calls[i] has the variable vars[i]
    std::vector<DAG> vars;
    DAG e = nullptr;
    int lastcomplex = -1;     // the last variable that is not simple (below)
    std::vector<int> levels;  // levels[i]: the most levels a simple vars[i..] goes down
    std::unordered_map<const Word*, int> at;
};

// How many levels the layout of a variable goes down (a name: 1), when
// laying it out makes nothing but its box: it is a name, a number, or a
// small expression of those (calls without a special layout, indexed names,
// powers, products, sums); -1 for any other variable.  Such a box is the
// same wherever and whenever it is made, as long as the nesting limit does
// not cut it.
int SimpleVariableLevels(const Word* v, int& budget) {
    if (v == nullptr || --budget < 0) return -1;
    switch (type_of(v)) {
    case NAME: case INTPOS: case INTNEG: case RATIONAL: case FLOAT:
        return 1;
    case FUNCTION:
        if (!has_type(opnd(v, 1), NAME) || HasSpecialLayout(v) || printvariant.format_call != nullptr) return -1;
        [[fallthrough]];
    case EXPSEQ: case TABLEREF: case POWER: case PROD: case SUM: {
        int deepest = 0;
        for (Word i = 1; i < length_of(v); ++i) {
            const int l = SimpleVariableLevels(fld(v, i), budget);
            if (l < 0) return -1;
            deepest = std::max(deepest, l);
        }
        return deepest + 1;
    }
    default:
        return -1;
    }
}
constexpr int kSimpleVariableNodes = 64;
constexpr std::size_t kKeptChains = 4;
std::vector<std::shared_ptr<const DerivativeChain>> chains;  // the latest first

// The chain that holds `call`, and its index there; a chain is taken apart
// afresh from `call` when no kept one holds it.
std::pair<std::shared_ptr<const DerivativeChain>, int> ChainAt(DAG call, const char* name) {
    Args a(call);
    for (std::size_t k = 0; k < chains.size(); ++k) {
        const DerivativeChain& c = *chains[k];
        const auto it = c.at.find(call);
        if (it == c.at.end()) continue;
        const std::size_t i = static_cast<std::size_t>(it->second);
        const DAG inner = i + 1 < c.calls.size() ? c.calls[i + 1] : c.e;
        if (c.calls[i] != call || c.vars[i] != a[1] || inner != a[0]) continue;
        std::rotate(chains.begin(), chains.begin() + static_cast<std::ptrdiff_t>(k),
                    chains.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        return {chains.front(), it->second};
    }
    auto c = std::make_shared<DerivativeChain>();
    c->calls.push_back(call);
    c->vars.push_back(a[1]);
    DAG e = a[0];
    while (has_type(e, FUNCTION) && spelled(opnd(e, 1), name) && Args(e).count == 2) {
        Args inner(e);
        c->calls.push_back(e);
        c->vars.push_back(inner[1]);
        e = inner[0];
    }
    c->e = e;
    c->levels.assign(c->calls.size(), 0);
    int deepest = 0;
    for (std::size_t i = c->calls.size(); i-- > 0;) {
        c->at.emplace(c->calls[i], static_cast<int>(i));
        int budget = kSimpleVariableNodes;
        const int l = SimpleVariableLevels(c->vars[i], budget);
        if (l < 0 && c->lastcomplex < 0) c->lastcomplex = static_cast<int>(i);
        deepest = std::max(deepest, l);
        c->levels[i] = deepest;
    }
    if (chains.size() == kKeptChains) chains.pop_back();
    chains.insert(chains.begin(), c);
    return {std::move(c), 0};
}
}  // namespace

void ForgetDerivativeChain() { chains.clear(); }

Box* FormatDiff(DAG call, int* value) {
    Args a(call);
    if (a.count != 2 || !has_type(a[1], NAME)) return nullptr;
    const char* name = call_name(call);
    // The variables from the outermost inward, and the innermost expression.
    const auto [chain, at] = ChainAt(call, name);
    const std::size_t from = static_cast<std::size_t>(at);
    const DAG* vars = chain->vars.data() + from;
    const std::size_t count = chain->vars.size() - from;
    const DAG e = chain->e;
    // When every variable is simple and none is shown cut, the expression is
    // laid out first, and the layout gives up as soon as the first row of
    // the denominator leaves no room for it: a level printed in its plain
    // form then costs a row, not the whole chain below it.
    Box* body = nullptr;
    int limit = -1;  // a denominator this wide leaves no room
    if (chain->lastcomplex < static_cast<int>(from) && fmtnest + chain->levels[from] + 1 < kMaxNesting) {
        body = Format(prec(9, 0), e);
        if (!multi(body)) limit = UsableWidth() - body->width - 1;
    }
    const int W = UsableWidth();
    // The first row of the denominator, as far as it goes: the row is at
    // least as wide as that.
    int col = 0;
    bool rowdone = false;
    Box* seen = nullptr;  // the last piece counted in it
    Box* den = Row();
    for (std::size_t i = 0; i < count;) {
        std::size_t j = i + 1;
        while (j < count && same_variable(vars[j], vars[i])) ++j;
        int run = static_cast<int>(j - i);
        if (run == 1) {
            Add(den, " d");
            Add(den, Format(prec(9, 0), vars[i]));
        } else {
            Box* dv = JB2(StrBox(" d"), Format(0, vars[i]));
            Add(den, AlignExponent(MB2(dv, StrBox(IntToString("%d", run)))));
        }
        i = j;
        if (limit >= 0 && !rowdone) {
            for (Box* c = seen == nullptr ? den->first : seen->next; c != nullptr; c = c->next) {
                seen = c;
                if ((c->flags & BOX_PENDING) || ((c->flags & BOX_MULTILINE) && c->first != nullptr)) {
                    // A variable that breaks is taken apart by the row: the
                    // row is not counted here.
                    limit = -1;
                    break;
                }
                if (col + c->width > W && c != den->first) {
                    rowdone = true;
                    break;
                }
                col += c->width;
            }
            if (rowdone && col >= limit) return nullptr;
        }
    }
    Settled(AlignBoxContents(den));
    int order = static_cast<int>(count);
    Box* num = StrBox(" d");
    if (order > 1) num = AlignExponent(MB2(num, StrBox(IntToString("%d", order))));
    num->x = (den->width - num->width + 1) / 2;
    Box* bar = HRunBox(den->width + 1, '-');
    den->x = 0;
    Box* frac = VAlignBox(MB3(num, bar, den));
    frac->baseline = num->height;
    if (body == nullptr) body = Format(prec(9, 0), e);
    if (!fits(body, frac->width + 1)) return nullptr;
    *value = prec(13, 0);
    return JB3(frac, StrBox(" "), body);
}

Box* FormatLimit(DAG call, int* value) {
    Args a(call);
    if (a.count != 2 && a.count != 3) return nullptr;
    DAG eq = a[1];
    if (!has_type(eq, EQUATION)) return nullptr;
    if (a.count == 3 && !has_type(a[2], NAME)) return nullptr;
    // The point may hold a limit, nested; when the row under the name
    // breaks, the plain form takes the parts over.
    FormattedPart parts[3];
    Box* lower = Row();
    Add(lower, FormatPart(0, opnd(eq, 1), &parts[0]));
    Add(lower, " -> ");
    ExpectMeasured(opnd(eq, 2), Measured::kSpan);
    Add(lower, FormatPart(prec(9, -1), opnd(eq, 2), &parts[1]));
    if (a.count == 3) {
        const char* dir = name_text(a[2]);
        if (std::strcmp(dir, "left") == 0) {
            Add(lower, "-");
        } else if (std::strcmp(dir, "right") == 0) {
            Add(lower, "+");
        } else {
            Add(lower, ",");
            Add(lower, StrBox(dir));
        }
    }
    Add(lower, " ");
    std::vector<Box*> pieces;
    for (Box* c = lower->first; c != nullptr; c = c->next) pieces.push_back(c);
    if (RowBreaks(pieces.data(), static_cast<int>(pieces.size()))) {
        HandOver(parts, 2, true);
        return nullptr;
    }
    AlignBoxContents(lower);
    Box* stack = VAlignBox(MB2(StrBox(call_name(call)), lower));
    stack->baseline = 0;
    Box* f = FormatPart(0, a[0], &parts[2]);
    if (!fits(f, stack->width)) {
        HandOver(&parts[2], 1, true);
        return nullptr;
    }
    *value = prec(11, 1);
    return JB2(stack, f);
}

Box* FormatInfixCall(DAG call, int* value) {
    Args a(call);
    if (a.count != 2) return nullptr;
    Box* row = Row();
    Add(row, Format(prec(9, 0), a[0]));
    Add(row, " ");
    Add(row, call_name(call));
    Add(row, " ");
    Add(row, Format(prec(9, 0), a[1]));
    *value = prec(11, 1);
    return AlignBoxContents(row);
}

Box* FormatDollar(DAG call, int* value) {
    Args a(call);
    if (a.count != 2) return nullptr;
    *value = prec(9, 0);
    return JB3(Format(prec(9, 0), a[0]), StrBox("$"), Format(prec(9, 0), a[1]));
}

Box* FormatCompose(DAG call, int* value) {
    Args a(call);
    if (a.count < 2) return nullptr;
    Box* row = Row();
    for (int i = 0; i < a.count; ++i) {
        if (i > 0) Add(row, "@");
        Add(row, Format(prec(9, 0), a[i]));
    }
    *value = prec(9, 0);
    return AlignBoxContents(row);
}

Box* FormatRepeatedCompose(DAG call, int* value) {
    Args a(call);
    if (a.count != 2) return nullptr;
    Box* n = JB3(StrBox("("), Format(0, a[1]), StrBox(")"));
    *value = prec(5, 1);
    return AlignExponent(MB2(Format(prec(9, 0), a[0]), n));
}

Box* FormatFactorial(DAG call, int* value) {
    Args a(call);
    if (a.count != 1) return nullptr;
    *value = prec(9, 0);
    return JB2(Format(prec(8, -1), a[0]), StrBox("!"));
}

Box* FormatNeutralOp(DAG call, int* value) {
    Args a(call);
    if (a.count == 2) return FormatInfixCall(call, value);
    if (a.count != 1) return nullptr;
    *value = prec(11, -1);
    return JB3(StrBox(call_name(call)), StrBox(" "), Format(prec(9, 0), a[0]));
}

Box* FormatVector(DAG call, int* value) {
    Args a(call);
    if (a.count != 1 || !has_type(a[0], LIST)) return nullptr;
    *value = 0;
    return JB3(StrBox("[ "), Format(0, opnd(a[0], 1)), StrBox(" ]"));
}

namespace {
Box* Grid(DAG list, std::vector<FormattedPart>& parts);
}

Box* FormatMatrix(DAG call, int* value) {
    Args a(call);
    if (a.count != 1) return nullptr;
    Elements rows(a[0]);
    if (rows.count < 1) return nullptr;
    int columns = -1;
    for (int i = 0; i < rows.count; ++i) {
        Elements row(rows[i]);
        if (row.count < 1 || (columns >= 0 && row.count != columns)) return nullptr;
        columns = row.count;
    }
    *value = 0;
    // The row lists take over the entries the grid laid out: an entry that
    // is itself a matrix would otherwise be laid out twice per level.
    const std::size_t mark = TakingHandedOver::Mark();
    std::vector<FormattedPart> entries;
    if (Box* b = Grid(a[0], entries)) return b;
    HandOver(entries.data(), static_cast<int>(entries.size()));
    TakingHandedOver take(mark);
    return OutMatrix2(a[0]);
}

Box* OutMatrix1(DAG list) {
    std::vector<FormattedPart> entries;
    return Grid(list, entries);
}

namespace {
// The bracketed grid, its entries laid out into `parts` as far as it got.
Box* Grid(DAG list, std::vector<FormattedPart>& parts) {
    Elements rows(list);
    if (rows.count < 1 || Elements(rows[0]).count < 0) {
        Printf1("Internal error in OutMatrix, invalid structure\n");
        return nullptr;
    }
    const int ncols = Elements(rows[0]).count;
    std::vector<std::vector<Box*>> grid(static_cast<std::size_t>(rows.count));
    std::vector<int> colwidth(static_cast<std::size_t>(ncols), 0);
    for (int i = 0; i < rows.count; ++i) {
        Elements row(rows[i]);
        for (int j = 0; j < row.count && j < ncols; ++j) {
            parts.emplace_back();
            Box* e = FormatPart(0, row[j], &parts.back());
            if (e == nullptr) {
                Printf1("Internal error in OutMatrix\n");
                return nullptr;
            }
            if (multi(e)) return nullptr;
            grid[static_cast<std::size_t>(i)].push_back(e);
            colwidth[static_cast<std::size_t>(j)] = std::max(colwidth[static_cast<std::size_t>(j)], e->width);
        }
    }
    std::vector<int> colstart(static_cast<std::size_t>(ncols), 0);
    int width = 0;
    for (int j = 0; j < ncols; ++j) {
        colstart[static_cast<std::size_t>(j)] = width + 2 * j;
        width += colwidth[static_cast<std::size_t>(j)];
    }
    width += 2 * (ncols - 1);
    if (width + 4 >= UsableWidth()) return nullptr;

    arraybox = NewBox();
    int y = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        Box* row = NewBox();
        int base = 0;
        for (Box* e : grid[i]) base = std::max(base, e->baseline);
        int height = 0;
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            Box* e = grid[i][j];
            e->x = colstart[j] + (colwidth[j] - e->width + 1) / 2;
            e->y = base - e->baseline;
            height = std::max(height, e->y + e->height);
            AddTailBox(row, e);
        }
        row->width = width;
        row->height = height;
        row->baseline = base;
        if (i > 0) ++y;  // one empty row between matrix rows
        row->y = y;
        y += height;
        AddTailBox(arraybox, row);
    }
    arraybox->width = width;
    arraybox->height = y;
    arraybox->baseline = y / 2;

    char* left = StringAlloc(static_cast<std::size_t>(2 * y) + 1);
    char* right = StringAlloc(static_cast<std::size_t>(2 * y) + 1);
    for (int r = 0; r < y; ++r) {
        std::memcpy(left + 2 * r, "[ ", 2);
        std::memcpy(right + 2 * r, " ]", 2);
    }
    return BracketAlign(MB3(MapBox(2, y, left), arraybox, MapBox(2, y, right)));
}
}  // namespace

Box* OutMatrix2(DAG list) {
    Elements rows(list);
    Box* stack = NewBox();
    std::vector<Box*> made;
    for (int i = 0; i < rows.count; ++i) {
        Elements row(rows[i]);
        Box* r = Row();
        Add(r, "[");
        for (int j = 0; j < row.count; ++j) {
            if (j > 0) Add(r, ", ");
            Box* e = Format(0, row[j]);
            if (e == nullptr) return nullptr;
            Add(r, e);
        }
        Add(r, "]");
        Settled(AlignBoxContents(r));
        if (i > 0) made.push_back(StrBox(" "));
        made.push_back(r);
    }
    int widest = 0;
    for (Box* b : made) widest = std::max(widest, b->width);
    for (Box* b : made) {
        b->x = (widest - b->width) / 2;
        AddTailBox(stack, b);
    }
    VAlignBox(stack);
    stack->baseline = made.empty() ? 0 : made.front()->baseline;
    return stack;
}

Box* FormatArrayCall(DAG call, int* value) {
    Args a(call);
    if (a.count != 2 && a.count != 3) return nullptr;
    const int at = a.count - 2;  // the bounds
    if (a.count == 3 && !has_type(a[0], NAME)) return nullptr;
    Elements bounds(a[at]);
    Elements entries(a[at + 1]);
    if (bounds.count < 0) return nullptr;
    for (int i = 0; i < bounds.count; ++i) {
        DAG r = bounds[i];
        if (!has_type(r, RANGE) || !integer_node(opnd(r, 1)) || !integer_node(opnd(r, 2))) return nullptr;
    }
    if (!all_equations(entries)) return nullptr;
    Box* header = Row();
    Add(header, "array(");
    if (a.count == 3) {
        Add(header, Format(0, a[0]));
        Add(header, ",");
    }
    // The bounds are separated by commas; ", " leads to the entries.
    for (int i = 0; i < bounds.count; ++i) {
        if (i > 0) Add(header, ",");
        Add(header, Format(0, bounds[i]));
    }
    Add(header, ", ");
    Add(header, "[");
    return constructor_layout(header, entries, value);
}

Box* FormatTableCall(DAG call, int* value) {
    Args a(call);
    if (a.count != 1 && a.count != 2) return nullptr;
    if (a.count == 2 && !has_type(a[0], NAME)) return nullptr;
    Elements entries(a[a.count - 1]);
    if (!all_equations(entries)) return nullptr;
    Box* header = Row();
    Add(header, "table(");
    if (a.count == 2) {
        Add(header, Format(0, a[0]));
        Add(header, ",");
    }
    Add(header, "[");
    return constructor_layout(header, entries, value);
}

const SpecialFunc specialfuncs[] = {
    {"int", FormatIntegral},      {"Int", FormatIntegral},
    {"sum", FormatSumSign},       {"Sum", FormatSumSign},
    {"product", FormatProductSign}, {"Product", FormatProductSign},
    {"diff", FormatDiff},         {"Diff", FormatDiff},
    {"limit", FormatLimit},       {"Limit", FormatLimit},
    {"union", FormatInfixCall},   {"intersect", FormatInfixCall},
    {"minus", FormatInfixCall},   {"mod", FormatInfixCall},
    {"@", FormatCompose},         {"@@", FormatRepeatedCompose},
    {"$", FormatDollar},          {"factorial", FormatFactorial},
    {"VECTOR", FormatVector},     {"MATRIX", FormatMatrix},
    {"ARRAY", FormatArrayCall},   {"TABLE", FormatTableCall},
    {nullptr, nullptr},
};

namespace {
// The special layout of a call's name, or null.
SpecialLayout LayoutOf(const Word* call) {
    DAG f = opnd(call, 1);
    if (!has_type(f, NAME)) return nullptr;
    const char* name = name_text(f);
    for (const SpecialFunc* s = specialfuncs; s->name != nullptr; ++s)
        if (std::strcmp(s->name, name) == 0) return s->layout;
    return name[0] == '&' ? FormatNeutralOp : nullptr;
}
}  // namespace

Box* PSpecialFuncs(DAG call, int* value) {
    SpecialLayout layout = LayoutOf(call);
    return layout != nullptr ? layout(call, value) : nullptr;
}

bool HasSpecialLayout(const Word* call) { return LayoutOf(call) != nullptr; }

Box* FormatTable(DAG, DAG) { return StrBox("[tables and arrays not printed here]"); }

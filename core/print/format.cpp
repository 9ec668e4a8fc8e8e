#include "format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "area.h"
#include "display.h"
#include "label.h"
#include "lineprint.h"
#include "numconv.h"
#include "output.h"
#include "printsettings.h"
#include "printvariant.h"

volatile int intr_flag = 0;

namespace {
// Integer v (|v| < 10000) by shape: kernel results are not the permanent
// constants, so numbers are never compared by address.
bool IsInt(const Word* d, int v) {
    if (d == nullptr || length_of(d) != 2) return false;
    if (v >= 0) return type_of(d) == INTPOS && d[1] == static_cast<Word>(v);
    return type_of(d) == INTNEG && d[1] == static_cast<Word>(-v);
}

// consneg that never reads beyond a short node.
int Negative(const Word* d) {
    if (d == nullptr) return 0;
    const Word t = type_of(d);
    if (t == INTNEG) return 1;
    const Word* top = t == RATIONAL || t == FLOAT ? opnd(d, 1) : nullptr;
    return top != nullptr && type_of(top) == INTNEG;
}

bool IsUnitInt(const Word* d) { return IsInt(d, 1) || IsInt(d, -1); }

bool IsNumber(const Word* d) {
    if (d == nullptr) return false;
    const Word t = type_of(d);
    return t == INTPOS || t == INTNEG || t == RATIONAL || t == FLOAT;
}

Box* Row(Box* child) { return AlignBoxContents(AddTailBox(NewBox(), child)); }

Box* Append(Box* row, Box* child) { return AddTailBox(row, child); }
Box* Append(Box* row, const char* text) { return AddTailBox(row, StrBox(text)); }

// The calls printed in the plain call form, with the indentation and the
// procedure they were formatted in, whose special layout did not fit.  A special layout that does not fit
// formats operands before giving up, and the plain form formats them again;
// remembering the outcome keeps a call nested in the bound of another call
// from costing twice per level.
struct PlainCallHash {
    std::size_t operator()(const std::tuple<Word, int, Word>& k) const {
        const std::uint64_t a = std::get<0>(k), b = static_cast<std::uint32_t>(std::get<1>(k)), c = std::get<2>(k);
        return static_cast<std::size_t>(((a << 32 | c) ^ (b * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull >> 17);
    }
};
std::unordered_set<std::tuple<Word, int, Word>, PlainCallHash> plain_calls;

// The boxes special layouts handed over as they gave up; Format takes those
// from handed_base on.
std::vector<FormattedPart> handed;
std::size_t handed_base = 0;
// How many parts HandOver has left out because something was cut in them.
long parts_left_cut = 0;

// The measurement that the special layout being laid out will make of the
// box of its next operand (ExpectMeasured).
struct Expectation {
    DAG d = nullptr;
    int nest = 0;
    Measured how = Measured::kIgnored;
    int limit = 0;
    int lead = -1;
    // When not null, the leading piece is the box Format(lead_context,
    // lead_of) copies from the table where the usable width is lead_usable:
    // its width is read when the measurement is made (ExpectMeasuredBeside).
    // With lead_in_limit, the limit is less that width instead, and with
    // `above`, the layout gives up whatever the box is when the box above
    // leaves no room (ExpectMeasuredBeneath).
    const Word* lead_of = nullptr;
    int lead_context = 0;
    int lead_usable = 0;
    int lead_indent = 0;
    const Word* lead_proc = nullptr;
    bool lead_in_limit = false;
    Box* above = nullptr;
};
Expectation expected;

// A call nested in the bounds of special layouts deeper than the nesting
// limit allows to hand their parts over: each level gives up, and its plain
// form lays the operands out again down to the limit, only for the level
// above to measure the row, find it too wide and give up as well.  Laid out
// that way every level costs the whole chain below it.  So a plain form
// whose box will only be measured first lays its operands out with the
// nodes some levels below it replaced by markers, each as wide as the
// usable width and one more: every row around a marker breaks, and the
// rows before it are the rows the whole layout has.  That box stands for
// the whole layout when both lead to the same outcome:
//  - the layout of the operands, and of everything below a marker as far
//    as the nesting limit, does nothing but make boxes: every node there is
//    of a kind laid out as a plain row (names, numbers, calls printed in
//    their plain form, sequences, relations, ranges, lists, sets, indexed
//    names; beside the chain also short sums, products, powers and calls
//    with special layouts of such nodes, laid out whole, which make
//    nothing but their boxes and the plain forms they note), none is kept
//    in the table of formatted nodes (with labelling off, where a kept box
//    is copied only where it is the box laying the node out would give,
//    being kept changes nothing), and the parts
//    handed over that are still to be taken are names or numbers, whose
//    boxes are the same wherever they are made;
//  - below every marker a chain of such nodes reaches past the nesting
//    limit, so the whole layout cuts there too, and its texts make the row
//    around the marker wider than the usable width;
//  - no marker lies in an element of a sequence that is kept whole;
//  - the measurement is decided before the first marker: a row ends at
//    least as wide as the limit on pieces that both layouts have, whatever
//    the widest piece of the whole row makes the indent of its rows.
// Anything else and the operands are laid out in full, as they would have
// been; nothing the first attempt did is left behind.
struct Abandon {};
struct Speculation {
    bool on = false;
    int below = 0;  // a node whose parent is this deep or deeper is a marker
    std::vector<Box*> markers;
    std::vector<std::pair<std::size_t, DAG>> taken;  // handed parts taken, to give back
};
Speculation spec;
// Which of the marker depths PlainFormMeasured tries first.
int marker_depth_start = 0;

// For each node below a marker: how many levels down from it (itself the
// first) every node is laid out as a plain row, the longest chain of nodes
// below it (itself included), and the longest such chain that passes no
// power.  A node whose box is copied from the table of formatted nodes is
// a leaf: nothing below it is laid out.  A node that blocks the levels does
// so only while it is laid out as it was: a call whose special layout would
// still be tried until it is in plain_calls, a kept node until its box is
// in the table.  A power is not a row: its exponent is set above its base.
// It counts as one only when it is short and plain rows all the way down (a
// variable i^2), so that its box is the same wherever it is made; any other
// blocks the levels.
struct Quietness {
    int levels;
    int height;
    int chain;
    const Word* blocker;
    int blocked_as;  // the NodeKind the blocker had
};
constexpr int kQuietMost = 1 << 28;
std::unordered_map<const Word*, Quietness> quietness;
int quiet_indent = 0;
DAG quiet_proc = nullptr;

// kTerms: a sum or product, laid out from its terms and factors.  Like a
// power, it and a call whose special layout would be tried (kLayout) count
// as rows only where they are short and plain rows all the way down: then
// their boxes are the same wherever they are made, and they are laid out
// whole beside the markers.
enum class NodeKind { kLeaf, kRow, kTerms, kLayout, kOther };

// With labelling off every box on one line is kept for the later uses of
// its node, and a result nested past the nesting limit must not show what
// depends on which layout of a node came first.  So a kept box is copied
// only where laying its node out would give the same box: a box that shows
// nothing cut, where the nesting limit would cut nothing below the node
// either (the table keeps how deep its layout reached); a box that shows
// something cut, only at the nesting, indentation and procedure it was made
// in (such boxes are kept apart from the table, by all four).  Copying is
// then the same as laying the node out, and the layout with markers may
// pass through kept nodes.
bool unlabelled = false;
std::unordered_map<const Word*, int> kept_depth;
struct CutKey {
    const Word* d;
    int nest, indent;
    const Word* proc;
    bool operator==(const CutKey&) const = default;
};
struct CutKeyHash {
    std::size_t operator()(const CutKey& k) const {
        const std::uint64_t a = dagref(k.d), b = static_cast<std::uint32_t>(k.nest),
                            c = static_cast<std::uint32_t>(k.indent), e = dagref(k.proc);
        return static_cast<std::size_t>(((a << 32 ^ e) + (b << 16 ^ c) * 0x9e3779b97f4a7c15ull) *
                                            0xff51afd7ed558ccdull >> 17);
    }
};
struct CutBox {
    Box* box;
    int value;
    int depth;
};
// With labelling on, the boxes that show something cut of the nodes the
// table does not keep are kept here too.
std::unordered_map<CutKey, CutBox, CutKeyHash> cut_boxes;
// Markers placed so far: a box laid out around one is never kept.
long markers_placed = 0;

CutKey CutKeyHere(const Word* d) { return {d, fmtnest, scrindent, pproc}; }

bool TriesLayout(const Word* call) {
    return HasSpecialLayout(call) && !plain_calls.contains(std::make_tuple(dagref(call), scrindent, dagref(pproc)));
}

// Whether Format copies the box of d from the table of formatted nodes here
// instead of laying d out.
bool StoredHere(const Word* d) {
    int value = 0;
    const Box* stored = CheckFormatted(d, &value);
    return stored != nullptr && stored->width <= UsableWidth();
}

NodeKind KindOf(const Word* d) {
    switch (type_of(d)) {
    case NAME: case INTPOS: case INTNEG: case RATIONAL: case FLOAT:
        return NodeKind::kLeaf;
    case FUNCTION:
        if (printvariant.format_call != nullptr) return NodeKind::kOther;
        if (TriesLayout(d)) return NodeKind::kLayout;
        break;
    case EXPSEQ:
        for (Word i = 1; i < length_of(d); ++i)
            if (has_type(fld(d, i), EXPSEQ)) return NodeKind::kOther;
        break;
    case TABLEREF: case CATENATE: case EQUATION: case INEQUAT: case LESSEQ: case LESSTHAN:
    case AND: case OR: case NOT: case RANGE: case LIST: case SET: case UNEVAL: case POWER: case SUM: case PROD:
        break;
    default:
        return NodeKind::kOther;
    }
    if (!unlabelled && (KeepsFormatted(d) || Lookup(d) != nullptr)) return NodeKind::kOther;
    return type_of(d) == SUM || type_of(d) == PROD ? NodeKind::kTerms : NodeKind::kRow;
}

// The operands the plain row of a node lays out (of a sum or product, its
// terms and factors with their coefficients and exponents).
template <class F>
void ForEachOperand(const Word* d, F f) {
    switch (type_of(d)) {
    case FUNCTION: case TABLEREF: case CATENATE: case EQUATION: case INEQUAT: case LESSEQ:
    case LESSTHAN: case AND: case OR: case RANGE: case POWER:
        if (DAG a = opnd(d, 1)) f(a);
        if (DAG b = opnd(d, 2)) f(b);
        break;
    case NOT: case LIST: case SET: case UNEVAL:
        if (DAG a = opnd(d, 1)) f(a);
        break;
    case EXPSEQ: case SUM: case PROD:
        for (Word i = 1; i < length_of(d); ++i)
            if (DAG a = fld(d, i)) f(a);
        break;
    default:
        break;
    }
}

// Whether d and everything below it, at most kTrialNodes nodes counted
// along every path, are names, numbers and rows, sums, products and calls
// of them: their boxes depend on nothing but the indentation, the procedure
// and the nesting.
bool PlainThrough(const Word* root) {
    std::vector<const Word*> todo{root};
    for (int seen = 0; !todo.empty(); ++seen) {
        const Word* d = todo.back();
        todo.pop_back();
        if (seen >= kTrialNodes) return false;
        const NodeKind kind = KindOf(d);
        if (kind == NodeKind::kLeaf) continue;
        if (kind == NodeKind::kOther) return false;
        ForEachOperand(d, [&](const Word* c) { todo.push_back(c); });
    }
    return true;
}

// How the layout with markers lays d out: as KindOf says, except that a
// node whose box is copied from the table is a leaf.
// With labelling off a row is laid out as plain rows whether or not its box
// is copied (the copy is the same box), and a node of another kind counts
// as a leaf where the table holds its box (should the copy be refused where
// the nesting limit is near, laying it out under markers gives up).
NodeKind LaidOutAs(const Word* d) {
    const NodeKind kind = KindOf(d);
    if (unlabelled && kind != NodeKind::kLayout && kind != NodeKind::kOther) return kind;
    return StoredHere(d) ? NodeKind::kLeaf : kind;
}

bool QuietKnown(const Word* d) {
    const auto it = quietness.find(d);
    if (it == quietness.end()) return false;
    const Quietness& q = it->second;
    return q.blocker == nullptr || static_cast<int>(LaidOutAs(q.blocker)) == q.blocked_as;
}

const Quietness& QuietnessOf(const Word* root) {
    if (quiet_indent != scrindent || quiet_proc != pproc) {
        quietness.clear();
        quiet_indent = scrindent;
        quiet_proc = pproc;
    }
    std::vector<std::pair<const Word*, bool>> todo{{root, false}};
    while (!todo.empty()) {
        auto& [d, expanded] = todo.back();
        if (QuietKnown(d)) {
            todo.pop_back();
            continue;
        }
        const NodeKind kind = LaidOutAs(d);
        const bool terms = kind == NodeKind::kTerms || kind == NodeKind::kLayout;
        if ((kind == NodeKind::kRow || terms) && !expanded) {
            expanded = true;
            const Word* parent = d;
            ForEachOperand(parent, [&](const Word* c) {
                if (!QuietKnown(c)) todo.emplace_back(c, false);
            });
            continue;
        }
        Quietness q{0, 1, 1, nullptr, 0};
        if (kind == NodeKind::kLeaf) {
            q.levels = kQuietMost;
        } else if (kind == NodeKind::kOther) {
            q.blocker = d;
            q.blocked_as = static_cast<int>(kind);
        } else if (kind == NodeKind::kRow || terms) {
            q.levels = kQuietMost;
            ForEachOperand(d, [&](const Word* c) {
                const Quietness& below = quietness.at(c);
                if (below.levels + 1 < q.levels) {
                    q.levels = below.levels + 1;
                    q.blocker = below.blocker;
                    q.blocked_as = below.blocked_as;
                }
                q.height = std::max(q.height, std::min(below.height + 1, kQuietMost));
                q.chain = std::max(q.chain, std::min(below.chain + 1, kQuietMost));
            });
            if (type_of(d) == POWER || terms) {
                q.chain = 0;
                if (q.levels < kQuietMost || q.height > kTrialNodes) q.levels = 0;
                if (q.levels == 0 && kind == NodeKind::kLayout) {
                    q.blocker = d;
                    q.blocked_as = static_cast<int>(kind);
                }
            }
        }
        quietness[d] = q;
        todo.pop_back();
    }
    return quietness.at(root);
}

// Whether a marker may stand for node d, laid out `level` levels deep.
bool MayStandFor(DAG d, int level) {
    const int needed = kMaxNesting + 2 - level;  // d down to the first node cut
    if ((kMaxNesting + 1 - level) / 2 <= UsableWidth()) return false;
    const Quietness& q = QuietnessOf(d);
    return q.levels >= needed && q.chain >= needed + 1;
}

// Whether node d, laid out `level` levels deep, is laid out as plain rows
// all the way down and ends well above the nesting limit: a short operand
// beside the chain (a variable g(i)), whose box is the same in both layouts.
bool PlainAndShort(DAG d, int level) {
    const Quietness& q = QuietnessOf(d);
    return q.levels >= q.height && level + q.height + 2 < kMaxNesting;
}

bool IsMarker(const Box* b) {
    return std::find(spec.markers.begin(), spec.markers.end(), b) != spec.markers.end();
}

bool OnSeveralLines(const Box* b) { return (b->flags & BOX_MULTILINE) || (b->flags & BOX_PENDING); }

// Whether a piece of a row is the same in the box laid out with markers as
// in the whole layout: a leaf that is no marker, or a one-line box that holds
// none (looked for among at most a few hundred boxes).
bool SharedPiece(const Box* c) {
    if (c->first == nullptr) return !IsMarker(c);
    if (OnSeveralLines(c)) return false;
    std::vector<const Box*> todo{c};
    for (int seen = 0; !todo.empty(); ++seen) {
        const Box* b = todo.back();
        todo.pop_back();
        if (seen > 256 || IsMarker(b)) return false;
        for (const Box* k = b->first; k != nullptr; k = k->next) todo.push_back(k);
    }
    return true;
}

// Whether the measurement of the box laid out with markers is certain to
// make the layout give up, as the whole box would.
bool SureToGiveUp(Box* box, const Expectation& e) {
    if (e.how != Measured::kWidth) return true;
    return RowsReach(box, e.lead, e.limit, SharedPiece, IsMarker);
}
}  // namespace

void ExpectMeasured(DAG d, Measured how, int limit, int lead) { expected = {d, fmtnest, how, limit, lead}; }

bool ExpectMeasuredBeside(DAG d, int limit, DAG lead, int lead_context) {
    if (lead == nullptr) return false;
    for (std::size_t i = handed_base; i < handed.size(); ++i)
        if (handed[i].d == lead) return false;  // would be taken rather than copied
    expected = {d, fmtnest, Measured::kWidth, limit, -1, lead, lead_context, UsableWidth(), scrindent, pproc};
    return true;
}

bool ExpectMeasuredBeneath(DAG d, int room, DAG lead, Box* above) {
    if (!ExpectMeasuredBeside(d, room, lead, 0)) return false;
    expected.lead_in_limit = true;
    expected.above = above;
    return true;
}

int LeafNameWidth(const Word* d) {
    if (!has_type(d, NAME)) return -1;
    const char* text = name_text(d);
    const std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) < 32) return -1;
    return n + 2 < static_cast<std::size_t>(std::max(UsableWidth(), 0)) ? static_cast<int>(n) : -1;
}

// ------------------------------------------------------------ predicates

int IsOrderTerm(const Word* d) {
    if (d == nullptr || type_of(d) != FUNCTION) return 0;
    const Word* args = opnd(d, 2);
    return is_print_name(opnd(d, 1), PN_O) && args != nullptr && type_of(args) == EXPSEQ &&
           length_of(args) == 2 && IsInt(fld(args, 1), 1);
}

int CheckForName(const Word* seq, const char* text) {
    if (seq == nullptr || type_of(seq) != EXPSEQ) return 0;
    for (Word i = 1; i < length_of(seq); ++i) {
        const Word* x = fld(seq, i);
        if (spelled(x, text)) return 1;
    }
    return 0;
}

// ------------------------------------------------------------ pieces

Box* parenthesize(int context, int value, Box* box) {
    if (context == 0 || value <= context) return box;
    Box* left;
    Box* right;
    if (!(box->flags & BOX_MULTILINE) && box->width + 2 < UsableWidth() && box->height > 2) {
        const int h = box->height;
        char* l = StringAlloc(static_cast<std::size_t>(h));
        char* r = StringAlloc(static_cast<std::size_t>(h));
        std::memset(l, '|', static_cast<std::size_t>(h));
        std::memset(r, '|', static_cast<std::size_t>(h));
        l[0] = '/';
        r[0] = '\\';
        l[h - 1] = '\\';
        r[h - 1] = '/';
        left = MapBox(1, h, l);
        right = MapBox(1, h, r);
    } else {
        left = StrBox("(");
        right = StrBox(")");
    }
    Box* b = JB3(left, box, right);
    b->flags |= BOX_PARENS;
    return b;
}

Box* AddNumberBox(Box* box, DAG e) {
    Box* n;
    switch (e != nullptr ? type_of(e) : 0) {
    case INTPOS: case INTNEG: n = IntToBox(e, 0); break;
    case RATIONAL: n = RationalToBox(e, 0); break;
    case FLOAT: n = FloatToBox(e, 0); break;
    default: n = StrBox("Something weird in the exponent of a PROD"); break;
    }
    return AddTailBox(box, n);
}

Box* FormatProduct(int alone, DAG base, DAG e) {
    if (!IsUnitInt(e)) return AlignExponent(AddNumberBox(Row(Format(prec(8, -1), base)), e));
    Box* b;
    if (alone) {
        b = Format(0, base);
        if ((b->flags & BOX_MULTILINE) && b->first != nullptr && !(b->flags & BOX_PARENS)) {
            b = JB3(StrBox("("), b, StrBox(")"));
            b->flags |= BOX_PARENS;
        }
    } else {
        b = Format(prec(9, 0), base);
    }
    return Row(b);
}

Box* BuildFrac(Box* n, Box* d) {
    if (d->first == nullptr) return n;
    // The part whose layout was put off is measured only when the other
    // part leaves the answer open: a row that joins the fraction's row is
    // laid out anew there anyway.
    Box* sure = (n->flags & BOX_PENDING) ? d : n;
    Box* other = sure == n ? d : n;
    auto one_char = [](Box* b) { return Settled(b)->width == 1 && b->height == 1; };
    auto low = [](Box* b) { return Settled(b)->height <= 1; };
    if (one_char(sure) && one_char(other)) return JB3(n, StrBox("/"), d);
    if ((n->flags | d->flags) & BOX_MULTILINE) {
        if (low(sure) || low(other)) return JB3(n, StrBox("/"), d);
        return JB2(n, JB2(MapBox(5, 3, "   /   /   /   "), d));
    }
    return StackFraction(n, d);
}

int FormatSignedTerm(int first, Box* row, DAG c, int unit) {
    switch (node_type(c)) {
    case INTPOS:
        if (unit && IsInt(c, 1)) {
            if (first) return 0;
            Append(row, " +");
            return 1;
        }
        if (!first) Append(row, " + ");
        Append(row, IntToBox(c, 0));
        return 1;
    case INTNEG:
        if (unit && IsInt(c, -1)) {
            Append(row, first ? "-" : " -");
            return 1;
        }
        Append(row, first ? "- " : " - ");
        Append(row, IntToBox(c, 0));
        return 1;
    case RATIONAL:
        if (Negative(c))
            Append(row, first ? "- " : " - ");
        else if (!first)
            Append(row, " + ");
        Append(row, RationalToBox(c, 0));
        return 1;
    case FLOAT:
        if (Negative(c))
            Append(row, " - ");
        else if (!first)
            Append(row, " + ");
        Append(row, FloatToBox(c, 0));
        return 1;
    case SUM:
        if (length_of(c) == 3) {
            if (!first) Append(row, Negative(fld(c, 2)) ? " " : " + ");
            Append(row, Format(0, c));
            return 1;
        }
        [[fallthrough]];
    default:
        if (!first) Append(row, " + ");
        Append(row, Format(prec(9, 0), c));
        return 1;
    }
}

Box* FormatSeries(int index, DAG v, DAG c, int e) {
    const int first = index == 2;
    Box* row = NewBox();
    if (e == 0) {
        FormatSignedTerm(first, row, c, 0);
        return AlignBoxContents(row);
    }
    Box* power = Format(e == 1 && IsInt(c, 1) ? prec(11, 0) : prec(8, -1), v);
    if (e != 1) power = AlignExponent(MB2(power, StrBox(IntToString("%d", e))));
    if (FormatSignedTerm(first, row, c, 1)) Append(row, " ");
    AlignBoxContents(row);
    return JB2(row, power);
}

// ------------------------------------------------------------ node rules

namespace {
Box* ProductBox(DAG d) {
    const Word L = length_of(d);
    int nn = 0, nd = 0;
    for (Word i = 1; i + 1 < L; i += 2) (IsNonNegative(fld(d, i + 1)) ? nn : nd) += 1;

    Box* num = NewBox();
    Box* den = NewBox();
    DAG nbase = nullptr, nexp = nullptr, dbase = nullptr, dexp = nullptr;
    for (Word i = 1; i + 1 < L; i += 2) {
        DAG b = fld(d, i), e = fld(d, i + 1);
        const bool upper = IsNonNegative(e);
        Box* side = upper ? num : den;
        if (side->first != nullptr) Append(side, " ");
        Append(side, FormatProduct(upper ? nn == 1 : nd == 1, b, e));
        (upper ? nbase : dbase) = b;
        (upper ? nexp : dexp) = e;
    }
    if (num->first == nullptr) Append(num, "1");
    AlignBoxContents(num);
    if (den->first == nullptr) {  // no factor below the bar
        FreeBox(den);
        return num;
    }
    AlignBoxContents(den);

    if (((num->flags | den->flags) & BOX_MULTILINE) && nd > 1) den = JB3(StrBox("("), den, StrBox(")"));
    if (nn == 1 && (den->flags & BOX_MULTILINE)) num = Row(FormatProduct(0, nbase, nexp));
    if (nd == 1 && (num->flags & BOX_MULTILINE)) den = Row(FormatProduct(0, dbase, dexp));
    return BuildFrac(num, den);
}

bool AllExponentsNegative(const Word* prod) {
    const Word L = length_of(prod);
    if (L < 3) return false;
    for (Word i = 1; i + 1 < L; i += 2)
        if (IsNonNegative(fld(prod, i + 1))) return false;
    return true;
}

// A term whose factors are all in the denominator, with the coefficient on
// top: 3/(x y^2).
void FractionTerm(bool first, Box* row, DAG term, DAG c) {
    Box* num;
    Box* den = NewBox();
    int factors = 0;
    switch (node_type(c)) {
    case RATIONAL:
        num = IntToBox(opnd(c, 1), 0);
        Append(den, IntToBox(opnd(c, 2), 0));
        factors = 1;
        break;
    case FLOAT:
        num = FloatToBox(c, 0);
        break;
    default:
        num = IntToBox(c, 0);
        break;
    }
    const Word L = length_of(term);
    factors += static_cast<int>((L - 1) / 2);
    const bool alone = factors == 1;
    DAG b = nullptr, e = nullptr;
    for (Word i = 1; i + 1 < L; i += 2) {
        b = fld(term, i);
        e = fld(term, i + 1);
        if (den->first != nullptr) Append(den, " ");
        Append(den, FormatProduct(alone, b, e));
    }
    AlignBoxContents(den);
    if (alone && (den->flags & BOX_MULTILINE) && !(den->flags & BOX_PARENS))
        den = Row(FormatProduct(0, b, e));
    const bool negative = Negative(c);
    FormatSignedTerm(first, row, negative ? consm1 : cons1, 1);
    if (negative || !first) Append(row, " ");
    Append(row, BuildFrac(num, den));
}

Box* SumBox(DAG d, int* value) {
    Box* sum = NewBox();
    const Word L = length_of(d);
    int pairs = 0;
    for (Word i = 1; i + 1 < L; i += 2, ++pairs) {
        DAG term = fld(d, i), c = fld(d, i + 1);
        const bool first = pairs == 0;
        Box* row = NewBox();
        if (IsInt(c, 1)) {
            FormatSignedTerm(first, row, term, 0);
        } else if (IsInt(term, 1)) {
            FormatSignedTerm(first, row, c, 0);
        } else if (node_type(term) == PROD && AllExponentsNegative(term) && IsNumber(c)) {
            FractionTerm(first, row, term, c);
        } else {
            FormatSignedTerm(first, row, c, 1);
            Append(row, " ");
            Append(row, Format(prec(9, 0), term));
        }
        Append(sum, Flatten(AlignBoxContents(row)));
    }
    AlignBoxContents(sum);
    if (pairs == 1) *value = prec(9, 0);
    return sum;
}

Box* SeriesBox(DAG d) {
    Box* s = NewBox();
    DAG v = opnd(d, 1);
    const Word L = length_of(d);
    int index = 2;
    for (Word i = 2; i + 1 < L; i += 2, index += 2) {
        DAG c = fld(d, i);
        const int e = static_cast<std::int32_t>(d[i + 1]);
        if (i + 3 >= L && IsOrderTerm(c))
            Append(s, JB3(StrBox(index == 2 ? "O(" : " + O("), FormatSeries(2, v, cons1, e), StrBox(")")));
        else
            Append(s, FormatSeries(index, v, c, e));
    }
    return AlignBoxContents(s);
}

Box* Infix(int context, DAG d, const char* op) {
    return JB3(Format(context, opnd(d, 1)), StrBox(op), Format(context, opnd(d, 2)));
}

Box* SequenceBox(DAG d) {
    Box* seq = NewBox();
    const Word L = length_of(d);
    for (Word i = 1; i < L; ++i) {
        const std::size_t markers = spec.markers.size();
        Box* f = Format(0, fld(d, i));
        // An element kept whole is one piece however wide it is: a marker
        // in it would not stand for the element's layout.
        if (spec.on && i + 1 < L && spec.markers.size() != markers) throw Abandon{};
        if (i + 1 < L) {
            f = Flatten(JB2(f, StrBox(", ")));
            if (f->flags & BOX_MULTILINE) f->flags |= BOX_KEEPWHOLE;
        }
        Append(seq, f);
    }
    return AlignBoxContents(seq);
}
}  // namespace

// ------------------------------------------------------------ Format

namespace {
Box* FormatNode(int context, DAG d, int* valueout = nullptr, bool* plainout = nullptr);
}

// The box of a whole result (or of a label's definition) is settled; boxes
// of its parts may still wait for the rows they become part of.
Box* Format(int context, DAG d) {
    const bool outermost = fmtnest == 0;
    Box* box = FormatNode(context, d);
    return outermost ? Settled(box) : box;
}

Box* FormatPart(int context, DAG d, FormattedPart* part) {
    part->d = d;
    part->context = context;
    part->top = pdepth == 0;
    part->nest = fmtnest;
    part->cuts = fmtcuts;
    part->indent = scrindent;
    part->proc = pproc;
    const int deepest = fmtdeepest;
    fmtdeepest = fmtnest;
    part->dissolved_from = DissolvedCount();
    part->box = FormatNode(context, d, &part->value, &part->plain);
    part->dissolved_to = DissolvedCount();
    part->depth = fmtdeepest - part->nest;
    fmtdeepest = std::max(deepest, fmtdeepest);
    return part->box;
}

void HandOver(FormattedPart* parts, int n, bool measured_only) {
    for (int i = 0; i < n; ++i) {
        const FormattedPart& p = parts[i];
        if (p.box == nullptr) continue;
        bool left = false;
        if (p.cuts != fmtcuts) {
            ++parts_left_cut;
            left = true;
        } else if (!p.plain && p.context != 0 && p.value > p.context) {
            left = true;  // inside parentheses
        }
        if (!left)
            handed.push_back(p);
        else if (measured_only) {
            // The plain form lays the operand out anew: the part's picture,
            // and the boxes its rows took apart, are dropped.
            FreeBoxTree(p.box);
            FreeDissolved(p.dissolved_from, p.dissolved_to);
        }
    }
}

TakingHandedOver::TakingHandedOver(std::size_t mark) : mark_(mark), base_(handed_base) { handed_base = mark; }

TakingHandedOver::~TakingHandedOver() {
    handed.resize(std::min(handed.size(), mark_));
    handed_base = base_;
}

std::size_t TakingHandedOver::Mark() { return handed.size(); }

namespace {
// The box handed over for d, as Format(context, d) would give it here, or
// null.  Laying the part out again here would reach `depth` levels below
// this one, and would cut nothing as long as that stays within the limit.
Box* TakeHandedOver(int context, DAG d, int* value, bool* plain) {
    for (std::size_t i = handed_base; i < handed.size(); ++i) {
        FormattedPart& p = handed[i];
        if (p.d != d) continue;
        if (p.indent != scrindent || p.proc != pproc || p.cuts != fmtcuts || p.top != (pdepth == 0) ||
            fmtnest + p.depth > kMaxNesting || (p.plain && p.context != context))
            continue;
        Box* b = p.box;
        if (spec.on) {
            // The part may have to be taken again when the layout is done in
            // full: only a leaf, or a one-line copy of a box from the table
            // (which shares that box's children and changes none of them),
            // is taken, as a copy.  A one-line part of plain rows is laid
            // out again, which gives the same picture here (the box is only
            // measured, and nothing in it is kept).
            if (b->first != nullptr && (OnSeveralLines(b) || !(b->flags & BOX_BORROWED))) {
                if (OnSeveralLines(b) || !PlainThrough(p.d)) throw Abandon{};
                return nullptr;
            }
            spec.taken.emplace_back(i, p.d);
            Box* copy = NewBox();
            *copy = *b;
            b = copy;
        }
        p.d = nullptr;  // taken
        b->x = b->y = 0;
        b->next = nullptr;
        fmtdeepest = std::max(fmtdeepest, fmtnest + p.depth);
        *value = p.value;
        *plain = p.plain;
        return p.plain ? b : parenthesize(context, p.value, b);
    }
    return nullptr;
}

// Puts back what a layout under `spec` changed: the cuts, the deepest
// nesting, the parts it took over, the count of parts left out as cut and
// what the special layouts in it expected.
struct SpecState {
    long cuts = fmtcuts;
    int deepest = fmtdeepest;
    long left_cut = parts_left_cut;
    Expectation expect = expected;
    void Restore() const {
        fmtcuts = cuts;
        fmtdeepest = deepest;
        parts_left_cut = left_cut;
        expected = expect;
        for (const auto& [i, d] : spec.taken) handed[i].d = d;
    }
};

// The plain form of a call whose box the special layout around it will
// only measure, laid out with markers (Speculation above) when that is
// certain to end as laying it out in full would; null when it is not, with
// nothing changed.
// The width of the leading piece of an expectation whose lead is the box
// copied from the table (ExpectMeasuredBeside), or -1 when there is none
// to copy.
int CopiedLeadWidth(const Expectation& e) {
    int value = 0;
    const Box* stored = nullptr;
    if (!unlabelled) {
        stored = CheckFormatted(e.lead_of, &value);
    } else if (const auto it = cut_boxes.find({e.lead_of, e.nest, e.lead_indent, e.lead_proc}); it != cut_boxes.end()) {
        stored = it->second.box;
        value = it->second.value;
    } else if (stored = CheckFormatted(e.lead_of, &value); stored != nullptr) {
        const auto depth = kept_depth.find(e.lead_of);
        if (depth != kept_depth.end() && e.nest + depth->second > kMaxNesting) stored = nullptr;
    }
    if (stored == nullptr || stored->width > e.lead_usable || OnSeveralLines(stored)) return -1;
    const int width = stored->width + (e.lead_context != 0 && value > e.lead_context ? 2 : 0);  // parenthesised
    return width + 2 < e.lead_usable ? width : -1;
}

// A copy of a kept box, as Format(context, d) gives it where the box is
// copied: it shares the kept box's children and is not in the table.
Box* CopyOfKept(int context, const Box* kept, int value, int* valueout, bool* plainout) {
    Box* copy = NewBox();
    *copy = *kept;
    copy->x = copy->y = 0;
    copy->next = nullptr;
    copy->flags &= ~(BOX_STORED | BOX_SPARSE);
    if (copy->first != nullptr) copy->flags |= BOX_BORROWED;
    *valueout = value;
    *plainout = false;
    return parenthesize(context, value, copy);
}

// The copy of the box kept for d, at this nesting, indentation and
// procedure, because its layout cut something; null when there is none.
Box* CopyCutHere(int context, DAG d, int* valueout, bool* plainout) {
    const auto it = cut_boxes.find(CutKeyHere(d));
    if (it == cut_boxes.end()) return nullptr;
    ++fmtcuts;  // it shows what the nesting limit cut, as laying d out here would
    fmtdeepest = std::max(fmtdeepest, fmtnest + it->second.depth);
    return CopyOfKept(context, it->second.box, it->second.value, valueout, plainout);
}

// With labelling off: the copy of d's kept box where that is the box laying
// d out here would give, else null.
Box* CopyKept(int context, DAG d, int* valueout, bool* plainout) {
    if (Box* copy = CopyCutHere(context, d, valueout, plainout)) return copy;
    int value = 0;
    const Box* kept = CheckFormatted(d, &value);
    if (kept == nullptr || kept->width > UsableWidth()) return nullptr;
    int depth = 0;
    if (const auto it = kept_depth.find(d); it != kept_depth.end()) depth = it->second;
    if (fmtnest + depth > kMaxNesting) return nullptr;
    fmtdeepest = std::max(fmtdeepest, fmtnest + depth);
    return CopyOfKept(context, kept, value, valueout, plainout);
}

template <class F>
Box* PlainFormMeasured(DAG call, F plainform, Expectation measured) {
    // The leading piece is laid out after this box: it is the box of a node
    // that the table holds by now (the levels below laid it out), copied as
    // it stands, since nothing is laid out between the two.
    if (measured.lead_of != nullptr) {
        const int width = CopiedLeadWidth(measured);
        if (width < 0) return nullptr;
        if (!measured.lead_in_limit) {
            measured.lead = width;
        } else {
            measured.limit -= width;
            if (measured.above != nullptr && WidthUpTo(measured.above, measured.limit - 1) + 1 >= measured.limit)
                measured.how = Measured::kIgnored;
        }
    }
    // A multi-line part handed over would have to be taken (TakeHandedOver).
    for (std::size_t i = handed_base; i < handed.size(); ++i)
        if (handed[i].d != nullptr && handed[i].box != nullptr && handed[i].box->first != nullptr &&
            OnSeveralLines(handed[i].box))
            return nullptr;
    // Everything that may be laid out down to the nesting limit must be
    // laid out as plain rows.
    if (QuietnessOf(call).levels < kMaxNesting + 2 - fmtnest) return nullptr;
    const SpecState state;
    // Markers as deep as the rows before them need; when those rows leave
    // the measurement open, again with markers so deep that the rows after
    // them decide it, whatever column the part a marker stands for ends at.
    // A chain of such calls needs the same depth at every level: the search
    // starts at the depth that served the last call (and starts again from
    // the shallowest when that one does not).
    const int usable = std::max(UsableWidth(), 16);
    const int depths[] = {8 + usable / 2, 8 + 2 * usable, 8 + 5 * usable};
    for (int pass = 0; pass < 2; ++pass) {
        const int first = pass == 0 ? marker_depth_start : 0;
        for (int i = first; i < 3; ++i) {
            spec.below = fmtnest + depths[i];
            spec.markers.clear();
            spec.taken.clear();
            Box* box = nullptr;
            {
                struct On {
                    On() { spec.on = true; }
                    ~On() { spec.on = false; }  // also when the layout unwinds
                } on;
                try {
                    box = plainform();
                } catch (const Abandon&) {
                    box = nullptr;
                }
            }
            if (box != nullptr && (spec.markers.empty() || SureToGiveUp(box, measured))) {
                marker_depth_start = i;
                return box;
            }
            state.Restore();
            if (box == nullptr) break;
            FreeBoxTree(box);  // made under the attempt alone: nothing else holds it
        }
        if (first == 0) break;
        marker_depth_start = 0;
    }
    return nullptr;
}

Box* FormatNode(int context, DAG d, int* valueout, bool* plainout) {
    int unusedvalue = 0;
    bool unusedplain = false;
    if (valueout == nullptr) valueout = &unusedvalue;
    if (plainout == nullptr) plainout = &unusedplain;
    *valueout = 0;
    *plainout = true;
    Expectation measured;
    if (expected.d != nullptr) {
        if (expected.d == d && expected.nest == fmtnest) measured = expected;
        expected.d = nullptr;
    }
    if (d == nullptr) return StrBox("");
    if (spec.on && LaidOutAs(d) == NodeKind::kOther) throw Abandon{};
    if (spec.on && type_of(d) == POWER && !PlainAndShort(d, fmtnest + 1)) throw Abandon{};
    int value = 0;
    bool plain = false;  // returned as it is: not parenthesised, not stored
    if (handed_base < handed.size())
        if (Box* b = TakeHandedOver(context, d, valueout, plainout)) return b;
    if (unlabelled) {
        if (Box* copy = CopyKept(context, d, valueout, plainout)) return copy;
        if (spec.on && KindOf(d) == NodeKind::kOther) throw Abandon{};
    } else if (Box* stored = CheckFormatted(d, &value); stored != nullptr && stored->width <= UsableWidth()) {
        return CopyOfKept(context, stored, value, valueout, plainout);
    } else if (Box* copy = CopyCutHere(context, d, valueout, plainout)) {
        return copy;
    }
    if (spec.on && KindOf(d) == NodeKind::kTerms && !PlainAndShort(d, fmtnest + 1)) throw Abandon{};

    if (fmtnest >= kMaxNesting) {
        ++fmtcuts;
        return StrBox(kUnprintable);
    }
    if (spec.on && fmtnest >= spec.below && KindOf(d) != NodeKind::kLeaf && !PlainAndShort(d, fmtnest + 1)) {
        if (!MayStandFor(d, fmtnest + 1)) throw Abandon{};
        ++fmtcuts;
        ++markers_placed;
        Box* marker = NewBox();
        marker->width = UsableWidth() + 1;
        marker->height = 1;
        spec.markers.push_back(marker);
        return marker;
    }
    value = static_cast<int>(type_of(d));
    const CutKey here = CutKeyHere(d);
    const long cuts_before = fmtcuts;
    const long markers_before = markers_placed;
    const int deepest_before = fmtdeepest;
    fmtdeepest = fmtnest;
    FormatLevel level;
    Box* box = nullptr;
    switch (type_of(d)) {
    case INTPOS:
        box = IntToBox(d, 1);
        break;
    case INTNEG:
        box = IntToBox(d, 1);
        value = prec(11, 0);
        break;
    case RATIONAL:
        if (Negative(d)) {
            Box* r = RationalToBox(d, 0);
            box = JB2(StrBox(r->height == 1 ? "-" : "- "), r);
            value = prec(11, 0);
        } else {
            box = RationalToBox(d, 1);
            value = prec(9, 0);
        }
        break;
    case FLOAT:
        box = FloatToBox(d, 1);
        if (Negative(d)) value = prec(11, 0);
        break;
    case NAME:
        box = NameToBox(d);
        break;
    case TABLEREF:
        box = JB4(Format(prec(6, 0), opnd(d, 1)), StrBox("["), Format(0, opnd(d, 2)), StrBox("]"));
        break;
    case CATENATE:
        box = Infix(prec(5, 1), d, ".");
        value = prec(5, 1);
        break;
    case POWER: {
        Box* base = Format(prec(8, -1), opnd(d, 1));
        DAG b = opnd(d, 1);
        if (b != nullptr && type_of(b) == FLOAT && !(base->flags & BOX_MULTILINE) && base->height == 2 &&
            base->width < UsableWidth() - 2)
            base = JB3(StrBox("("), base, StrBox(")"));
        box = AlignExponent(MB2(base, Format(prec(8, -1), opnd(d, 2))));
        break;
    }
    case PROD:
        box = ProductBox(d);
        break;
    case SERIES:
        box = SeriesBox(d);
        break;
    case SUM:
        box = SumBox(d, &value);
        break;
    case FUNCTION: {
        if (printvariant.format_call != nullptr) {
            box = printvariant.format_call(context, d, &value);
            break;
        }
        int v = value;
        const auto key = std::make_tuple(dagref(d), scrindent, dagref(pproc));
        const bool layout = HasSpecialLayout(d);
        const std::size_t mark = TakingHandedOver::Mark();
        const long left_cut = parts_left_cut;
        const bool tries = layout && !plain_calls.contains(key);
        if (tries && spec.on && !PlainAndShort(d, fmtnest + 1)) throw Abandon{};
        Box* special = tries ? PSpecialFuncs(d, &v) : nullptr;
        if (special != nullptr) {
            box = special;
            value = v;
        } else {
            if (tries) plain_calls.insert(key);
            // The operands the layout laid out before it gave up are taken
            // as they are.
            TakingHandedOver take(mark);
            const auto plainform = [d] {
                return JB4(Format(prec(7, 1), opnd(d, 1)), StrBox("("), Format(0, opnd(d, 2)), StrBox(")"));
            };
            box = nullptr;
            if (measured.d != nullptr && parts_left_cut != left_cut && !spec.on &&
                (context == 0 || prec(6, 0) <= context))
                box = PlainFormMeasured(d, plainform, measured);
            if (box == nullptr) box = plainform();
            box->flags |= BOX_PARENS;
            value = prec(6, 0);
        }
        break;
    }
    case UNEVAL:
        box = JB3(StrBox("'"), Format(0, opnd(d, 1)), StrBox("'"));
        value = prec(2, 0);
        break;
    case EQUATION:
        box = Infix(prec(14, 0), d, " = ");
        value = prec(14, 1);
        break;
    case INEQUAT:
        box = Infix(prec(14, 0), d, " <> ");
        value = prec(14, 1);
        break;
    case LESSEQ:
        box = Infix(prec(14, 0), d, " <= ");
        value = prec(14, 1);
        break;
    case LESSTHAN:
        box = Infix(prec(14, 0), d, " < ");
        value = prec(14, 1);
        break;
    case AND:
        box = Infix(prec(14, 1), d, " and ");
        value = prec(14, 1);
        break;
    case NOT:
        box = JB2(StrBox("not "), Format(prec(14, 1), opnd(d, 1)));
        value = prec(14, 1);
        break;
    case OR:
        box = Infix(prec(14, 2), d, " or ");
        value = prec(14, 2);
        break;
    case EXPSEQ:
        // The elements of a sequence stand at the sequence's own depth, so
        // that print(f, g) shows both procedures.
        --pdepth;
        if (length_of(d) == 2) {
            box = Format(context, fld(d, 1));
            plain = true;
        } else if (length_of(d) < 2) {
            box = StrBox("");
        } else {
            box = SequenceBox(d);
        }
        ++pdepth;
        break;
    case LIST:
        box = JB3(StrBox("["), Format(prec(22, 0), opnd(d, 1)), StrBox("]"));
        box->flags |= BOX_PARENS;
        value = prec(2, 0);
        break;
    case SET:
        box = JB3(StrBox("{"), Format(prec(22, 0), opnd(d, 1)), StrBox("}"));
        box->flags |= BOX_PARENS;
        value = prec(2, 0);
        break;
    case LOCAL:
    case PARAM:
        box = PrtStat(0, d, 0);
        plain = true;
        break;
    case PROC:
    case FOR:
    case IF:
    case STATSEQ:
        box = PrtStat(context, d, 0);
        plain = true;
        break;
    case RANGE:
        box = Infix(prec(11, 0), d, " .. ");
        value = prec(11, 1);
        break;
    case TABLE:
        box = FormatTable(d, cons0);
        value = prec(2, 0);
        break;
    case ASSIGN: {
        DAG l = opnd(d, 1), r = opnd(d, 2);
        Box* right = r != nullptr && type_of(r) == TABLE ? FormatTable(r, l) : Format(prec(29, 0), r);
        const bool proc = r != nullptr && type_of(r) == PROC && (right->flags & BOX_NOCENTRE);
        Box* left = proc ? PrtStat(prec(29, 0), l, 0) : Format(prec(29, 0), l);
        box = JB3(left, StrBox(" := "), right);
        if (proc) box->flags |= BOX_NOCENTRE;
        if (printvariant.proc_assigned != nullptr && r != nullptr && type_of(r) == PROC) printvariant.proc_assigned(d);
        break;
    }
    case READ:
        box = StrBox("READ N/I");
        plain = true;
        break;
    case SAVE:
        box = StrBox("SAVE N/I");
        plain = true;
        break;
    case STOP:
        box = StrBox("quit");
        plain = true;
        break;
    default:
        box = StrBox("Something fell through the cracks");
        plain = true;
        break;
    }
    const int depth = fmtdeepest - here.nest;
    fmtdeepest = std::max(deepest_before, fmtdeepest);
    const bool one_line = !plain && !(box->flags & BOX_MULTILINE);
    const bool unmarked = markers_placed == markers_before;
    const auto keep_cut = [&] {
        box->flags |= BOX_STORED;
        cut_boxes[here] = {box, value, depth};
    };
    if (unlabelled) {
        if (one_line && unmarked && fmtcuts != cuts_before) {
            keep_cut();
        } else if (one_line && unmarked) {
            if (int v = 0; CheckFormatted(d, &v) != nullptr) quietness.clear();
            StoreFormatted(d, value, box);
            kept_depth[d] = depth;
        }
    } else if (one_line && KeepsFormatted(d)) {
        if (spec.on && KindOf(d) != NodeKind::kLeaf) throw Abandon{};
        // A node whose box the table held is a leaf no more where the
        // new box is too wide.
        if (int v = 0; CheckFormatted(d, &v) != nullptr) quietness.clear();
        StoreFormatted(d, value, box);
    } else if (one_line && unmarked && fmtcuts != cuts_before && !spec.on) {
        // The box of a node the table does not keep, cut by the nesting
        // limit: laid out again at the same nesting it is the same box, and
        // a layout that lays its parts out twice (a matrix's grid and its
        // rows) would otherwise cost twice that at every level.
        keep_cut();
    }
    if (!plain) box = parenthesize(context, value, box);
    *valueout = value;
    *plainout = plain;
    return box;
}
}  // namespace

int TrialWidth(int context, DAG d) {
    if (spec.on || d == nullptr || !PlainThrough(d)) return -1;
    const SpecState state;
    spec.below = kMaxNesting + 1;  // no markers: the nesting limit cuts first
    spec.markers.clear();
    spec.taken.clear();
    int width = -1;
    {
        struct On {
            On() { spec.on = true; }
            ~On() { spec.on = false; }
        } on;
        try {
            Box* box = Settled(FormatNode(context, d));
            if (!(box->flags & BOX_MULTILINE) && box->width + 2 < UsableWidth()) width = box->width;
            FreeBoxTree(box);
        } catch (const Abandon&) {
            width = -1;
        }
    }
    state.Restore();
    return width;
}

void StartFormatting() {
    InitLabelling();
    ClearSymTab();
    KeepAllFormatted();
    plain_calls.clear();
    ForgetDerivativeChain();
    handed.clear();
    handed_base = 0;
    expected = {};
    quietness.clear();
    unlabelled = labelling == 0;
    kept_depth.clear();
    cut_boxes.clear();
    marker_depth_start = 0;
    fmtdeepest = 0;
    pproc = nullptr;
    scrindent = 0;
    pdepth = 0;
}

// ------------------------------------------------------------ painting

namespace {
// A box with a text map, as the picture shows it: its place in the picture
// and the rows of it that lie within every box around it.
struct Leaf {
    const Box* box;
    std::int32_t x, y;         // top left corner in the picture
    std::int32_t top, bottom;  // first and last row shown, in the picture
};

// Visits the boxes with text maps of a picture in the order they are
// painted (a box before its children, children in sibling order), so that
// where two overlap the later one shows, as when the tree is painted from
// the top.  Boxes outside the rows of a box around them are not shown.
template <class F>
void ForEachLeaf(const Box* root, int width, int height, F f) {
    struct Level {
        const Box* next;  // next child to visit
        std::int32_t x, y, top, bottom;
    };
    std::vector<Level> stack;
    auto visit = [&](const Box* b, int x0, int y0, int top, int bottom) {
        Settled(const_cast<Box*>(b));  // normally done: its parent's layout needed its size
        const int x = x0 + b->x, y = y0 + b->y;
        top = std::max(top, y);
        bottom = std::min(bottom, y + b->height - 1);
        if (top > bottom) return;
        if (b->map != nullptr && b->width > 0 && x < width && x + b->width > 0) f(Leaf{b, x, y, top, bottom});
        if (b->first != nullptr) stack.push_back({b->first, x, y, top, bottom});
    };
    visit(root, 0, 0, 0, height - 1);
    while (!stack.empty()) {
        Level& level = stack.back();
        const Box* c = level.next;
        if (c == nullptr) {
            stack.pop_back();
            continue;
        }
        level.next = c->next;
        visit(c, level.x, level.y, level.top, level.bottom);
    }
}

// The leaves of a picture in painting order, in a list of their exact
// number, since a tall picture may have as many as the DAG has nodes.
std::vector<Leaf> CollectLeaves(const Box* root, int width, int height) {
    std::size_t n = 0;
    ForEachLeaf(root, width, height, [&](const Leaf&) { ++n; });
    std::vector<Leaf> leaves;
    leaves.reserve(n);
    ForEachLeaf(root, width, height, [&](const Leaf& l) { leaves.push_back(l); });
    return leaves;
}
}  // namespace

// The picture is painted into a band of rows at a time, from the top down.
// Its leaves are listed once, and each band paints those that reach into it:
// a leaf joins when the bands reach its top row and leaves after its bottom
// row, so a picture costs time in proportion to its size however deeply its
// boxes nest.
void PaintLines(const Box* box, std::size_t bandbytes, void (*emit)(const char*, int)) {
    Settled(const_cast<Box*>(box));
    const int W = std::max(box->width, 1);
    const int height = std::max(box->height, 0);
    std::size_t rows = bandbytes / static_cast<std::size_t>(W);
    rows = std::clamp<std::size_t>(rows, 1, static_cast<std::size_t>(std::max(height, 1)));
    const int bandrows = static_cast<int>(rows);
    std::vector<char> band(rows * static_cast<std::size_t>(W), ' ');

    const std::vector<Leaf> leaves = CollectLeaves(box, W, height);
    // Positions in `leaves` by top row, in painting order among equal rows
    // (a counting sort: linear, and stable).
    std::vector<std::uint32_t> bytop(leaves.size());
    {
        std::vector<std::uint32_t> start(static_cast<std::size_t>(height) + 1, 0);
        for (const Leaf& l : leaves) ++start[static_cast<std::size_t>(l.top) + 1];
        for (int r = 0; r < height; ++r) start[static_cast<std::size_t>(r) + 1] += start[static_cast<std::size_t>(r)];
        for (std::uint32_t k = 0; k < leaves.size(); ++k) bytop[start[static_cast<std::size_t>(leaves[k].top)]++] = k;
    }
    std::size_t joined = 0;
    std::vector<std::uint32_t> active;  // positions of the leaves that reach the band, ascending

    for (int r = 0; r < height; ++r) {
        if (r % bandrows == 0) {
            std::fill(band.begin(), band.end(), ' ');
            const int first = r, last = r + bandrows - 1;
            std::erase_if(active, [&](std::uint32_t k) { return leaves[k].bottom < first; });
            const std::size_t kept = active.size();
            while (joined < bytop.size() && leaves[bytop[joined]].top <= last) active.push_back(bytop[joined++]);
            std::sort(active.begin() + static_cast<std::ptrdiff_t>(kept), active.end());
            std::inplace_merge(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(kept), active.end());
            for (std::uint32_t k : active) {
                const Leaf& l = leaves[k];
                const Box* b = l.box;
                const int r0 = std::max(l.top, first), r1 = std::min(l.bottom, last);
                const int c0 = std::max(0, -l.x), c1 = std::min(b->width, W - l.x);
                for (int row = r0; row <= r1; ++row)
                    std::memcpy(&band[static_cast<std::size_t>(row % bandrows) * W + l.x + c0],
                                b->map + static_cast<std::size_t>(row - l.y) * b->width + c0,
                                static_cast<std::size_t>(c1 - c0));
            }
        }
        const char* line = &band[static_cast<std::size_t>(r % bandrows) * W];
        int n = W;
        while (n > 0 && line[n - 1] == ' ') --n;
        emit(line, n);
        if (intr_flag) break;
    }
}

// ------------------------------------------------------------ names

Box* NameToBox(DAG name) {
    if (pdepth == 1 && explcall) {
        DAG v = name_value(name);
        if (v != nullptr && type_of(v) == PROC) return Format(0, v);
        if (v != nullptr && type_of(v) == TABLE) return FormatTable(v, name);
    }
    return StrBox(name_text(name));
}

// ------------------------------------------------------------ labels

namespace {
// The row of label i's definition, "%i := " and the definition (centred
// when it is short), as wide as the screen at least; null when the label
// has no entry.
Box* DefinitionRow(int i) {
    DAG d = xppGetLabelledDAG(i);
    SymEntry* e = Lookup(d);
    if (e == nullptr) {
        std::fputs("Could not find label def\n", stderr);
        return nullptr;
    }
    // Hide the label while its own definition is formatted, so that the
    // definition shows the labels inside it but not itself.
    Unlink(e);
    scrindent += 3;
    Box* def = Format(0, d);
    scrindent -= 3;
    // Formatting stored the definition's box under a new entry for d, which
    // would shadow the label from now on: drop it, put the label back.
    if (SymEntry* fresh = Lookup(d)) Unlink(fresh);
    Link(e);
    e->value = prec(2, 0);

    Box* head = JB2(StrBox(LabelText(i)), StrBox(" := "));
    Box* row = Settled(JB2(head, def));
    const int a = (scrwidth - def->width) / 2 - 1;
    if (head->width < a && a + def->width < scrwidth - 1 && !(row->flags & BOX_MULTILINE)) def->x = a;
    row->width = std::max(row->width, scrwidth);
    return row;
}
}  // namespace

Box* FinishLabelling(Box* result) {
    Box* all = AddTailBox(NewBox(), result);
    for (int i = 1; i < nextlabel; ++i) {
        if (Box* row = DefinitionRow(i)) {
            AddTailBox(all, StrBox(" "));
            AddTailBox(all, row);
        }
    }
    VAlignBox(all);
    if (nextlabel > 1) KeepDAGAreaForLabels("DAG");
    return all;
}

// ------------------------------------------------------------ prt

namespace {
void WriteLine(const char* text, int length) {
    resultdisplay.output_printline(text, length);
    resultdisplay.output_printline("\n", 1);
}

}  // namespace

PrintMarks::PrintMarks() : releases(symbol_area_releases) {
    setmark(&boxarea, &box);
    setmark(&stringarea, &string);
    setmark(&symbolarea, &symbol);
}

PrintMarks::~PrintMarks() {
    ClearSymTab();
    ForgetFreeBoxes();
    freetomark(&box);
    freetomark(&string);
    if (releases != symbol_area_releases)
        freearea(&symbolarea);
    else
        freetomark(&symbol);
}

namespace {
// Paints one part of a picture that is painted part after part down the
// page: the part at its column, as many lines as it is high.
void PaintPart(Box* part, std::size_t bandbytes, void (*emit)(const char*, int)) {
    Settled(part);
    Box* line = AddTailBox(NewBox(), part);
    part->y = 0;
    line->width = part->x + part->width;
    line->height = part->height;
    PaintLines(line, bandbytes, emit);
}
}  // namespace

void PrintFormatted(DAG d, int explicitcall, std::size_t bandbytes, void (*start)(),
                    void (*emit)(const char* text, int length)) {
    explcall = explicitcall;
    StartFormatting();
    if (labelling) {
        LabelDAG(d);
        StoreLabels();
    }
    Box* box = Format(0, d);
    if (!(box->flags & BOX_NOCENTRE)) box->x = std::max(0, (scrwidth - box->width + 1) / 2);
    if (start != nullptr) start();
    PaintPart(box, bandbytes, emit);
    // The label definitions follow the result, each after an empty line.
    // Each is painted as soon as it is laid out and its boxes given up: the
    // formatted nodes it added to the table are taken out again, and the
    // next definitions lay them out anew in the same settings.
    for (int i = 1; i < nextlabel && !intr_flag; ++i) {
        AreaMark boxes, strings, symbols;
        setmark(&boxarea, &boxes);
        setmark(&stringarea, &strings);
        setmark(&symbolarea, &symbols);
        JournalFormatted();
        if (Box* row = DefinitionRow(i)) {
            PaintPart(StrBox(" "), bandbytes, emit);
            if (!intr_flag) PaintPart(row, bandbytes, emit);
        }
        UndoFormatted();
        quietness.clear();  // nodes whose boxes were in the table are not leaves any more
        ForgetFreeBoxes();
        freetomark(&boxes);
        freetomark(&strings);
        freetomark(&symbols);
    }
    if (nextlabel > 1) KeepDAGAreaForLabels("DAG");
}

void prt(DAG d, int explicitcall) {
    static std::size_t bandsize = 0;
    const std::size_t width = static_cast<std::size_t>(std::max(scrwidth, 1));
    if (width * 4 >= bandsize) bandsize = width * 8;

    if (pprint == 0) {
        if (explicitcall && d != nullptr && type_of(d) == NAME) {
            DAG v = name_value(d);
            if (v != nullptr && (type_of(v) == PROC || type_of(v) == TABLE)) d = v;
        }
        resultdisplay.init_output(0, d);
        lineprint(d, 0);
        mendline();
        return;
    }

    PrintMarks marks;
    if (pprint >= 2) {
        explcall = explicitcall;
        if (resultdisplay.xppFormat(0, d) == 0) return;
        resultdisplay.reinit_output();
    }
    resultdisplay.init_output(1, d);
    PrintFormatted(d, explicitcall, bandsize, [] { resultdisplay.output_printline("\n", 1); }, WriteLine);
    iflush();
}

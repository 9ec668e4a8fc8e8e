// The layout driver: xpp_layout and the dispatch of layout_expr by DAG type,
// with precedence, parentheses, brackets, sequences, calls and labels.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "box.h"
#include "format.h"
#include "label.h"
#include "layout.h"
#include "mathlayout.h"
#include "printsettings.h"

// Turns a DAG into a tree of measured boxes, positioned relative to one another. xpp_layout
// empties the box cache, enters label and cut-off leaves in it, then starts layout_expr on the
// root. layout_expr recurses by type: it looks in the cache first, builds and measures the
// operands' boxes, joins them with operators or brackets, caches the bare box and adds parentheses
// only for the context at hand. Measurements come from DeviceLCB, so the device and its current
// level have to be set before xpp_layout runs. The cache and the nesting counter are shared by the
// whole recursion.
LCB* DeviceLCB = &Test_lcb;
// A null product, series or sum entry makes layout_expr give up the whole layout, while a null
// special entry just means an ordinary function call. The lambda writes out->box only on success.
XppPluggedLayouts xpp_plugged = {
    layout_Product, layout_Series, layout_Sum,
    [](PDBox* out, const Word* call, int level, int* prec) {
        XppBox* box = nullptr;
        if (!layout_SpecialFn(&box, call, level, prec)) return 0;
        out->box = box;
        return 1;
    },
};

namespace {

// Thrown by xppfail from any depth and caught in xpp_layout, which then returns null.
struct XppFailure {};

// Nesting of layout_expr, bounded like the character printers' walks.
int xppnest = 0;
// The destructor restores the count on exceptions too, so a layout abandoned by xppfail does not
// leave xppnest raised. Copying is deleted because a copy would decrement a second time.
struct NestLevel {
    NestLevel() { ++xppnest; }
    ~NestLevel() { --xppnest; }
    NestLevel(const NestLevel&) = delete;
    NestLevel& operator=(const NestLevel&) = delete;
};

// One row of the case table: class (-1 without a simple-operator row),
// operator text, result precedence (0: the default), operand count, the
// precedence required of the left and of the right operand.
struct CaseRow {
    int cls;
    const char* text;
    int prec;
    int nops;
    int left, right;
};
constexpr int kCaseRows = 42;
const CaseRow kNoCase = {-1, nullptr, 0, 0, 0, 0};

// A higher precedence binds more loosely, and an operand is wrapped when its precedence exceeds
// the one required here. For example, "and" requires 0x1C0001 of both sides: a nested "and"
// (0x1C0001) stays bare, an "or" (0x1C0002) gets parentheses. "=" has 0x1C0001 but requires
// 0x1C0000, so an equation within an equation is wrapped.
CaseRow caseInfo(Word code) {
    switch (code) {
    case 0: return {0, nullptr, 0, 0, 0, 0};
    case 6: return {-1, nullptr, 0, 2, 0xC0000, 0};
    case 7: return {0, ".", 0xA0001, 2, 0xA0001, 0xA0001};
    case 8: return {-1, nullptr, 0, 2, 0xFFFFF, 0xFFFFF};
    case 13: return {-1, nullptr, 0, 1, 0, 0};
    case 14: return {2, "=", 0x1C0001, 2, 0x1C0000, 0x1C0000};
    case 15: return {2, "\xB9", 0x1C0001, 2, 0x1C0000, 0x1C0000};
    case 16: return {2, "\xA3", 0x1C0001, 2, 0x1C0000, 0x1C0000};
    case 17: return {2, "<", 0x1C0001, 2, 0x1C0000, 0x1C0000};
    case 18: return {0, "and", 0x1C0001, 2, 0x1C0001, 0x1C0001};
    case 19: return {0, "not", 0x1C0000, 1, 0x1C0000, 0};
    case 20: return {0, "or", 0x1C0002, 2, 0x1C0002, 0x1C0002};
    case 22: return {-1, nullptr, 0x40000, 1, 0x2C0000, 0};
    case 26: return {0, "..", 0x160001, 2, 0x160000, 0x160000};
    case 27: return {-1, nullptr, 0x40000, 1, 0x2C0000, 0};
    case 28: return {-1, nullptr, 0x40000, 0, 0, 0};
    case 29: return {0, ":=", 0, 2, 0x3A0000, 0x3A0000};
    default:
        // Every other type, including codes beyond the table's rows, has
        // no row of its own.
        return kNoCase;
    }
    static_assert(kCaseRows == 42);
}

// The flags are set after layoutBox because that call receives the pointer's address and may hand
// back another box.
XppBox* literalLeaf(const char* text, int level, std::uint8_t flags) {
    XppBox* b = allocBox(XN_LITERAL, level);
    layoutBox(&b, text, MF_NORMAL, level);
    b->level |= flags;
    return b;
}


// The old notes move up by extra_front, and the new slots at both ends are left for the caller to
// fill: two notes grown by 1 and 1 become four slots with the old ones at 1 and 2. The array is
// replaced, so take pointers into notes only after this call.
void growNotations(XppIBox* b, int extra_front, int extra_back) {
    const int n = b->nnotes + extra_front + extra_back;
    PDBox* notes = allocPDBoxes(static_cast<std::size_t>(n));
    for (int i = 0; i < b->nnotes; ++i) notes[i + extra_front] = b->notes[i];
    b->notes = notes;
    b->nnotes = n;
}

}  // namespace

[[noreturn]] void xppfail() { throw XppFailure{}; }

// Call xpp_leave_level only after a true result; on false the count has not been raised.
bool xpp_enter_level() {
    if (xppnest >= kMaxNesting) return false;
    ++xppnest;
    return true;
}
void xpp_leave_level() { --xppnest; }

// Takes the larger indent so that a box of this width fits on a first or a later line. With 1000
// available, indents 20 and 50 and a reserve of 30, the limit is 920.
void setMaxBoxWidth(LCB* lcb) {
    const int indent = lcb->firstIndent > lcb->subseqIndent ? lcb->firstIndent : lcb->subseqIndent;
    lcb->maxBoxWidth = lcb->availWidth - indent - lcb->contReserve;
}

void setLineSpace(int level) { DeviceLCB->lineSpace = DeviceLCB->fontFact(MF_VARIABLE, level, FF_HEIGHT) / 4; }

// Operands must be laid out before this call, since only their present flags are merged. Null
// operands are skipped, notes are not looked at, and the loop stops once every inheritable bit is
// set.
void inherit_boxfacts(XppBox** box) {
    XppIBox* b = ibox(*box);
    for (int i = 0; i < b->nops; ++i) {
        const XppBox* c = b->ops[i].box;
        if (c == nullptr) continue;
        b->level |= c->level & XB_INHERITED;
        if ((b->level & XB_INHERITED) == XB_INHERITED) break;
    }
}

// The partners are the PDBox slots, not the boxes in them, so the notes array must stay in place
// once linked.
void linkParens(PDBox* left, PDBox* right) {
    nbox(left->box)->partner = right;
    nbox(right->box)->partner = left;
}

// The box needs its operands, width, height and baseline beforehand, as everything is shifted and
// enlarged from those. With a gap of 3, brackets 4 wide and contents 20 wide, the contents move
// right by 7, the right bracket sits at 30 and the width becomes 34.
void layout_bracket(XppBox** box, int level, int ch) {
    LCB* L = DeviceLCB;
    XppIBox* b = ibox(*box);
    const int gap = L->fontFact(MF_NORMAL, level, FF_MINSPACE) / 2;
    const bool tall = b->height > L->fontFact(MF_NORMAL, level, FF_HEIGHT);
    std::uint32_t lt, rt;
    switch (ch) {
    case '[': lt = tall ? XN_TALL_LBRACKET : XN_LBRACKET; break;
    case '{': lt = tall ? XN_TALL_LBRACE : XN_LBRACE; break;
    default: lt = tall ? XN_TALL_LPAREN : XN_LPAREN; break;
    }
    // Relies on each right bracket's type directly following its left one, in the short and the
    // tall set alike.
    rt = lt + 1;
    growNotations(b, 1, 1);
    PDBox* left = &b->notes[0];
    PDBox* right = &b->notes[b->nnotes - 1];
    left->box = L->getNotationBox(lt, level);
    right->box = L->getNotationBox(rt, level);
    // Both brackets get one common height, at least that of the contents and no less than either
    // glyph's minimum. Short brackets keep their font size and are not linked.
    if (tall) {
        int h = b->height;
        h = std::max(h, L->minNoteHeight(lt, level));
        h = std::max(h, L->minNoteHeight(rt, level));
        L->sizeNote(left->box, level, h);
        L->sizeNote(right->box, level, h);
        linkParens(left, right);
    }
    const std::int64_t shift = std::int64_t{left->box->width} + gap;
    for (int i = 0; i < b->nops; ++i) b->ops[i].x = clampExtent(b->ops[i].x + shift);
    // Skips the first and last notes, which are the new brackets and are placed separately below.
    for (int i = 1; i < b->nnotes - 1; ++i) b->notes[i].x = clampExtent(b->notes[i].x + shift);
    *left = PDBox{0, 0, left->box};
    right->x = clampExtent(std::int64_t{b->width} + shift + gap);
    right->y = 0;
    b->width = clampExtent(std::int64_t{b->width} + shift + right->box->width + gap);
    // Low contents take the bracket's height and baseline, so the box encloses its own brackets.
    if (b->height < left->box->height) {
        b->height = left->box->height;
        b->baseline = left->box->baseline;
    }
}

// A context of 0 accepts anything. Wrapping makes a new box around the old one, which leaves a
// cached box bare for its other uses, and returns 0 so that the result is not wrapped again.
int addParentheses(PDBox* pd, int prec, int context, int level) {
    if (context == 0 || prec <= context) return prec;
    XppBox* old = pd->box;
    XppBox* p = allocBox(XK_PARENS, level);
    allocSubBoxes(p, 1, 0);
    ibox(p)->ops[0] = PDBox{0, 0, old};
    // layout_bracket measures from the wrapper, so it must have the contents' dimensions first.
    copyBoxDims(p, old);
    p->level |= old->level & XB_INHERITED;
    pd->box = p;
    layout_bracket(&pd->box, level, '(');
    return 0;
}

namespace {
// The elements in a row: with separation 0 a comma between each two,
// otherwise that much space.
void layoutRow(XppBox** box, const Word* const* elems, Word n, int level, int separation) {
    LCB* L = DeviceLCB;
    XppIBox* b = ibox(*box);
    // An empty row still takes one minimal space of width and gets no operands or notes; this also
    // keeps n - 1 below from wrapping round.
    if (n == 0) {
        b->width = L->fontFact(MF_NORMAL, level, FF_MINSPACE);
        b->height = 0;
        b->baseline = 0;
        return;
    }
    // Three elements need two commas; with a separation there are no notes at all, only the wider
    // step between operands.
    allocSubBoxes(b, static_cast<int>(n), separation == 0 ? static_cast<int>(n) - 1 : 0);
    std::int64_t x = 0;
    for (Word i = 0; i < n; ++i) {
        if (i > 0) {
            if (separation == 0) {
                PDBox* c = &b->notes[i - 1];
                c->box = L->getNotationBox(XN_COMMA, level);
                c->x = clampExtent(x);
                x += c->box->width;
            } else {
                x += separation;
            }
        }
        PDBox* op = &b->ops[i];
        // Context 0: the commas or spaces already delimit the elements, so they are not wrapped
        // here.
        layout_expr(elems[i], 0, level, op);
        op->x = clampExtent(x);
        x += op->box->width;
    }
    finish_row(*box, x);
}

// A sequence's elements as an array of pointers, from the current area.
const Word** elements(const Word* seq, Word* n) {
    *n = length_of(seq) > 0 ? length_of(seq) - 1 : 0;
    // The extra slot keeps the request above zero bytes for an empty sequence. Fields count from
    // 1, the array from 0.
    auto** e = static_cast<const Word**>(allocBytes(sizeof(Word*) * (*n + 1)));
    for (Word i = 0; i < *n; ++i) e[i] = fld(seq, i + 1);
    return e;
}
}  // namespace

void layout_ExprSeq(XppBox** box, const Word* dag, int level, int separation) {
    Word n;
    const Word** e = elements(dag, &n);
    layoutRow(box, e, n, level, separation);
}

// Expects the head in operand 0 and the arguments in operand 1, both laid out; notes are replaced
// by the two parentheses. Tallness is judged against the font at alevel, the arguments' own level.
// With a head 10 wide, parentheses 4, arguments 20 and a minimal space of 6, the arguments start
// at 17, the right parenthesis at 40, and the width is 44.
void layout_FnOrTabBrackets(XppBox** box, int alevel, int level) {
    LCB* L = DeviceLCB;
    XppIBox* b = ibox(*box);
    PDBox* head = &b->ops[0];
    PDBox* args = &b->ops[1];
    b->nnotes = 2;
    b->notes = allocPDBoxes(2);
    PDBox* left = &b->notes[0];
    PDBox* right = &b->notes[1];
    const bool tall = args->box->height > L->fontFact(MF_NORMAL, alevel, FF_HEIGHT);
    left->box = L->getNotationBox(tall ? XN_TALL_LPAREN : XN_LPAREN, level);
    right->box = L->getNotationBox(tall ? XN_TALL_RPAREN : XN_RPAREN, level);
    if (tall) {
        int h = args->box->height;
        h = std::max(h, L->minNoteHeight(left->box->type, level));
        h = std::max(h, L->minNoteHeight(right->box->type, level));
        L->sizeNote(left->box, level, h);
        L->sizeNote(right->box, level, h);
        // Sharing the arguments' baseline keeps the stretched parentheses level with what they
        // enclose.
        left->box->baseline = args->box->baseline;
        right->box->baseline = args->box->baseline;
        linkParens(left, right);
    }
    const int gap = L->fontFact(MF_NORMAL, level, FF_MINSPACE);
    head->x = 0;
    std::int64_t x = head->box->width;
    left->x = clampExtent(x);
    x += left->box->width + gap / 2;
    args->x = clampExtent(x);
    x += args->box->width + gap / 2;
    right->x = clampExtent(x);
    x += right->box->width;
    finish_row(*box, x);
}

// A table's index is set one level deeper, capped at the device's maxLevel, while a function's
// arguments keep the level of the call.
void layout_FnCallOrTabRef(XppBox** box, const Word* dag, int level) {
    LCB* L = DeviceLCB;
    const bool fn = type_of(dag) == FUNCTION;
    const int alevel = fn ? level : std::min(level + 1, static_cast<int>(L->maxLevel));
    XppIBox* b = ibox(*box);
    allocSubBoxes(b, 2, 0);
    const Word* head = opnd(dag, 1);
    // A name becomes a leaf directly, without the cache, so that a function's name can be set by
    // layout_FnName. Other heads go through layout_expr and are wrapped above 0xE0001: a call used
    // as head (0xC0000) stays bare, an equation (0x1C0001) does not.
    if (has_type(head, NAME)) {
        XppBox* leaf = allocBox(code_of(head), level);
        if (fn)
            layout_FnName(leaf, head, level);
        else
            layout_Name(leaf, head, level);
        b->ops[0].box = leaf;
    } else {
        layout_expr(head, 0xE0001, level, &b->ops[0]);
    }
    layout_expr(opnd(dag, 2), 0, alevel, &b->ops[1]);
    if (fn)
        layout_FnOrTabBrackets(box, alevel, level);
    else
        layout_Op(1, level, box, &b->ops[0], &b->ops[1]);
}

// Enters a leaf such as "%3" in the cache for dag at each level of the device. layout_expr then
// finds that leaf before it looks at the node, which is how a labelled subexpression shows as its
// label wherever it occurs.
void layout_Label(DAG dag, int n) {
    LCB* L = DeviceLCB;
    char text[16];
    std::snprintf(text, sizeof text, "%%%d", n);
    for (int level = L->minLevel; level <= L->maxLevel; ++level) {
        XppBox* leaf = allocBox(codeOf(NAME), level);
        layoutBox(&leaf, text, MF_NORMAL, level);
        enterFormattedBox(dag, level, &leaf, 0x40000);
    }
}

void layout_label_definition(int n, PDBox* out, int level) {
    DAG d = xppGetLabelledDAG(n);
    XppBox* box = allocBox(codeOf(ASSIGN), level);
    allocSubBoxes(box, 2, 1);
    out->box = box;
    XppIBox* b = ibox(box);
    layout_expr(d, 0, level, &b->ops[0]);  // the label's leaf, from the cache
    // The definition itself is laid out in full; its entry is dropped again
    // afterwards, so that later definitions containing d show the label.
    FmtBoxEntry* label = LookupFmtBox(d);
    // Without this removal the next layout_expr would find the leaf again, and the definition
    // would show the label on both sides.
    removeFormattedBox(d);
    layout_expr(d, 0, level, &b->ops[1]);
    removeFormattedBox(d);
    // Writing the key back makes the saved leaf entry answer for d again, so the entry must not be
    // reused between its lookup and this line.
    if (label != nullptr) label->key = d;
    layout_simple_op(&out->box, level);
}

// Leaves a box in out->box on each normal return, and returns the precedence of what is there, 0
// once it is wrapped. Placing the box is up to the caller.
int layout_expr(const Word* dag, int context, int level, PDBox* out) {
    LCB* L = DeviceLCB;
    if (level > L->maxLevel) level = L->maxLevel;
    if (level < 0) level = 0;
    if (dag == nullptr) {
        // An empty field: an empty sequence.
        XppBox* box = allocBox(codeOf(EXPSEQ), level);
        out->box = box;
        layoutRow(&out->box, nullptr, 0, level, 0);
        return 0;
    }
    int prec = 0;
    // The cache is keyed by node and level, not by context, so parentheses are decided anew for
    // each use.
    if (XppBox* cached = getFormattedBox(dag, level, &prec)) {
        out->box = cached;
        return addParentheses(out, prec, context, level);
    }
    // The substitute is not cached, so the same node met at a lesser depth can still be laid out
    // in full. Null fields and cached boxes are answered before this test and are never cut off.
    if (xppnest >= kMaxNesting) {
        out->box = literalLeaf(kUnprintable, level, 0);
        return 0;
    }
    NestLevel nest;

    const Word code = code_of(dag);
    XppBox* box = allocBox(code, level);
    out->box = box;
    // Default precedence: the type code in steps of 0x20000, so code 14 gives 0x1C0000, just below
    // the 0x1C0001 in its table row.
    prec = static_cast<int>(code << 17);
    // LOCAL and PARAM boxes are built anew at each use, so procedures sharing such a node do not
    // share its leaf.
    const bool cacheable = code != codeOf(LOCAL) && code != codeOf(PARAM);

    switch (type_of(dag)) {
    case INTNEG:
        prec = 0x160000;
        layout_Int(box, dag, level, 1);
        break;
    case INTPOS:
        layout_Int(box, dag, level, 1);
        break;
    case RATIONAL: {
        layout_Rational(box, dag, level, 1, 0);
        const Word* top = opnd(dag, 1);
        // A negative numerator puts the sign in front and makes the fraction bind as loosely as a
        // negative integer: in a context of 0x140000, -1/2 is wrapped and 1/2 is not.
        prec = has_type(top, INTNEG) ? 0x160000 : 0x120000;
        break;
    }
    case FLOAT: {
        layout_Float(box, dag, level, 1, out);
        const Word* m = opnd(dag, 1);
        if (has_type(m, INTNEG)) prec = 0x160000;
        break;
    }
    case NAME:
        layout_Name(box, dag, level);
        break;
    case TABLEREF:
        layout_FnCallOrTabRef(&out->box, dag, level);
        prec = 0xC0000;
        break;
    case FUNCTION: {
        prec = 0x40000;
        int p = prec;
        // p goes in as 0x40000, the precedence kept if the special layout does not change it.
        if (xpp_plugged.special != nullptr && xpp_plugged.special(out, dag, level, &p)) {
            prec = p;
            // Retyped so that a special layout is not taken for an ordinary call, whose operands
            // are a head and its arguments.
            if (out->box->type == codeOf(FUNCTION)) out->box->type = XK_SPECIAL;
        } else {
            // The special layout may have put another box in out before declining, so the original
            // is restored.
            out->box = box;
            layout_FnCallOrTabRef(&out->box, dag, level);
            prec = 0xC0000;
        }
        break;
    }
    case CATENATE: case EQUATION: case INEQUAT: case LESSEQ: case LESSTHAN: case AND: case NOT:
    case OR: case RANGE: case ASSIGN: {
        const CaseRow row = code < kCaseRows ? caseInfo(code) : kNoCase;
        const int nops = static_cast<int>(length_of(dag)) - 1;
        // A zero in the row keeps the default. For ":=" that is 29 << 17 = 0x3A0000, equal to what
        // it requires of its operands, so a nested one stays bare.
        if (row.prec != 0) prec = row.prec;
        // A node of the wrong length keeps no layout and shows its type.
        if (nops != row.nops || row.text == nullptr) break;
        allocSubBoxes(box, nops, 1);
        for (int i = 0; i < nops; ++i)
            layout_expr(fld(dag, static_cast<Word>(i + 1)), i == 0 ? row.left : row.right, level,
                        &ibox(box)->ops[i]);
        layout_simple_op(&out->box, level);
        break;
    }
    case POWER: {
        if (length_of(dag) != 3) break;
        allocSubBoxes(box, 2, 0);
        XppIBox* b = ibox(box);
        // Base and exponent are wrapped above 0xFFFFF: the fraction 1/2 (0x120000) gets
        // parentheses, a function call (0xC0000) does not.
        layout_expr(fld(dag, 1), 0xFFFFF, level, &b->ops[0]);
        // The deeper level needs no check here, as layout_expr caps it at maxLevel.
        layout_expr(fld(dag, 2), 0xFFFFF, level + 1, &b->ops[1]);
        layout_Op(2, level, &out->box, &b->ops[0], &b->ops[1]);
        break;
    }
    case PROD:
        if (xpp_plugged.product == nullptr) xppfail();
        xpp_plugged.product(box, dag, level);
        break;
    case SERIES:
        if (xpp_plugged.series == nullptr) xppfail();
        xpp_plugged.series(box, dag, level);
        break;
    case SUM:
        if (xpp_plugged.sum == nullptr) xppfail();
        xpp_plugged.sum(box, dag, level, 0);
        break;
    case UNEVAL: {
        allocSubBoxes(box, 1, 2);
        XppIBox* b = ibox(box);
        b->notes[0].box = L->getNotationBox(XN_QUOTE, level);
        // The quotes delimit the operand, so it is laid out with context 0.
        layout_expr(opnd(dag, 1), 0, level, &b->ops[0]);
        b->notes[1].box = L->getNotationBox(XN_QUOTE, level);
        std::int64_t x = b->notes[0].box->width;
        b->ops[0].x = clampExtent(x);
        x += b->ops[0].box->width;
        b->notes[1].x = clampExtent(x);
        x += b->notes[1].box->width;
        finish_row(box, x);
        prec = 0x40000;
        break;
    }
    case EXPSEQ:
        layout_ExprSeq(&out->box, dag, level, 0);
        break;
    case LIST:
    case SET: {
        prec = 0x40000;
        allocSubBoxes(box, 1, 0);
        XppIBox* b = ibox(box);
        layout_expr(opnd(dag, 1), 0x2C0000, level, &b->ops[0]);
        // The box takes over the sequence's dimensions first because layout_bracket widens it from
        // those.
        copyBoxDims(box, b->ops[0].box);
        layout_bracket(&out->box, level, type_of(dag) == SET ? '{' : '[');
        break;
    }
    case LOCAL:
        prec = 0x40000;
        layout_Local(box, dag, level);
        break;
    case PARAM:
        prec = 0x40000;
        layout_Parameter(box, dag, level);
        break;
    case PROC:
        // A procedure that cannot be laid out shows as a fixed text, unless verboseproc is set;
        // then the whole layout fails and xpp_layout returns null.
        if (!layout_Proc(box, dag, level)) {
            if (verboseproc) xppfail();
            out->box = literalLeaf("proc ... end", level, 0);
        }
        break;
    case FOR:
    case IF:
    case STATSEQ:
        // One statement node reached here, however deep, abandons the entire layout rather than
        // showing a placeholder.
        xppfail();
    default:
        // TABLE, READ, SAVE, STOP and every other type: no layout.
        break;
    }

    // Some cases replace out->box, so the local pointer is refreshed before the checks.
    box = out->box;
    if (!leafKind(box->type) && !noteKind(box->type)) inherit_boxfacts(&out->box);
    // A negative width marks a box that no case has laid out; it is replaced by its type code, as
    // in "<13>".
    if (box->width < 0) {
        char text[16];
        std::snprintf(text, sizeof text, "<%u>", static_cast<unsigned>(code));
        out->box = literalLeaf(text, level, XB_LITERAL);
    }
    // Cached before wrapping, with the bare box's own precedence, so that addParentheses can
    // decide afresh at the next use.
    if (cacheable) enterFormattedBox(dag, level, &out->box, prec);
    return addParentheses(out, prec, context, level);
}

// Returns null when the layout was given up through xppfail; other exceptions are passed on after
// the result is released. The cache must be cleared before labelling, since label leaves are
// entered in it and have to survive until the layout is done.
XppResult* xpp_layout(int context, DAG dag) {
    LCB* L = DeviceLCB;
    const int level = L->curLevel;
    StartFormatting();
    ClearFmtBoxTab();
    if (labelling) {
        LabelDAG(dag);
        xppStoreLabels(dag);
        // What labelling met beyond the nesting limit shows as the
        // unprintable text, also inside label definitions (which are laid
        // out from the top, not at their depth in the result).
        for (int i = 0; i < xppNumCutoffs(); ++i)
            for (int level = L->minLevel; level <= L->maxLevel; ++level) {
                XppBox* leaf = literalLeaf(kUnprintable, level, 0);
                // Precedence 0 exceeds no context, so the substitute text is never parenthesised.
                enterFormattedBox(xppGetCutoffDAG(i), level, &leaf, 0);
            }
    }
    auto* result = static_cast<XppResult*>(chkalloc(sizeof(XppResult)));
    *result = XppResult();
    try {
        setLineSpace(level);
        // Allocated inside the try, so that an exception here releases result as well.
        result->root = allocPDBoxes(1);
        const int n = xppNumLabels();
        // With labels the root is a block: operand 0 is the result itself, operand i the
        // definition of label i.
        if (n > 0) {
            XppBox* block = allocBox(XK_LABELS, level);
            allocSubBoxes(block, n + 1, 0);
            result->root->box = block;
            XppIBox* b = ibox(block);
            layout_expr(dag, context, level, &b->ops[0]);
            // Height and baseline come from the result alone; the definitions do not affect them.
            block->height = b->ops[0].box->height;
            block->baseline = b->ops[0].box->baseline;
            for (int i = n; i >= 1; --i) layout_label_definition(i, &b->ops[i], level);
            std::int64_t x = 0;
            for (int i = 0; i <= n; ++i) {
                // The parts are placed end to end: widths 50, 20 and 30 give positions 0, 50 and
                // 70 and a block width of 100.
                b->ops[i].x = clampExtent(x);
                b->ops[i].y = 0;
                x += b->ops[i].box->width;
            }
            block->width = clampExtent(x);
            inherit_boxfacts(&result->root->box);
            block->level |= XB_MULTILINE;
        } else {
            layout_expr(dag, context, level, result->root);
        }
    } catch (const XppFailure&) {
        std::free(result);
        return nullptr;
    } catch (...) {
        std::free(result);
        throw;
    }
    return result;
}

// The leaf layouts (numbers, names, parameters, locals, operator-style
// procedures), the placement rules that composite layouts share, and the
// name translation table of the nameMap resource.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "box.h"
#include "format.h"
#include "layout.h"
#include "numconv.h"
#include "statprint.h"

namespace {


// A name's characters, bounded by its node, as a C string in the layout area.
const char* nameText(const Word* name) {
    const std::string_view chars = name_chars(name);
    return allocText(chars.data(), chars.size());
}

// A leaf keeps its font number in the high four bits of fontbear, where layoutBox packs it; a
// composite has no single font, so MF_VARIABLE stands in for it.
int boxFont(const XppBox* b) { return leafKind(b->type) ? lbox(b)->fontbear >> 4 : MF_VARIABLE; }

// Lays out the text into a fresh leaf of the given type for pd.
void leafInto(PDBox* pd, std::uint32_t type, const char* text, int font, int level) {
    // The new box has to hang on pd first, because layoutBox fills an existing leaf through the
    // pointer and doesn't allocate one.
    pd->box = allocBox(type, level);
    layoutBox(&pd->box, text, font, level);
}

}  // namespace

// ------------------------------------------------------------ leaves

void layoutBox(XppBox** leaf, const char* text, int font, int level) {
    LCB* L = DeviceLCB;
    XppLBox* b = lbox(*leaf);
    const std::size_t n = std::strlen(text);
    const int bear = L->measureString(text, font, level, b);
    // One byte holds both values: the low four bits of what measureString returned, and the font
    // above them. Font 2 with a low part of 3 gives 0x23, so a font number must stay below 16 to
    // survive.
    b->fontbear = static_cast<std::uint8_t>((bear & 0xF) | font << 4);
    b->text = allocText(text, n);
    b->length = static_cast<std::int32_t>(n);
    // Long texts get a table of running widths, so the width before a given multiple of kMarkStep
    // can be read without adding up from the start. With a step of 100, a text of 250 characters
    // gets 250 / 100 + 1 = 3 marks, for offsets 0, 100 and 200.
    if (n > static_cast<std::size_t>(kMarkStep)) {
        const std::size_t nmarks = n / kMarkStep + 1;
        auto* marks = static_cast<std::int64_t*>(allocBytes(nmarks * sizeof(std::int64_t)));
        std::int64_t w = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i % kMarkStep == 0) marks[i / kMarkStep] = w;
            w += L->mathCharWidth(static_cast<unsigned char>(text[i]), font, level);
        }
        // When the length is an exact multiple of the step, the loop ends before it reaches the
        // last slot. At step 100 and length 200 it fills marks 0 and 1, and this line stores the
        // full width in mark 2.
        if (n % kMarkStep == 0) marks[n / kMarkStep] = w;
        b->marks = marks;
    }
}

void layout_Literal(XppBox* box, int level, int n) {
    // Sixteen bytes hold the longest 32-bit value, -2147483648, which takes 11 characters and the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    layoutBox(&box, text, MF_NORMAL, level);
}

void layout_Int(XppBox* box, const Word* integer, int level, int withsign) {
    if (!is_integer_node(integer)) return;  // no layout: shows its type
    // The minus sign is asked for when the caller wants signs and the node is INTNEG; otherwise
    // the magnitude alone is shown.
    layoutBox(&box, NyraIntToStr(integer, withsign && type_of(integer) == INTNEG), MF_NORMAL, level);
}

void layout_A_Int(PDBox* pd, const Word* integer, int level, int withsign) {
    level = std::min(level, static_cast<int>(DeviceLCB->maxLevel));
    pd->box = allocBox(integer != nullptr ? code_of(integer) : codeOf(INTPOS), level);
    // A null operand, a node that isn't an integer, or a type with no leaf layout becomes a "?"
    // literal. The caller thus gets a measured leaf in each case, which layout_Rational relies on
    // when it reads lbox(...)->length.
    if (integer == nullptr || !is_integer_node(integer) || !leafKind(pd->box->type)) {
        pd->box = allocBox(XN_LITERAL, level);
        layoutBox(&pd->box, "?", MF_NORMAL, level);
        return;
    }
    layout_Int(pd->box, integer, level, withsign);
}

void layout_A_Literal(PDBox* pd, int level, int n) {
    level = std::min(level, static_cast<int>(DeviceLCB->maxLevel));
    // The box takes the INTPOS type even for a negative n, such as the exponent of a small float;
    // the sign is then part of the text printed by layout_Literal.
    pd->box = allocBox(codeOf(INTPOS), level);
    layout_Literal(pd->box, level, n);
}

XppBox* buildCustomNBox(const char* text, int font, int level) {
    XppBox* b = allocBox(XN_LITERAL, level);
    layoutBox(&b, text, font, level);
    return b;
}

XppBox* build_VSolidus(int width, int thickness, int level) {
    // The bar is described by its dimensions alone, with no text. Its baseline is half the
    // thickness, so a thickness of 0, as layout_Rational passes, puts the baseline at the top
    // edge.
    XppBox* b = allocBox(XN_BAR, level);
    b->width = width;
    b->height = thickness;
    b->baseline = thickness / 2;
    nbox(b)->dev[0] = width;
    return b;
}

namespace {
// A name in the given kind's translation, or in its default font.
void layoutNameAs(XppBox* box, const Word* name, int level, int kind, int default_font) {
    const char* text = nameText(name);
    const char* tx = nullptr;
    int font = default_font;
    // A translation supplies both text and font. When there is none, resolveNameTx leaves font
    // alone and the name goes out in default_font, passing through FixNameString if a procedure is
    // being printed.
    if (resolveNameTx(text, kind, &tx, &font) == 0) {
        layoutBox(&box, tx, font, level);
        return;
    }
    layoutBox(&box, pproc != nullptr ? FixNameString(text) : text, default_font, level);
}
}  // namespace

void layout_Name(XppBox* box, const Word* name, int level) { layoutNameAs(box, name, level, 2, MF_VARIABLE); }

void layout_FnName(XppBox* box, const Word* name, int level) { layoutNameAs(box, name, level, 1, MF_NORMAL); }

// ------------------------------------------------------------ numbers

void layout_Float(XppBox* box, const Word* f, int level, int withsign, PDBox* out) {
    LCB* L = DeviceLCB;
    const Word* m = opnd(f, 1);
    const Word* e = opnd(f, 2);
    if (!is_integer_node(m) || !is_integer_node(e)) return;  // shows its type
    const bool minus = withsign && type_of(m) == INTNEG;
    // The length counts the header word, so a value above 2 means the exponent doesn't fit in
    // e[1]. This form and the scientific one put a new composite in out->box; the plain decimal
    // forms fill the leaf passed in as box.
    if (length_of(e) > 2) {
        // An exponent of more than one digit word: Float(m, e).
        XppBox* call = allocBox(codeOf(FUNCTION), level);
        out->box = call;
        allocSubBoxes(call, 2, 0);
        XppIBox* c = ibox(call);
        leafInto(&c->ops[0], codeOf(NAME), "Float", MF_NORMAL, level);
        XppBox* seq = allocBox(codeOf(EXPSEQ), level);
        c->ops[1].box = seq;
        allocSubBoxes(seq, 2, 1);
        XppIBox* s = ibox(seq);
        layout_expr(m, 0, level, &s->ops[0]);
        s->notes[0].box = L->getNotationBox(XN_COMMA, level);
        layout_expr(e, 0, level, &s->ops[1]);
        // The operands and the comma must be laid out before this point, since each x is the sum
        // of the widths to its left. finish_row then sizes the sequence before the brackets are
        // put round the call.
        s->notes[0].x = s->ops[0].box->width;
        s->ops[1].x = clampExtent(std::int64_t{s->notes[0].x} + s->notes[0].box->width);
        finish_row(seq, std::int64_t{s->ops[1].x} + s->ops[1].box->width);
        layout_FnOrTabBrackets(&out->box, level, level);
        return;
    }
    const std::string s = NyraIntToStr(m, 0);
    const long n = static_cast<long>(s.size());
    const long ex = type_of(e) == INTNEG ? -static_cast<long>(e[1]) : static_cast<long>(e[1]);
    // With n digits in the mantissa, the value is 0.s times ten to the p, so p is the number of
    // digits in front of the point. Mantissa 314 with exponent -2 has n = 3 and p = 1, which gives
    // "3.14".
    const long p = ex + n;
    std::string text = minus ? "-" : "";
    // A nonnegative exponent appends zeros and a closing point: 5 with exponent 2 has p = 3 and
    // prints "500.". From p = 7 upwards the number goes to the scientific form.
    if (ex >= 0 && p < 7) {
        text += s + std::string(static_cast<std::size_t>(ex), '0') + ".";
    } else if (ex < 0 && p >= 0 && p < 7) {
        // The point falls inside the digits or just before them. For 25 with exponent -2, p is 0,
        // the first part is empty and the text is ".25".
        text += s.substr(0, static_cast<std::size_t>(p)) + "." + s.substr(static_cast<std::size_t>(p));
    } else if (p >= -4 && p < 0) {
        // Small values get -p zeros after the point: 5 with exponent -3 has p = -2 and prints
        // ".005". Below p = -4 the scientific form takes over.
        text += "." + std::string(static_cast<std::size_t>(-p), '0') + s;
    } else {
        // Scientific: .s next to 10 raised to p.
        XppBox* sci = allocBox(XK_SCIFLOAT, level);
        out->box = sci;
        allocSubBoxes(sci, 2, 0);
        XppIBox* b = ibox(sci);
        // The mantissa is written as a pure fraction to match p: 5 with exponent 10 has p = 11 and
        // shows as .5 beside 10 raised to 11.
        leafInto(&b->ops[0], codeOf(FLOAT), (text + "." + s).c_str(), MF_NORMAL, level);
        XppBox* pw = allocBox(codeOf(POWER), level);
        b->ops[1].box = pw;
        allocSubBoxes(pw, 2, 0);
        XppIBox* pb = ibox(pw);
        layout_A_Literal(&pb->ops[0], level, 10);
        layout_A_Literal(&pb->ops[1], level + 1, static_cast<int>(p));
        // The power has to be measured before the row that contains it, because the second
        // layout_Op reads the width, height and baseline that the first one sets.
        layout_Op(2, level, &b->ops[1].box, &pb->ops[0], &pb->ops[1]);
        layout_Op(3, level, &out->box, &b->ops[0], &b->ops[1]);
        return;
    }
    layoutBox(&box, text.c_str(), MF_NORMAL, level);
}

void layout_Rational(XppBox* box, const Word* q, int level, int withsign, int inline_form) {
    LCB* L = DeviceLCB;
    const Word* num = opnd(q, 1);
    const Word* den = opnd(q, 2);
    if (!is_integer_node(num) || !is_integer_node(den)) return;  // shows its type
    allocSubBoxes(box, 2, 1);
    XppIBox* b = ibox(box);
    PDBox* n = &b->ops[0];
    PDBox* d = &b->ops[1];
    layout_A_Int(n, num, level, withsign);
    layout_A_Int(d, den, level, withsign);
    // A fraction counts as slanted when the caller asks for the inline form or when it sits at a
    // deeper level than the current one, as in an exponent.
    const bool slanted = inline_form || level > L->curLevel;
    // The one-line form is used when either part is wider than a box may be, whatever the level,
    // or when the fraction is slanted and at least one part is a single character. So a slanted
    // 1/23 goes on one line, while a slanted 12/23 is still stacked.
    const bool solidus = n->box->width > L->maxBoxWidth || d->box->width > L->maxBoxWidth ||
                         (slanted && (lbox(n->box)->length == 1 || lbox(d->box)->length == 1));
    PDBox* bar = &b->notes[0];
    if (solidus) {
        bar->box = L->getNotationBox(XN_SLASH, level);
        *n = PDBox{0, 0, n->box};
        bar->x = n->box->width;
        bar->y = 0;
        d->x = clampExtent(std::int64_t{bar->x} + bar->box->width);
        d->y = 0;
        b->height = std::max({n->box->height, bar->box->height, d->box->height});
        b->baseline = n->box->baseline;
        b->width = clampExtent(std::int64_t{d->x} + d->box->width);
        return;
    }
    // Here y grows downwards from the top of the box, and t is the gap on each side of the bar.
    // With a numerator 10 high, t = 2 and a denominator 12 high, the bar lies at 12, the
    // denominator starts at 14 and the total height is 26.
    const int t = L->fontFact(MF_VARIABLE, level, FF_ULPOS);
    const int nh = n->box->height;
    const int wide = std::max(n->box->width, d->box->width);
    // The narrower part is centred over or under the wider one: widths 30 and 20 put the second at
    // x = 5.
    n->x = (wide - n->box->width) / 2;
    n->y = 0;
    d->x = (wide - d->box->width) / 2;
    d->y = nh + 2 * t;
    b->baseline = nh + t;
    b->height = nh + 2 * t + d->box->height;
    b->width = wide;
    bar->box = build_VSolidus(wide, 0, level);
    bar->x = 0;
    bar->y = b->baseline;
    // The flag shares the level field, so it is or-ed in to keep the level bits.
    b->level |= XB_UNBREAKABLE;
}

// ------------------------------------------------------------ parameters, locals, procedures

namespace {
// The name of entry n (1-based) of a parameter or local sequence, or null.
const Word* seqName(const Word* seq, std::int32_t n) {
    if (has_type(seq, LIST)) seq = opnd(seq, 1);
    // The length includes the header word, so a sequence of three entries has length 4 and accepts
    // n from 1 to 3. The special parameter numbers 0, -1 and -2 are turned away by the same test.
    if (!has_type(seq, EXPSEQ) || n < 1 || static_cast<Word>(n) >= length_of(seq)) return nullptr;
    const Word* p = fld(seq, static_cast<Word>(n));
    if (has_type(p, RANGE)) p = opnd(p, 1);
    return has_type(p, NAME) ? p : nullptr;
}

// A node too short to carry a number counts as 0, which layout_Parameter shows as "nargs".
std::int32_t refNumber(const Word* d) { return length_of(d) >= 2 ? static_cast<std::int32_t>(d[1]) : 0; }

void layoutRefName(XppBox* box, const Word* name, int level) {
    const char* tx = nullptr;
    int font = MF_VARIABLE;
    if (resolveNameTx(nameText(name), 2, &tx, &font) == 0)
        layoutBox(&box, tx, font, level);
    else
        layoutBox(&box, FixNameString(nameText(name)), MF_VARIABLE, level);
}

// The procedure being laid out, for the duration of one procedure.
struct CurrentProc {
    // The initializer saves the outer procedure before the constructor body replaces it, and the
    // destructor puts it back on whichever return is taken. Nested procedures therefore see their
    // own names and then the outer ones again; copying is disabled so that one object does one
    // restore.
    DAG saved = pproc;
    explicit CurrentProc(const Word* p) { pproc = const_cast<DAG>(p); }
    ~CurrentProc() { pproc = saved; }
    CurrentProc(const CurrentProc&) = delete;
    CurrentProc& operator=(const CurrentProc&) = delete;
};

// A parameter (the procedure's sequence 1) or local (2) shown by the name the
// procedure being printed gives it; false when there is none.
bool layoutProcName(XppBox* box, int sequence, std::int32_t n, int level) {
    if (pproc == nullptr) return false;
    const Word* name = seqName(opnd(pproc, sequence), n);
    if (name == nullptr) return false;
    layoutRefName(box, name, level);
    return true;
}
}  // namespace

void layout_Parameter(XppBox* box, const Word* param, int level) {
    const std::int32_t n = refNumber(param);
    // The name from the procedure being printed comes first. The texts below serve the special
    // numbers and positions that have no name there, such as "args[3]" for a third argument.
    if (layoutProcName(box, 1, n, level)) return;
    char text[32];
    if (n == -2)
        std::snprintf(text, sizeof text, "procname");
    else if (n == -1)
        std::snprintf(text, sizeof text, "args");
    else if (n == 0)
        std::snprintf(text, sizeof text, "nargs");
    else
        std::snprintf(text, sizeof text, "args[%d]", n);
    layoutBox(&box, text, MF_NORMAL, level);
}

void layout_Local(XppBox* box, const Word* local, int level) {
    const std::int32_t n = refNumber(local);
    if (layoutProcName(box, 2, n, level)) return;
    char text[32];
    std::snprintf(text, sizeof text, "LOC[%d]", n);
    layoutBox(&box, text, MF_NORMAL, level);
}

int layout_Proc(XppBox* box, const Word* proc, int level) {
    // The guard must outlive the call to layout_Operator, whose operands look up parameter and
    // local names through pproc. A return of 0 means nothing was laid out and the caller has to
    // choose another form.
    CurrentProc current(proc);
    const Word* body = opnd(proc, 5);
    if (!CheckForName(opnd(proc, 3), "operator") || body == nullptr) return 0;
    const Word t = type_of(body);
    if (t == FOR || t == IF || t == READ || t == SAVE || t == ASSIGN || t == STATSEQ) return 0;
    return layout_Operator(box, proc, level);
}

int layout_Operator(XppBox* box, const Word* proc, int level) {
    LCB* L = DeviceLCB;
    const Word* params = opnd(proc, 1);
    const Word* locals = opnd(proc, 2);
    if (has_type(locals, LIST)) locals = opnd(locals, 1);
    // A sequence of length 1 is just its header, so an empty local list counts as no locals and
    // takes no slots below.
    const bool has_locals = has_type(locals, EXPSEQ) && length_of(locals) > 1;
    const Word* body = opnd(proc, 5);
    XppIBox* b = ibox(box);
    std::int64_t x = 0;
    // Sets an item's x at the running position and advances by its width. The box must already be
    // laid out, and gaps are added to x between calls.
    auto place = [&x](PDBox* pd) {
        pd->x = clampExtent(x);
        x += pd->box->width;
    };
    if (CheckForName(opnd(proc, 3), "arrow")) {
        // The slot counts must match the indexes used below. With locals there are three operands
        // (parameters, locals, body) and three notations (arrow, "local ", colon); without them
        // the body moves up to operand 1.
        allocSubBoxes(box, has_locals ? 3 : 2, has_locals ? 3 : 1);
        const bool one = has_type(params, EXPSEQ) && length_of(params) == 2;
        layout_expr(params, one ? 0 : 1, level, &b->ops[0]);
        place(&b->ops[0]);
        b->notes[0].box = L->getNotationBox(XN_ARROW, level);
        place(&b->notes[0]);
        int next = 1;
        if (has_locals) {
            b->notes[1].box = buildCustomNBox("local ", MF_NORMAL, level);
            place(&b->notes[1]);
            layout_expr(locals, 0, level, &b->ops[1]);
            place(&b->ops[1]);
            b->notes[2].box = L->getNotationBox(XN_COLON, level);
            place(&b->notes[2]);
            x += 2 * L->fontFact(MF_NORMAL, level, FF_MINSPACE);
            next = 2;
        }
        layout_expr(body, has_type(body, EXPSEQ) ? 1 : 0, level, &b->ops[next]);
        place(&b->ops[next]);
    } else {
        // The operands are stored in display order here, so the body is operand 0 and the
        // parameters operand 1, unlike in the arrow form. Locals add one operand and one
        // separator, which moves the closing bracket from notation 2 to 3.
        allocSubBoxes(box, has_locals ? 3 : 2, has_locals ? 4 : 3);
        const int sp = L->fontFact(MF_SYMBOL, level, FF_MINSPACE);
        b->notes[0].box = L->getNotationBox(XN_LANGLE, level);
        place(&b->notes[0]);
        layout_expr(body, 0, level, &b->ops[0]);
        place(&b->ops[0]);
        x += sp;
        b->notes[1].box = buildCustomNBox("\xBD", MF_SYMBOL, level);
        place(&b->notes[1]);
        x += sp;
        layout_expr(params, 0, level, &b->ops[1]);
        place(&b->ops[1]);
        int last = 2;
        if (has_locals) {
            x += sp;
            b->notes[2].box = buildCustomNBox("\xBD", MF_SYMBOL, level);
            place(&b->notes[2]);
            layout_expr(locals, 0, level, &b->ops[2]);
            place(&b->ops[2]);
            last = 3;
        }
        b->notes[last].box = L->getNotationBox(XN_RANGLE, level);
        place(&b->notes[last]);
    }
    // The running x is passed as the width because it includes the gaps, which a plain sum of the
    // children's widths would lose.
    finish_row(box, x);
    return 1;
}

// ------------------------------------------------------------ placement

void align_baselines(XppBox** a, XppBox** b, int* ya, int* yb, int* height, int* baseline) {
    const int ba = (*a)->baseline, bb = (*b)->baseline;
    // The deeper baseline becomes the common one and the other box is moved down to it. Baselines
    // 8 and 12 with heights 10 and 20 give offsets 4 and 0, and a height of 12 + max(2, 8) = 20.
    const int base = std::max(ba, bb);
    *ya = base - ba;
    *yb = base - bb;
    *baseline = base;
    *height = base + std::max((*a)->height - ba, (*b)->height - bb);
}

// Places b against a and sizes *box: kind 1 sets b as a subscript, kind 3 sets the two side by
// side on one baseline, and other values make b a superscript. Both operands must be laid out
// beforehand, and sums are taken in 64 bits before clampExtent narrows them.
void layout_Op(int kind, int level, XppBox** box, PDBox* a, PDBox* b) {
    LCB* L = DeviceLCB;
    XppBox* A = a->box;
    XppBox* B = b->box;
    XppBox* X = *box;
    a->x = 0;
    if (kind == 3) {
        int height, baseline;
        align_baselines(&a->box, &b->box, &a->y, &b->y, &height, &baseline);
        X->baseline = baseline;
        X->height = height;
        b->x = clampExtent(std::int64_t{A->width} + L->fontFact(MF_VARIABLE, level, FF_MINSPACE));
        X->width = clampExtent(std::int64_t{b->x} + B->width);
        return;
    }
    if (kind == 1) {
        const int d = L->fontFact(MF_VARIABLE, level, FF_SUBY);
        std::int64_t H = leafKind(A->type)
                             ? std::int64_t{L->fontFact(MF_VARIABLE, level, FF_ASCENT)} + B->height + d
                             : std::int64_t{A->height} + B->height - std::abs(d);
        // An empty index (a[]) is no lower than the subscript drop: the box
        // still holds its head.
        H = std::max<std::int64_t>(H, A->height);
        a->y = 0;
        // The subscript rests on the bottom edge while the head stays at the top, so the head's
        // baseline serves for the whole. If H is 20 and the index is 8 high, the index starts at
        // 12.
        b->y = clampExtent(H - B->height);
        X->baseline = A->baseline;
        X->height = clampExtent(H);
        b->x = clampExtent(std::int64_t{A->width} + L->fontFact(MF_VARIABLE, level, FF_SUBX));
        X->width = clampExtent(std::int64_t{b->x} + B->width);
        return;
    }
    const int f = leafKind(A->type) ? boxFont(A) : MF_VARIABLE;
    std::int64_t H;
    // A short or leaf exponent is raised by the font's FF_SUPY alone. One at least as tall as its
    // base, and not a leaf, also has the base's height counted in, less the ascent.
    if (B->height < A->height || leafKind(B->type))
        H = std::int64_t{B->height} + L->fontFact(f, level, FF_SUPY);
    else
        H = std::int64_t{A->height} + B->height - L->fontFact(f, level, FF_ASCENT) +
            L->fontFact(f, level, FF_SUPY);
    // If the raised exponent wouldn't rise above the base, a leaf base sets the height itself.
    // With a base 12 high, an exponent 8 high and a raise of 3, H goes from 11 to 12 and the base
    // stays at y = 0; with a raise of 7, H is 15 and the base moves down by 3.
    if (A->height >= H || A->type == XN_INTEGRAL) {
        H = leafKind(A->type) ? std::int64_t{A->height}
                              : std::int64_t{A->height} + B->height -
                                    L->fontFact(MF_VARIABLE, level, FF_ASCENT) +
                                    L->fontFact(MF_VARIABLE, level, FF_SUPY);
    }
    b->y = 0;
    a->y = clampExtent(H - A->height);
    X->baseline = clampExtent(std::int64_t{a->y} + A->baseline);
    X->height = clampExtent(H);
    b->x = clampExtent(std::int64_t{A->width} + L->fontFact(MF_VARIABLE, level, FF_SUPX));
    X->width = clampExtent(std::int64_t{b->x} + B->width);
}

void align_child_baselines(XppBox** box, std::int64_t* width, int* ascent, int* depth) {
    XppIBox* b = ibox(*box);
    int asc = 0, dep = 0;
    std::int64_t sum = 0;
    // Two passes are needed: the largest ascent must be known before any child can be moved down
    // to it. Slots still without a box are skipped in both, and x is left untouched.
    auto visit = [&](const PDBox& pd) {
        if (pd.box == nullptr) return;
        asc = std::max(asc, pd.box->baseline);
        dep = std::max(dep, pd.box->height - pd.box->baseline);
        sum += pd.box->width;
    };
    for (int i = 0; i < b->nops; ++i) visit(b->ops[i]);
    for (int i = 0; i < b->nnotes; ++i) visit(b->notes[i]);
    auto place = [asc](PDBox& pd) {
        if (pd.box != nullptr) pd.y = asc - pd.box->baseline;
    };
    for (int i = 0; i < b->nops; ++i) place(b->ops[i]);
    for (int i = 0; i < b->nnotes; ++i) place(b->notes[i]);
    *width = sum;
    *ascent = asc;
    *depth = dep;
}

// Callers set each child's x and pass the full width; this sets the y values, overwriting earlier
// ones, and takes the height from the largest ascent and depth. The sum of child widths is not
// used, as it leaves out gaps.
void finish_row(XppBox* box, std::int64_t width) {
    std::int64_t sum;
    int ascent, depth;
    align_child_baselines(&box, &sum, &ascent, &depth);
    box->baseline = ascent;
    box->height = ascent + depth;
    box->width = clampExtent(width);
}

void layout_simple_op(XppBox** box, int level) {
    LCB* L = DeviceLCB;
    XppIBox* b = ibox(*box);
    std::uint32_t note;
    // The operands must already be laid out and the notation slot allocated. A type not listed
    // here is shown with the assignment sign.
    switch (b->type) {
    case 7: note = XN_DOT; break;
    case 14: note = XN_EQUALS; break;
    case 15: note = XN_NOTEQUAL; break;
    case 16: note = XN_LESSEQ; break;
    case 17: note = XN_LESS; break;
    case 18: note = XN_AND; break;
    case 19: note = XN_NOT; break;
    case 20: note = XN_OR; break;
    case 26: note = XN_RANGE; break;
    default: note = XN_ASSIGN; break;
    }
    b->notes[0].box = L->getNotationBox(note, level);
    std::int64_t x = 0;
    // Type 19 is a prefix operator with one operand, so operand 1 must not be touched. The others
    // are infix: widths 10, 4 and 12 give x positions 0, 10 and 14 and a total of 26.
    if (b->type == 19) {
        b->notes[0].x = 0;
        x = b->notes[0].box->width;
        b->ops[0].x = clampExtent(x);
        x += b->ops[0].box->width;
    } else {
        b->ops[0].x = 0;
        x = b->ops[0].box->width;
        b->notes[0].x = clampExtent(x);
        x += b->notes[0].box->width;
        b->ops[1].x = clampExtent(x);
        x += b->ops[1].box->width;
    }
    finish_row(*box, x);
}

// ------------------------------------------------------------ name translations

namespace {

// An entry owns its three strings, which come from chkalloc and are released with free, while the
// entry itself uses new and delete. A font of -1 marks a kind as not set; a null text with a font
// set means the name is shown unchanged in that font.
struct NameTx {
    char* name = nullptr;
    std::uint32_t hash = 0;
    char* fn_text = nullptr;
    int fn_font = -1;
    char* var_text = nullptr;
    int var_font = -1;
    NameTx* next = nullptr;
};

constexpr std::uint32_t kNameTxBuckets = 229;
NameTx* nametx[kNameTxBuckets] = {};

std::uint32_t txHash(const char* s, std::size_t n) {
    std::uint32_t h = 0;
    // The cast keeps bytes above 127 from being sign-extended into the hash. For "ab" the steps
    // give 97 and then 98 ^ 194 = 160.
    for (std::size_t i = 0; i < n; ++i) h = static_cast<unsigned char>(s[i]) ^ (h * 2);
    return h;
}

// The key is given with a length because resolveNameTx looks up a stem inside a longer name, where
// no terminator follows it.
NameTx* findTx(const char* s, std::size_t n) {
    const std::uint32_t h = txHash(s, n);
    for (NameTx* e = nametx[h % kNameTxBuckets]; e != nullptr; e = e->next)
        if (e->hash == h && std::strlen(e->name) == n && std::memcmp(e->name, s, n) == 0) return e;
    return nullptr;
}

// The kind's text and font of an entry; false when the kind is not set.
bool txApplies(const NameTx* e, int kind, const char** text, int* font) {
    // Kind 1 selects the function form and other values the variable form. On success the text
    // points into the entry, so it stays valid until that kind is redefined or the table is
    // cleared.
    const int f = kind == 1 ? e->fn_font : e->var_font;
    if (f == -1) return false;
    const char* t = kind == 1 ? e->fn_text : e->var_text;
    *text = t != nullptr ? t : e->name;
    *font = f;
    return true;
}

char* dupText(const std::string& s) {
    char* c = static_cast<char*>(chkalloc(s.size() + 1));
    std::memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

void clearNameTx() {
    for (NameTx*& head : nametx) {
        while (NameTx* e = head) {
            // The bucket head moves on before the entry is freed, which leaves each bucket null
            // and the table ready for new entries.
            head = e->next;
            std::free(e->name);
            std::free(e->fn_text);
            std::free(e->var_text);
            delete e;
        }
    }
}

int resolveNameTx(const char* name, int kind, const char** text, int* font) {
    if (std::strchr(name, '\n') != nullptr) xppfail();
    const std::size_t n = std::strlen(name);
    if (n > 64) return -1;
    // An exact entry settles the matter: if it lacks the requested kind, the result is -1 and no
    // stem is tried.
    if (const NameTx* e = findTx(name, n)) return txApplies(e, kind, text, font) ? 0 : -1;
    // A leading "_", trailing digits and a final "~" are set aside, and the
    // stem is looked up.
    std::size_t start = 0, end = n;
    // For "_alpha12~" the underscore, the tilde and the digits 12 are set aside and "alpha" is
    // looked up. If its text is "a", the result is "_a12~" in the entry's font.
    const bool under = n > 0 && name[0] == '_';
    if (under) start = 1;
    const bool tilde = end > start && name[end - 1] == '~';
    if (tilde) --end;
    std::size_t digits_at = end;
    while (digits_at > start && std::isdigit(static_cast<unsigned char>(name[digits_at - 1]))) --digits_at;
    // With nothing set aside the stem would equal the whole name, whose lookup has just failed.
    if (!under && !tilde && digits_at == end) return -1;
    if (digits_at == start) return -1;  // no stem left
    const NameTx* e = findTx(name + start, digits_at - start);
    const char* t = nullptr;
    if (e == nullptr || !txApplies(e, kind, &t, font)) return -1;
    std::string rebuilt = under ? "_" : "";
    rebuilt += t;
    rebuilt.append(name + digits_at, end - digits_at);
    if (tilde) rebuilt += "~";
    *text = allocText(rebuilt.data(), rebuilt.size());
    return 0;
}

// A line holds a name with an optional ",fn" or ",var" suffix, a font word, and the text up to the
// end. Blank lines and those starting with # return 0. The checks that return -1 all come before
// the table is touched, so a rejected line changes nothing.
int addNameTx(const char* line) {
    const char* p = line;
    while (isBlank(*p)) ++p;
    if (*p == '\0' || *p == '#') return 0;
    const char* w = p;
    while (*p != '\0' && !isBlank(*p)) ++p;
    std::string word(w, static_cast<std::size_t>(p - w));
    // Without a suffix the line sets both kinds.
    bool fn = true, var = true;
    if (std::size_t comma = word.find(','); comma != std::string::npos) {
        const std::string suffix = word.substr(comma + 1);
        word.resize(comma);
        if (suffix == "fn" || suffix == "function")
            var = false;
        else if (suffix == "var" || suffix == "variable")
            fn = false;
        else
            return -1;
    }
    if (word.empty()) return -1;
    while (isBlank(*p)) ++p;
    const char* fw = p;
    while (*p != '\0' && !isBlank(*p)) ++p;
    std::string fontword(fw, static_cast<std::size_t>(p - fw));
    for (char& c : fontword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Matching by prefix on the lowercased word lets "Symbol", "SYM" and "sym" all choose the same
    // font.
    auto prefix = [&fontword](const char* s) { return fontword.rfind(s, 0) == 0; };
    int font;
    if (fontword.empty())
        return -1;
    else if (prefix("sym"))
        font = MF_SYMBOL;
    else if (prefix("var") || prefix("ital"))
        font = MF_VARIABLE;
    else if (prefix("num") || prefix("norm"))
        font = MF_NORMAL;
    else
        return -1;
    while (isBlank(*p)) ++p;
    std::string tx;
    while (*p != '\0') {
        if (*p != '\\') {
            tx += *p++;
            continue;
        }
        ++p;
        if (*p == '\\') {
            tx += '\\';
            ++p;
        } else if (*p >= '0' && *p <= '7') {
            int v = 0;
            // Takes up to three octal digits, so \141 becomes 1 * 64 + 4 * 8 + 1 = 97, the letter
            // a. A value of zero is dropped, since it would end the C string early.
            for (int k = 0; k < 3 && *p >= '0' && *p <= '7'; ++k) v = v * 8 + (*p++ - '0');
            if (v != 0) tx += static_cast<char>(v);
        } else if (*p != '\0') {
            ++p;  // an unknown escape is dropped
        }
    }
    while (!tx.empty() && isBlank(tx.back())) tx.pop_back();

    // A repeated name reuses its entry, so a ",fn" line followed by a ",var" line for the same
    // name leaves both kinds set, and a later line for one kind replaces just that one.
    NameTx* e = findTx(word.data(), word.size());
    if (e == nullptr) {
        e = new NameTx;
        e->name = dupText(word);
        e->hash = txHash(word.data(), word.size());
        NameTx** tail = &nametx[e->hash % kNameTxBuckets];
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = e;
    }
    if (fn) {
        std::free(e->fn_text);
        // An empty text is stored as null, which txApplies reads as the name itself: such a line
        // changes the font alone.
        e->fn_text = tx.empty() ? nullptr : dupText(tx);
        e->fn_font = font;
    }
    if (var) {
        std::free(e->var_text);
        e->var_text = tx.empty() ? nullptr : dupText(tx);
        e->var_font = font;
    }
    return 0;
}

#include "statprint.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "format.h"
#include "numconv.h"
#include "printsettings.h"
#include "printvariant.h"

namespace {

bool ident_start(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(unsigned char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

bool is_identifier(const char* t) {
    if (!ident_start(static_cast<unsigned char>(t[0]))) return false;
    for (const char* c = t + 1; *c != '\0'; ++c)
        if (!ident_char(static_cast<unsigned char>(*c))) return false;
    return true;
}


// The integer v, compared by value (kernel DAGs are not shared with the
// permanent constants).
bool is_int(const Word* d, int v) {
    if (d == nullptr || length_of(d) != 2) return false;
    if (type_of(d) == INTPOS) return v >= 0 && d[1] == static_cast<Word>(v);
    if (type_of(d) == INTNEG) return v < 0 && d[1] == static_cast<Word>(-v);
    return false;
}

bool is_unit(const Word* d) { return is_int(d, 1) || is_int(d, -1); }

// A negative number: INTNEG, or a RATIONAL or FLOAT with a negative first
// field.
bool negative_number(const Word* d) {
    if (d == nullptr) return false;
    Word t = type_of(d);
    if (t == INTNEG) return true;
    return (t == RATIONAL || t == FLOAT) && has_type(opnd(d, 1), INTNEG);
}

// The sequence of a procedure's locals: an EXPSEQ, or the EXPSEQ inside the
// LIST the parser makes.
const Word* local_seq(const Word* proc) {
    const Word* l = opnd(proc, 2);
    if (has_type(l, LIST)) l = opnd(l, 1);
    return l;
}

bool nonempty(const Word* d) {
    if (d == nullptr) return false;
    return !is_empty_sequence(d);
}

// True when the options hold a NAME spelled text.
bool has_option(const Word* options, const char* text) {
    if (spelled(options, text)) return true;
    return CheckForName(options, text) != 0;
}

bool copyright_option(const Word* options) {
    auto check = [](const Word* o) { return has_type(o, NAME) && std::strncmp(name_text(o), "Copyright", 9) == 0; };
    if (options == nullptr) return false;
    if (type_of(options) != EXPSEQ) return check(options);
    for (Word k = 1; k < length_of(options); ++k)
        if (check(fld(options, k))) return true;
    return false;
}

// A row of parts, laid out later.
struct Row {
    Box* box = NewBox();
    Row& add(Box* b) {
        AddTailBox(box, b);
        return *this;
    }
    Row& add(const char* text) { return add(StrBox(text)); }
};

Box* sub(int context, const Word* d) { return PrtStat(context, const_cast<DAG>(d), 0); }

// The raise of the indentation for a nested body: indentamt while the
// indentation is below half the screen width, else nothing.
int indent_raise() { return scrindent < scrwidth / 2 ? indentamt : 0; }

// A nested body made with the indentation raised; x is set by the caller.
Box* indented_body(const Word* body, int terminate) {
    int saved = scrindent;
    scrindent += indent_raise();
    Box* b = PrtStat(0, const_cast<DAG>(body), terminate);
    scrindent = saved;
    return b;
}

// A call of the operator op with two arguments, which prints infix.
bool infix_call(const Word* d, const char* op) {
    return has_type(d, FUNCTION) && spelled(opnd(const_cast<DAG>(d), 1), op) &&
           has_type(opnd(const_cast<DAG>(d), 2), EXPSEQ) && length_of(opnd(const_cast<DAG>(d), 2)) == 3;
}

// True when d prints with a "@" call first: the call itself, or a product
// whose first factor (of exponent 1) does.
bool leads_with_at(const Word* d) {
    while (has_type(d, PROD) && length_of(d) >= 3 && is_int(fld(d, 2), 1)) d = fld(d, 1);
    return infix_call(d, "@");
}

void product_rule(Row& row, const Word* d) {
    Word len = length_of(d);
    for (Word k = 1; k + 1 < len; k += 2) {
        DAG base = fld(d, k);
        DAG e = fld(d, k + 1);
        bool neg = !IsNonNegative(e);
        if (k == 1) {
            if (neg) row.add("1/");
        } else {
            row.add(neg ? "/" : "*");
        }
        Box* b = sub(prec(9, 0), base);
        // A product or a rational after "/" or under "^", and a power under
        // "^", keep parentheses: a/(b*c) is not a/b*c, and x^y^2 does not
        // read (a negative rational is parenthesised by its value).
        // A "@" call stands at the level of "*" and "/" and groups to the
        // left: only as the first factor, not raised, it needs none; nor
        // does a product that begins with one.  A "@@" call takes no
        // exponent.
        // A product of one factor with exponent 1 prints as that factor.
        const Word* shown = base;
        while (has_type(shown, PROD) && length_of(shown) == 3 && is_int(fld(shown, 2), 1)) shown = fld(shown, 1);
        const bool raised = !is_unit(e);
        if (((neg || raised) && (has_type(shown, PROD) || (has_type(shown, RATIONAL) && !negative_number(shown)))) ||
            (raised && has_type(shown, POWER)) ||
            ((neg || raised || k > 1) && leads_with_at(shown)) || (raised && infix_call(shown, "@@")))
            b = JB3(StrBox("("), b, StrBox(")"));
        row.add(b);
        if (!is_unit(e)) {
            row.add("^");
            row.add(ExponentNumberBox(e));
        }
    }
}

// The magnitude of a negative integer or rational, inline.
Box* magnitude_box(const Word* n) {
    if (has_type(n, RATIONAL))
        return JB3(StrBox(NyraIntToStr(opnd(n, 1), 0)), StrBox("/"), StrBox(NyraIntToStr(opnd(n, 2), 1)));
    return StrBox(NyraIntToStr(n, 0));
}

void sum_rule(Row& row, const Word* d) {
    Word len = length_of(d);
    for (Word k = 1; k + 1 < len; k += 2) {
        DAG term = fld(d, k);
        DAG c = fld(d, k + 1);
        if (is_int(c, 1) && negative_number(term)) {
            row.add(sub(0, term));
            continue;
        }
        // The pair's minus shows once, first: from a negative coefficient
        // (the coefficient is written as its magnitude, the term as it is),
        // or from a negative integer or rational term under a positive
        // coefficient (the term is then written as its magnitude).
        const bool neg_c = negative_number(c);
        const bool neg_t = !neg_c && (has_type(term, INTNEG) || (has_type(term, RATIONAL) && negative_number(term)));
        if (neg_c || neg_t) {
            row.add("-");
        } else if (k > 1) {
            row.add("+");
        }
        if (!is_unit(c)) {
            row.add(FactorNumberBox(c));
            row.add("*");
        }
        row.add(neg_t ? magnitude_box(term) : sub(prec(9, 0), term));
    }
}

// A call of factorial of one argument, printed as a postfix "!".
bool factorial_call(const Word* d) {
    if (!has_type(d, FUNCTION)) return false;
    const Word* args = opnd(const_cast<DAG>(d), 2);
    return spelled(opnd(const_cast<DAG>(d), 1), "factorial") && has_type(args, EXPSEQ) && length_of(args) == 2;
}

// True when d prints as a product ("*" or "/" at its top, or "@"): as the
// right operand of a product-level operator it needs parentheses.
bool shows_product(const Word* d) {
    if (has_type(d, PROD)) return length_of(d) > 3 || (length_of(d) == 3 && !IsNonNegative(fld(d, 2)));
    return infix_call(d, "@");
}

// The value of a call of the NAME n with two arguments printed infix, or -1
// when such a call prints as an ordinary call.
int infix_value(const char* n) {
    if (!std::strcmp(n, "minus") || !std::strcmp(n, "union") || !std::strcmp(n, "mod") ||
        !std::strcmp(n, "intersect"))
        return prec(11, 0);
    if (!std::strcmp(n, "@") || !std::strcmp(n, "@@")) return prec(9, 0);
    if (!std::strcmp(n, "$")) return prec(14, 1);
    if (n[0] == '&') return prec(11, -1);
    return -1;
}

bool two_args(const Word* d) {
    const Word* args = opnd(const_cast<DAG>(d), 2);
    return has_type(args, EXPSEQ) && length_of(args) == 3;
}

// The ordinary form of a call: the function, then its arguments in
// parentheses.
void plain_call(Row& row, const Word* d) {
    row.add(sub(prec(7, 1), opnd(const_cast<DAG>(d), 1))).add("(").add(sub(0, opnd(const_cast<DAG>(d), 2))).add(")");
}

// A node where the reader wants a name (left of ":=", indexed, catenated on
// the left): a call that would print postfix or infix prints as an ordinary
// call, since those forms are no names.
Box* name_form(int context, const Word* d) {
    if (factorial_call(d) || (has_type(d, FUNCTION) && has_type(opnd(const_cast<DAG>(d), 1), NAME) && two_args(d) &&
                              infix_value(name_text(opnd(const_cast<DAG>(d), 1))) >= 0)) {
        Row row;
        plain_call(row, d);
        return AlignBoxContents(row.box);
    }
    return sub(context, d);
}

// An operand of a catenation: bare (a call as a name form) when its type
// is one of bare, else in parentheses.
Box* cat_operand(const Word* d, std::initializer_list<Word> bare) {
    for (Word t : bare)
        if (has_type(d, t)) return name_form(0, d);
    return JB3(StrBox("("), sub(0, d), StrBox(")"));
}

// FUNCTION: infix operators, factorial, or an ordinary call.
int call_rule(Row& row, const Word* d) {
    DAG f = opnd(d, 1);
    DAG args = opnd(d, 2);
    if (has_type(f, NAME) && two_args(d)) {
        const char* n = name_text(f);
        const int value = infix_value(n);
        // The operands' contexts follow the reader's levels: a neutral
        // operator takes primaries, "@@" factorials, the right operand of
        // "@" and "intersect" no product; "$" stands at the level of a
        // relation, so as an operand of one it keeps parentheses.
        int left = prec(9, 0), right = prec(9, 0);
        const bool product_right = !std::strcmp(n, "intersect") || !std::strcmp(n, "@");
        if (!std::strcmp(n, "@@")) {
            left = right = prec(8, -1);
        } else if (n[0] == '&') {
            left = right = prec(6, 0);
        }
        if (value >= 0) {
            row.add(sub(left, fld(args, 1))).add(" ").add(StrBox(n)).add(" ");
            Box* b = sub(right, fld(args, 2));
            if (product_right && shows_product(fld(args, 2))) b = JB3(StrBox("("), b, StrBox(")"));
            row.add(b);
            return value;
        }
    }
    if (factorial_call(d)) {
        // "!" binds tighter than "^": a power or product is parenthesised.
        row.add(sub(prec(8, -1), fld(args, 1))).add("!");
        return prec(9, 0);
    }
    plain_call(row, d);
    return prec(6, 0);
}

// One parameter of a procedure header: a typed one as name ":" type.
Box* param_box(const Word* p) {
    if (has_type(p, RANGE)) return JB3(sub(0, opnd(p, 1)), StrBox(":"), sub(0, opnd(p, 2)));
    return sub(0, p);
}

Box* param_list(const Word* params) {
    Row row;
    if (has_type(params, EXPSEQ)) {
        for (Word k = 1; k < length_of(params); ++k) {
            if (k > 1) row.add(",");
            row.add(param_box(fld(params, k)));
        }
    } else if (params != nullptr) {
        row.add(param_box(params));
    }
    return AlignBoxContents(row.box);
}

// A part "keyword" contents ";" of a procedure's declarations.
Box* declaration(const char* keyword, const Word* contents) {
    return JB3(StrBox(keyword), sub(0, contents), StrBox(";"));
}

// The operator forms of a procedure: params -> body and <body|params|locals>.
Box* operator_form(DAG d, DAG outer, int terminate, int* value) {
    DAG params = opnd(d, 1);
    const Word* locals = local_seq(d);
    DAG body = opnd(d, 5);
    auto body_box = [&](int term) {
        return outer != nullptr ? PrtStat(0, body, term) : Format(0, body);
    };
    Row row;
    if (has_option(opnd(d, 3), "arrow")) {
        const bool one = has_type(params, EXPSEQ) ? length_of(params) == 2 : params != nullptr;
        if (one) row.add(param_list(params));
        else row.add("(").add(param_list(params)).add(")");
        row.add(" -> ");
        if (nonempty(locals)) row.add("local ").add(PrtStat(0, const_cast<DAG>(locals), 1)).add(" ");
        // A sequence as the body is parenthesised, and the terminator of
        // the statement follows the closing parenthesis.
        if (has_type(body, EXPSEQ)) row.add("(").add(body_box(0)).add(terminate ? ");" : ")");
        else row.add(body_box(terminate));
        // The arrow binds more loosely than "or": as an operand of any
        // operator it is parenthesised; in a sequence, a list or a set, or
        // right of ":=", it is not.
        *value = prec(14, 3);
    } else {
        // <e> for no parameters and no locals: the reader takes no "|"
        // with nothing after it.
        // The reader takes a sum as the body: anything looser (a range, a
        // relation, not, and, or, an arrow) is parenthesised.
        row.add("<").add(outer != nullptr ? PrtStat(prec(11, 0), body, 0) : Format(prec(11, 0), body));
        if (nonempty(params) || nonempty(locals))
            row.add("|").add(outer != nullptr ? param_list(params) : Format(0, params));
        if (nonempty(locals)) row.add("|").add(outer != nullptr ? sub(0, locals) : Format(0, const_cast<DAG>(locals)));
        row.add(terminate ? ">;" : ">");
        *value = 0;
    }
    return AlignBoxContents(row.box);
}

Box* procedure_rule(DAG d, int terminate, int* value) {
    DAG outer = pproc;
    pproc = d;
    DAG options = opnd(d, 3);
    DAG body = opnd(d, 5);
    Box* result;
    if (has_option(options, "operator") && body != nullptr && type_of(body) != FOR &&
        type_of(body) != IF && type_of(body) != READ && type_of(body) != SAVE &&
        type_of(body) != ASSIGN && type_of(body) != STATSEQ) {
        result = operator_form(d, outer, terminate, value);
    } else {
        Row parts;
        DAG params = opnd(d, 1);
        if (nonempty(params)) parts.add(JB3(StrBox("proc("), param_list(params), StrBox(")")));
        else parts.add(JB2(StrBox("proc"), StrBox("()")));
        const bool full = verboseproc == 2 || (verboseproc == 1 && !copyright_option(options));
        DAG description = opnd(d, 6);
        if (full) {
            if (nonempty(local_seq(d))) parts.add(declaration("local ", local_seq(d)));
            if (printvariant.global_clause && nonempty(opnd(d, 7)))
                parts.add(declaration("global ", opnd(d, 7)));
            if (nonempty(options)) parts.add(declaration("options ", options));
            if (has_type(description, NAME)) parts.add(declaration("description ", description));
            Box* b = indented_body(body, 0);
            b->x = indent_raise();
            parts.add(b);
        } else {
            if (has_type(description, NAME)) parts.add(declaration("description ", description));
            parts.add("...");
        }
        parts.add(terminate ? "end;" : "end");
        result = StatementAlign(parts.box);
        result->baseline = 0;
        result->flags |= BOX_NOCENTRE;
        *value = 0;
    }
    pproc = outer;
    return result;
}

Box* loop_rule(DAG d, int terminate) {
    Word len = length_of(d);
    Row header;
    DAG var = opnd(d, 1);
    if (!is_empty_sequence(var) && var != nullptr) header.add("for ").add(sub(0, var)).add(" ");
    if (len == 5) {
        header.add("in ").add(sub(0, opnd(d, 2)));
        if (!spelled(opnd(d, 3), "true")) header.add(" while ").add(sub(0, opnd(d, 3)));
        header.add(" ");
    } else {
        // A sequence as a from, by or to value is parenthesised: the reader
        // takes one expression there.
        auto part = [&](const char* keyword, const Word* v) {
            Box* b = sub(0, v);
            if (has_type(v, EXPSEQ) && length_of(v) > 2) b = JB3(StrBox("("), b, StrBox(")"));
            header.add(keyword).add(b).add(" ");
        };
        if (!is_int(opnd(d, 2), 1)) part("from ", opnd(d, 2));
        if (!is_int(opnd(d, 3), 1)) part("by ", opnd(d, 3));
        if (!is_empty_sequence(opnd(d, 4)) && opnd(d, 4) != nullptr) part("to ", opnd(d, 4));
        if (!spelled(opnd(d, 5), "true")) header.add("while ").add(sub(0, opnd(d, 5))).add(" ");
    }
    header.add("do ");
    Row parts;
    parts.add(AlignBoxContents(header.box));
    int saved = scrindent;
    scrindent += indent_raise();
    Box* body = PrtStat(0, len >= 2 ? opnd(d, len - 1) : nullptr, 0);
    body->x = scrindent < scrwidth / 2 ? indentamt : 0;
    scrindent = saved;
    parts.add(body);
    parts.add(terminate ? "od;" : "od");
    return StatementAlign(parts.box);
}

Box* conditional_rule(DAG d, int terminate) {
    Word len = length_of(d);
    Row clauses;
    Word k = 1;
    for (; k + 1 < len; k += 2) {
        Row clause;
        clause.add(JB3(StrBox(k == 1 ? "if " : "elif "), sub(0, fld(d, k)), StrBox(" then")));
        int raise = indent_raise();
        Box* stats = indented_body(fld(d, k + 1), 0);
        stats->x = raise;
        clause.add(stats);
        clauses.add(StatementAlign(clause.box));
    }
    if (k < len) {
        Row clause;
        clause.add("else");
        int raise = indent_raise();
        Box* stats = indented_body(fld(d, k), 0);
        stats->x = raise;
        clause.add(stats);
        clauses.add(StatementAlign(clause.box));
    }
    clauses.add(terminate ? "fi;" : "fi");
    return StatementAlign(clauses.box);
}

// The number of a LOCAL or PARAM reference (0 for a node too short to hold it).
std::int32_t ref_number(const Word* d) { return length_of(d) >= 2 ? static_cast<std::int32_t>(d[1]) : 0; }

Box* local_ref(const Word* d) {
    std::int32_t n = ref_number(d);
    if (pproc != nullptr) {
        const Word* locals = local_seq(pproc);
        if (has_type(locals, EXPSEQ) && n >= 1 && static_cast<Word>(n) < length_of(locals)) {
            const Word* l = fld(locals, static_cast<Word>(n));
            if (has_type(l, RANGE)) l = opnd(l, 1);
            if (has_type(l, NAME)) return NameBox(name_text(l));
        }
    }
    return StrBox(IntToString("LOC[%d]", n));
}

Box* param_ref(const Word* d) {
    std::int32_t n = ref_number(d);
    if (pproc != nullptr) {
        const Word* params = opnd(pproc, 1);
        if (has_type(params, EXPSEQ) && n > 0 && static_cast<Word>(n) < length_of(params)) {
            const Word* p = fld(params, static_cast<Word>(n));
            if (has_type(p, RANGE)) p = opnd(p, 1);
            if (has_type(p, NAME)) return NameBox(name_text(p));
        }
    }
    if (n == -2) return StrBox("procname");
    if (n == -1) return StrBox("args");
    if (n == 0) return StrBox("nargs");
    return StrBox(IntToString("args[%d]", n));
}

}  // namespace

const char* FixNameString(const char* text) {
    bool quote = text[0] == '\0' || std::strchr(text, '`') != nullptr || std::strchr(text, '\\') != nullptr;
    if (!quote) {
        if (!is_identifier(text))
            quote = std::strcmp(text, "\"") != 0 && std::strcmp(text, "\"\"") != 0 &&
                    std::strcmp(text, "\"\"\"") != 0;
        else
            quote = is_reserved_word(text);
    }
    if (!quote) return text;
    std::size_t n = std::strlen(text);
    std::size_t doubled = 0;
    for (const char* c = text; *c != '\0'; ++c) doubled += *c == '`' || *c == '\\';
    char* out = StringAlloc(n + doubled + 3);
    char* o = out;
    *o++ = '`';
    for (const char* c = text; *c != '\0'; ++c) {
        *o++ = *c;
        if (*c == '`' || *c == '\\') *o++ = *c;
    }
    *o++ = '`';
    *o = '\0';
    return out;
}

Box* NameBox(const char* text) { return StrBox(FixNameString(text)); }

Box* ExponentNumberBox(DAG e) {
    if (has_type(e, INTPOS) || has_type(e, INTNEG)) return IntToBox(e, 0);
    if (has_type(e, RATIONAL)) return JB3(StrBox("("), RationalToBox(e, 0), StrBox(")"));
    if (has_type(e, FLOAT)) return FloatToBox(e, 0);
    return StrBox("Invalid Exponent in PROD structure");
}

Box* FactorNumberBox(DAG c) {
    if (has_type(c, INTPOS) || has_type(c, INTNEG)) return IntToBox(c, 0);
    if (has_type(c, RATIONAL)) return RationalToBox(c, 0);
    if (has_type(c, FLOAT)) return FloatToBox(c, 0);
    return StrBox("Invalid Factor in SUM structure");
}

Box* PrtStat(int context, DAG d, int terminate) {
    if (d == nullptr) return StrBox("");
    if (fmtnest >= kMaxNesting) {
        ++fmtcuts;
        return StrBox(kUnprintable);
    }
    FormatLevel level;
    const Word t = type_of(d);
    int value = static_cast<int>(t);
    Box* box = nullptr;
    bool simple = true;
    Row row;
    switch (t) {
        case INTPOS:
        case INTNEG:
            row.add(NyraIntToStr(d, 1));
            if (t == INTNEG) value = prec(11, 0);
            break;
        case RATIONAL:
            row.add(NyraIntToStr(opnd(d, 1), 1)).add("/").add(NyraIntToStr(opnd(d, 2), 1));
            // A negative one shows its minus first, as a negative integer.
            value = negative_number(d) ? prec(11, 0) : prec(9, 0);
            break;
        case FLOAT:
            row.add(NyraFloatToStr(d, 1));
            value = negative_number(d) ? prec(11, 0) : 0;
            break;
        case NAME:
            row.add(NameBox(name_text(d)));
            value = 0;
            break;
        case TABLEREF:
            row.add(name_form(prec(6, 0), opnd(d, 1))).add("[").add(sub(0, opnd(d, 2))).add("]");
            value = prec(2, 0);
            break;
        case CATENATE:
            // The reader takes a name form left of "." and a name or an
            // integer right of it; anything else is parenthesised, as
            // "(" sequence ")" on the right.
            row.add(cat_operand(opnd(d, 1), {NAME, LOCAL, PARAM, TABLEREF, FUNCTION, CATENATE})).add(".");
            row.add(cat_operand(opnd(d, 2), {INTPOS, LOCAL, PARAM, NAME}));
            value = prec(5, 1);
            break;
        case POWER:
            row.add(sub(prec(8, -1), opnd(d, 1))).add("^").add(sub(prec(8, -1), opnd(d, 2)));
            value = prec(8, 0);
            break;
        case PROD:
            product_rule(row, d);
            value = prec(9, 0);
            break;
        case SERIES:
            row.add("SERIES NOT PRINTED IN PROCEDURES");
            value = 0;
            break;
        case SUM:
            sum_rule(row, d);
            value = prec(11, 0);
            break;
        case FUNCTION:
            value = call_rule(row, d);
            break;
        case UNEVAL:
            row.add("'").add(sub(0, opnd(d, 1))).add("'");
            value = 0;
            break;
        case EQUATION:
        case INEQUAT:
        case LESSEQ:
        case LESSTHAN: {
            const char* op = t == EQUATION ? " = " : t == INEQUAT ? " <> " : t == LESSEQ ? " <= " : " < ";
            row.add(sub(prec(14, 0), opnd(d, 1))).add(op).add(sub(prec(14, 0), opnd(d, 2)));
            value = prec(14, 1);
            break;
        }
        case AND:
            row.add(sub(prec(14, 1), opnd(d, 1))).add(" and ").add(sub(prec(14, 1), opnd(d, 2)));
            value = prec(14, 1);
            break;
        case NOT: {
            // "not" binds more tightly than "and" (an "or" is parenthesised
            // by its value).
            Box* b = sub(prec(14, 1), opnd(d, 1));
            if (has_type(opnd(d, 1), AND)) b = JB3(StrBox("("), b, StrBox(")"));
            row.add("not ").add(b);
            value = prec(14, 1);
            break;
        }
        case OR:
            row.add(sub(prec(14, 2), opnd(d, 1))).add(" or ").add(sub(prec(14, 2), opnd(d, 2)));
            value = prec(14, 2);
            break;
        case EXPSEQ: {
            Word len = length_of(d);
            if (len <= 1) {
                box = StrBox("");
                simple = false;
            } else if (len == 2) {
                box = PrtStat(context, fld(d, 1), terminate);
                simple = false;
                context = 0;  // the element was parenthesised for itself
            } else {
                for (Word k = 1; k < len; ++k) {
                    if (k > 1) row.add(",");
                    row.add(sub(0, fld(d, k)));
                }
            }
            break;
        }
        case LIST:
            row.add("[").add(sub(prec(22, 0), opnd(d, 1))).add("]");
            value = 0;
            break;
        case SET:
            row.add("{").add(sub(prec(22, 0), opnd(d, 1))).add("}");
            value = 0;
            break;
        case LOCAL:
            row.add(local_ref(d));
            value = 0;  // never parenthesised
            break;
        case PARAM:
            row.add(param_ref(d));
            value = 0;
            break;
        case PROC:
            box = procedure_rule(d, terminate, &value);
            simple = false;
            break;
        case RANGE:
            row.add(sub(prec(11, 0), opnd(d, 1))).add(" .. ").add(sub(prec(11, 0), opnd(d, 2)));
            value = prec(11, 1);
            break;
        case TABLE:
            row.add("TABLES NOT PRINTED IN PROCEDURES");
            value = 0;
            break;
        case ASSIGN:
            row.add(name_form(prec(29, 0), opnd(d, 1))).add(" := ");
            if (is_empty_sequence(opnd(d, 2))) row.add("NULL");
            else row.add(sub(prec(29, 0), opnd(d, 2)));
            if (printvariant.proc_assigned != nullptr && has_type(opnd(d, 2), PROC)) printvariant.proc_assigned(d);
            value = 0;
            break;
        case FOR:
            box = loop_rule(d, terminate);
            simple = false;
            break;
        case IF:
            box = conditional_rule(d, terminate);
            simple = false;
            break;
        case READ:
            row.add("read ").add(sub(0, opnd(d, 1)));
            value = 0;
            break;
        case SAVE:
            row.add("save ").add(sub(0, opnd(d, 1)));
            value = 0;
            break;
        case STATSEQ: {
            Word len = length_of(d);
            for (Word k = 1; k < len; ++k) row.add(PrtStat(0, fld(d, k), k + 1 < len ? 1 : 0));
            box = StatementAlign(row.box);
            simple = false;
            break;
        }
        case STOP:
            row.add("quit");
            value = 0;
            break;
        default:
            row.add(IntToString("PrtStat-Something fell through the cracks %d", static_cast<int>(t)));
            value = 0;
            break;
    }
    if (simple) {
        if (terminate) row.add(";");
        box = AlignBoxContents(row.box);
    }
    if (context != 0 && context < value) box = JB3(StrBox("("), box, StrBox(")"));
    return box;
}

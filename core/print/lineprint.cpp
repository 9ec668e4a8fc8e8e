#include "lineprint.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "numconv.h"
#include "printvariant.h"
#include "printsettings.h"
#include "output.h"

int lline = 0;
int BreakLongLines = 1;
Word procprint = 0;
DAG remqueue = nullptr;
int procnest = 0;

namespace {

constexpr const char* kUnprintable = "----unable to print----";

// Nesting beyond this depth prints the unprintable text instead of
// recursing further, so that a pathologically deep DAG cannot exhaust the
// stack.
constexpr int kMaxDepth = 3000;
int depth = 0;

// One piece of a broken line, flushed at 80 characters; a cut adds "\\\n".
char gline[84];
int gcount = 0;

void flush_gline() {
    Printn(gline, static_cast<std::size_t>(gcount));
    gcount = 0;
}

void prpart(std::string_view text);

void prnum(long long v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", v);
    prpart(buf);
}

// Field i, or nullptr when the node has no such field.
const Word* sub(const Word* p, Word i) {
    return p != nullptr && i < length_of(p) ? fld(p, i) : nullptr;
}

bool absent(const Word* p) { return p == nullptr || is_empty_sequence(p); }

// INTNEG, or RATIONAL or FLOAT with a negative numerator or mantissa.
bool isneg(const Word* p) {
    Word t = node_type(p);
    if (t == INTNEG) return true;
    return (t == RATIONAL || t == FLOAT) && length_of(p) >= 3 && node_type(fld(p, 1)) == INTNEG;
}

bool number_ok(const Word* p) {
    return length_of(p) >= 3 && is_integer_node(fld(p, 1)) && is_integer_node(fld(p, 2));
}

// The order term O(1), recognised by its shape: kernel results never share
// the permanent node.
bool is_order_term(const Word* p) {
    if (node_type(p) != FUNCTION || length_of(p) < 3 || !is_print_name(fld(p, 1), PN_O)) return false;
    const Word* args = fld(p, 2);
    return node_type(args) == EXPSEQ && length_of(args) == 2 && is_int_value(fld(args, 1), 1);
}

// A procedure's locals: the parser and the kernel keep them as a LIST of
// their EXPSEQ.
const Word* locals_of(const Word* proc) {
    const Word* locals = sub(proc, 2);
    return node_type(locals) == LIST ? sub(locals, 1) : locals;
}

// The PROC being printed, when procprint holds one.
const Word* proc_context() {
    if (procprint <= 1) return nullptr;
    const Word* p = dagptr(procprint);
    return node_type(p) == PROC ? p : nullptr;
}

// A NAME's characters, bounded by the node.
std::string_view name_of(const Word* p) {
    if (length_of(p) < 3) return {};
    const char* s = name_text(p);
    return {s, strnlen(s, (length_of(p) - 2) * 4)};
}

// Types whose fields are raw words, not sub-DAGs.
bool raw_fields(Word t) {
    return t == INTNEG || t == INTPOS || t == NAME || t == LOCAL || t == PARAM || t == SERIES;
}

// Number of decimal digits of an integer's magnitude (1 for zero); a top
// word above 9999 counts four, so every digit lies within the node.
int64_t digit_count(const Word* n) {
    Word len = length_of(n);
    Word top = n[len - 1];
    int64_t d = 0;
    while (top > 0 && d < 4) {
        ++d;
        top /= 10;
    }
    d += 4 * static_cast<int64_t>(len - 2);
    return d == 0 ? 1 : d;
}

void prpart(std::string_view text) {
    const auto n = static_cast<int64_t>(text.size());
    const int64_t w = scrwidth;
    if (!BreakLongLines || lline + n <= w) {
        Printn(text.data(), text.size());
        if (BreakLongLines) lline += static_cast<int>(n);
        return;
    }
    if (n <= w) {
        Printn("\n", 1);
        Printn(text.data(), text.size());
        lline = static_cast<int>(n);
        return;
    }
    if (lline >= w - 1) {
        Printn("\n", 1);
        lline = 0;
    }
    int64_t nextnb = 0;  // the next non-blank position found so far
    int64_t backslashes = 0;  // the run of backslashes that ends at c
    bool escape_put_off = false;  // a cut waits for the end of an escape
    for (int64_t i = 0; i < n; ++i) {
        char c = text[static_cast<std::size_t>(i)];
        backslashes = c == '\\' ? backslashes + 1 : 0;
        gline[gcount++] = c;
        ++lline;
        if (c == '\n') {
            flush_gline();
            lline = 0;
            continue;
        }
        // At the last column, or past it when the cut was put off to keep
        // an escape whole on a line of width 2.
        if ((lline == w - 1 || escape_put_off) && n - i - 1 >= 2) {
            char nb = text[static_cast<std::size_t>(i + 1)];
            if (printvariant.cut_looks_past_blanks) {
                if (nextnb <= i) {
                    nextnb = i + 1;
                    while (nextnb < n && text[static_cast<std::size_t>(nextnb)] == ' ') ++nextnb;
                }
                nb = nextnb < n ? text[static_cast<std::size_t>(nextnb)] : '\0';
            }
            // A continued line is read as a new line: one that begins with
            // "#" would be taken for a comment.
            if (nb != '!' && nb != '?' && nb != '#') {
                // A backslash that begins an escape of a quoted name stays
                // with the character it escapes: the cut goes before it.
                const bool opens_escape = backslashes % 2 == 1;
                // Alone on its line, it stays: the cut follows the escape.
                if (opens_escape && lline == 1) {
                    escape_put_off = true;
                    continue;
                }
                escape_put_off = false;
                if (opens_escape) --gcount;
                gline[gcount++] = '\\';
                gline[gcount++] = '\n';
                flush_gline();
                lline = 0;
                if (opens_escape) {
                    gline[gcount++] = c;
                    lline = 1;
                }
                continue;
            }
        }
        if (gcount >= 80) flush_gline();
    }
    flush_gline();
}

void print_unprintable() { prpart(kUnprintable); }

void print_node(const Word* d, int level);

// Restores the procedure context when a procedure's text is done (or its
// printing is unwound).
struct ProcScope {
    Word saved;
    explicit ProcScope(const Word* proc) : saved(procprint) {
        procprint = dagref(proc);
        ++procnest;
    }
    ~ProcScope() {
        procprint = saved;
        if (procnest > 0) --procnest;
        if (procnest == 0) remqueue = nullptr;
    }
    ProcScope(const ProcScope&) = delete;
    ProcScope& operator=(const ProcScope&) = delete;
};

struct DepthScope {
    DepthScope() { ++depth; }
    ~DepthScope() { --depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

// |e| of a negative exponent, at level 10.
void print_magnitude(const Word* e) {
    lineprint(absalg(const_cast<Word*>(e)), 10);
}

// A sum's term joined to its coefficient as a factor.
void join_factor(const Word* term) {
    if (node_type(term) == PROD) {
        for (Word k = 1; k + 1 < length_of(term); k += 2) printprod(term + k);
    } else {
        prpart("*");
        lineprint(term, 9);
    }
}

// True when a sum printed as a term of another sum shows a minus first: its
// first pair has a negative coefficient, or coefficient 1 and a negative
// number, or such a sum, as its term.  A product of one factor with
// exponent 1 prints as its factor, so it is looked through.
bool sum_begins_with_minus(const Word* t) {
    for (;;) {
        if (node_type(t) == PROD && length_of(t) == 3 && is_int_value(fld(t, 2), 1)) {
            t = fld(t, 1);
            if (isneg(t)) return true;
            continue;
        }
        if (node_type(t) != SUM || length_of(t) < 3) return false;
        const Word* coef = fld(t, 2);
        if (isneg(coef)) return true;
        if (!is_int_value(coef, 1)) return false;
        t = fld(t, 1);
        if (isneg(t)) return true;
    }
}

void print_sum(const Word* d, int level) {
    const Word len = length_of(d);
    const Word pairs = (len - 1) / 2;
    for (Word k = 1; k + 1 < len; k += 2) {
        const Word* term = fld(d, k);
        const Word* coef = fld(d, k + 1);
        if (k == 1) {
            if (is_int_value(coef, 1)) {
                lineprint(term, pairs == 1 ? level : (node_type(term) > FLOAT ? 7 : 0));
            } else if (is_int_value(coef, -1)) {
                prpart("-");
                lineprint(term, 8);
            } else {
                lineprint(coef, 0);
                join_factor(term);
            }
        } else if (is_int_value(coef, 1)) {
            if (prtneg(term, level)) {
                lineprint(term, 0);
            } else {
                // "+" and a minus side by side would not read back.
                prpart("+");
                lineprint(term, sum_begins_with_minus(term) ? 8 : 7);
            }
        } else if (is_int_value(coef, -1)) {
            prpart("-");
            lineprint(term, 8);
        } else {
            if (prtneg(coef, level)) {
                lineprint(coef, 0);
            } else {
                prpart("+");
                lineprint(coef, 7);
            }
            join_factor(term);
        }
    }
}

void print_prod(const Word* d, int level) {
    const Word len = length_of(d);
    if (len < 3) return;
    const Word* base = fld(d, 1);
    const Word* e = fld(d, 2);
    if (is_int_value(e, 1)) {
        lineprint(base, len == 3 ? level : 9);
    } else if (isneg(e)) {
        prpart("1/");
        lineprint(base, 10);
        if (!is_int_value(e, -1)) {
            prpart("^");
            print_magnitude(e);
        }
    } else {
        lineprint(base, 10);
        prpart("^");
        lineprint(e, 10);
    }
    for (Word k = 3; k + 1 < len; k += 2) printprod(d + k);
}

// The text that make builds from the conversions' copies in the "string"
// area, which are given back at once: that area is emptied only when the
// kernel restarts, and a session may print any number of floats.
template <class Make>
std::string float_text(Make make) {
    AreaMark mark;
    setmark(&stringarea, &mark);
    std::string text = make();
    freetomark(&mark);
    return text;
}

void print_float(const Word* d, int level) {
    if (!number_ok(d)) {
        print_unprintable();
        return;
    }
    const Word* u = fld(d, 1);
    const Word* e = fld(d, 2);
    const bool neg = node_type(u) == INTNEG;
    // A negative float among factors or powers, or after a minus, is
    // parenthesised in every form.
    if (neg && level >= 8) {
        prinpar(d);
        return;
    }
    // An exponent of more than two digit words is far outside the range in
    // which the point falls among the digits; it is never converted to int,
    // unless the program converts exponents its own way.
    if (length_of(e) > 3 && printvariant.exponent_value == nullptr) {
        prpart(float_text([&] { return std::string(NyraIntToStr(u, 1)) + "e" + NyraIntToStr(e, 1); }));
        return;
    }
    const int64_t ev = printvariant.exponent_value != nullptr ? printvariant.exponent_value(e) : NyraIntToInt(e);
    const int64_t D = digit_count(u);
    if (-D <= ev && ev <= 0) {
        if (neg) prpart("-");
        printint(u, static_cast<int>(-ev));
        return;
    }
    // One piece, so that a line is never broken between the digits and the
    // exponent: the exponent would read back as a name or a subtraction.
    // A piece longer than a line is cut with a backslash, which the reader
    // joins.
    prpart(float_text(
        [&] { return (neg ? "-." : ".") + std::string(NyraIntToStr(u, 0)) + "e" + std::to_string(ev + D); }));
}

void print_series(const Word* d) {
    const Word len = length_of(d);
    const Word* var = fld(d, 1);
    prpart("series(");
    const Word* last = nullptr;
    std::int32_t lastexp = 0;
    for (Word k = 2; k + 1 < len; k += 2) {
        const Word* coef = fld(d, k);
        const auto ex = static_cast<std::int32_t>(d[k + 1]);
        if (k > 2 && !prtneg(coef, 7)) prpart("+");
        const bool order = is_order_term(coef);
        if (order)
            prpart("O(");
        else
            lineprint(coef, isneg(coef) ? 0 : 9);
        if (ex != 0) {
            if (!order) prpart("*");
            lineprint(var, 10);
        } else if (order) {
            prpart("1");
        }
        if (ex > 1) {
            prpart("^");
            prnum(ex);
        } else if (ex < 0) {
            prpart("^");
            prpart("(");
            prnum(ex);
            prpart(")");
        }
        if (order) prpart(")");
        last = coef;
        lastexp = ex;
    }
    prpart(",");
    if (node_type(var) == SUM && length_of(var) >= 3) {
        lineprint(fld(var, 1), 0);
        prpart("= -(");
        lineprint(copyshrink(const_cast<Word*>(var), 1), 0);
        prpart(")");
    } else {
        lineprint(var, 0);
    }
    if (is_order_term(last)) {
        prpart(",");
        prnum(lastexp);
    }
    prpart(")");
}

void print_call(const Word* d) {
    const Word* f = sub(d, 1);
    const Word* args = sub(d, 2);
    lineprint(f, 12);
    if (node_type(args) == EXPSEQ) {
        prpart("(");
        prlist(args, ",");
        prpart(")");
    } else {
        lineprint(args, 100);
    }
}

// A call of factorial of one argument prints as its postfix form; of any
// other number of arguments as a call, so that none is lost.
bool is_factorial_call(const Word* d) {
    const Word* args = sub(d, 2);
    return is_print_name(sub(d, 1), PN_FACTORIAL) && node_type(args) == EXPSEQ && length_of(args) == 2;
}

void print_function(const Word* d) {
    if (is_factorial_call(d)) {
        lineprint(fld(sub(d, 2), 1), 11);
        prpart("!");
        return;
    }
    print_call(d);
}

// A node where the reader wants a name (left of ":=", indexed, catenated
// on the left): a factorial call prints as a call, since its postfix form
// is no name.
void print_name_form(const Word* p, int level) {
    if (node_type(p) == FUNCTION && is_factorial_call(p))
        print_call(p);
    else
        lineprint(p, level);
}

// An operand of a catenation: printed bare when its type is one of `bare`,
// else in parentheses.
void cat_operand(const Word* p, std::initializer_list<Word> bare) {
    for (Word t : bare) {
        if (node_type(p) == t) {
            print_name_form(p, -1);
            return;
        }
    }
    prinpar(p);
}

// A remember table whose chains can be walked safely.
bool hashtab_ok(const Word* t) {
    if (node_type(t) != HASHTAB) return false;
    for (Word b = 1; b < length_of(t); ++b) {
        const Word* c = fld(t, b);
        if (c != nullptr && node_type(c) != HASH) return false;
    }
    return true;
}

void queue_remember(const Word* d) {
    const Word* left = sub(d, 1);
    const Word* right = sub(d, 2);
    if (absent(left) || absent(right) || node_type(right) != PROC) return;
    if (node_type(left) == LOCAL || node_type(left) == PARAM) return;
    const Word* table = sub(right, 4);
    if (absent(table) || !hashtab_ok(table)) return;
    remqueue = Append3(remqueue != nullptr ? remqueue : New1(EXPSEQ), left, table);
}

void print_binary(const Word* d, int level, const char* op, bool paren_equal) {
    const int own = typelevel(type_of(d));
    if (paren_equal && level == own) {
        prinpar(d);
        return;
    }
    lineprint(sub(d, 1), own);
    prpart(op);
    lineprint(sub(d, 2), own);
}

void print_param_list(const Word* params) {
    if (node_type(params) != EXPSEQ) {
        lineprint(params, 0);
        return;
    }
    for (Word k = 1; k < length_of(params); ++k) {
        if (k > 1) prpart(", ");
        const Word* p = fld(params, k);
        if (node_type(p) == RANGE) {
            lineprint(sub(p, 1), 0);
            prpart(":");
            lineprint(sub(p, 2), 0);
        } else {
            lineprint(p, 0);
        }
    }
}

void print_proc_part(const Word* field, const char* keyword) {
    if (absent(field)) return;
    prpart(keyword);
    prlist(field, ", ");
    prpart("; ");
}

void print_proc(const Word* d) {
    ProcScope scope(d);
    prpart("proc (");
    print_param_list(sub(d, 1));
    prpart(") ");
    print_proc_part(locals_of(d), "local ");
    if (printvariant.global_clause) print_proc_part(sub(d, 7), "global ");
    const Word* options = sub(d, 3);
    if (!absent(options)) {
        const bool one = node_type(options) != EXPSEQ || length_of(options) == 2;
        print_proc_part(options, one ? "option " : "options ");
    }
    print_proc_part(sub(d, 6), "description ");
    lineprint(sub(d, 5), 0);
    prpart(" end");
    if (procnest > 1 || remqueue == nullptr) return;
    const Word* queue = remqueue;
    for (Word k = 1; k + 1 < length_of(queue); k += 2) {
        DAG table = New4(TABLE, null, null, fld(queue, k + 1));
        print_rem_table(fld(queue, k), table, 1);
    }
}

void print_local(const Word* d) {
    const auto n = static_cast<std::int32_t>(d[1]);
    if (const Word* proc = proc_context()) {
        const Word* locals = locals_of(proc);
        if (node_type(locals) == EXPSEQ && n >= 1 && static_cast<Word>(n) < length_of(locals)) {
            lineprint(fld(locals, static_cast<Word>(n)), 12);
            return;
        }
    }
    prpart("loc[");
    prnum(n);
    prpart("]");
}

void print_param(const Word* d) {
    const auto n = static_cast<std::int32_t>(d[1]);
    if (n == -1) return prpart("args");
    if (n == 0) return prpart("nargs");
    if (n == -2) return prpart("procname");
    if (const Word* proc = proc_context()) {
        const Word* params = sub(proc, 1);
        if (node_type(params) == EXPSEQ && n >= 1 && static_cast<Word>(n) < length_of(params)) {
            const Word* p = fld(params, static_cast<Word>(n));
            lineprint(node_type(p) == RANGE ? sub(p, 1) : p, 12);
            return;
        }
    }
    prpart("args[");
    prnum(n);
    prpart("]");
}

void print_table(const Word* d) {
    const Word* index = sub(d, 1);
    const Word* bounds = sub(d, 2);
    const bool table = is_print_name(bounds, PN_FALSE);
    prpart(table ? "table(" : "array(");
    if (!absent(index)) {
        lineprint(index, 0);
        prpart(",");
    }
    if (!table && !absent(bounds)) {
        lineprint(bounds, 0);
        prpart(",");
    }
    lineprint(sub(d, 3), 0);
    prpart(")");
}

void print_hashtab(const Word* d) {
    prpart("[");
    bool first = true;
    for (Word b = 1; b < length_of(d); ++b) {
        const Word* chain = fld(d, b);
        if (node_type(chain) != HASH) continue;
        for (Word j = 1; j + 1 < length_of(chain) && chain[j] != 0; j += 2) {
            if (!first) prpart(",");
            first = false;
            prinpar(dagptr(chain[j]));
            prpart("=");
            const Word* v = dagptr(chain[j + 1]);
            if (is_empty_sequence(v))
                prpart("NULL");
            else
                lineprint(v, 4);
        }
    }
    prpart("]");
}

void print_if(const Word* d) {
    const Word len = length_of(d);
    prpart("if ");
    Word k = 1;
    for (; k + 1 < len; k += 2) {
        if (k > 1) prpart(" elif ");
        lineprint(fld(d, k), 0);
        prpart(" then ");
        lineprint(fld(d, k + 1), 0);
    }
    if (k < len) {
        prpart(" else ");
        lineprint(fld(d, k), 0);
    }
    prpart(" fi");
}

// A from, by or to value: a sequence is parenthesised, as the reader takes
// one expression there.
void loop_part(const char* keyword, const Word* value) {
    prpart(keyword);
    if (node_type(value) == EXPSEQ && length_of(value) > 2)
        prinpar(value);
    else
        lineprint(value, 0);
}

void print_for(const Word* d) {
    const Word* var = sub(d, 1);
    if (!is_empty_sequence(var)) {
        prpart("for ");
        lineprint(var, 0);
    }
    const Word* cond;
    const Word* body;
    if (length_of(d) == 7) {
        const Word* from = sub(d, 2);
        const Word* by = sub(d, 3);
        const Word* to = sub(d, 4);
        if (!is_int_value(from, 1)) loop_part(" from ", from);
        if (!is_int_value(by, 1)) loop_part(" by ", by);
        if (!absent(to)) loop_part(" to ", to);
        cond = sub(d, 5);
        body = sub(d, 6);
    } else {
        prpart(" in ");
        lineprint(sub(d, 2), 0);
        cond = sub(d, 3);
        body = sub(d, 4);
    }
    if (!is_print_name(cond, PN_TRUE)) {
        prpart(" while ");
        lineprint(cond, 0);
    }
    prpart(" do ");
    lineprint(body, 0);
    prpart(" od");
}

void print_node(const Word* d, int level) {
    const Word t = type_of(d);
    switch (t) {
        case INTPOS:
            printint(d, -1);
            return;
        case INTNEG:
            if (level >= 6) prpart("(");
            prpart("-");
            printint(d, -1);
            if (level >= 6) prpart(")");
            return;
        case RATIONAL:
            if (!number_ok(d)) return print_unprintable();
            if (level >= 6 && isneg(d)) return prinpar(d);
            lineprint(fld(d, 1), 0);
            prpart("/");
            lineprint(fld(d, 2), 0);
            return;
        case FLOAT:
            return print_float(d, level);
        case NAME: {
            std::string_view text = name_of(d);
            if (text.size() < (length_of(d) - 2) * 4) return prquotes(text.data(), procprint);
            return prquotes(std::string(text).c_str(), procprint);
        }
        case TABLEREF:
            print_name_form(sub(d, 1), 11);
            prpart("[");
            prlist(sub(d, 2), ",");
            prpart("]");
            return;
        case CATENATE:
            cat_operand(sub(d, 1), {NAME, LOCAL, PARAM, TABLEREF, FUNCTION, CATENATE});
            prpart(".");
            cat_operand(sub(d, 2), {INTPOS, LOCAL, PARAM, NAME});
            return;
        case POWER: return print_binary(d, level, "^", true);
        case EQUATION: return print_binary(d, level, " = ", true);
        case INEQUAT: return print_binary(d, level, " <> ", true);
        case LESSEQ: return print_binary(d, level, " <= ", true);
        case LESSTHAN: return print_binary(d, level, " < ", true);
        case RANGE: return print_binary(d, level, " .. ", true);
        case AND: return print_binary(d, level, " and ", false);
        case OR: return print_binary(d, level, " or ", false);
        case ASSIGN:
            queue_remember(d);
            print_name_form(sub(d, 1), 0);
            prpart(" := ");
            return lineprint(sub(d, 2), 0);
        case NOT:
            prpart("not ");
            lineprint(sub(d, 1), 3);
            return;
        case SUM: return print_sum(d, level);
        case PROD: return print_prod(d, level);
        case SERIES: return print_series(d);
        case FUNCTION: return print_function(d);
        case UNEVAL:
            prpart("'");
            prlist(d, ",");
            prpart("'");
            return;
        case EXPSEQ:
            if (length_of(d) == 2) return lineprint(fld(d, 1), level);
            return prlist(d, ", ");
        case LIST:
            prpart("[");
            prlist(sub(d, 1), ", ");
            prpart("]");
            return;
        case SET:
            prpart("{");
            prlist(sub(d, 1), ", ");
            prpart("}");
            return;
        case LOCAL: return print_local(d);
        case PARAM: return print_param(d);
        case PROC: return print_proc(d);
        case TABLE: return print_table(d);
        case HASHTAB: return print_hashtab(d);
        case STATSEQ: return prlist(d, "; ");
        case IF: return print_if(d);
        case FOR: return print_for(d);
        case READ:
            prpart("read ");
            lineprint(sub(d, 1), 0);
            return;
        case SAVE:
            prpart("save ");
            lineprint(sub(d, 1), 0);
            return;
        case DEBUGREQ:
            prpart("DEBUG(");
            prlist(d, " ");
            prpart(")");
            return;
        default:
            return print_unprintable();
    }
}

}  // namespace

int typelevel(Word type) {
    switch (type & TYPEMASK) {
        case OR: return 1;
        case AND: return 2;
        case NOT: return 3;
        case EQUATION: case INEQUAT: case LESSEQ: case LESSTHAN: case HASH: return 4;
        case RANGE: return 5;
        case SERIES: return 6;
        case SUM: return 7;
        case INTNEG: return 8;
        case RATIONAL: case PROD: return 9;
        case POWER: return 10;
        case FLOAT: case TABLEREF: case FUNCTION: return 11;
        case INTPOS: case NAME: case CATENATE: case LIST: case LOCAL: case PARAM: case PROC:
        case SET:
            return 12;
        default: return 0;
    }
}

void lineprint(const Word* d, int level) {
    if (d == nullptr) return;
    if (type_of(d) == STOP && length_of(d) == 1) return prpart("quit");
    if (length_of(d) <= 1) return;
    if (level > typelevel(type_of(d))) return prinpar(d);
    if (depth >= kMaxDepth) return print_unprintable();
    DepthScope scope;
    print_node(d, level);
}

void prlist(const Word* d, const char* sep) {
    if (d == nullptr) return;
    if (raw_fields(type_of(d))) return lineprint(d, 0);
    for (Word k = 1; k < length_of(d); ++k) {
        if (k > 1) prpart(sep);
        lineprint(fld(d, k), 0);
    }
}

void prinpar(const Word* d) {
    prpart("(");
    lineprint(d, 0);
    prpart(")");
}

void prpart(const char* text) { prpart(std::string_view(text)); }

int NeedsQuotes(const char* text) {
    static const char* const reserved[] = {"minus", "union", "intersect", "mod", "if"};
    if (*text == '\0') return 1;
    for (const char* r : reserved)
        if (std::strcmp(text, r) == 0) return 1;
    // Every other keyword too: bare, a name such as `for` or `end` would
    // read back as the keyword.
    if (is_reserved_word(text)) return 1;
    if (std::strcmp(text, "\"") == 0 || std::strcmp(text, "\"\"") == 0 ||
        std::strcmp(text, "\"\"\"") == 0)
        return 0;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(text[0])) return 1;
    for (const char* p = text + 1; *p != '\0'; ++p)
        if (!letter(*p) && !(*p >= '0' && *p <= '9')) return 1;
    return 0;
}

void prquotes(const char* text, Word quote) {
    if (quote == 0) {
        if (printvariant.quote_outside == nullptr || !printvariant.quote_outside(text)) return prpart(text);
    } else if (!NeedsQuotes(text)) {
        return prpart(text);
    }
    std::string q = "`";
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '`': q += "``"; break;
            case '\a': q += "\\a"; break;
            case '\b': q += "\\b"; break;
            case '\t': q += "\\t"; break;
            case '\n': q += "\\n"; break;
            case '\v': q += "\\v"; break;
            case '\f': q += "\\f"; break;
            case '\r': q += "\\r"; break;
            case 27: q += printvariant.escape_esc ? "\\e" : "\x1b"; break;
            case '\\': q += "\\\\"; break;
            default: q += *p;
        }
    }
    q += "`";
    prpart(q);
}

void printint(const Word* n, int decimals) {
    if (!is_integer_node(n)) return print_unprintable();
    static constexpr Word kPow10[4] = {1, 10, 100, 1000};
    const int64_t D = digit_count(n);
    const int64_t w0 = decimals >= 0 ? D - decimals : D;
    auto newline_test = [](int64_t w, bool point) {
        const int64_t s = scrwidth;
        if ((lline + w > s && (point ? w <= s : w < s)) || lline >= s || (lline == s - 1 && w > 1)) {
            Printn("\n", 1);
            lline = 0;
        }
    };
    if (BreakLongLines) newline_test(w0, false);
    for (int64_t k = D - 1; k >= 0; --k) {
        if (decimals >= 0 && k + 1 == decimals) {
            flush_gline();
            prpart(".");
            if (BreakLongLines) newline_test(decimals, true);
        }
        const Word word = n[k / 4 + 1];
        gline[gcount++] = static_cast<char>('0' + (word / kPow10[k % 4]) % 10);
        ++lline;
        const int64_t rest = k;  // digits still to come
        if (lline == scrwidth - 1 && rest >= 2 && rest != decimals && rest - 1 != decimals) {
            if (BreakLongLines) {
                gline[gcount++] = '\\';
                gline[gcount++] = '\n';
            }
            flush_gline();
            if (BreakLongLines) lline = 0;
        } else if (gcount >= 80) {
            flush_gline();
        }
    }
    flush_gline();
    if (decimals == 0) prpart(".");
}

void printprod(const Word* pair) {
    const Word* base = dagptr(pair[0]);
    const Word* e = dagptr(pair[1]);
    if (is_int_value(e, 1)) {
        prpart("*");
        lineprint(base, 9);
    } else if (isneg(e)) {
        prpart("/");
        lineprint(base, 10);
        if (!is_int_value(e, -1)) {
            prpart("^");
            print_magnitude(e);
        }
    } else {
        prpart("*");
        lineprint(base, 10);
        prpart("^");
        lineprint(e, 10);
    }
}

int prtneg(const Word* d, int level) {
    if (!isneg(d)) return 0;
    return node_type(d) == FLOAT && level > 8 ? 0 : 1;
}

void mendline() {
    Printf1("\n");
    iflush();
    lline = 0;
}


void print_rem_table(const Word* name, const Word* table, int more) {
    const Word* keys = indices(table, -1);
    const Word* vals = indices(table, 1);
    for (Word i = 1; i < length_of(keys) && i < length_of(vals); ++i) {
        const Word* args = sub(fld(keys, i), 1);
        if (absent(args)) continue;
        if (more) prpart(";");
        more = 1;
        mendline();
        if (node_type(name) == NAME) {
            std::string text(name_of(name));
            prquotes(text.c_str(), 1);
        } else {
            lineprint(name, 0);
        }
        prpart("(");
        lineprint(args, 0);
        prpart("):=");
        lineprint(sub(fld(vals, i), 1), 0);
    }
}

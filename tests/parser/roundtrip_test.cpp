// Printing must give text that the parser reads back as the same expression:
// seeded statements are parsed, printed on one line (names back-quoted, as
// the saved text form prints them), parsed again and compared by shape; the
// reprinted text must equal the first print byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "area.h"
#include "dag.h"
#include "format.h"
#include "grammar.h"
#include "label.h"
#include "lexer.h"
#include "lineprint.h"
#include "parser_input.h"
#include "printsettings.h"
#include "settings.h"
#include "support/capture.h"
#include "textio.h"
#include "wsservices.h"

namespace {

std::string out;       // everything printed
std::string pending;   // the text the next prompt gets
struct NoMoreInput {};

void add_shape(std::string& s, const Word* p);

// A product of one factor with exponent 1 (x^1) prints as its factor alone,
// as the printer writes a one-pair product: shapes see the factor.
const Word* unwrap(const Word* p) {
    while (p != nullptr && type_of(p) == PROD && length_of(p) == 3 && is_int_value(fld(p, 2), 1))
        p = fld(p, 1);
    return p;
}

// The elements of a node, with every EXPSEQ element (a sequence within a
// sequence, which means its own elements) spliced in.
void add_fields(std::string& s, const Word* p, Word from, bool splice) {
    for (Word i = from; i < length_of(p); ++i) {
        const Word* f = unwrap(fld(p, i));
        if (splice && f != nullptr && type_of(f) == EXPSEQ) {
            add_fields(s, f, 1, true);
            continue;
        }
        s += ',';
        add_shape(s, f);
    }
}

// The pairs of a SUM or PROD, with a sum term of coefficient 1 that is
// itself a SUM (a product factor of exponent 1 that is a PROD) spliced in:
// the printer writes such operands without parentheses, as an operand of
// equal level, and the parser builds the flat node from that text.
void add_pairs(std::string& s, const Word* p) {
    for (Word i = 1; i + 1 < length_of(p); i += 2) {
        const Word* term = unwrap(fld(p, i));
        const Word* coef = fld(p, i + 1);
        if (term != nullptr && type_of(term) == type_of(p) && is_int_value(coef, 1)) {
            add_pairs(s, term);
            continue;
        }
        s += ',';
        add_shape(s, term);
        s += ',';
        add_shape(s, coef);
    }
}

// The operands of an and/or chain: the printer never parenthesises an
// operand of its own level, so a and (b and c) reads back as (a and b) and c.
void add_chain(std::string& s, const Word* p, Word type) {
    for (Word i = 1; i < length_of(p); ++i) {
        const Word* f = unwrap(fld(p, i));
        if (f != nullptr && type_of(f) == type) {
            add_chain(s, f, type);
            continue;
        }
        s += ',';
        add_shape(s, f);
    }
}

// The shape of a DAG: type codes and fields, integers by their digit words,
// names by their characters.  A procedure's locals are shown as their
// sequence: the angle form stores them bare (or as the empty sequence), every
// other form as a LIST of them, and the printer writes every procedure in the
// proc form.
void add_shape(std::string& s, const Word* p) {
    p = unwrap(p);
    if (p == nullptr) {
        s += "0";
        return;
    }
    const Word t = type_of(p);
    s += std::to_string(code_of(p));
    s += '(';
    if (t == INTPOS || t == INTNEG) {
        for (Word i = 1; i < length_of(p); ++i) s += std::to_string(p[i]) + ' ';
    } else if (t == NAME) {
        s += '"';
        s += name_text(p);
        s += '"';
    } else if (t == LOCAL || t == PARAM) {
        s += std::to_string(static_cast<std::int32_t>(p[1]));
    } else if (t == SUM || t == PROD) {
        add_pairs(s, p);
    } else if (t == AND || t == OR) {
        add_chain(s, p, t);
    } else if (t == PROC) {
        for (Word i = 1; i < length_of(p); ++i) {
            const Word* f = fld(p, i);
            if (i == 2 && f != nullptr && type_of(f) == LIST) f = fld(f, 1);
            s += ',';
            if (f == nullptr || is_empty_sequence(f))
                s += "EMPTY";
            else
                add_shape(s, f);
        }
    } else {
        add_fields(s, p, 1, t == EXPSEQ || t == LIST || t == SET);
    }
    s += ')';
}

// True when a sequence stands as an element of a sequence, list or set
// anywhere in p: it prints with ", " between its elements, the enclosing
// sequence with ",", and the text reads back as one flat sequence, so the
// second print differs in its blanks alone.
// The same for a product x^1, which may print in parentheses that the
// second print drops, and for the operands that the shapes splice (a sum
// term of coefficient 1 that is a sum, a product factor of exponent 1 that
// is a product, an and within an and, an or within an or): the flat node
// read back may lay out its rows differently.
bool reshaped(const Word* p) {
    if (p == nullptr) return false;
    const Word t = type_of(p);
    if (t == INTPOS || t == INTNEG || t == NAME || t == LOCAL || t == PARAM) return false;
    if (unwrap(p) != p) return true;
    for (Word i = 1; i < length_of(p); ++i) {
        const Word* f = fld(p, i);
        if (t == EXPSEQ && f != nullptr && type_of(f) == EXPSEQ) return true;
        if ((t == SUM || t == PROD) && i % 2 == 1 && unwrap(f) != nullptr && type_of(unwrap(f)) == t &&
            is_int_value(fld(p, i + 1), 1))
            return true;
        if ((t == AND || t == OR) && unwrap(f) != nullptr && type_of(unwrap(f)) == t) return true;
        if (reshaped(f)) return true;
    }
    return false;
}

std::string shape(const Word* p) {
    std::string s;
    add_shape(s, p);
    return s;
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        reset_parser_input(0, 0);
        out.clear();
        pending.clear();
        wsservices.output_printline = [](const char* text, int length) { out.append(text, length); };
        wsservices.input_create = [](int, const char*, int) {};
        wsservices.DoOneEvent = [] {
            if (pending.empty()) throw NoMoreInput{};
            std::string text;
            text.swap(pending);
            input_text_to_Orvek(text.data(), text.size(), 0);
        };
    }

    // Parses one statement of text; nullptr when it does not read as one
    // statement without a report.
    static DAG parse(const std::string& text) {
        reset_parser_input(0, 0);
        out.clear();
        pending = text;
        freearea(&dagarea);
        resettables();
        try {
            if (yyparse() != 0) return nullptr;
        } catch (NoMoreInput&) {
            return nullptr;
        }
        if (!out.empty()) return nullptr;
        return parsestat;
    }

    // The one-line text of d with names back-quoted where needed.
    static std::string print(const Word* d, int width) {
        const int saved_width = scrwidth;
        scrwidth = width;
        out.clear();
        procprint = 1;
        lline = 0;
        lineprint(d, 0);
        procprint = 0;
        scrwidth = saved_width;
        std::string text;
        text.swap(out);
        return text;
    }

    // The program text of d as the character formatter prints a result,
    // without its leading empty line.
    static std::string print_program(const Word* d, int width) {
        const int saved_width = scrwidth;
        scrwidth = width;
        out.clear();
        pprint = 1;
        labelling = 0;
        freearea(&labelarea);
        initlabtab();
        prt(const_cast<Word*>(d), 0);
        scrwidth = saved_width;
        std::string text;
        text.swap(out);
        if (!text.empty() && text[0] == '\n') text.erase(0, 1);
        return text;
    }

    // What goes wrong with text, or "" when it prints, reads back and
    // reprints as it should.
    static std::string round_trip(const std::string& text, int width,
                                  std::string (*printer)(const Word*, int) = print) {
        DAG first = parse(text);
        if (first == nullptr) return "unparsed";  // not a case of the property
        const std::string want = shape(first);
        const bool nested = reshaped(first);
        const std::string printed = printer(first, width);
        DAG second = parse(printed + ";\n");
        if (second == nullptr) return "printed text does not read back: " + printed + "\n" + out;
        const std::string got = shape(second);
        if (got != want) return "printed " + printed + "\nread back " + got + "\nwanted    " + want;
        if (nested) return "";
        const std::string again = printer(second, width);
        if (again != printed) return "printed " + printed + "\nreprinted " + again;
        return "";
    }
};

// Texts that printed wrongly: each prints as given (at the given width) and
// reads back as the statement it was parsed from.
TEST_F(RoundTrip, PrintedFormsThatMustReadBack) {
    struct Case {
        const char* text;
        int width;
        const char* printed;
    };
    const Case cases[] = {
        // keywords as names are back-quoted
        {"`for` + `end` * `od`;", 79, "`for`+`end`*`od`"},
        {"`to`[`in`] := `not`, `and`;", 79, "`to`[`in`] := `not`, `and`"},
        // a term that shows its own minus after "+"
        {"a + (-b);", 79, "a+(-b)"},
        {"a + (-b*c + d) - e;", 79, "a+(-b*c+d)-e"},
        // factorial calls that are no postfix factorial
        {"factorial(a, b);", 79, "factorial(a,b)"},
        {"factorial(n) := 1;", 79, "factorial(n) := 1"},
        {"factorial(n)[1];", 79, "factorial(n)[1]"},
        {"factorial(n).x;", 79, "factorial(n).x"},
        {"factorial(n)!;", 79, "n!!"},
        // a sequence as a loop's from value
        {"for i from (1, 2) to 3 do x od;", 79, "for i from (1, 2) to 3 do x od"},
        // a float's exponent stays on the line of its digits
        {"abcdefgh + 123e45;", 14, "abcdefgh+\n.123e48"},
        {"abcdefgh + 12345678901234e45;", 14, "abcdefgh+.123\\\n45678901234e59"},
        {"abcdefghij + 1e123456789;", 14, "abcdefghij+\n1e123456789"},
        // a cut line keeps an escape whole and does not begin with "#"
        {"`abcdefghijk\\\\xyz`;", 14, "`abcdefghijk\\\n\\\\xyz`"},
        {"`abcdefghijk\\nxyz`;", 14, "`abcdefghijk\\\n\\nxyz`"},
        {"`abcdefghijkl#xyzuvw`;", 14, "`abcdefghijkl#xyzuvw`"},
        // an escape alone on a line of width 2 is kept whole, and the
        // cuts go on after it
        {"`ab\\ncd`;", 2, "`\\\na\\\nb\\\n\\n\\\nc\\\nd`"},
        {"`a\\\\b`;", 2, "`\\\na\\\n\\\\\\\nb`"},
    };
    for (const auto& c : cases) {
        DAG d = parse(c.text);
        ASSERT_NE(d, nullptr) << c.text;
        EXPECT_EQ(print(d, c.width), c.printed) << c.text;
        EXPECT_EQ(round_trip(c.text, c.width), "") << c.text;
    }
}

// Procedures as the character formatter prints them, through the statement
// printer: each prints as given and reads back as it was parsed.
TEST_F(RoundTrip, ProcedureTextsThatMustReadBack) {
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        // a divisor or a raised factor that is a product, a raised power
        {"proc() a/(b*c) end;", "proc() a/(b*c) end\n"},
        {"proc() 1/(a*b)*c end;", "proc() 1/(a*b)*c end\n"},
        {"proc() (a*b)^2 end;", "proc() (a*b)^2 end\n"},
        {"proc() (x^y)^2 end;", "proc() (x^y)^2 end\n"},
        {"proc() a*(b*c) end;", "proc() a*b*c end\n"},
        // operands of the calls printed infix, at the reader's levels
        {"proc() x &f (y!) end;", "proc() x &f (y!) end\n"},
        {"proc() (a*b) &f c^2 end;", "proc() ((a*b) &f c)^2 end\n"},
        {"proc() (a $ b)*c end;", "proc() (a $ b)*c end\n"},
        {"proc() a >= (b $ c) end;", "proc() (b $ c) <= a end\n"},
        {"proc() a $ b < c end;", "proc() a $ (b < c) end\n"},
        {"proc() a @ (b*c) end;", "proc() a @ (b*c) end\n"},
        {"proc() (x^y) @@ z end;", "proc() (x^y) @@ z end\n"},
        {"proc() a intersect (b*c) @ (d @ e) end;", "proc() (a intersect (b*c)) @ (d @ e) end\n"},
        // factorial of a power, and a factorial call as a target
        {"proc() (x^y)! end;", "proc() (x^y)! end\n"},
        {"proc() factorial(n) := 1 end;", "proc() factorial(n) := 1 end\n"},
        // the angle form without parameters
        {"proc() <x+1> end;", "proc() <x+1> end\n"},
        {"proc() <x+1 | y> end;", "proc() <x+1|y> end\n"},
        {"proc() <x+1 | | y> end;", "proc() <x+1||y> end\n"},
        // an arrow, a "@" call and a body of the angle form in the operand
        // places that need their parentheses
        {"proc() not (x -> 1) end;", "proc() not (x -> 1) end\n"},
        {"proc() (x -> 1) or a end;", "proc() (x -> 1) or a end\n"},
        {"proc() f := x -> 1 end;", "proc() f := x -> 1 end\n"},
        {"proc() Pi/(a @ b) end;", "proc() Pi/(a @ b) end\n"},
        {"proc() a*(b @ c) end;", "proc() a*(b @ c) end\n"},
        {"proc() (a @ b)^2*c end;", "proc() (a @ b)^2*c end\n"},
        {"proc() (a @ b)*c end;", "proc() a @ b*c end\n"},
        {"proc() x*(a @ b*c) end;", "proc() x*(a @ b*c) end\n"},
        {"proc() <(not a) | x> end;", "proc() <(not a)|x> end\n"},
        {"proc() <(a = b) | x> end;", "proc() <(a = b)|x> end\n"},
        {"proc() <(a .. b) | x> end;", "proc() <(a .. b)|x> end\n"},
        {"proc() <a mod b | x> end;", "proc() <a mod b|x> end\n"},
        // a sequence as a loop bound, a raised "@@" call, "not" of "and"
        {"proc() for i to (1, 2) do x od end;", "proc() for i to (1,2) do  x od end\n"},
        {"proc() for i from (a, b) by (c, d) do x od end;", "proc() for i from (a,b) by (c,d) do  x od end\n"},
        {"proc() (x @@ y)^2 end;", "proc() (x @@ y)^2 end\n"},
        {"proc() a/x @@ y end;", "proc() a/x @@ y end\n"},
        {"proc() not (a and b) end;", "proc() not (a and b) end\n"},
        {"proc() not (a or b) end;", "proc() not (a or b) end\n"},
        {"proc() not a = b end;", "proc() not a = b end\n"},
        // an angle-form statement ends with its terminator
        {"proc() <x>; y end;", "proc() <x>; y end\n"},
        // operands of a catenation: a call bare on the left, a
        // catenation parenthesised on the right
        {"proc() f(x).1 end;", "proc() f(x).1 end\n"},
        {"proc() f(x).y := 1 end;", "proc() f(x).y := 1 end\n"},
        {"proc() a.(b.c) end;", "proc() a.(b.c) end\n"},
        {"proc() a.b.c end;", "proc() a.b.c end\n"},
        {"proc() a.(b+c) end;", "proc() a.(b+c) end\n"},
        // so does an arrow, after the parentheses of a sequence as its body
        {"proc() x -> (a,b); y end;", "proc() x -> (a,b); y end\n"},
        {"proc() x -> a; y end;", "proc() x -> a; y end\n"},
        // a call printed infix or postfix, where the reader wants a name,
        // is written as a call
        {"proc() `union`(a, b) := 1 end;", "proc() `union`(a,b) := 1 end\n"},
        {"proc() `&f`(a, b)[1] end;", "proc() `&f`(a,b)[1] end\n"},
        {"proc() factorial(n)[1] end;", "proc() factorial(n)[1] end\n"},
        {"proc() `@`(a, b).c end;", "proc() `@`(a,b).c end\n"},
    };
    for (const auto& c : cases) {
        DAG d = parse(c.text);
        ASSERT_NE(d, nullptr) << c.text;
        EXPECT_EQ(print_program(d, 79), c.printed) << c.text;
        EXPECT_EQ(round_trip(c.text, 79, print_program), "") << c.text;
    }
}

// Statements over the whole grammar, drawn from a seeded generator.  The
// operands of + are not sequenced, and compilers evaluate them in different
// orders; so every text made of more than one draw is joined by cat, whose
// braced list is evaluated left to right, and every compiler makes the same
// texts.
class Gen {
public:
    // short_atoms, for the statement printer: no floats, no names with
    // control characters, nothing longer than a line (its rows break a long
    // name or number with the indentation inside it), and no description
    // clause.
    explicit Gen(std::uint64_t seed, bool short_atoms = false)
        : s_(seed * 2862933555777941757ULL + 3037000493ULL), short_(short_atoms) {}

    std::string procedure(int d) { return proc(d); }

    std::string statement(int d) {
        switch (pick(12)) {
            case 0: return cat({name(d), " := ", seq(d)});
            case 1: return "read " + seq(d);
            case 2: return "save " + seq(d);
            case 3: return loop(d);
            case 4: return cond(d);
            default: return seq(d);
        }
    }

private:
    std::uint64_t s_;
    bool short_;

    static std::string cat(std::initializer_list<std::string> parts) {
        std::string t;
        for (const std::string& p : parts) t += p;
        return t;
    }

    int pick(int n) {
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((s_ >> 33) % static_cast<std::uint64_t>(n));
    }
    bool one_in(int n) { return pick(n) == 0; }

    std::string digits(int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += static_cast<char>('0' + pick(10));
        return t;
    }
    std::string count() {
        switch (pick(4)) {
            case 0: return digits(1 + pick(3));
            case 1: return digits(1 + pick(12));
            case 2: return one_in(3) && !short_ ? digits(20 + pick(120)) : digits(5);
            default: return cat({std::string(static_cast<std::size_t>(pick(3)), '0'), digits(1 + pick(6))});
        }
    }
    std::string number() {
        static const char* const exps[] = {"e", "E", "e+", "e-", "E-"};
        const std::string e = cat({exps[pick(5)], digits(1 + pick(pick(4) == 0 ? 10 : 3))});
        switch (short_ ? 8 : pick(9)) {
            case 0: return cat({count(), ".", count()});
            case 1: return "." + count();
            case 2: return count() + ".";
            case 3: return cat({count(), ".", count(), e});
            case 4: return "." + count() + e;
            case 5: return count() + e;
            default: return count();
        }
    }
    std::string name(int d) {
        static const char* const plain[] = {"a", "b", "x", "y1", "_t", "Pi", "true", "false", "factorial",
                                            "O", "args", "nargs", "procname", "\"", "\"\"", "\"\"\""};
        static const char* const quoted[] = {
            "`a b`", "`a``b`", "`for`", "`mod`", "`union`", "`and`", "`end`", "`od`", "`in`", "`to`",
            "`from`", "`while`", "`local`", "`option`", "`stop`", "`quit`", "`not`", "`then`", "``",
            "`1x`", "`x\\ny`", "`\\t`", "`\\\\`", "`\\\\n`", "`\\e[`", "`a\\\\`", "`#c`", "`?h`", "`!`",
            "`&+`", "`\x01\x7f`", "`\xc3\xa9`", "`a;b`", "`(`", "`'`", "`\\``", "`\"`"};
        // The first 20 quoted names hold no control characters.
        const int quoted_count = short_ ? 20 : sizeof quoted / sizeof quoted[0];
        int kind = pick(10);
        if (short_ && kind == 1) kind = 0;
        switch (kind) {
            case 0: return quoted[pick(quoted_count)];
            case 1: {  // a long name, plain or quoted with escapes among its letters
                std::string t = one_in(2) ? "`" : "v";
                const int n = 40 + pick(160);
                for (int i = 0; i < n; ++i) {
                    if (t[0] == '`' && one_in(8)) {
                        static const char* const odd[] = {"\\\\", "\\n", "``", "#", "?", " ", "!", "\\t"};
                        t += odd[pick(8)];
                    } else {
                        t += static_cast<char>('a' + pick(26));
                    }
                }
                if (t[0] == '`') t += '`';
                return t;
            }
            case 2:
                if (d > 0) {
                    switch (pick(4)) {
                        case 0: return cat({name(d - 1), "[", seq(d - 1), "]"});
                        case 1: return cat({primary(d - 1), "(", one_in(5) ? "" : seq(d - 1), ")"});
                        case 2: return cat({name(d - 1), ".", one_in(2) ? count() : name(0)});
                        default: return cat({name(d - 1), ".(", seq(d - 1), ")"});
                    }
                }
                [[fallthrough]];
            default: return plain[pick(sizeof plain / sizeof plain[0])];
        }
    }
    std::string names(int d) {
        std::string t = name(d);
        while (one_in(2)) t += ", " + name(d);
        return t;
    }
    std::string body(int d) {
        std::string t = statement(d);
        while (one_in(3)) t += cat({one_in(2) ? "; " : ": ", one_in(6) ? "" : statement(d)});
        if (one_in(4)) t += ";";
        return t;
    }
    std::string loop(int d) {
        const int dd = d > 0 ? d - 1 : 0;
        std::string t = one_in(4) ? "" : "for " + name(0) + " ";
        if (one_in(3)) {
            t += "in " + seq(dd) + " ";
            if (one_in(2)) t += "while " + orx(dd) + " ";
        } else {
            // The from, by, to and while parts, each at most once, in a drawn order.
            static const char* const parts[] = {"from ", "by ", "to ", "while "};
            const int first = pick(4);
            for (int i = 0; i < 4; ++i)
                if (one_in(2))
                    t += cat({parts[(first + i) % 4], one_in(6) ? "(" + seq(dd) + ")" : orx(dd), " "});
        }
        return t + "do " + body(dd) + " od";
    }
    std::string cond(int d) {
        const int dd = d > 0 ? d - 1 : 0;
        std::string t = cat({"if ", orx(dd), " then ", body(dd)});
        while (one_in(3)) t += cat({" elif ", orx(dd), " then ", body(dd)});
        if (one_in(2)) t += " else " + body(dd);
        return t + " fi";
    }
    std::string proc(int d) {
        std::string t = "proc(";
        if (!one_in(3)) {
            t += cat({name(0), one_in(4) ? ":" + orx(0) : ""});
            while (one_in(2)) t += cat({", ", name(0), one_in(4) ? ":" + sumx(0) : ""});
        }
        t += ") ";
        static const char* const clauses[] = {"local ", "global ", "options ", "option ", "description "};
        bool used[4] = {false, false, false, false};
        while (one_in(2)) {
            // The statement printer shows a description only when it is one
            // name, as the kernel keeps it; the parser keeps a sequence.
            int c = pick(short_ ? 4 : 5);
            int slot = c == 4 ? 3 : c == 3 ? 2 : c;
            if (used[slot]) continue;
            used[slot] = true;
            t += std::string(clauses[c]) + names(0) + "; ";
        }
        return t + (one_in(6) ? "" : body(d)) + " end";
    }

    std::string primary(int d) {
        if (d <= 0) return one_in(2) ? number() : name(0);
        const int dd = d - 1;
        switch (pick(20)) {
            case 0: return "(" + seq(dd) + ")";
            case 1: return "'" + seq(dd) + "'";
            case 2: return "{" + (one_in(5) ? "" : seq(dd)) + "}";
            case 3: return "[" + (one_in(5) ? "" : seq(dd)) + "]";
            case 4: return one_in(3) ? proc(dd) : angle(dd);
            case 5: return number();
            case 6: return "(" + orx(dd) + ")";
            // the prefix operators and the loosest forms as operands
            case 7: return cat({"(", one_in(4) ? "+" : "-", prodx(dd), ")"});
            case 8: return "(not " + notx(dd) + ")";
            case 9: return "(" + arrow(dd) + ")";
            case 10: return "(" + rel(dd) + ")";
            case 11: return "(" + dollar(dd) + ")";
            case 12: return cat({"(", powx(dd), one_in(2) ? " @@ " : " @ ", powx(dd), ")"});
            default: return name(dd);
        }
    }
    std::string neutral(int d) {
        static const char* const ops[] = {"&+", "&*", "&f", "&<>"};
        const std::string op = ops[pick(4)];
        switch (d > 0 ? pick(6) : 5) {
            case 0: return op + " " + primary(d - 1);
            case 1: return cat({neutral(d - 1), " ", op, " ", primary(d - 1)});
            default: return primary(d);
        }
    }
    std::string factx(int d) {
        std::string t = neutral(d);
        while (one_in(6)) t += "!";
        return t;
    }
    std::string powx(int d) {
        if (d <= 0 || !one_in(3)) return factx(d);
        return cat({factx(d - 1), one_in(4) ? " @@ " : one_in(3) ? "**" : "^", factx(d - 1)});
    }
    std::string prodx(int d) {
        static const char* const ops[] = {"*", "/", " intersect ", " @ ", " &* "};
        std::string t = powx(d);
        if (d > 0)
            while (one_in(3)) t += cat({ops[pick(5)], powx(d - 1)});
        return t;
    }
    std::string sumx(int d) {
        static const char* const ops[] = {"+", "-", " union ", " minus "};
        std::string t = cat({one_in(4) ? "-" : one_in(8) ? "+" : "", prodx(d)});
        if (d > 0) {
            while (one_in(3)) t += cat({ops[pick(4)], prodx(d - 1)});
            if (one_in(8)) t += " mod " + sumx(d - 1);
        }
        return t;
    }
    std::string rangex(int d) {
        std::string t = sumx(d);
        if (d > 0 && one_in(6)) t += " .. " + sumx(d - 1);
        return t;
    }
    std::string angle(int d) {
        switch (pick(3)) {
            case 0: return "<" + sumx(d) + ">";
            case 1: return cat({"<", sumx(d), " | ", names(0), ">"});
            default: return cat({"<", sumx(d), " | ", one_in(2) ? names(0) : "", " | ", names(0), ">"});
        }
    }
    std::string dollar(int d) {
        if (d <= 0) return "$ " + rangex(0);
        if (one_in(2)) return "$ " + rangex(d - 1);
        return cat({sumx(d - 1), " $ ", one_in(3) ? rel(d - 1) : rangex(d - 1)});
    }
    std::string rel(int d) {
        static const char* const ops[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
        if (d > 0 && one_in(12)) return dollar(d);
        std::string t = rangex(d);
        if (d > 0 && one_in(4)) t += cat({ops[pick(6)], rangex(d - 1)});
        return t;
    }
    std::string notx(int d) { return d > 0 && one_in(8) ? "not " + notx(d - 1) : rel(d); }
    std::string andx(int d) {
        std::string t = notx(d);
        if (d > 0)
            while (one_in(6)) t += " and " + notx(d - 1);
        return t;
    }
    std::string orx(int d) {
        std::string t = andx(d);
        if (d > 0)
            while (one_in(6)) t += " or " + andx(d - 1);
        return t;
    }
    std::string arrow(int d) {
        std::string params = one_in(3) ? "(" + names(0) + ")" : one_in(5) ? "()" : name(0);
        return cat({params, " -> ", one_in(5) ? cond(d - 1) : one_in(4) ? arrow(d - 1) : orx(d - 1)});
    }
    std::string seq(int d) {
        std::string t = d > 0 && one_in(10) ? arrow(d) : orx(d);
        while (d > 0 && one_in(5)) t += ", " + (one_in(10) ? arrow(d - 1) : orx(d - 1));
        return t;
    }
};

TEST_F(RoundTrip, PrintedStatementsReadBackAsTheSameDag) {
    const int widths[] = {79, 79, 40, 23, 2};
    int parsed = 0, cases = 0, failures = 0;
    // ROUNDTRIP_SEEDS=n draws n statements instead of 4,000.
    const char* seeds = std::getenv("ROUNDTRIP_SEEDS");
    const std::uint64_t n = seeds != nullptr ? std::strtoull(seeds, nullptr, 10) : 4000;
    for (std::uint64_t seed = 0; seed < n; ++seed) {
        // Depths 1 to 8; a draw longer than a few lines is drawn again shallower.
        std::string text;
        for (int depth = 1 + static_cast<int>(seed % 8); depth > 0; --depth) {
            Gen gen(seed);
            text = gen.statement(depth) + ";\n";
            if (text.size() < 400) break;
        }
        ++cases;
        const std::string fault = round_trip(text, widths[seed % 5]);
        if (fault == "unparsed") continue;
        ++parsed;
        if (!fault.empty() && ++failures <= 20) ADD_FAILURE() << "seed " << seed << ": " << text << fault;
    }
    EXPECT_EQ(failures, 0);
    // The generator must mostly make statements that parse, or it tests little.
    EXPECT_GT(parsed, cases * 3 / 4) << parsed << " of " << cases << " parsed";
    if (std::getenv("ROUNDTRIP_SHOW") != nullptr) std::printf("%d of %d parsed\n", parsed, cases);
}

// Procedures as the character formatter prints them, through the statement
// printer.  Numbers are integers: the statement printer writes a float as
// text for the reader on the screen (1.25 followed by a blank, .5*10^(-8)),
// which reads back as a different expression.
TEST_F(RoundTrip, PrintedProceduresReadBackAsTheSameDag) {
    const int widths[] = {79, 79, 40, 30};
    int parsed = 0, cases = 0, failures = 0;
    const char* seeds = std::getenv("ROUNDTRIP_SEEDS");
    const std::uint64_t n = seeds != nullptr ? std::strtoull(seeds, nullptr, 10) : 2000;
    for (std::uint64_t seed = 0; seed < n; ++seed) {
        std::string text;
        for (int depth = 1 + static_cast<int>(seed % 6); depth > 0; --depth) {
            Gen gen(seed, true);
            text = gen.procedure(depth) + ";\n";
            if (text.size() < 400) break;
        }
        ++cases;
        const std::string fault = round_trip(text, widths[seed % 4], print_program);
        if (fault == "unparsed") continue;
        ++parsed;
        if (!fault.empty() && ++failures <= 20) ADD_FAILURE() << "seed " << seed << ": " << text << fault;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(parsed, cases * 3 / 4) << parsed << " of " << cases << " parsed";
}


// Arithmetic as the kernel sends it, with shapes the reader never makes:
// negative integers, rationals and floats as terms, factors, bases and
// sum coefficients.  Such a DAG cannot read back as the same nodes (the
// reader writes -5 as a sum), so both printers are checked by value: the
// text must read back as an expression of the same value, with each name
// standing for a number of its own.
class KernelGen {
public:
    // floats false: no floats, which the statement printer writes as text
    // for the reader on the screen (see PrintedProceduresReadBackAsTheSameDag).
    explicit KernelGen(std::uint64_t seed, bool floats = true)
        : s_(seed * 2862933555777941757ULL + 7ULL), floats_(floats) {}

    DAG expr(int d) {
        if (d <= 0) return pick(2) == 0 ? number() : name();
        switch (pick(5)) {
            case 0: return number();
            case 1: return name();
            case 2: {
                const int n = 1 + pick(3);
                DAG s = Newl2(static_cast<Word>(2 * n + 1), SUM);
                for (int i = 0; i < n; ++i) {
                    DAG t = expr(d - 1);
                    DAG c = pick(3) == 0 ? number() : Newint(pick(2) == 0 ? 1 : -1);
                    setfld(s, static_cast<Word>(2 * i + 1), t);
                    setfld(s, static_cast<Word>(2 * i + 2), c);
                }
                return s;
            }
            case 3: {
                const int n = 1 + pick(3);
                DAG p = Newl2(static_cast<Word>(2 * n + 1), PROD);
                for (int i = 0; i < n; ++i) {
                    DAG b = expr(d - 1);
                    DAG e = Newint(pick(3) == 0 ? 1 + pick(3) : pick(2) == 0 ? 1 : -1 - pick(2));
                    setfld(p, static_cast<Word>(2 * i + 1), b);
                    setfld(p, static_cast<Word>(2 * i + 2), e);
                }
                return p;
            }
            default: {
                DAG a = expr(d - 1);
                DAG b = Newint(pick(2) == 0 ? 2 + pick(2) : -2);
                DAG w = Newl2(3, POWER);
                setfld(w, 1, a);
                setfld(w, 2, b);
                return w;
            }
        }
    }

private:
    std::uint64_t s_;
    bool floats_;
    int pick(int n) {
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((s_ >> 33) % static_cast<std::uint64_t>(n));
    }
    DAG node2(Word type, const Word* a, const Word* b) {
        DAG n = Newl2(3, type);
        setfld(n, 1, a);
        setfld(n, 2, b);
        return n;
    }
    DAG number() {
        const int sign = pick(2) == 0 ? 1 : -1;
        const int v = 1 + pick(40);
        switch (pick(4)) {
            case 0: return node2(RATIONAL, Newint(sign * v), Newint(2 + pick(9)));
            case 1:
                if (floats_) return node2(FLOAT, Newint(sign * v), Newint(pick(4) - 3));
                return Newint(sign * v);
            default: return Newint(sign * v);
        }
    }
    DAG name() {
        static const char* const names[] = {"a", "b", "x", "y"};
        const char* t = names[pick(4)];
        DAG n = Newl2(3, NAME);
        std::memcpy(name_text(n), t, std::strlen(t));
        return n;
    }
};

// The value of an arithmetic DAG; NaN for anything else.
double value_of(const Word* d, int depth = 0) {
    if (d == nullptr || depth > 100) return NAN;
    switch (type_of(d)) {
        case INTPOS:
        case INTNEG: {
            double v = 0;
            for (Word i = length_of(d) - 1; i >= 1; --i) v = v * 10000 + d[i];
            return type_of(d) == INTNEG ? -v : v;
        }
        case RATIONAL: return value_of(fld(d, 1), depth + 1) / value_of(fld(d, 2), depth + 1);
        case FLOAT: return value_of(fld(d, 1), depth + 1) * std::pow(10.0, value_of(fld(d, 2), depth + 1));
        case NAME: {
            const std::string n = name_text(d);
            return n == "a" ? 1.7 : n == "b" ? 2.3 : n == "x" ? 0.7 : n == "y" ? 1.9 : NAN;
        }
        case SUM:
        case PROD: {
            double v = type_of(d) == SUM ? 0 : 1;
            for (Word i = 1; i + 1 < length_of(d); i += 2) {
                const double t = value_of(fld(d, i), depth + 1);
                const double c = value_of(fld(d, i + 1), depth + 1);
                if (type_of(d) == SUM) v += t * c;
                else v *= std::pow(t, c);
            }
            return v;
        }
        case POWER: return std::pow(value_of(fld(d, 1), depth + 1), value_of(fld(d, 2), depth + 1));
        case EXPSEQ: return length_of(d) == 2 ? value_of(fld(d, 1), depth + 1) : NAN;
        default: return NAN;
    }
}

bool close_to(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b))); }

// The nodes of d as drawn, every field shown: type codes, integers by
// value, names by their characters.
std::string drawn_form(const Word* d) {
    if (d == nullptr) return "0";
    const Word t = type_of(d);
    if (t == INTPOS || t == INTNEG || t == NAME) return t == NAME ? name_text(d) : std::to_string(value_of(d)).substr(0, std::to_string(value_of(d)).find('.'));
    std::string s = std::to_string(code_of(d)) + "(";
    for (Word i = 1; i < length_of(d); ++i) s += (i > 1 ? "," : "") + drawn_form(fld(d, i));
    return s + ")";
}

// A procedure without parameters whose body is d.
DAG procedure_of(const Word* d) {
    DAG p = Newl2(8, PROC);
    for (Word i = 1; i <= 7; ++i) setfld(p, i, Newl2(1, EXPSEQ));
    DAG locals = Newl2(2, LIST);
    setfld(locals, 1, Newl2(1, EXPSEQ));
    setfld(p, 2, locals);
    setfld(p, 5, d);
    return p;
}

TEST_F(RoundTrip, PrintedKernelArithmeticReadsBackAsTheSameValue) {
    const int widths[] = {79, 40, 23};
    int cases = 0, failures = 0;
    const char* seeds = std::getenv("ROUNDTRIP_SEEDS");
    const std::uint64_t n = seeds != nullptr ? std::strtoull(seeds, nullptr, 10) : 2000;
    // What goes wrong with the printed text, or "" when it reads back as an
    // expression of the value want.
    auto fault = [](const std::string& printed, double want, bool procedure) -> std::string {
        DAG back = parse(printed + ";\n");
        if (back == nullptr) return "printed text does not read back: " + printed + "\n" + out;
        if (procedure) back = has_type(back, PROC) ? fld(back, 5) : nullptr;
        const double got = value_of(back);
        if (close_to(got, want)) return "";
        return "printed " + printed + "\nreads back as " + std::to_string(got) + ", wanted " + std::to_string(want);
    };
    for (std::uint64_t seed = 0; seed < n; ++seed) {
        // The one-line text of a drawn DAG, and the statement printer's
        // text of a procedure whose body is a DAG drawn without floats.
        for (const bool procedure : {false, true}) {
            freearea(&dagarea);
            KernelGen gen(seed, !procedure);
            DAG d = gen.expr(1 + static_cast<int>(seed % 4));
            const double want = value_of(d);
            if (!std::isfinite(want) || std::fabs(want) > 1e12) continue;
            ++cases;
            const int width = widths[seed % 3];
            // The text is made before the parse empties the DAG area.
            const std::string text = procedure ? print_program(procedure_of(d), width) : print(d, width);
            const std::string drawn = drawn_form(d);
            const std::string f = fault(text, want, procedure);
            if (!f.empty() && ++failures <= 20) ADD_FAILURE() << "seed " << seed << ": " << drawn << "\n" << f;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(cases, static_cast<int>(n) / 2);
}


DAG knode(Word type, std::initializer_list<const Word*> fields) {
    DAG n = Newl2(static_cast<Word>(fields.size() + 1), type);
    Word i = 1;
    for (const Word* f : fields) setfld(n, i++, f);
    return n;
}

DAG kname(const char* text) {
    DAG n = Newl2(3, NAME);
    std::memcpy(name_text(n), text, std::strlen(text));
    return n;
}

// Kernel shapes that printed wrongly: each prints as given and reads back
// as an expression of the same value.
TEST_F(RoundTrip, KernelShapesPrintAsTheyReadBack) {
    struct Case {
        DAG (*make)();
        const char* printed;
        bool procedure = false;  // printed by the statement printer as a procedure's body
    };

    const Case cases[] = {
        // a negative float after a minus
        {[] { return knode(SUM, {kname("a"), Newint(1), knode(FLOAT, {Newint(-5), Newint(-1)}), Newint(-1)}); },
         "a-(-.5)"},
        {[] { return knode(SUM, {knode(FLOAT, {Newint(-25), Newint(-1)}), Newint(-1)}); }, "-(-2.5)"},
        // a term that shows a minus through a product of one factor
        {[] { return knode(SUM, {kname("a"), Newint(1), knode(PROD, {knode(SUM, {kname("b"), Newint(-1)}), Newint(1)}), Newint(1)}); },
         "a+(-b)"},
        {[] { return knode(SUM, {kname("a"), Newint(1), knode(PROD, {knode(FLOAT, {Newint(-25), Newint(-1)}), Newint(1)}), Newint(1)}); },
         "a+(-2.5)"},
        // negative rationals and integers in sums and products, in
        // procedure text
        {[] { return knode(SUM, {knode(RATIONAL, {Newint(-16), Newint(9)}), Newint(3)}); }, "proc() -3*16/9 end\n", true},
        {[] { return knode(SUM, {knode(RATIONAL, {Newint(16), Newint(9)}), Newint(-1)}); }, "proc() -16/9 end\n", true},
        {[] { return knode(SUM, {Newint(-5), Newint(3)}); }, "proc() -3*5 end\n", true},
        {[] { return knode(SUM, {kname("a"), Newint(1), knode(RATIONAL, {Newint(21), Newint(3)}), knode(RATIONAL, {Newint(-4), Newint(9)})}); },
         "proc() a-4/9*21/3 end\n", true},
        {[] { return knode(PROD, {kname("a"), Newint(1), knode(RATIONAL, {Newint(16), Newint(9)}), Newint(-1)}); },
         "proc() a/(16/9) end\n", true},
        {[] { return knode(PROD, {knode(RATIONAL, {Newint(16), Newint(9)}), Newint(2)}); }, "proc() (16/9)^2 end\n", true},
        {[] { return knode(PROD, {knode(RATIONAL, {Newint(-26), Newint(7)}), Newint(-1)}); }, "proc() 1/(-26/7) end\n", true},
        {[] { return knode(PROD, {kname("x"), Newint(1), knode(RATIONAL, {Newint(-16), Newint(9)}), Newint(1)}); },
         "proc() x*(-16/9) end\n", true},
    };
    for (const auto& c : cases) {
        freearea(&dagarea);
        DAG d = c.make();
        const double want = value_of(d);
        const std::string printed = c.procedure ? print_program(procedure_of(d), 79) : print(d, 79);
        EXPECT_EQ(printed, c.printed);
        DAG back = parse(printed + ";\n");
        ASSERT_NE(back, nullptr) << printed;
        if (c.procedure) back = fld(back, 5);
        EXPECT_TRUE(close_to(value_of(back), want)) << printed;
    }
}

}  // namespace

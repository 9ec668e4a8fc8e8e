/*
 * Builds expression trees by hand, prints them through P as one-dimensional text and compares the
 * result with the expected string. Most checks are rows of a table that run() works through; the
 * rest call P or lineprint directly to look at line breaks, nesting depth and damaged nodes. Tests
 * steer the printer through shared globals: scrwidth and BreakLongLines govern wrapping, procprint
 * governs quoting of names, and lline holds the column reached. These must be set before the print
 * they are meant to affect.
 */
#include "lineprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "printer_fixture.h"

namespace printtest {
namespace {

struct Case {
    const char* what;
    DAG d;
    const char* text;
};

// The printer comes in as a function pointer because run() stands outside the fixture class.
// EXPECT_EQ lets the remaining rows run after a mismatch, and c.what tells which row failed.
void run(const std::vector<Case>& cases, std::string (*print)(const Word*)) {
    for (const auto& c : cases) EXPECT_EQ(print(c.d), c.text) << c.what;
}

// Sum takes pairs of term and coefficient, Prod pairs of factor and exponent. So {a, 1, b, -2} in
// a product is a*b^(-2) and must print as a/b^2, while the same fields in a sum would mean a-2*b.
TEST_F(PrinterTest, OperatorsAndParentheses) {
    DAG a = Nm("a"), b = Nm("b"), c = Nm("c"), x = Nm("x"), y = Nm("y"), z = Nm("z");
    // Parentheses depend on position as well as on type. A negative number stands bare alone (-5)
    // but is wrapped as a later factor, x*(-3), or as a base, (-2)^x. A leading 1/2 needs none in
    // 1/2*x, since reading from the left gives the same value. Terms and factors keep their stored
    // order, hence 1/x*y.
    run({
            {"sum minus sum", Sum({a, I(1), Sum({b, I(1), c, I(1)}), I(-1)}), "a-(b+c)"},
            {"reciprocal first", Prod({x, I(-1), y, I(1)}), "1/x*y"},
            {"divided by a power", Prod({a, I(1), b, I(-2)}), "a/b^2"},
            {"reciprocal power", Prod({x, I(-3)}), "1/x^3"},
            {"power of a power", Pow(Pow(x, y), z), "(x^y)^z"},
            {"power in exponent", Pow(x, Pow(y, z)), "x^(y^z)"},
            {"sum as base", Pow(Sum({x, I(1), I(1), I(1)}), I(2)), "(x+1)^2"},
            {"product as base", Pow(Prod({x, I(1), y, I(1)}), I(2)), "(x*y)^2"},
            {"sum over sum", Prod({Sum({a, I(1), b, I(1)}), I(1), Sum({c, I(1), x, I(1)}), I(-1)}),
             "(a+b)/(c+x)"},
            {"coefficients", Sum({x, I(2), Prod({y, I(2)}), I(3)}), "2*x+3*y^2"},
            {"negative coefficient", Sum({x, I(1), y, I(-2)}), "x-2*y"},
            {"leading minus", Sum({x, I(-1), y, I(1)}), "-x+y"},
            {"minus a product", Sum({a, I(1), Prod({x, I(1), y, I(1)}), I(-1)}), "a-x*y"},
            {"coefficient joins a quotient", Sum({Prod({x, I(-1)}), I(2)}), "2/x"},
            {"rational coefficients", Sum({x, Rat(1, 2), y, Rat(-3, 4)}), "1/2*x-3/4*y"},
            {"equation in equation", Node(EQUATION, {Node(EQUATION, {a, b}), c}), "(a = b) = c"},
            {"and in and", Node(AND, {Node(AND, {a, b}), c}), "a and b and c"},
            {"or under and", Node(AND, {Node(OR, {a, b}), c}), "(a or b) and c"},
            {"not of or", Node(NOT, {Node(OR, {a, b})}), "not (a or b)"},
            {"relations", Node(LESSEQ, {a, Sum({b, I(1), c, I(1)})}), "a <= b+c"},
            {"inequation", Node(INEQUAT, {a, b}), "a <> b"},
            {"less than", Node(LESSTHAN, {a, b}), "a < b"},
            {"range", Node(RANGE, {I(1), Nm("n")}), "1 .. n"},
            {"assignment", Node(ASSIGN, {a, Node(EQUATION, {b, c})}), "a := b = c"},
            {"negative integer", I(-5), "-5"},
            {"negative base", Pow(I(-2), x), "(-2)^x"},
            {"negative factor", Prod({x, I(1), I(-3), I(1)}), "x*(-3)"},
            {"rational base", Pow(Rat(1, 2), x), "(1/2)^x"},
            {"rational exponent", Pow(x, Rat(1, 2)), "x^(1/2)"},
            {"negative rational factor", Prod({x, I(1), Rat(-1, 2), I(1)}), "x*(-1/2)"},
            {"rational factor", Prod({Rat(1, 2), I(1), x, I(1)}), "1/2*x"},
            {"rational exponent of a reciprocal", Prod({x, Rat(-1, 2)}), "1/x^(1/2)"},
        },
        P);
}

// Flt(digits, e) stands for digits times 10^e. When the point cannot be placed within or next to
// the digits, it goes in front of them and the printed exponent is the digit count plus e: 12 with
// 3 gives .12e5, and 12 with -5 gives .12e-3.
TEST_F(PrinterTest, Floats) {
    DAG x = Nm("x");
    // The two huge exponents are printed unshifted, after the plain digits and without a point.
    // Negative floats follow the rule for negative integers: wrapped as a later factor or a base,
    // bare as a function argument. As a coefficient, the sign becomes the operator, as in x-2.5*y.
    run({
            {"point before the digits", Flt("125", -3), ".125"},
            {"trailing point", Flt("125", 0), "125."},
            {"point among the digits", Flt("125", -1), "12.5"},
            {"positive exponent", Flt("12", 3), ".12e5"},
            {"exponent below the digits", Flt("12", -5), ".12e-3"},
            {"negative", Flt("-125", -3), "-.125"},
            {"negative with exponent", Flt("-12", 3), "-.12e5"},
            {"zero", Flt("0", 0), "0."},
            {"huge exponent", Node(FLOAT, {Int("12"), Int("100000000")}), "12e100000000"},
            {"huge negative exponent", Node(FLOAT, {Int("-12"), Int("-123456789")}),
             "-12e-123456789"},
            {"negative float factor", Prod({x, I(1), Flt("-125", -3), I(1)}), "x*(-.125)"},
            {"negative float with exponent as factor", Prod({x, I(1), Flt("-12", 3), I(1)}),
             "x*(-.12e5)"},
            {"negative float as base", Pow(Flt("-5", -1), I(2)), "(-.5)^2"},
            {"float coefficient", Sum({x, I(1), Nm("y"), Flt("-25", -1)}), "x-2.5*y"},
            {"float in a function", Fn(Nm("f"), {Flt("-5", -1)}), "f(-.5)"},
        },
        P);
    EXPECT_EQ(captured.find("too large"), std::string::npos);
}

// Printing a float takes nothing for good from the "string" area, which is
// given back only when the kernel restarts: a session that prints many
// floats must not grow with each one.
TEST_F(PrinterTest, FloatsLeaveTheStringAreaAsTheyFoundIt) {
    // One float for each way of writing an exponent: the shifted form .12e5 and the unshifted form
    // used for huge exponents.
    const DAG floats[] = {Flt("-12", 3), Node(FLOAT, {Int("-12"), Int("100000000")})};
    AreaMark before;
    setmark(&stringarea, &before);
    for (int k = 0; k < 2000; ++k)
        for (DAG f : floats) P(f);
    // All three fields are compared, so that space taken in another chunk or in a big block cannot
    // hide behind an unchanged used.
    EXPECT_EQ(stringarea.chunks, before.chunks);
    EXPECT_EQ(stringarea.bigblocks, before.bigblocks);
    EXPECT_EQ(stringarea.used, before.used);
}

TEST_F(PrinterTest, SequencesFunctionsAndSeries) {
    DAG x = Nm("x"), n = Nm("n");
    // Field 1 of a series is the expression whose powers are taken; pairs of coefficient and raw
    // exponent follow. Append3 returns the lengthened node, so its result has to be assigned back.
    // An Order() coefficient becomes the O term, and its exponent is repeated as the last
    // argument, here 3. A coefficient of 1 is written out, giving 1*x.
    DAG series = Node(SERIES, {x});
    series = Append3(series, I(1), 0);
    series = Append3(series, I(1), 1);
    series = Append3(series, Rat(1, 2), 2);
    series = Append3(series, Order(), 3);
    // A negative coefficient must supply the sign between terms, for the integer -1 as for the
    // float -.5, so that no "+-" appears.
    DAG alternating = Node(SERIES, {x});
    alternating = Append3(alternating, I(1), 0);
    alternating = Append3(alternating, I(-1), 1);
    alternating = Append3(alternating, Flt("-5", -1), 2);
    alternating = Append3(alternating, Order(), 3);
    // The sum is x-2, stored as 2 with coefficient -1. It is wrapped wherever it serves as a base,
    // and the expansion point is written as the negated constant, x= -(-2).
    DAG shifted = Node(SERIES, {Sum({x, I(1), I(2), I(-1)})});
    shifted = Append3(shifted, I(1), 0);
    shifted = Append3(shifted, Nm("c"), 1);
    shifted = Append3(shifted, Order(), 2);
    // Without an Order() term both the O term and the trailing order argument are left out.
    // Exponent 1 is not printed either.
    DAG exact = Node(SERIES, {x});
    exact = Append3(exact, Fn(Nm("f"), {n}), 1);
    // Exponents are raw words, not nodes, so -1 is cast to Word and must be read back as signed to
    // give x^(-1). An order exponent of 0 prints as O(1).
    DAG laurent = Node(SERIES, {x});
    laurent = Append3(laurent, I(1), static_cast<Word>(-1));
    laurent = Append3(laurent, Order(), 0);
    // Commas in calls and table references have no space after them, those in plain sequences,
    // lists and sets do. Types that have no printed form, known or not, yield a message in place
    // of text.
    run({
            {"empty sequence", Seq({}), ""},
            {"sequence of one", Seq({x}), "x"},
            {"sequence", Seq({x, n, I(3)}), "x, n, 3"},
            {"list", Node(LIST, {Seq({x, n})}), "[x, n]"},
            {"set", Node(SET, {Seq({x, n})}), "{x, n}"},
            {"empty list", Node(LIST, {Seq({})}), "[]"},
            {"call", Fn(Nm("f"), {x, n}), "f(x,n)"},
            {"call of a call", Fn(Fn(Nm("D"), {Nm("g")}), {x}), "(D(g))(x)"},
            {"non-sequence argument", Node(FUNCTION, {Nm("f"), x}), "f(x)"},
            {"factorial", Fn(Nm("factorial"), {n}), "n!"},
            {"factorial of a sum", Fn(Nm("factorial"), {Sum({n, I(1), I(1), I(1)})}), "(n+1)!"},
            {"order term", Fn(Nm("O"), {Pow(x, I(3))}), "O(x^3)"},
            {"table reference", Node(TABLEREF, {Nm("a"), Seq({I(1), I(2)})}), "a[1,2]"},
            {"catenation", Node(CATENATE, {Nm("a"), I(1)}), "a.1"},
            {"catenation of a sum", Node(CATENATE, {Sum({x, I(1), n, I(1)}), Nm("c")}), "(x+n).c"},
            {"catenation of a power", Node(CATENATE, {Nm("a"), Pow(x, n)}), "a.(x^n)"},
            {"unevaluated", Node(UNEVAL, {Sum({x, I(1), n, I(1)})}), "'x+n'"},
            {"series", series, "series(1+1*x+1/2*x^2+O(x^3),x,3)"},
            {"negative series terms", alternating, "series(1-1*x-.5*x^2+O(x^3),x,3)"},
            {"series about a point", shifted, "series(1+c*(x-2)+O((x-2)^2),x= -(-2),2)"},
            {"series without order term", exact, "series(f(n)*x,x)"},
            {"negative power and order 1", laurent, "series(1*x^(-1)+O(1),x,0)"},
            {"quit", New1(STOP), "quit"},
            {"unprintable", Node(HASH, {x}), "----unable to print----"},
            {"unknown type", Node(typebits(50), {x}), "----unable to print----"},
        },
        P);
}

TEST_F(PrinterTest, StatementsTablesAndProcedures) {
    DAG x = Nm("x"), i = Nm("i"), y = Nm("y");
    // The length counts the header word, leaving 128 fields for buckets. The key is passed through
    // dagref, and an entry prints with its key in parentheses, (1)=a.
    DAG entries = Newl2(129, HASHTAB);
    hashinsert(dagref(I(1)), Nm("a"), entries);
    DAG bounds = Node(RANGE, {I(1), I(3)});
    // LOCAL and PARAM hold a raw position counted from 1. Inside the procedure they print as the
    // names found there, so LOCAL 1 becomes y and PARAM 1 becomes x.
    DAG body = Node(STATSEQ, {Node(ASSIGN, {Raw(LOCAL, 1), Pow(Raw(PARAM, 1), I(2))}),
                              Raw(LOCAL, 1)});
    // The fields are parameters, locals, options, remember table, body, description and globals. A
    // parameter with a type is a RANGE node, printed here as n:integer and not with two dots.
    DAG proc = Node(PROC, {Seq({x, Node(RANGE, {Nm("n"), Nm("integer")})}), Seq({y}), Seq({}),
                           Seq({}), body, Seq({}), Seq({})});
    // Each optional part is filled to show that the printed order, globals before options before
    // description, differs from the field order. PARAM 0 stands for nargs.
    DAG opts = Node(PROC, {Seq({}), Seq({}), Seq({Nm("a"), Nm("b")}), Seq({}), Raw(PARAM, 0),
                           Seq({Nm("text")}), Seq({Nm("g")})});
    // IF holds pairs of condition and statements, with a lone last field as the else part. A
    // six-field FOR holds variable, from, by, to, while and body; a start or step of 1, a
    // condition of true and empty sequences are left out. The four-field form is the in loop.
    // Locals may be a sequence or a list around one, and a position beyond the names falls back to
    // loc[3] or args[2].
    run({
            {"table", Node(TABLE, {Seq({}), Nm("false"), entries}), "table([(1)=a])"},
            {"array", Node(TABLE, {Nm("symmetric"), Seq({bounds}), entries}),
             "array(symmetric,1 .. 3,[(1)=a])"},
            {"statements", Node(STATSEQ, {Node(ASSIGN, {x, I(1)}), Node(ASSIGN, {y, x})}),
             "x := 1; y := x"},
            {"if", Node(IF, {Node(LESSTHAN, {x, I(0)}), Node(STATSEQ, {I(1)}),
                             Node(EQUATION, {x, I(0)}), Node(STATSEQ, {I(2)}),
                             Node(STATSEQ, {I(3)})}),
             "if x < 0 then 1 elif x = 0 then 2 else 3 fi"},
            {"counting loop", Node(FOR, {i, I(1), I(1), I(10), Nm("true"), Node(STATSEQ, {x})}),
             "for i to 10 do x od"},
            {"stepping loop", Node(FOR, {i, I(2), I(3), Seq({}), Nm("c"), x}),
             "for i from 2 by 3 while c do x od"},
            {"while loop", Node(FOR, {Seq({}), I(1), I(1), Seq({}), Nm("c"), x}),
             " while c do x od"},
            {"in loop", Node(FOR, {i, Node(LIST, {Seq({x})}), Nm("true"), x}),
             "for i in [x] do x od"},
            {"read", Node(READ, {Nm("file")}), "read file"},
            {"save", Node(SAVE, {Seq({x, Nm("file")})}), "save x, file"},
            {"references outside a procedure",
             Seq({Raw(LOCAL, 2), Raw(PARAM, 1), Raw(PARAM, 0), Raw(PARAM, -1), Raw(PARAM, -2)}),
             "loc[2], args[1], nargs, args, procname"},
            {"procedure", proc, "proc (x, n:integer) local y; y := x^2; y end"},
            {"procedure parts", opts,
             "proc () global g; options a, b; description text; nargs end"},
            {"locals as the parser keeps them",
             Node(PROC, {Seq({x}), Node(LIST, {Seq({y})}), Seq({}), Seq({}), Raw(LOCAL, 1),
                         Seq({}), Seq({})}),
             "proc (x) local y; y end"},
            {"no locals in a list",
             Node(PROC, {Seq({x}), Node(LIST, {Seq({})}), Seq({}), Seq({}), Raw(PARAM, 1),
                         Seq({}), Seq({})}),
             "proc (x) x end"},
            {"reference beyond the locals",
             Node(PROC, {Seq({}), Seq({}), Seq({}), Seq({}), Seq({Raw(LOCAL, 3), Raw(PARAM, 2)}),
                         Seq({}), Seq({})}),
             "proc () loc[3], args[2] end"},
        },
        P);
    // Both must be back at zero after the last procedure, because a procprint left set would make
    // later names print with quotes.
    EXPECT_EQ(procprint, 0u);
    EXPECT_EQ(procnest, 0);
}

TEST_F(PrinterTest, RememberTablesFollowTheProcedure) {
    DAG remember = Newl2(129, HASHTAB);
    // The key is the whole argument sequence, which is why this entry prints as the call f(1).
    hashinsert(dagref(Seq({I(1)})), I(1), remember);
    DAG f = Node(PROC, {Seq({Nm("n")}), Seq({}), Seq({Nm("remember")}), remember, Raw(PARAM, 1),
                        Seq({}), Seq({})});
    EXPECT_EQ(P(Node(ASSIGN, {Nm("f"), f})),
              "f := proc (n) option remember; n end;\nf(1):=1");
    // The table printed after the assignment must also be taken off the queue, or it could turn up
    // behind a later result.
    EXPECT_EQ(remqueue, nullptr);
    // A procedure assigned to a local is not followed by its table.
    EXPECT_EQ(P(Node(ASSIGN, {Raw(LOCAL, 1), f})), "loc[1] := proc (n) option remember; n end");
}

TEST_F(PrinterTest, NamesAndQuotes) {
    // needs is the exact value expected from NeedsQuotes, and quoted the text printed while
    // procprint is set. Reserved words count only as whole names, so ifx stays bare. Inside quotes
    // a backquote is doubled, and control characters and backslashes become escapes.
    struct Q {
        const char* name;
        int needs;
        const char* quoted;
    } cases[] = {
        {"abc_1", 0, "abc_1"},      {"_x", 0, "_x"},           {"if", 1, "`if`"},
        {"mod", 1, "`mod`"},        {"union", 1, "`union`"},   {"a b", 1, "`a b`"},
        {"", 1, "``"},              {"1a", 1, "`1a`"},         {"\"\"", 0, "\"\""},
        {"a`b", 1, "`a``b`"},       {"a\nb", 1, "`a\\nb`"},    {"\a\b\t\v\f\r\x1b", 1, "`\\a\\b\\t\\v\\f\\r\\e`"},
        {"a\\b", 1, "`a\\\\b`"},    {"ifx", 0, "ifx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NeedsQuotes(c.name), c.needs) << c.name;
        procprint = 1;
        EXPECT_EQ(P(Nm(c.name)), c.quoted) << c.name;
        // With procprint off the name comes out as stored, even when it would need quotes.
        procprint = 0;
        EXPECT_EQ(P(Nm(c.name)), c.name) << c.name;
    }
    procprint = 1;
    std::string longname(3000, 'a');
    // One space in the middle forces quoting of a name far wider than a line.
    longname[1500] = ' ';
    std::string out = P(Nm(longname));
    // Removes the line breaks and continuation backslashes that wrapping put in. This works only
    // because the name itself contains neither.
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    for (std::size_t p; (p = out.find('\\')) != std::string::npos;) out.erase(p, 1);
    EXPECT_EQ(out, "`" + longname + "`");
}

// The lines of out, split at line ends.
std::vector<std::string> lines_of(const std::string& out) {
    // A line end at the very end of the text adds no empty last entry.
    std::vector<std::string> lines;
    std::stringstream s(out);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

TEST_F(PrinterTest, LongIntegerIsCutWithBackslashInTheLastColumn) {
    std::string digits;
    // The digits run from 1 to 9 and repeat, so a digit lost or doubled at a cut shows up in the
    // comparison.
    for (int k = 0; k < 200; ++k) digits += static_cast<char>('1' + k % 9);
    auto lines = lines_of(P(Int(digits)));
    ASSERT_EQ(lines.size(), 3u);
    // A full line is 78 digits plus the backslash, 79 columns. The 200 digits thus split into 78,
    // 78 and 44, and lline ends at 44.
    EXPECT_EQ(lines[0], digits.substr(0, 78) + "\\");
    EXPECT_EQ(lines[1], digits.substr(78, 78) + "\\");
    EXPECT_EQ(lines[2], digits.substr(156));
    EXPECT_EQ(lline, 44);
    // Starting late in a line, a number that fits a line moves to the next.
    lline = 70;
    captured.clear();
    // lineprint is called directly so that it starts from the column just set. Twenty more digits
    // would reach column 90, so a line end comes first and the number stays whole, without a
    // backslash.
    lineprint(Int(digits.substr(0, 20)), 0);
    EXPECT_EQ(captured, "\n" + digits.substr(0, 20));
}

TEST_F(PrinterTest, MendlineEndsTheLine) {
    lineprint(Nm("abc"), 0);
    EXPECT_EQ(lline, 3);
    // lineprint leaves its line open at column 3; mendline writes the line end and sets the column
    // back to 0.
    mendline();
    EXPECT_EQ(captured, "abc\n");
    EXPECT_EQ(lline, 0);
}

// Every screen width wraps the same text: joined again it is the unbroken
// text, and no line is wider than the screen.
TEST_F(PrinterTest, AnyScreenWidthWrapsCleanly) {
    std::string digits(250, '7');
    DAG terms = Newl2(1, SUM);
    for (int k = 0; k < 60; ++k)
        terms = Append3(terms, Pow(Nm("variable" + std::to_string(k)), I(k + 2)), I(k + 1));
    DAG longfloat = Node(FLOAT, {Int(digits), I(-120)});
    DAG name = Nm(std::string(300, 'q'));
    // Mixes the things that wrap differently: operators with places to break between them, and
    // numbers, floats and a name that are each longer than most of the widths tried.
    DAG d = Node(LIST, {Seq({terms, Int(digits), longfloat, name, Flt("-" + digits, 40)})});
    // The reference text needs a screen wide enough for all of it; the ASSERT below confirms that
    // no break crept in.
    scrwidth = 9999;
    const std::string flat = P(d);
    ASSERT_EQ(flat.find('\n'), std::string::npos);
    for (int w : {0, 1, 2, 3, 4, 7, 40, 79, 80, 200, 9999}) {
        scrwidth = w;
        std::string out = P(d);
        std::string joined;
        for (std::size_t k = 0; k < out.size(); ++k) {
            // A backslash before a line end is a continuation mark and is dropped together with
            // it. Other line ends are dropped alone, and a backslash elsewhere is kept as text.
            if (out[k] == '\\' && k + 1 < out.size() && out[k + 1] == '\n') {
                ++k;
                continue;
            }
            if (out[k] != '\n') joined += out[k];
        }
        EXPECT_EQ(joined, flat) << "width " << w;
        // A width below 2 has no room for a character and a backslash, so there only the joined
        // text is checked.
        if (w >= 2) {
            for (const auto& l : lines_of(out))
                EXPECT_LE(static_cast<int>(l.size()), w) << "width " << w;
        }
    }
}

TEST_F(PrinterTest, BreakingOffPrintsOneLine) {
    BreakLongLines = 0;
    std::string digits(300, '3');
    EXPECT_EQ(P(Seq({Int(digits), Nm(std::string(200, 'z'))})),
              digits + ", " + std::string(200, 'z'));
}

TEST_F(PrinterTest, DeepNestingDoesNotExhaustTheStack) {
    DAG d = Nm("x");
    for (int k = 0; k < 200000; ++k) d = Node(LIST, {Seq({d})});
    std::string out = P(d);
    EXPECT_NE(out.find("----unable to print----"), std::string::npos);
    // The opening brackets show that printing went ahead from the outside and gave up only at
    // depth, instead of refusing the whole tree.
    EXPECT_EQ(out.substr(0, 3), "[[[");
    // Sums of products of powers nest through the most frames per level.
    DAG e = Nm("y");
    for (int k = 0; k < 200000; ++k)
        e = Sum({Prod({Nm("a"), I(1), Pow(e, I(-2)), I(-3)}), I(2), Flt("-5", -1), I(1)});
    out = P(e);
    EXPECT_NE(out.find("----unable to print----"), std::string::npos);
    // 2 is the coefficient and a the first factor. The outer parenthesis holds the power that is
    // raised to 3 in the denominator, the inner one holds the sum below it, which begins with 2
    // again.
    EXPECT_EQ(out.substr(0, 7), "2*a/((2");
}

}  // namespace
}  // namespace printtest

namespace printtest {
namespace {

// Nodes of every type with any number of fields, as a damaged or hostile
// message could carry them: printing never reads outside a node.
TEST_F(PrinterTest, MalformedNodesPrintSafely) {
    // A fixed seed makes each run build the same nodes, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto rnd = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the remainder is taken.
        return (seed >> 8) % n;
    };
    std::vector<DAG> pool = {Nm("x"), I(1), I(-1), I(0), Int("123456789"), Seq({}), Order(),
                             Nm("true"), Nm("false"), Nm("factorial")};
    for (int k = 0; k < 4000; ++k) {
        const Word type = typebits(rnd(44));
        const Word len = 1 + rnd(7);
        DAG n = Newl2(len, type);
        const bool raw = type == INTPOS || type == INTNEG || type == LOCAL || type == PARAM;
        // Fields that hold plain words get small or all-ones values, never node pointers. Other
        // fields point to nodes already in the pool, which keeps the graph free of cycles, or in
        // about one case of five stay as Newl2 left them.
        for (Word i = 1; i < len; ++i) {
            if (raw || (type == NAME && i >= 2) || (type == SERIES && i >= 3 && i % 2 == 1))
                n[i] = rnd(3) == 0 ? 0xffffffffu : rnd(20000);
            else if (rnd(5) != 0)
                setfld(n, i, pool[rnd(static_cast<std::uint32_t>(pool.size()))]);
        }
        if (type == NAME) n[len - 1] &= 0x00ffffffu;  // as the reader leaves it
        // Hash nodes are built but kept out of the pool, so they are neither printed nor used as
        // children.
        if (type == HASHTAB || type == HASH) continue;
        pool.push_back(n);
    }
    std::size_t total = 0;
    for (int w : {0, 1, 2, 79}) {
        scrwidth = w;
        // The last 400 nodes were built when the pool was largest, so they can refer to other
        // malformed nodes several levels deep.
        for (std::size_t k = pool.size() - 400; k < pool.size(); ++k) {
            procprint = k % 3 == 0 ? 1 : 0;
            total += P(pool[k]).size();
        }
    }
    procprint = 0;
    // The texts themselves are not compared. What matters is that the loop finishes without
    // reading outside a node; the total only shows that something was printed.
    EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace printtest

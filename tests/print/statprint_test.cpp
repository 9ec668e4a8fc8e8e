/*
 * Statement and procedure trees are put together by hand, printed through Picture and compared
 * with literal rows, so line breaks and leading blanks count as part of the result; only the bare
 * references at the end are compared without their indentation. Parameters and locals are stored
 * as positions, and the printer takes their names from the sequences of the enclosing Proc. The
 * fixture sets verboseproc to 1 before each test, so a body is shown unless a test changes that
 * setting or the procedure's options hide it.
 */
#include "statprint.h"

#include "statprint_fixture.h"

using namespace statprint_test;
using Lines = std::vector<std::string>;

namespace {

// Param(1) takes whatever name comes first in the enclosing parameter sequence, so under
// Seq({Nm("x")}) this prints as x^2.
DAG Square() { return Pow(Param(1), I(2)); }

// proc(n) local total; total := 0; for i to n do if ... fi od; total end
DAG LongProc() {
    // Sum takes pairs of term and coefficient, so the final I(-1) is what prints as total-sqrt(i).
    // The IF node holds a condition and its branch, then an unpaired last child that becomes the
    // else part. A start and step of 1 are left out of the printed loop.
    DAG body = Node(STATSEQ, {
        Assign(Local(1), I(0)),
        For(Nm("i"), I(1), I(1), Param(1),
            Node(IF, {Node(LESSTHAN, {Nm("i"), I(3)}),
                      Assign(Local(1), Sum({Local(1), I(1), Nm("i"), I(1)})),
                      Assign(Local(1), Sum({Local(1), I(1), Call("sqrt", {Nm("i")}), I(-1)}))})),
        Local(1)});
    return Proc(Seq({Nm("n")}), Seq({Nm("total")}), Empty(), body);
}

}  // namespace

TEST_F(PrinterTest, ShortProcedureAssignmentStaysOnOneRowUncentred) {
    DAG f = Assign(Nm("f"), Proc(Seq({Nm("x")}), Empty(), Empty(), Square()));
    EXPECT_EQ(Picture(f), (Lines{"f := proc(x) x^2 end"}));
}

TEST_F(PrinterTest, LongProcedureIsStackedWithItsBodyIndented) {
    // The procedure is set beside "g := ", which is 5 columns wide, so its later rows start at
    // column 5. The body adds 4, giving 9, and the loop body another 4, giving 13.
    EXPECT_EQ(Picture(Assign(Nm("g"), LongProc())),
              (Lines{"g := proc(n)",
                     "     local total;",
                     "         total := 0;",
                     "         for i to n do",
                     "             if i < 3 then total := total+i else total := total-sqrt(i) fi",
                     "         od;",
                     "         total",
                     "     end"}));
}

TEST_F(PrinterTest, CopyrightOptionAndVerboseprocChooseTheShortForm) {
    auto proc = [] {
        return Proc(Seq({Nm("x")}), Empty(), Seq({Nm("remember"), Nm("Copyright (c) 1991 by the authors")}),
                    Square(), Nm("squares"));
    };
    struct Case {
        int verbose;
        Lines picture;
    } cases[] = {
        {1, {"proc(x) description squares; ... end"}},
        {0, {"proc(x) description squares; ... end"}},
        {2, {"proc(x)", "options remember,`Copyright (c) 1991 by the authors`;", "description squares;",
             "    x^2", "end"}},
    };
    for (const auto& c : cases) {
        verboseproc = c.verbose;
        EXPECT_EQ(Picture(proc()), c.picture) << c.verbose;
    }
    // Without that option it takes level 0 to hide the body; level 1 shows it, as the tests above
    // rely on.
    verboseproc = 0;
    EXPECT_EQ(Picture(Proc(Seq({Nm("x")}), Empty(), Empty(), Square())), (Lines{"proc(x) ... end"}));
}

TEST_F(PrinterTest, ReservedWordsAndOddNamesAreBackQuoted) {
    DAG p = Proc(Seq({Nm("for"), Nm("a`b")}), Empty(), Empty(), Sum({Param(1), I(1), Param(2), I(1)}));
    EXPECT_EQ(Picture(p), (Lines{"proc(`for`,`a``b`) `for`+`a``b` end"}));

    // Reserved words are matched by case, so While stays bare. Inside quotes a back quote or
    // backslash is doubled, and the empty name becomes a bare pair of quotes. Names made up only
    // of double quotes stay bare, but one followed by a letter is quoted.
    struct Case {
        const char* name;
        const char* printed;
    } cases[] = {
        {"x_1", "x_1"},       {"While", "While"},  {"for", "`for`"},     {"and", "`and`"},
        {"while", "`while`"}, {"a`b", "`a``b`"},   {"a\\b", "`a\\\\b`"}, {"", "``"},
        {"1x", "`1x`"},       {"a b", "`a b`"},    {"\"", "\""},         {"\"\"\"", "\"\"\""},
        {"\"x", "`\"x`"},
    };
    for (const auto& c : cases) EXPECT_STREQ(FixNameString(c.name), c.printed) << c.name;
}

TEST_F(PrinterTest, LoopsAndConditionalsInsideProcedures) {
    DAG inner = For(Nm("j"), I(1), I(1), Nm("n"),
                    Assign(Nm("s"), Sum({Nm("s"), I(1), Node(PROD, {Nm("i"), I(1), Nm("j"), I(-1)}), I(1)})));
    DAG outer = For(Nm("i"), I(2), I(2), Nm("m"), Node(STATSEQ, {inner, Call("print", {Nm("s")})}));
    // Five children make two condition and branch pairs plus a final else, which gives the elif.
    DAG test = Node(IF, {Node(EQUATION, {Nm("s"), I(0)}), Call("RETURN", {Nm("FAIL")}),
                         Node(LESSTHAN, {Nm("s"), I(0)}), Assign(Nm("s"), Nm("t")), Nm("s")});
    // A FOR node with four children is the "in" form: variable, list, while condition, body. The
    // For builder makes the six-child counting form, whose condition "true" is not printed.
    DAG in = Node(FOR, {Nm("e"), Nm("L"), Node(LESSTHAN, {Nm("e"), I(9)}), Call("print", {Nm("e")})});
    EXPECT_EQ(Picture(Proc(Empty(), Empty(), Empty(), Node(STATSEQ, {outer, test, in}))),
              (Lines{"proc()",
                     "    for i from 2 by 2 to m do  for j to n do  s := s+i/j od; print(s) od;",
                     "    if s = 0 then RETURN(FAIL) elif s < 0 then s := t else s fi;",
                     "    for e in L while e < 9 do  print(e) od",
                     "end"}));
}

TEST_F(PrinterTest, NestedLoopsStopIndentingAtHalfTheWidth) {
    // Half of the width is 15: the bodies of the loops whose raised
    // indentation reaches 16 are no longer shifted.
    scrwidth = 30;
    DAG body = Assign(Nm("t"), Sum({Nm("t"), I(1), Nm("i"), I(1)}));
    // Wrapping goes from the inside out, so the names run backwards to leave a as the outermost
    // loop. The loops land at columns 4, 8 and 12; d would need 16, so it and its body stay at 12.
    for (const char* v : {"d", "c", "b", "a"}) body = For(Nm(v), I(1), I(1), Nm("n"), body);
    EXPECT_EQ(Picture(Proc(Empty(), Empty(), Empty(), body)),
              (Lines{"proc()",
                     "    for a to n do",
                     "        for b to n do",
                     "            for c to n do",
                     "            for d to n do",
                     "            t := t+i",
                     "            od",
                     "            od",
                     "        od",
                     "    od",
                     "end"}));
}

TEST_F(PrinterTest, OperatorForms) {
    DAG arrow = Proc(Seq({Nm("x")}), Empty(), Seq({Nm("operator"), Nm("arrow")}), Square());
    // Printed on its own, an arrow operator is centred and its body drawn as a formula, with the
    // exponent on a row above.
    EXPECT_EQ(Picture(arrow), (Lines{"                                          2",
                                     "                                    x -> x"}));
    DAG angle = Proc(Seq({Nm("x"), Nm("y")}), Empty(), Seq({Nm("operator"), Nm("angle")}),
                     Sum({Param(1), I(1), Param(2), I(2)}));
    // The angle form puts the body before the bar and the parameters after it.
    EXPECT_EQ(Picture(angle), (Lines{"                                 <x + 2 y|x, y>"}));
    // Inside another procedure the body is program text.
    DAG outer = Proc(Empty(), Empty(), Empty(), Assign(Nm("h"), arrow));
    EXPECT_EQ(Picture(outer), (Lines{"proc() h := x -> x^2 end"}));
}

TEST_F(PrinterTest, ReferencesOutsideProcedureText) {
    // Parameter numbers of zero and below stand for nargs, args and procname. Positive ones have
    // no enclosing procedure to name them here, so they print by index.
    struct Case {
        DAG d;
        const char* text;
    } cases[] = {
        {Local(3), "LOC[3]"}, {Param(-2), "procname"}, {Param(-1), "args"},
        {Param(0), "nargs"},  {Param(4), "args[4]"},
    };
    for (const auto& c : cases) {
        Lines lines = Picture(c.d);
        // This has to stop the test on a wrong row count, because the next line reads lines[0].
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].substr(lines[0].find_first_not_of(' ')), c.text);
    }
}

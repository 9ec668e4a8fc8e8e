/*
 * Builds small function-call DAGs by hand and compares the character picture of each with the
 * exact lines expected. The tests hand labelled cases to Check, or compare directly where the DAG
 * has to be filled in by a loop. Calls whose arguments have the shape a special layout needs show
 * their two-dimensional picture, and near misses beside them show the fall back to the plain call
 * form. Leading blanks are part of the expected lines, so a change in horizontal placement fails a
 * case as surely as a change in the drawing.
 */
#include "special/special.h"

#include "statprint_fixture.h"

using namespace statprint_test;
using Lines = std::vector<std::string>;

namespace {

// The DAG is built while the braces at the call of Check are evaluated, so it belongs to the
// running test and is printed straight away.
struct Case {
    const char* what;
    DAG d;
    Lines picture;
};

// The whole vectors are compared, so a missing or extra line fails too. The check is not fatal:
// the remaining cases of a test still run, and `what` tells them apart.
void Check(const Case& c) { EXPECT_EQ(Picture(c.d), c.picture) << c.what; }

// Idx("a", "i") is a TABLEREF of a name and a sequence of one index, which prints as a[i].
DAG Idx(const char* t, const char* i) { return Node(TABLEREF, {Nm(t), Seq({Nm(i)})}); }

}  // namespace

TEST_F(PrinterTest, IntegralSigns) {
    // One node serves as the argument of f, as the variable and as the left side of the range; the
    // pictures still show it by name everywhere.
    DAG x = Nm("x");
    Check({"indefinite", Call("int", {Call("f", {x}), x}),
           {"                                    /",
            "                                   |",
            "                                   |  f(x) dx",
            "                                   |",
            "                                  /"}});
    // The right side of the range goes above the sign and the left side below it: 0 .. 1 puts 1 on
    // top. The capital in Int does not change the drawing.
    Check({"definite", Call("Int", {Call("f", {x}), Eq(x, Range(I(0), I(1)))}),
           {"                                    1",
            "                                    /",
            "                                   |",
            "                                   |  f(x) dx",
            "                                   |",
            "                                  /",
            "                                  0"}});
    // The left side of the equation is a number where a variable is needed, so no sign is drawn
    // and the call stays on one line.
    Check({"range of another shape", Call("int", {Nm("f"), Eq(I(2), Range(I(0), I(1)))}),
           {"                               int(f, 2 = 0 .. 1)"}});
}

TEST_F(PrinterTest, SumAndProductSigns) {
    // The upper bound n stands alone above the sign, while the lower one is printed with its
    // variable as i = 1. Each doubled backslash in these literals is one character of the picture,
    // so that row is one column shorter than it looks here.
    Check({"sum with a range", Call("sum", {Idx("a", "i"), Eq(Nm("i"), Range(I(1), Nm("n")))}),
           {"                                     n",
            "                                   -----",
            "                                    \\",
            "                                     )   a[i]",
            "                                    /",
            "                                   -----",
            "                                   i = 1"}});
    // A bare name goes below the sign and nothing goes above it, so the picture has one line fewer
    // than the one with a range.
    Check({"sum over a name", Call("Sum", {Nm("a"), Nm("i")}),
           {"                                    -----",
            "                                     \\",
            "                                      )   a",
            "                                     /",
            "                                    -----",
            "                                      i"}});
    Check({"product", Call("product", {Nm("f"), Eq(Nm("k"), Range(I(1), Nm("n")))}),
           {"                                      n",
            "                                   --------'",
            "                                  '  |  |",
            "                                     |  |    f",
            "                                     |  |",
            "                                     |  |",
            "                                    k = 1"}});
    Check({"bound neither name nor equation", Call("sum", {Nm("a"), I(3)}),
           {"                                   sum(a, 3)"}});
}

TEST_F(PrinterTest, DerivativesAndLimits) {
    DAG x = Nm("x");
    // Two nested calls in the same variable merge into one fraction: the 2 is raised over both d
    // and dx.
    Check({"second derivative", Call("diff", {Call("diff", {Nm("f"), x}), x}),
           {"                                       2",
            "                                      d",
            "                                    ----- f",
            "                                       2",
            "                                     dx"}});
    // With different variables the order is still 2, but the denominator lists each one, the
    // outermost call's first: dy before dx.
    Check({"mixed derivative", Call("Diff", {Call("Diff", {Nm("f"), x}), Nm("y")}),
           {"                                       2",
            "                                      d",
            "                                   ------- f",
            "                                    dy dx"}});
    // The direction right becomes a + attached to the point; the name real in the next case is
    // written out after a comma instead.
    Check({"one-sided limit", Call("limit", {Nm("f"), Eq(x, I(0)), Nm("right")}),
           {"                                   limit   f",
            "                                   x -> 0+"}});
    Check({"limit in a named direction", Call("Limit", {Nm("f"), Eq(x, I(0)), Nm("real")}),
           {"                                 Limit       f",
            "                                 x -> 0,real"}});
}

TEST_F(PrinterTest, MatrixVectorArrayAndTable) {
    Check({"matrix", Call("MATRIX", {List({List({Nm("a"), Nm("b")}), List({Nm("c"), Nm("d")})})}),
           {"                                    [ a  b ]",
            "                                    [      ]",
            "                                    [ c  d ]"}});
    // The rows have two entries and one, so there is no rectangular grid to draw and the nested
    // lists are printed as they stand.
    Check({"ragged matrix", Call("MATRIX", {List({List({Nm("a"), Nm("b")}), List({Nm("c")})})}),
           {"                             MATRIX([[a, b], [c]])"}});
    Check({"vector", Call("VECTOR", {List({I(1), I(2), I(3)})}),
           {"                                  [ 1, 2, 3 ]"}});
    // Each entry is an equation from an index sequence to a value, and gets an indented line of
    // its own between the brackets.
    Check({"array", Call("ARRAY", {List({Range(I(1), I(2))}),
                                   List({Eq(Seq({I(1)}), Nm("a")), Eq(Seq({I(2)}), Nm("b"))})}),
           {"                                array(1 .. 2, [",
            "                                    1 = a",
            "                                    2 = b",
            "                                ])"}});
    // The indexing function comes before the ranges, and with no entries the brackets close on the
    // same line.
    Check({"empty array with an indexing function",
           Call("ARRAY", {Nm("symmetric"), List({Range(I(1), I(2)), Range(I(1), I(2))}), List({})}),
           {"                       array(symmetric,1 .. 2,1 .. 2, [])"}});
    Check({"table", Call("TABLE", {List({Eq(Nm("x"), I(1)), Eq(Nm("y"), I(2))})}),
           {"                                   table([",
            "                                       x = 1",
            "                                       y = 2",
            "                                   ])"}});
}

TEST_F(PrinterTest, MatrixWithAMultiLineEntryUsesRowLists) {
    // An entry too wide for the line breaks into rows, so the grid cannot
    // hold it.
    DAG wide = Newl2(41, SUM);
    // The length 41 counts the header word, leaving fields 1 to 40: a term at each odd k and its
    // coefficient at k + 1. That is 20 terms of 8 letters with 19 separators of 3, or 217 columns.
    for (Word k = 1; k < 41; k += 2) {
        setfld(wide, k, Nm("abcdefgh"));
        setfld(wide, k + 1, I(1));
    }
    // Each matrix row becomes a bracketed list of its own with an empty line between them, and the
    // short row [c] is centred by itself.
    EXPECT_EQ(Picture(Call("MATRIX", {List({List({wide}), List({Nm("c")})})})),
              (Lines{"  [abcdefgh + abcdefgh + abcdefgh + abcdefgh + abcdefgh + abcdefgh + abcdefgh",
                     "",
                     "       + abcdefgh + abcdefgh + abcdefgh + abcdefgh + abcdefgh + abcdefgh",
                     "",
                     "       + abcdefgh + abcdefgh + abcdefgh + abcdefgh + abcdefgh + abcdefgh",
                     "",
                     "       + abcdefgh]",
                     "",
                     "                                      [c]"}));
}

TEST_F(PrinterTest, OperatorsAndShapesThatDoNotMatch) {
    Check({"infix", Call("union", {Nm("a"), Nm("b")}), {"                                   a union b"}});
    // The operator stands between exactly two operands; a third one brings back the call form.
    Check({"three arguments", Call("union", {Nm("a"), Nm("b"), Nm("c")}),
           {"                                 union(a, b, c)"}});
    // One operand puts the neutral operator in front, two put it between them.
    Check({"neutral operator, one argument", Call("&neg", {Nm("a")}),
           {"                                     &neg a"}});
    Check({"neutral operator, two arguments", Call("&x", {Nm("a"), Nm("b")}),
           {"                                     a &x b"}});
    Check({"composition", Call("@", {Nm("f"), Nm("g"), Nm("h")}), {"                                     f@g@h"}});
    // The repeat count is raised like an exponent, but in parentheses.
    Check({"repeated composition", Call("@@", {Nm("f"), I(3)}),
           {"                                       (3)", "                                      f"}});
    Check({"factorial", Call("factorial", {Nm("n")}), {"                                       n!"}});
    Check({"dollar", Call("$", {Nm("x"), I(3)}), {"                                      x$3"}});
    Check({"integral of three arguments", Call("int", {Nm("f"), Nm("x"), Nm("y")}),
           {"                                  int(f, x, y)"}});
}

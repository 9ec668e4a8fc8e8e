// Products, roots, sums, series, special functions and matrices on the test
// device (level 1: characters 8 wide and 16 high, minimum space 3).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "box.h"
#include "format.h"
#include "layout.h"
#include "print/printer_fixture.h"
#include "typeset_fixture.h"
#include "settings.h"

namespace {

using namespace printtest;

class MathLayoutTest : public typesettest::TypesetTest {
protected:
    void SetUp() override {
        TypesetTest::SetUp();
        labelling = 0;
    }
    XppBox* Root(DAG d) {
        XppResult* r = Lay(d, false);
        return r != nullptr ? r->root->box : nullptr;
    }
    XppResult* Broken(DAG d) { return Lay(d); }
};

DAG Eq(const Word* a, const Word* b) { return Node(EQUATION, {a, b}); }
DAG Range(const Word* a, const Word* b) { return Node(RANGE, {a, b}); }
DAG List(std::initializer_list<const Word*> f) { return Node(LIST, {Seq(f)}); }
std::string Chars(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

std::uint32_t NoteType(XppBox* b, int i) { return ibox(b)->notes[i].box->type; }

TEST_F(MathLayoutTest, NegativeExponentsMakeAStackedOrASolidusFraction) {
    // x^(-1) y^(-2): the integer 1 over the row x, y^2 (exponent unsigned).
    DAG p = Prod({Nm("x"), I(-1), Nm("y"), I(-2)});
    XppBox* b = Root(p);
    ASSERT_EQ(b->type, codeOf(PROD));
    ASSERT_EQ(ibox(b)->nops, 3);
    EXPECT_EQ(ibox(b)->nnotes, 1);
    EXPECT_EQ(NoteType(b, 0), XN_BAR);
    // Numerator 16 high, gap 2, rule 1, denominator 20, gap 2.
    EXPECT_EQ(b->height, 41);
    EXPECT_EQ(b->baseline, 18);
    EXPECT_EQ(b->width, 26);
    EXPECT_EQ(std::string(lbox(ibox(ibox(b)->ops[2].box)->ops[1].box)->text), "2");

    // With a maximum box width of 25 the 26-pixel denominator (plus the
    // minimum space) is too wide: the solidus form, the two denominator
    // factors in parentheses.
    installTestDevice(95, 1);
    b = Root(Prod({Nm("x"), I(-1), Nm("y"), I(-2)}));
    ASSERT_EQ(ibox(b)->nnotes, 3);
    EXPECT_EQ(NoteType(b, 0), XN_SOLIDUS);
    EXPECT_EQ(NoteType(b, 1), XN_TALL_LPAREN);  // around the 20-pixel row
    EXPECT_EQ(NoteType(b, 2), XN_TALL_RPAREN);
    // 1, the solidus (half the smaller height: 8), "(" gap x space y^2 gap ")".
    EXPECT_EQ(b->width, 8 + 8 + 8 + 1 + 26 + 1 + 8);

    // A numerator wider than the box width switches to the solidus even
    // when the denominator is short; a single plain denominator factor
    // gets no parentheses.
    installTestDevice(400, 1);
    b = Root(Prod({Nm(Chars(42, 'a')), I(1), Nm("y"), I(-1)}));
    ASSERT_EQ(ibox(b)->nnotes, 1);
    EXPECT_EQ(NoteType(b, 0), XN_SOLIDUS);
}

TEST_F(MathLayoutTest, SolidusFormHoldsSidesOfDifferentShapes) {
    // The solidus form lines its sides up on one baseline: a side tall above
    // it and a side deep below it make a box taller than either side, which
    // must still hold every factor and the solidus.
    installTestDevice(95, 1);
    DAG tall = Pow(Nm("a"), Pow(Nm("b"), Pow(Nm("c"), Nm("d"))));           // high above its baseline
    DAG deep = Fn(Nm("f"), {Prod({Nm("y"), I(1), Nm("z"), I(-1)})});        // a fraction in its argument
    struct Case {
        const char* what;
        DAG prod;
    } cases[] = {
        {"tall numerator over a deep power", Prod({Nm(Chars(20, 'n')), I(1), tall, I(1), deep, I(-3)})},
        {"deep numerator over a tall power", Prod({Nm(Chars(20, 'n')), I(1), deep, I(1), tall, I(-3)})},
        {"tall numerator over a deep call in parentheses", Prod({Nm(Chars(20, 'n')), I(1), tall, I(1), deep, I(-1)})},
        {"two plain names", Prod({Nm(Chars(20, 'n')), I(1), Nm("y"), I(-1)})},
    };
    for (const Case& c : cases) {
        XppBox* b = Root(c.prod);
        ASSERT_NE(b, nullptr) << c.what;
        ASSERT_EQ(b->type, codeOf(PROD)) << c.what;
        const XppIBox* p = ibox(b);
        bool solidus = false;
        for (int i = 0; i < p->nnotes; ++i) solidus = solidus || p->notes[i].box->type == XN_SOLIDUS;
        ASSERT_TRUE(solidus) << c.what;
        for (const auto& [children, count] : {std::pair{p->ops, p->nops}, std::pair{p->notes, p->nnotes}})
            for (int i = 0; i < count; ++i) {
                const PDBox& child = children[i];
                if (child.box == nullptr) continue;
                EXPECT_GE(child.y, 0) << c.what << ", child " << i;
                EXPECT_LE(child.y + child.box->height, b->height) << c.what << ", child " << i;
            }
    }
    // Two plain names keep the height of their sides.
    EXPECT_EQ(Root(cases[3].prod)->height, 16);
}

TEST_F(MathLayoutTest, HalfPowersAreRadicalsUnlessTheBaseIsTooWide) {
    XppBox* b = Root(Prod({Nm("x"), Rat(1, 2)}));
    XppBox* root = ibox(b)->ops[0].box;
    ASSERT_EQ(ibox(root)->nnotes, 1);
    const XppNBox* sign = nbox(ibox(root)->notes[0].box);
    EXPECT_EQ(sign->type, XN_RADICAL);
    EXPECT_EQ(ibox(root)->ops[1].box, nullptr);
    // Base at 2 spaces + half a minimum space, under a bar of its width
    // plus a minimum space; the sign spans the whole height.
    EXPECT_EQ(ibox(root)->ops[0].x, 17);
    EXPECT_EQ(sign->dev[0], 8 + 2);
    EXPECT_EQ(sign->dev[1], root->height);
    EXPECT_TRUE(root->level & XB_UNBREAKABLE);

    // x^(-1/2): 1 over the radical.
    b = Root(Prod({Nm("x"), Rat(-1, 2)}));
    ASSERT_EQ(ibox(b)->nops, 2);
    EXPECT_EQ(NoteType(b, 0), XN_BAR);
    EXPECT_EQ(ibox(ibox(ibox(b)->ops[1].box)->notes[0].box)->type, XN_RADICAL);

    // A base wider than the box width: an ordinary power, exponent 1/2 inline.
    b = Root(Prod({Nm(Chars(42, 'a')), Rat(1, 2)}));
    XppBox* power = ibox(b)->ops[0].box;
    ASSERT_NE(ibox(power)->ops[1].box, nullptr);
    EXPECT_EQ(ibox(power)->ops[1].box->type, codeOf(RATIONAL));
    EXPECT_EQ(NoteType(ibox(power)->ops[1].box, 0), XN_SLASH);
}

TEST_F(MathLayoutTest, SumsStartWithAUnaryMinusAndKeepStandingNumbers) {
    struct Case {
        const char* what;
        DAG sum;
        std::uint32_t first_sign;  // 0: none
        int first_x;               // where the first operand starts
    } cases[] = {
        {"-x + y", Sum({Nm("x"), I(-1), Nm("y"), I(1)}), XN_UMINUS, 8},
        {"-2/3 x + 1", Sum({Nm("x"), Rat(-2, 3), Nm("y"), I(1)}), XN_UMINUS, 8 + 3},
        {"x + 5", Sum({Nm("x"), I(1), I(1), I(5)}), 0, 0},
    };
    for (const Case& c : cases) {
        XppBox* b = Root(c.sum);
        ASSERT_NE(b, nullptr) << c.what;
        const PDBox& sign = ibox(b)->notes[0];
        EXPECT_EQ(sign.box != nullptr ? sign.box->type : 0, c.first_sign) << c.what;
        const PDBox* first = ibox(b)->ops[0].box != nullptr ? &ibox(b)->ops[0] : &ibox(b)->ops[1];
        EXPECT_EQ(first->x, c.first_x) << c.what;
    }
    // The number standing alone is its own coefficient: "5", never "5 1".
    XppBox* b = Root(cases[2].sum);
    EXPECT_EQ(std::string(lbox(ibox(b)->ops[2].box)->text), "5");
    EXPECT_EQ(ibox(b)->ops[3].box, nullptr);
    EXPECT_EQ(b->width, 8 + 24 + 8);
}

TEST_F(MathLayoutTest, SeriesEndWithTheOrderTermOfFreshNodes) {
    // -1 + 2x + O(x^6), every node fresh as from the kernel pipe.
    DAG s = Newl2(8, SERIES);
    setfld(s, 1, Nm("x"));
    setfld(s, 2, I(-1));
    s[3] = 0;
    setfld(s, 4, I(2));
    s[5] = 1;
    setfld(s, 6, Fn(Nm("O"), {I(1)}));
    s[7] = 6;
    XppBox* b = Root(s);
    ASSERT_EQ(b->type, codeOf(SERIES));
    ASSERT_EQ(ibox(b)->nops, 6);
    EXPECT_EQ(NoteType(b, 0), XN_MINUS);  // a negative first pair: binary " - "
    EXPECT_EQ(NoteType(b, 2), XN_PLUS);
    XppBox* order = ibox(b)->ops[4].box;
    ASSERT_EQ(order->type, codeOf(FUNCTION));
    EXPECT_EQ(std::string(lbox(ibox(order)->ops[0].box)->text), "O");
    XppBox* power = ibox(order)->ops[1].box;
    EXPECT_EQ(std::string(lbox(ibox(power)->ops[1].box)->text), "6");
}

TEST_F(MathLayoutTest, SpecialLayoutsDeclineToThePlainCall) {
    DAG wide = Nm(Chars(60, 'a'));  // 360 pixels at the sub level: wider than 330
    DAG f = Fn(Nm("f"), {Nm("x")});
    struct Case {
        const char* what;
        DAG call;
    } cases[] = {
        {"int with a wide lower limit", Fn(Nm("int"), {f, Eq(Nm("x"), Range(wide, I(1)))})},
        {"int with an equation that is no range", Fn(Nm("int"), {f, Eq(Nm("x"), I(1))})},
        {"sum with a wide upper limit", Fn(Nm("sum"), {f, Eq(Nm("k"), Range(I(1), wide))})},
        {"sum over no name", Fn(Nm("sum"), {f, I(3)})},
        {"diff by a number", Fn(Nm("diff"), {f, I(2)})},
        {"limit without an equation", Fn(Nm("limit"), {f, Nm("x")})},
        {"limit with a wide point", Fn(Nm("limit"), {f, Eq(Nm("x"), wide)})},
        {"mod with one argument", Fn(Nm("mod"), {Nm("a")})},
        {"ragged matrix", Fn(Nm("MATRIX"), {List({List({I(1), I(2)}), List({I(3)})})})},
        {"empty matrix", Fn(Nm("MATRIX"), {List({})})},
        {"table of no equations", Fn(Nm("TABLE"), {List({I(1)})})},
        {"array with symbolic bounds", Fn(Nm("ARRAY"), {List({Range(I(1), Nm("n"))}), List({})})},
        {"unknown name", Fn(Nm("plus"), {Nm("a"), Nm("b")})},
    };
    for (const Case& c : cases) {
        XppBox* b = Root(c.call);
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b->type, codeOf(FUNCTION)) << c.what;
        EXPECT_EQ(ibox(b)->nops, 2) << c.what;
        EXPECT_EQ(ibox(b)->ops[0].box->type, codeOf(NAME)) << c.what;
    }
    // Names starting with "&" are infix operators.
    XppBox* b = Root(Fn(Nm("&plus"), {Nm("a"), Nm("b")}));
    EXPECT_EQ(b->type, XK_SPECIAL);
    EXPECT_EQ(std::string(lbox(ibox(b)->notes[0].box)->text), "&plus");
}

TEST_F(MathLayoutTest, DecliningLayoutsCostLinearTime) {
    // Integrals nested n deep, each with a lower limit too wide: every
    // level declines and is laid out as a plain call, and its operands are
    // laid out once per level, not once per decline above them.
    auto boxes = [&](int n) {
        DAG d = Fn(Nm("f"), {Nm("x")});
        for (int i = 0; i < n; ++i) d = Fn(Nm("int"), {d, Eq(Nm("x"), Range(Nm(Chars(60, 'a')), I(1)))});
        n_iboxes = n_lboxes = n_nboxes = 0;
        XppBox* b = Root(d);
        EXPECT_EQ(b->type, codeOf(FUNCTION));
        return n_iboxes + n_lboxes + n_nboxes;
    };
    const int ten = boxes(10), forty = boxes(40);
    EXPECT_LT(forty, 5 * ten) << ten << " boxes for 10 levels, " << forty << " for 40";
}

TEST_F(MathLayoutTest, DeepSpecialCallsStopAtTheNestingLimit) {
    DAG d = Nm("x");
    for (int i = 0; i < kMaxNesting + 100; ++i) d = Fn(Nm(i % 2 ? "abs" : "factorial"), {d});
    XppResult* r = Broken(d);
    ASSERT_NE(r, nullptr);
    // One-term sums nested as each other's coefficients.
    DAG c = I(2);
    for (int i = 0; i < 3 * kMaxNesting; ++i) c = Sum({Nm("x"), c});
    ASSERT_NE(Broken(c), nullptr);
    // Nested derivatives merge into one fraction however deep.
    DAG e = Fn(Nm("f"), {Nm("x")});
    for (int i = 0; i < kMaxNesting + 100; ++i) e = Fn(Nm("diff"), {e, Nm("x")});
    XppBox* b = Root(e);
    ASSERT_EQ(b->type, XK_SPECIAL);
    EXPECT_EQ(ibox(b)->ops[0].box->type, XK_DERIV);
}

TEST_F(MathLayoutTest, IntegralsAndSumsNestedShareTheirSignHeight) {
    DAG inner = Fn(Nm("int"), {Fn(Nm("f"), {Nm("x"), Nm("y")}), Nm("x")});
    XppBox* b = Root(Fn(Nm("int"), {inner, Nm("y")}));
    auto sign = [](XppBox* s) { return ibox(ibox(s)->ops[0].box)->notes[0].box; };
    EXPECT_EQ(sign(b)->height, sign(ibox(b)->ops[1].box)->height);

    DAG a = Node(TABLEREF, {Nm("a"), Seq({Nm("j")})});
    DAG tall = Prod({a, I(1), Nm("y"), I(-1)});
    DAG s1 = Fn(Nm("sum"), {tall, Eq(Nm("j"), Range(I(1), Nm("n")))});
    b = Root(Fn(Nm("sum"), {s1, Eq(Nm("k"), Range(I(1), Nm("n")))}));
    XppBox* inside = ibox(b)->ops[1].box;  // parenthesised
    ASSERT_EQ(inside->type, XK_PARENS);
    EXPECT_EQ(sign(b)->height, sign(ibox(inside)->ops[0].box)->height);
}

TEST_F(MathLayoutTest, MatricesFallBackToCommaRowsAndSeparateLines) {
    auto matrix = [](std::initializer_list<const Word*> r1, std::initializer_list<const Word*> r2) {
        return Fn(Nm("MATRIX"), {List({List(r1), List(r2)})});
    };
    // A grid: brackets 36 high around two rows 16 high and one line space.
    XppBox* b = Root(matrix({I(1), I(2)}, {I(3), I(4)}));
    ASSERT_EQ(b->type, XK_MATRIX);
    ASSERT_EQ(ibox(b)->nnotes, 2);
    EXPECT_EQ(NoteType(b, 0), XN_TALL_LBRACKET);
    EXPECT_EQ(b->height, 36);
    EXPECT_TRUE(b->level & XB_UNBREAKABLE);
    // Columns wider than the grid allows, rows that fit with commas.
    b = Root(matrix({Nm(Chars(20, 'a')), Nm("b")}, {Nm("c"), Nm(Chars(20, 'd'))}));
    ASSERT_EQ(ibox(b)->nnotes, 2);
    EXPECT_EQ(ibox(ibox(b)->ops[0].box)->nnotes, 1);
    EXPECT_EQ(NoteType(ibox(b)->ops[0].box, 0), XN_COMMA);
    EXPECT_EQ(ibox(b)->ops[1].y, 20);
    // A row too wide even with commas: each row bracketed on a line of its own.
    XppResult* r = Broken(matrix({Nm(Chars(36, 'a')), Nm("b")}, {Nm("c"), Nm("d")}));
    ASSERT_NE(r, nullptr);
    b = r->root->box;
    EXPECT_EQ(ibox(b)->nnotes, 0);
    EXPECT_TRUE(b->level & XB_MULTILINE);
    EXPECT_EQ(r->nlines, 2);
}

}  // namespace

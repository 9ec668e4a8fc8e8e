// The typesetter's layouts on the test device of fixed metrics: level 0/1/2
// characters are 10/8/6 wide, 20/16/12 high (ascent 15/12/9), minimum space
// 4/3/2, superscript y = height / 2, subscript y = -(height / 4).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "format.h"
#include "label.h"
#include "layout.h"
#include "print/printer_fixture.h"
#include "typeset_fixture.h"
#include "settings.h"

namespace {

using namespace printtest;

class LayoutTest : public typesettest::TypesetTest {
protected:
    void SetUp() override {
        TypesetTest::SetUp();
        verboseproc = 1;
    }
    std::string Dump(DAG d) { return xpp_dump(Lay(d)); }
    // The box tree only (without the line lines).
    std::string Tree(DAG d) {
        std::string s = xpp_dump(Lay(d, false));
        return s;
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

DAG Eq(const Word* a, const Word* b) { return Node(EQUATION, {a, b}); }
DAG And(const Word* a, const Word* b) { return Node(AND, {a, b}); }
DAG Or(const Word* a, const Word* b) { return Node(OR, {a, b}); }
DAG List(std::initializer_list<const Word*> f) { return Node(LIST, {Seq(f)}); }
DAG RatN(const std::string& n, const std::string& d) { return Node(RATIONAL, {Int(n), Int(d)}); }

TEST_F(LayoutTest, OperandsGetParenthesesByPrecedence) {
    struct Case {
        const char* what;
        DAG dag;
        int parens;
    };
    DAG a = Nm("a"), b = Nm("b"), c = Nm("c"), x = Nm("x");
    const Case cases[] = {
        {"a = (b = c)", Eq(a, Eq(b, c)), 1},
        {"a and b and c", And(And(a, b), c), 0},
        {"(a or b) and c", And(Or(a, b), c), 1},
        {"(a^b)^c", Pow(Pow(a, b), c), 1},
        {"a^(b^c)", Pow(a, Pow(b, c)), 1},
        {"(-2)^x", Pow(I(-2), x), 1},
        {"(2/3)^x", Pow(Rat(2, 3), x), 1},
        {"f(x)^2", Pow(Fn(Nm("f"), {x}), I(2)), 0},
        {"(a, b)^2", Pow(Seq({a, b}), I(2)), 1},
        {"a..b = c", Eq(Node(RANGE, {a, b}), c), 0},
        {"[a = b]", List({Eq(a, b)}), 0},
    };
    for (const Case& k : cases) EXPECT_EQ(Count(Tree(k.dag), "parens "), k.parens) << k.what;
}

TEST_F(LayoutTest, EquationWithParenthesisedOperand) {
    // " = " is 3 symbol characters (24); parentheses are one character
    // wide with a minimum-space gap halved (1) inside each.
    EXPECT_EQ(Tree(Eq(Nm("a"), Eq(Nm("b"), Nm("c")))),
              "EQUATION 0 0 90 16 8 01\n"
              "  NAME 0 0 8 16 8 01 f1 \"a\"\n"
              "  parens 32 0 58 16 8 01\n"
              "    EQUATION 9 0 40 16 8 01\n"
              "      NAME 0 0 8 16 8 01 f1 \"b\"\n"
              "      NAME 32 0 8 16 8 01 f1 \"c\"\n"
              "      N133 8 0 24 16 8 01 #1 f2 \" = \"\n"
              "    N131 0 0 8 16 8 01 f0 \"(\"\n"
              "    N132 50 0 8 16 8 01 f0 \")\"\n"
              "  N133 8 0 -> #1\n");
}

TEST_F(LayoutTest, PowersAndSubscripts) {
    // x^y: the exponent (level 2, 12 high) sits at y 0; the base moves
    // down to H - 16 with H = 12 + superscript y 8 = 20; the exponent
    // starts one superscript x (1) after the base.
    EXPECT_EQ(Tree(Pow(Nm("x"), Nm("y"))),
              "POWER 0 0 15 20 12 01\n"
              "  NAME 0 4 8 16 8 01 f1 \"x\"\n"
              "  NAME 9 0 6 12 6 02 f1 \"y\"\n");
    // a[i]: H = ascent 12 + 12 + subscript y (-4) = 20; the index at
    // y 20 - 12; the head keeps its baseline.
    EXPECT_EQ(Tree(Node(TABLEREF, {Nm("a"), Seq({Nm("i")})})),
              "TABLEREF 0 0 14 20 8 01\n"
              "  NAME 0 0 8 16 8 01 f1 \"a\"\n"
              "  EXPSEQ 8 8 6 12 6 02\n"
              "    NAME 0 0 6 12 6 02 f1 \"i\"\n");
    // a[]: ascent 12 + 0 - 4 would cut the head short; the box keeps it.
    EXPECT_EQ(Tree(Node(TABLEREF, {Nm("a"), Seq({})})),
              "TABLEREF 0 0 10 16 8 01\n"
              "  NAME 0 0 8 16 8 01 f1 \"a\"\n"
              "  EXPSEQ 8 16 2 0 0 02\n");
    // An exponent is never smaller than the small level.
    std::string deep = Tree(Pow(Nm("x"), Pow(Nm("y"), Nm("z"))));
    EXPECT_NE(deep.find("NAME 7 0 6 12 6 02 f1 \"z\""), std::string::npos) << deep;
}

TEST_F(LayoutTest, FunctionCallsAndEmptyList) {
    EXPECT_EQ(Tree(Fn(Nm("f"), {Nm("x"), I(2)})),
              "FUNCTION 0 0 58 16 8 01\n"
              "  NAME 0 0 8 16 8 01 f0 \"f\"\n"
              "  EXPSEQ 17 0 32 16 8 01\n"
              "    NAME 0 0 8 16 8 01 f1 \"x\"\n"
              "    INTPOS 24 0 8 16 8 01 f0 \"2\"\n"
              "    N140 8 0 16 16 8 01 f0 \", \"\n"
              "  N131 8 0 8 16 8 01 f0 \"(\"\n"
              "  N132 50 0 8 16 8 01 f0 \")\"\n");
    // [] is a pair of brackets around a minimum-space gap.
    EXPECT_EQ(Tree(Node(LIST, {Seq({})})),
              "LIST 0 0 21 16 8 01\n"
              "  EXPSEQ 9 0 3 0 0 01\n"
              "  N147 0 0 8 16 8 01 f0 \"[\"\n"
              "  N148 13 0 8 16 8 01 f0 \"]\"\n");
}

TEST_F(LayoutTest, FloatForms) {
    struct Case {
        const char* mantissa;
        int exponent;
        const char* expected;
    };
    const Case cases[] = {
        {"12", 2, "FLOAT 0 0 40 16 8 01 f0 \"1200.\"\n"},
        {"125", -2, "FLOAT 0 0 32 16 8 01 f0 \"1.25\"\n"},
        {"5", -1, "FLOAT 0 0 16 16 8 01 f0 \".5\"\n"},
        {"5", -5, "FLOAT 0 0 48 16 8 01 f0 \".00005\"\n"},
        {"-5", -1, "FLOAT 0 0 24 16 8 01 f0 \"-.5\"\n"},
        // p = 8: scientific, .12345678 next to 10 raised to 8.
        {"12345678", 0,
         "scifloat 0 0 98 20 12 01\n"
         "  FLOAT 0 4 72 16 8 01 f0 \".12345678\"\n"
         "  POWER 75 0 23 20 12 01\n"
         "    INTPOS 0 4 16 16 8 01 f0 \"10\"\n"
         "    INTPOS 17 0 6 12 6 02 f0 \"8\"\n"},
        // p = -5: .5 next to 10 raised to -5.
        {"5", -6,
         "scifloat 0 0 48 20 12 01\n"
         "  FLOAT 0 4 16 16 8 01 f0 \".5\"\n"
         "  POWER 19 0 29 20 12 01\n"
         "    INTPOS 0 4 16 16 8 01 f0 \"10\"\n"
         "    INTPOS 17 0 12 12 6 02 f0 \"-5\"\n"},
    };
    for (const Case& k : cases) EXPECT_EQ(Tree(Flt(k.mantissa, k.exponent)), k.expected) << k.mantissa;
    // An exponent of two digit words: Float(m, e) as a call.
    std::string big = Tree(Node(FLOAT, {I(3), Int("123456")}));
    EXPECT_NE(big.find("NAME 0 0 40 16 8 01 f0 \"Float\""), std::string::npos) << big;
    EXPECT_NE(big.find("\"123456\""), std::string::npos) << big;
    // With the signed flag clear a negative mantissa shows no sign (the
    // enclosing sum shows it).
    XppBox* f = allocBox(4, 1);
    PDBox out{0, 0, f};
    layout_Float(f, Flt("-5", -1), 1, 0, &out);
    EXPECT_STREQ(lbox(out.box)->text, ".5");
}

TEST_F(LayoutTest, RationalsStackedOrSlanted) {
    // At the current level: stacked, numerator over denominator, bar at
    // the baseline (numerator height + underline position 2).
    EXPECT_EQ(Tree(Rat(1, 2)),
              "RATIONAL 0 0 8 36 18 41\n"
              "  INTPOS 0 0 8 16 8 01 f0 \"1\"\n"
              "  INTPOS 0 20 8 16 8 01 f0 \"2\"\n"
              "  N166 0 18 8 0 0 01\n");
    // In an exponent (one level smaller) a one-character part is written
    // with a solidus; 12/35 stays stacked; the narrower part is centred.
    std::string half = Tree(Pow(Nm("x"), Rat(1, 2)));
    EXPECT_NE(half.find("N144 6 0 6 12 6 02 f0 \"/\""), std::string::npos) << half;
    std::string twelve = Tree(Pow(Nm("x"), Rat(12, 35)));
    EXPECT_NE(twelve.find("N166 0 13 12 0 0 02"), std::string::npos) << twelve;
    EXPECT_EQ(Count(Tree(RatN("1", "123")), "INTPOS 8 0 8"), 1);
    // A part wider than the max box width (400 - 40 - 30) takes the solidus.
    std::string wide = Tree(RatN(std::string(50, '7'), "3"));
    EXPECT_NE(wide.find("N144 400 0"), std::string::npos) << wide;
    EXPECT_EQ(Count(wide, "N166"), 0);
}

TEST_F(LayoutTest, NamesStringsAndTranslations) {
    // A name that is no identifier is shown as it stands outside procedures.
    EXPECT_EQ(Tree(Nm("a b")), "NAME 0 0 24 16 8 01 f1 \"a b\"\n");
    ASSERT_EQ(addNameTx("alpha sym a"), 0);
    EXPECT_EQ(Tree(Nm("alpha")), "NAME 0 0 8 16 8 01 f2 \"a\"\n");
    EXPECT_EQ(Tree(Nm("alpha2~")), "NAME 0 0 24 16 8 01 f2 \"a2~\"\n");
    EXPECT_EQ(Tree(Nm("_alpha12")), "NAME 0 0 32 16 8 01 f2 \"_a12\"\n");
    const std::string long_name = "alpha" + std::string(60, '1');
    EXPECT_EQ(Count(Tree(Nm(long_name)), "\"" + long_name + "\""), 1);  // 65 characters: untranslated
    // A function name translates as a function.
    ASSERT_EQ(addNameTx("sin norm"), 0);
    EXPECT_NE(Tree(Fn(Nm("sin"), {Nm("x")})).find("NAME 0 0 24 16 8 01 f0 \"sin\""), std::string::npos);
}

TEST_F(LayoutTest, NameMapLines) {
    const char* text = nullptr;
    int font = -1;
    ASSERT_EQ(addNameTx("pi,var sym p"), 0);
    EXPECT_EQ(resolveNameTx("pi", 2, &text, &font), 0);
    EXPECT_STREQ(text, "p");
    EXPECT_EQ(font, MF_SYMBOL);
    EXPECT_EQ(resolveNameTx("pi", 1, &text, &font), -1);  // only the variable form

    ASSERT_EQ(addNameTx("  Gamma italic   "), 0);
    EXPECT_EQ(resolveNameTx("Gamma", 1, &text, &font), 0);
    EXPECT_STREQ(text, "Gamma");
    EXPECT_EQ(font, MF_VARIABLE);

    ASSERT_EQ(addNameTx("theta,fn Symbol \\161\\\\x\\q  "), 0);
    EXPECT_EQ(resolveNameTx("theta", 1, &text, &font), 0);
    EXPECT_STREQ(text, "\x71\\x");

    EXPECT_EQ(addNameTx("x,foo sym a"), -1);
    EXPECT_EQ(addNameTx("x bold a"), -1);
    EXPECT_EQ(addNameTx("x"), -1);
    EXPECT_EQ(addNameTx("# a comment"), 0);
    EXPECT_EQ(addNameTx("   "), 0);
    // A name with a newline cannot be typeset at all.
    EXPECT_EQ(Lay(Nm("a\nb")), nullptr);
}

TEST_F(LayoutTest, ParametersLocalsAndOperators) {
    DAG params = Seq({Nm("x"), Nm("y")});
    DAG locals = Seq({Nm("t")});
    DAG body = Node(EQUATION, {Raw(PARAM, 1), Raw(LOCAL, 1)});
    DAG arrow = Node(PROC, {params, locals, Seq({Nm("operator"), Nm("arrow")}), nullptr, body, nullptr, nullptr});
    std::string a = Tree(arrow);
    EXPECT_EQ(Count(a, "\"x\""), 2) << a;  // in the parameters and for the parameter reference
    EXPECT_EQ(Count(a, "\"t\""), 2) << a;
    EXPECT_EQ(Count(a, "\"local \""), 1) << a;
    EXPECT_EQ(Count(a, "N151"), 1) << a;
    EXPECT_EQ(Count(a, "parens"), 1) << a;  // two parameters get parentheses
    DAG angle = Node(PROC, {params, Seq({}), Seq({Nm("operator")}), nullptr, Raw(PARAM, 2), nullptr, nullptr});
    std::string g = Tree(angle);
    EXPECT_EQ(Count(g, "N152"), 1) << g;
    EXPECT_EQ(Count(g, "\"\\xBD\""), 1) << g;  // one bar without locals
    // References outside a procedure.
    EXPECT_EQ(Tree(Raw(PARAM, -2)), "PARAM 0 0 64 16 8 01 f0 \"procname\"\n");
    EXPECT_EQ(Tree(Raw(PARAM, 3)), "PARAM 0 0 56 16 8 01 f0 \"args[3]\"\n");
    EXPECT_EQ(Tree(Raw(LOCAL, 2)), "LOCAL 0 0 48 16 8 01 f0 \"LOC[2]\"\n");
    // A procedure that is no operator falls back to characters while
    // verboseproc is on, and shows "proc ... end" otherwise.
    DAG plain = Node(PROC, {params, locals, Seq({}), nullptr, body, nullptr, nullptr});
    EXPECT_EQ(Lay(plain), nullptr);
    verboseproc = 0;
    EXPECT_EQ(Tree(plain), "literal 0 0 96 16 8 01 f0 \"proc ... end\"\n");
}

TEST_F(LayoutTest, StatementsFailAndUnknownTypesShowTheirCode) {
    EXPECT_EQ(Lay(Node(FOR, {Nm("i"), I(1), I(2), Node(STATSEQ, {})})), nullptr);
    EXPECT_EQ(Lay(Node(IF, {Nm("c"), Node(STATSEQ, {})})), nullptr);
    EXPECT_EQ(Tree(Node(TABLE, {nullptr, nullptr, nullptr})), "literal 0 0 32 16 8 05 f0 \"<28>\"\n");
    // A type beyond the precedence table's rows is any other type.
    EXPECT_EQ(Tree(Node(typebits(40), {Nm("a"), Nm("b")})), "literal 0 0 32 16 8 05 f0 \"<40>\"\n");
    // An operator node of the wrong length keeps no layout.
    EXPECT_EQ(Tree(Node(EQUATION, {Nm("a")})), "literal 0 0 32 16 8 05 f0 \"<14>\"\n");
    // A shared DAG from the kernel is never taken for the constants: the
    // integer 1 is laid out like any integer.
    EXPECT_EQ(Tree(I(1)), "INTPOS 0 0 8 16 8 01 f0 \"1\"\n");
}

TEST_F(LayoutTest, SharedSubexpressionsAreLaidOutOncePerLevel) {
    DAG s = Fn(Nm("f"), {Nm("x")});
    // Labelling off, so that the shared call is not labelled.
    labelling = 0;
    std::string t = Tree(Eq(s, Pow(Nm("y"), s)));
    EXPECT_EQ(Count(t, "FUNCTION"), 2) << t;  // two levels: two boxes
    EXPECT_EQ(Count(t, "-> #"), 0) << t;
    t = Tree(Eq(s, s));
    EXPECT_EQ(Count(t, "FUNCTION 17 0 -> #"), 0);
    EXPECT_EQ(Count(t, "-> #"), 1) << t;

    // The cache itself: slots per level, the first entry wins, removal.
    ClearFmtBoxTab();
    XppBox* b1 = allocBox(5, 1);
    XppBox* b2 = allocBox(5, 2);
    XppBox* b3 = allocBox(5, 1);
    int prec = -1;
    EXPECT_EQ(getFormattedBox(s, 1, &prec), nullptr);
    EXPECT_EQ(prec, -1);
    enterFormattedBox(s, 1, &b1, 7);
    enterFormattedBox(s, 2, &b2, 8);
    enterFormattedBox(s, 1, &b3, 9);
    EXPECT_EQ(getFormattedBox(s, 1, &prec), b1);
    EXPECT_EQ(prec, 7);
    EXPECT_EQ(getFormattedBox(s, 2, &prec), b2);
    EXPECT_EQ(prec, 8);
    removeFormattedBox(s);
    EXPECT_EQ(getFormattedBox(s, 1, &prec), nullptr);
}

TEST_F(LayoutTest, ManyDistinctEntriesStayReachable) {
    ClearFmtBoxTab();
    std::vector<DAG> keys;
    std::vector<XppBox*> boxes;
    for (int i = 0; i < 5000; ++i) {
        keys.push_back(I(i));
        boxes.push_back(allocBox(2, 0));
        enterFormattedBox(keys.back(), 0, &boxes.back(), i);
    }
    int prec = 0;
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(getFormattedBox(keys[i], 0, &prec), boxes[i]);
        ASSERT_EQ(prec, i);
    }
}

TEST_F(LayoutTest, LabelledResultsGetADefinitionLine) {
    // A large sub-DAG met twice is labelled (labelwidth decides).
    std::vector<const Word*> elems;
    for (int i = 0; i < 12; ++i) elems.push_back(Nm("abcdefgh" + std::to_string(i)));
    DAG big = Node(LIST, {Node(EXPSEQ, {})});
    DAG seq = Newl2(static_cast<Word>(elems.size() + 1), EXPSEQ);
    for (std::size_t i = 0; i < elems.size(); ++i) setfld(seq, static_cast<Word>(i + 1), elems[i]);
    setfld(big, 1, seq);
    DAG whole = Fn(Nm("f"), {big, big, big});
    std::string d = Dump(whole);
    ASSERT_NE(d.find("labels "), std::string::npos) << d;
    // The label's leaf is cached and shared by the three places and the
    // definition's left side.
    EXPECT_EQ(Count(d, "#1 f0 \"%1\""), 1) << d;
    EXPECT_EQ(Count(d, "NAME 0 0 -> #1"), 1) << d;
    EXPECT_EQ(Count(d, "N142"), 1) << d;  // " := "
    // The definition starts a line of its own at the first indent with
    // three line spacings (3 * 16 / 4) of extra room above.
    EXPECT_NE(d.find("line 1: indent "), std::string::npos) << d;
    XppResult* r = results.back();
    ASSERT_GE(r->nlines, 2);
    EXPECT_EQ(r->lines[1]->top - (r->lines[0]->top + r->lines[0]->height + 4), 12);
}

// A typeset result keeps its labels as the worksheet keeps them after a
// layout (xppSaveLabels); laid out again and again from the label area,
// parse requests in between, it gives the same layout every time.
TEST_F(LayoutTest, ALabelledResultIsLaidOutAgainFromTheLabelArea) {
    freearea(&labelarea);
    std::vector<DAG> parts;
    for (int i = 0; i < 3; ++i) parts.push_back(Fn(Nm("abcdefghij"), {Nm("k" + std::to_string(i)), Nm("lmnopqrstu")}));
    DAG whole = Fn(Nm("f"), {parts[0], parts[0], parts[0], parts[0], parts[1], parts[1], parts[1], parts[1]});
    const std::string first = Dump(whole);
    ASSERT_EQ(xppNumLabels(), 2) << first;
    for (int i = 2; i <= 5; ++i) {
        xppSaveLabels(whole);
        freearea(&dagarea);
        resettables();
        ASSERT_EQ(Dump(whole), first) << i;
        ASSERT_EQ(xppNumLabels(), 2);
        DAG label = IGetlabel(Int("2"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label[0], parts[1][0]);
    }
    xppSaveLabels(whole);
}

TEST_F(LayoutTest, DeepResultsStopAtTheNestingLimit) {
    // The shapes of the printers' deep tests, 100,000 levels each: laid out
    // to the nesting limit, the rest shown as the unprintable text, broken
    // into lines without exhausting the stack.
    struct Case {
        const char* what;
        DAG (*wrap)(DAG);
    };
    const Case cases[] = {
        {"call inside a call", [](DAG d) { return Fn(Nm("f"), {d}); }},
        {"power of a power", [](DAG d) { return Pow(d, Nm("y")); }},
        {"power tower", [](DAG d) { return Pow(Nm("y"), d); }},
        {"call chain", [](DAG d) { return Node(FUNCTION, {d, Seq({Nm("y")})}); }},
        {"selection chain", [](DAG d) { return Node(CATENATE, {d, Nm("b")}); }},
        {"index chain", [](DAG d) { return Node(TABLEREF, {d, Seq({I(1)})}); }},
        {"list in a list", [](DAG d) { return List({d, I(1)}); }},
        {"equation of equations", [](DAG d) { return Eq(d, Nm("y")); }},
        {"sequence of one", [](DAG d) { return Seq({d}); }},
    };
    labelling = 0;
    for (const Case& c : cases) {
        freearea(&dagarea);
        resettables();
        DAG d = Nm("x");
        for (int i = 0; i < 100000; ++i) d = c.wrap(d);
        XppResult* r = Lay(d);
        ASSERT_NE(r, nullptr) << c.what;
        // Every child at the limit is cut, as in the character printers.
        const int cut = Count(xpp_dump(r), "----unable to print----");
        EXPECT_GE(cut, 1) << c.what;
        EXPECT_LE(cut, 3) << c.what;
    }
    // Shared at every level: labels, each definition laid out in turn.
    labelling = 1;
    DAG e = Nm("x");
    for (int i = 0; i < 100000; ++i) e = Eq(e, e);
    XppResult* r = Lay(e);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->nlines, 100);
    // Without labels its printed form doubles with every level: the layout
    // stays small (each shared level once) and the breaking stops at a
    // bounded number of lines.
    labelling = 0;
    r = Lay(e);
    ASSERT_NE(r, nullptr);
    EXPECT_LE(r->nlines, 100000);
}

TEST_F(LayoutTest, HugeSharedResultsNeverOverflow) {
    DAG n = Int(std::string(100000, '9'));
    DAG seq = Newl2(100001, EXPSEQ);
    for (Word i = 1; i <= 100000; ++i) setfld(seq, i, n);
    labelling = 0;
    XppResult* r = Lay(Node(LIST, {seq}));
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->root->box->width, 0);
    EXPECT_LE(r->root->box->width, kMaxExtent);
    for (int i = 0; i < r->nlines; ++i) {
        ASSERT_GE(r->lines[i]->width, 0);
        ASSERT_LE(r->lines[i]->width, 400);
    }
}

// ------------------------------------------------------------ line breaking

TEST_F(LayoutTest, ASingleLineIsCentred) {
    XppResult* r = Lay(Nm("abc"));
    ASSERT_EQ(r->nlines, 1);
    EXPECT_EQ(r->lines[0]->indent, (400 - 24) / 2);
    EXPECT_EQ(r->lines[0]->top, 4);
    EXPECT_EQ(r->total_height, 4 + 16 + 4);
}

TEST_F(LayoutTest, LongIntegersSplitWithTheContinuationReserve) {
    // Width 400: the first line holds 390 - 30 = 360 px (44 digits of 8),
    // later ones 360 - 30 = 330 (41 digits); all lines are shifted right
    // together by half the unused width of the widest.
    XppResult* r = Lay(Int(std::string(100, '1')));
    ASSERT_EQ(r->nlines, 3);
    const int widths[] = {352, 328, 120};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r->lines[i]->width, widths[i]) << i;
        EXPECT_EQ(r->lines[i]->root, i == 0 ? r->root : r->lines[i]->root);
        EXPECT_LE(r->lines[i]->width + (i == 0 ? 10 : 40), 400 - 30) << i;
    }
    const int shift = (400 - (328 + 40)) / 2;
    EXPECT_EQ(r->lines[0]->indent, 10 + shift);
    EXPECT_EQ(r->lines[1]->indent, 40 + shift);
    EXPECT_EQ(r->lines[1]->minx, 352);
    EXPECT_EQ(r->lines[2]->minx, 352 + 328);
    EXPECT_EQ(r->lines[2]->maxx, 800);
    // The leaf keeps its full width after the split.
    EXPECT_EQ(r->root->box->width, 800);

    // In a window narrower than one digit plus the reserve, each line
    // still takes one digit.
    installTestDevice(45, 1);
    r = Lay(Int("12345"));
    EXPECT_EQ(r->nlines, 5);
}

TEST_F(LayoutTest, UnbreakableBoxesArePlacedWholeAndCapped) {
    // A stacked fraction wider than the line (possible when the max box
    // width allows it) is placed whole; the line's width is capped.
    installTestDevice(60, 1);
    Test_lcb.maxBoxWidth = 1000;
    XppResult* r = Lay(RatN(std::string(12, '1'), std::string(12, '2')));
    ASSERT_EQ(r->nlines, 1);
    EXPECT_EQ(r->root->box->width, 96);
    EXPECT_EQ(r->lines[0]->width, 60);
    // After other content it stays on its line (it cannot break).
    r = Lay(List({Nm("a"), RatN(std::string(12, '1'), "3")}));
    ASSERT_EQ(r->nlines, 2);
    EXPECT_EQ(r->lines[0]->width, 60);
}

TEST_F(LayoutTest, SequencesBreakAfterCommas) {
    installTestDevice(150, 1);
    std::vector<const Word*> e;
    DAG seq = Newl2(11, EXPSEQ);
    for (Word i = 1; i <= 10; ++i) setfld(seq, i, Nm("abc"));
    labelling = 0;
    XppResult* r = Lay(Node(LIST, {seq}));
    // Elements are 24 wide, commas 16, the sequence starts at 9 in the
    // list.  Lines hold 140, then 110 px: three and two (element, comma)
    // pairs end the first lines, the last element closes the fourth, and
    // the closing bracket no longer fits after it.
    ASSERT_EQ(r->nlines, 5);
    const int window[5][2] = {{0, 129}, {120, 200}, {200, 280}, {289, 393}, {394, 402}};
    for (int i = 0; i < 5; ++i) {
        const LineBlock* l = r->lines[i];
        EXPECT_EQ(l->rootx + l->minx, window[i][0] + (l->rootx == 9 ? 9 : 0)) << i;
        EXPECT_EQ(l->maxx - l->minx, window[i][1] - window[i][0]) << i;
    }
}

TEST_F(LayoutTest, FunctionArgumentsBreakInPlace) {
    installTestDevice(200, 1);
    labelling = 0;
    XppResult* r = Lay(Fn(Nm("f"), {Int(std::string(40, '3'))}));
    ASSERT_GT(r->nlines, 1);
    // The argument starts on the first line, right after "f(".
    EXPECT_EQ(r->lines[0]->minx, 0);
    EXPECT_GT(r->lines[0]->maxx, 17);
}

TEST_F(LayoutTest, AllocationReports) {
    std::string report;
    xpp_debug_print = [](const char* t) { static_cast<void>(t); };
    static std::string* sink = nullptr;
    sink = &report;
    xpp_debug_print = [](const char* t) { *sink += t; };
    update_box_alloc_info(nullptr);
    report.clear();
    // f(x): the call and the sequence (32 bytes each), two leaves (28);
    // the brackets are permanent boxes and not counted.  Six placed
    // children of 12 bytes: the root, two operands and two notations of
    // the call, one operand of the sequence.
    Lay(Fn(Nm("f"), {Nm("x")}), false);
    update_box_alloc_info(results.back());
    EXPECT_EQ(report.substr(0, report.find("String")),
              "Boxes: 4 (120 bytes)\n  2 internal\n  0 notation\n  2 leaf\nPD Boxes: 6 (72 bytes)\n") << report;
    report.clear();
    update_box_alloc_info(results.back());
    EXPECT_EQ(report, "Boxes: 0 (0 bytes)\n  0 internal\n  0 notation\n  0 leaf\nPD Boxes: 0 (0 bytes)\n"
                      "String Bytes: 0 bytes\nTotal Req'ts: 0 bytes\n\n");
    report.clear();
    dump_sizes();
    EXPECT_NE(report.find("  28 per leaf box\n"), std::string::npos);
    xpp_debug_print = [](const char*) {};
}

}  // namespace

namespace {

using namespace printtest;

// Boxes as the layouts of sums, matrices and tables build them, made here
// from literal leaves on the test device (8 pixels a character).
XppBox* Leaf(const char* text) { return buildCustomNBox(text, MF_NORMAL, 1); }

XppBox* Row(std::uint32_t type, std::initializer_list<XppBox*> ops, std::initializer_list<XppBox*> notes) {
    XppBox* b = allocBox(type, 1);
    allocSubBoxes(b, static_cast<int>(ops.size()), static_cast<int>(notes.size()));
    int i = 0;
    for (XppBox* o : ops) ibox(b)->ops[i++].box = o;
    i = 0;
    for (XppBox* n : notes) ibox(b)->notes[i++].box = n;
    b->height = 16;
    b->baseline = 8;
    return b;
}

class BreakStrategyTest : public LayoutTest {
protected:
    XppResult* Break(XppBox* root) {
        auto* r = static_cast<XppResult*>(std::calloc(1, sizeof(XppResult)));
        results.push_back(r);
        r->root = allocPDBoxes(1);
        r->root->box = root;
        setLineSpace(1);
        line_break(r);
        return r;
    }
};

TEST_F(BreakStrategyTest, SumTermsMoveWholeWithTheirSigns) {
    // Terms [sign, coefficient, term]: "a" then " + bbbbbbbb" five times,
    // each 88 pixels.  The first line (140 pixels) takes "a" and one term,
    // every later one (110 pixels) one term with its sign.
    XppBox* sum = allocBox(11, 1);
    const int terms = 6;
    allocSubBoxes(sum, 2 * terms, terms);
    XppIBox* s = ibox(sum);
    std::int32_t x = 0;
    for (int k = 0; k < terms; ++k) {
        s->notes[k].box = k == 0 ? Leaf("") : Leaf(" + ");
        s->notes[k].x = x;
        x += s->notes[k].box->width;
        s->ops[2 * k].box = Leaf(k == 0 ? "a" : "bbbbbbbb");
        s->ops[2 * k].x = x;
        x += s->ops[2 * k].box->width;
        s->ops[2 * k + 1].box = nullptr;  // no term part: the coefficient is the term
    }
    sum->width = x;
    sum->height = 16;
    sum->baseline = 8;
    installTestDevice(150, 1);
    XppResult* r = Break(sum);
    ASSERT_EQ(r->nlines, terms - 1);
    EXPECT_EQ(r->lines[0]->maxx - r->lines[0]->minx, 8 + 88);
    for (int i = 1; i < r->nlines; ++i) {
        EXPECT_EQ(r->lines[i]->maxx - r->lines[i]->minx, 88) << i;  // sign and term together
        EXPECT_EQ(r->lines[i]->minx, 8 + 88 * i) << i;
    }
}

TEST_F(BreakStrategyTest, MatrixRowsAndTableEntriesGetLinesOfTheirOwn) {
    XppBox* m = Row(XK_MATRIX, {Leaf("[1, 2]"), Leaf("[3, 4]")}, {});
    ibox(m)->ops[1].y = 20;
    m->width = 48;
    m->height = 36;
    m->level |= XB_MULTILINE;
    XppResult* r = Break(m);
    ASSERT_EQ(r->nlines, 2);
    EXPECT_EQ(r->lines[1]->miny, 20);

    // table( f , [ e1 e2 e3 ] ): the header, one line per entry, the end.
    XppBox* t = Row(XK_TABLE, {Leaf("f"), Leaf("1 = a"), Leaf("2 = b"), Leaf("3 = c")},
                    {Leaf("table("), Leaf(","), Leaf("["), Leaf("]"), Leaf(")")});
    std::int32_t x = 0;
    XppIBox* tb = ibox(t);
    PDBox* order[] = {&tb->notes[0], &tb->ops[0], &tb->notes[1], &tb->notes[2], &tb->ops[1],
                      &tb->ops[2],   &tb->ops[3], &tb->notes[3], &tb->notes[4]};
    for (PDBox* p : order) {
        p->x = x;
        x += p->box->width;
    }
    t->width = x;
    t->level |= XB_MULTILINE;
    r = Break(t);
    ASSERT_EQ(r->nlines, 5);
    EXPECT_EQ(r->lines[0]->maxx - r->lines[0]->minx, 48 + 8 + 8 + 8);  // "table(" "f" "," "["
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(r->lines[i]->width, 40) << i;
    EXPECT_EQ(r->lines[4]->width, 16);  // "]" ")"
}

}  // namespace

namespace {

// Two labels whose definitions are too long for a line: each definition
// starts a line of its own at the first indent, three line spacings below
// the line before; its continuation lines take the subsequent indent and
// the ordinary spacing.
TEST_F(LayoutTest, EveryLabelDefinitionStartsALineAtTheFirstIndent) {
    auto list = [](const std::string& stem, int n) {
        DAG seq = Newl2(static_cast<Word>(n + 1), EXPSEQ);
        for (int i = 0; i < n; ++i) setfld(seq, static_cast<Word>(i + 1), Nm(stem + std::to_string(i)));
        return Node(LIST, {seq});
    };
    DAG a = list("abcdefgh", 12), b = list("pqrstuvw", 30);
    XppResult* r = Lay(Fn(Nm("f"), {a, a, a, b, b, b}));
    ASSERT_NE(r, nullptr);
    const XppBox* block = r->root->box;
    ASSERT_EQ(block->type, XK_LABELS);
    ASSERT_EQ(ibox(block)->nops, 3);
    const int gap = 16 / 4;  // line spacing at level 1
    int starts = 0, continuations = 0;
    for (int i = 1; i < r->nlines; ++i) {
        const LineBlock* l = r->lines[i];
        const LineBlock* above = r->lines[i - 1];
        const std::int64_t extra = std::int64_t{l->top} - (above->top + above->height + gap);
        bool start = false;
        for (int k = 1; k < 3; ++k)
            start |= l->root == r->root && l->minx == ibox(block)->ops[k].x;
        SCOPED_TRACE("line " + std::to_string(i));
        if (start) {
            ++starts;
            EXPECT_EQ(l->indent, 10);
            EXPECT_EQ(extra, 3 * gap);
        } else {
            ++continuations;
            EXPECT_EQ(l->indent, 40);
            EXPECT_EQ(extra, 0);
        }
        EXPECT_LE(l->indent + l->width, 400);
    }
    EXPECT_EQ(starts, 2);
    EXPECT_GE(continuations, 4);
}

}  // namespace

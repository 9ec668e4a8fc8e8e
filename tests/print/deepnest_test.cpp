// Results nested far deeper than any picture can show: the character
// printer keeps to a bounded depth, shows what lies beyond it as the
// unprintable text, and prints the next result as usual.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "charfmt_fixture.h"

namespace charfmt {
namespace {

constexpr int kDeep = 100000;
const std::string kBeyond = "----unable to print----";

// All printed characters of a picture, blanks removed, rows joined.
std::string Ink(const std::vector<std::string>& lines) {
    std::string ink;
    for (const auto& l : lines)
        for (char c : l)
            if (c != ' ') ink += c;
    return ink;
}

// The rows that show the unprintable text.
std::size_t Unprintable(const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.find(kBeyond) != std::string::npos;
    return n;
}

DAG Chain(int depth, const std::function<DAG(DAG)>& wrap, DAG leaf) {
    DAG d = leaf;
    for (int i = 0; i < depth; ++i) d = wrap(d);
    return d;
}

struct DeepCase {
    const char* what;
    std::function<DAG(DAG)> wrap;
    std::size_t shown;  // printed characters at least, blanks not counted
};

void ExpectDeepPictures(const std::vector<DeepCase>& cases) {
    const std::vector<std::string> square = {"                                        2",
                                             "                                       x"};
    for (const auto& c : cases) {
        freearea(&dagarea);
        resettables();
        const auto lines = CharFmtTest::Picture(Chain(kDeep, c.wrap, Nm("x")));
        EXPECT_GE(Unprintable(lines), 1u) << c.what;
        EXPECT_GE(Ink(lines).size(), c.shown) << c.what;
        EXPECT_EQ(CharFmtTest::Picture(Pow(Nm("x"), I(2))), square) << c.what << ": the next result";
    }
}

// The shapes the kernel and the parser build without bound: towers of
// powers, calls inside calls, call chains f(x)(y)..., selections a.b.c...,
// a[1][2]..., factorials a!!!..., and sums, products and lists inside each
// other.
TEST_F(CharFmtTest, DeepExpressionsPrintTheirTopAndStopBelow) {
    ExpectDeepPictures({
        {"power of a power", [](DAG d) { return Pow(d, Nm("y")); }, 1000},
        {"power tower", [](DAG d) { return Pow(Nm("y"), d); }, 1000},
        {"call inside a call", [](DAG d) { return Call("f", {d}); }, 3000},
        {"call chain", [](DAG d) { return Node(FUNCTION, {d, Seq({Nm("y")})}); }, 3000},
        {"selection chain", [](DAG d) { return Node(CATENATE, {d, Nm("b")}); }, 3000},
        {"index chain", [](DAG d) { return Node(TABLEREF, {d, Seq({I(1)})}); }, 3000},
        {"sum in a product", [](DAG d) { return Prod({Sum({d, I(1), Nm("y"), I(2)}), I(1), Nm("z"), I(1)}); }, 3000},
        {"list in a list", [](DAG d) { return List({d, I(1)}); }, 3000},
        {"equation of equations", [](DAG d) { return Node(EQUATION, {d, Nm("y")}); }, 3000},
        {"sequence of one", [](DAG d) { return Seq({d}); }, 0},
    });
}

TEST_F(CharFmtTest, DeepLayoutsAndStatementsPrintTheirTopAndStopBelow) {
    ExpectDeepPictures({
        {"factorial chain", [](DAG d) { return Call("factorial", {d}); }, 1000},
        {"fraction in a fraction", [](DAG d) { return Prod({Sum({d, I(1), I(1), I(1)}), I(-1), Nm("z"), I(1)}); },
         1000},
        {"integral of an integral", [](DAG d) { return Call("int", {d, Nm("x")}); }, 1000},
        {"condition in a condition", [](DAG d) { return Node(STATSEQ, {Node(IF, {Nm("c"), d})}); }, 1000},
        {"procedure in a procedure",
         [](DAG d) { return Node(PROC, {Seq({}), Seq({}), Seq({}), nullptr, Node(STATSEQ, {d}), nullptr, Seq({})}); },
         1000},
    });
}

// The same subexpression reached from both operands of every level: labels
// keep the picture small, and their definitions stop at the same depth as
// the result.
TEST_F(CharFmtTest, DeepSharedResultsPrintWithLabels) {
    DAG d = Chain(kDeep, [](DAG e) { return Node(EQUATION, {e, e}); }, Nm("x"));
    const auto lines = Picture(d);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "                       (%1000 = %1000) = (%1000 = %1000)");
    EXPECT_EQ(lines[2], "%1 :=         ----unable to print---- = ----unable to print----");
    EXPECT_EQ(lines.back(), "%1000 := ((%999 = %999) = (%999 = %999)) = ((%999 = %999) = (%999 = %999))");
    EXPECT_EQ(nlabels, 1000);
}

// Nesting well below the limit prints in full.
TEST_F(CharFmtTest, ModeratelyDeepResultsPrintWhole) {
    struct Case {
        const char* what;
        int depth;
        std::function<DAG(DAG)> wrap;
        std::string open, close;
    };
    const std::vector<Case> cases = {
        {"calls", 1000, [](DAG d) { return Call("f", {d}); }, "f(", ")"},
        {"lists", 1000, [](DAG d) { return List({d}); }, "[", "]"},
        {"selections", 2500, [](DAG d) { return Node(CATENATE, {Nm("a"), d}); }, "a.", ""},
    };
    for (const auto& c : cases) {
        freearea(&dagarea);
        resettables();
        std::string expect;
        for (int i = 0; i < c.depth; ++i) expect += c.open;
        expect += "x";
        for (int i = 0; i < c.depth; ++i) expect += c.close;
        EXPECT_EQ(Ink(Picture(Chain(c.depth, c.wrap, Nm("x")))), expect) << c.what;
    }
}

// A layout that does not fit gives way to the plain call form, which
// formats the operands again: a call nested in the bound of another costs
// once per level, not twice.
TEST_F(CharFmtTest, UnfitLayoutsNestedInBoundsPrintOnce) {
    struct Case {
        const char* what;
        std::function<DAG(DAG)> wrap;
        std::string outer;  // the plain form of the outermost call
    };
    const std::vector<Case> cases = {
        {"sum in the bound of a sum",
         [](DAG d) { return Call("Sum", {Nm("i"), Node(EQUATION, {Nm("i"), Node(RANGE, {I(1), d})})}); },
         "Sum(i,i=1..Sum(i,i=1..Sum("},
        {"integral in the bound of an integral",
         [](DAG d) { return Call("int", {Nm("f"), Node(EQUATION, {Nm("x"), Node(RANGE, {I(0), d})})}); },
         "int(f,x=0..int(f,x=0..int("},
        {"limit at a limit", [](DAG d) { return Call("limit", {Nm("f"), Node(EQUATION, {Nm("x"), d})}); },
         "limit(f,x=limit(f,x=limit("},
    };
    for (const auto& c : cases) {
        freearea(&dagarea);
        resettables();
        const auto t0 = std::chrono::steady_clock::now();
        const auto lines = Picture(Chain(100, c.wrap, Nm("x")));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.what;
        EXPECT_EQ(Ink(lines).rfind(c.outer, 0), 0u) << c.what;
        EXPECT_EQ(Unprintable(lines), 0u) << c.what;
    }
}

}  // namespace
}  // namespace charfmt

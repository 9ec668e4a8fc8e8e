// Results nested far deeper than any picture can show: the character
// printer keeps to a bounded depth, shows what lies beyond it as the
// unprintable text, and prints the next result as usual.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "charfmt_fixture.h"

namespace charfmt {
namespace {

constexpr int kDeep = 100000;
const std::string kUnprintable = "----unable to print----";

// All printed characters of a picture, blanks removed, rows joined.
std::string Ink(const std::vector<std::string>& lines) {
    std::string ink;
    for (const auto& l : lines)
        for (char c : l)
            if (c != ' ') ink += c;
    return ink;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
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
};

// The shapes the kernel and the parser build without bound: towers of
// powers, calls inside calls, call chains f(x)(y)..., selections a.b.c...,
// a[1][2]..., factorials a!!!..., and sums, products and lists inside each
// other.
const std::vector<DeepCase>& DeepCases() {
    static const std::vector<DeepCase> cases = {
        {"power of a power", [](DAG d) { return Pow(d, Nm("y")); }},
        {"power tower", [](DAG d) { return Pow(Nm("y"), d); }},
        {"call inside a call", [](DAG d) { return Call("f", {d}); }},
        {"call chain", [](DAG d) { return Node(FUNCTION, {d, Seq({Nm("y")})}); }},
        {"selection chain", [](DAG d) { return Node(CATENATE, {d, Nm("b")}); }},
        {"index chain", [](DAG d) { return Node(TABLEREF, {d, Seq({I(1)})}); }},
        {"factorial chain", [](DAG d) { return Call("factorial", {d}); }},
        {"sum in a product", [](DAG d) { return Prod({Sum({d, I(1), Nm("y"), I(2)}), I(1), Nm("z"), I(1)}); }},
        {"fraction in a fraction", [](DAG d) { return Prod({Sum({d, I(1), I(1), I(1)}), I(-1), Nm("z"), I(1)}); }},
        {"list in a list", [](DAG d) { return List({d, I(1)}); }},
        {"equation of equations", [](DAG d) { return Node(EQUATION, {d, Nm("y")}); }},
        {"condition in a condition", [](DAG d) { return Node(STATSEQ, {Node(IF, {Nm("c"), d})}); }},
        {"procedure in a procedure",
         [](DAG d) { return Node(PROC, {Seq({}), Seq({}), Seq({}), nullptr, Node(STATSEQ, {d}), nullptr, Seq({})}); }},
        {"integral of an integral", [](DAG d) { return Call("int", {d, Nm("x")}); }},
        {"sequence of one", [](DAG d) { return Seq({d}); }},
    };
    return cases;
}

TEST_F(CharFmtTest, DeepResultsPrintTheirTopAndStopBelow) {
    const std::vector<std::string> square = {"                                        2",
                                             "                                       x"};
    for (int labels = 0; labels <= 1; ++labels) {
        labelling = labels;
        for (const auto& c : DeepCases()) {
            freearea(&dagarea);
            resettables();
            const std::string ink = Ink(Picture(Chain(kDeep, c.wrap, Nm("x"))));
            EXPECT_GE(Count(ink, kUnprintable), 1u) << c.what;
            // The top of the result is shown.
            EXPECT_GT(ink.size(), 1000u) << c.what;
            EXPECT_EQ(Picture(Pow(Nm("x"), I(2))), square) << c.what << ": the next result";
        }
    }
}

// Shared deep results: the same subexpression reached from both operands of
// every level.
TEST_F(CharFmtTest, DeepSharedResultsPrint) {
    for (int labels = 0; labels <= 1; ++labels) {
        labelling = labels;
        freearea(&dagarea);
        resettables();
        DAG d = Chain(kDeep, [](DAG e) { return Node(EQUATION, {e, e}); }, Nm("x"));
        EXPECT_GE(Count(Ink(Picture(d)), kUnprintable), 1u);
    }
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

}  // namespace
}  // namespace charfmt

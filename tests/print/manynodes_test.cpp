// Results with a hundred thousand distinct nodes: the labeller's and the
// formatter's table of nodes keeps up with them, and a result printed after
// a large one sees nothing of it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "charfmt_fixture.h"

namespace charfmt {
namespace {

constexpr int kMany = 100000;
constexpr auto kBound = std::chrono::seconds(10);

using Lines = std::vector<std::string>;

DAG Args(int n, DAG (*arg)(int)) {
    DAG seq = Newl2(static_cast<Word>(n + 1), EXPSEQ);
    for (int i = 0; i < n; ++i) setfld(seq, static_cast<Word>(i + 1), arg(i + 1));
    return seq;
}

// f(g(1), g(2), ..., g(n)).
DAG WideCall(int n) {
    return Node(FUNCTION, {Nm("f"), Args(n, [](int i) { return Call("g", {I(i)}); })});
}

// f(f(...f(x)...)), n calls deep.
DAG NestedCalls(int n) {
    DAG d = Nm("x");
    for (int i = 0; i < n; ++i) d = Call("f", {d});
    return d;
}

// g(1) + g(2) + ... + g(n).
DAG DistinctSum(int n) {
    DAG s = Newl2(static_cast<Word>(2 * n + 1), SUM);
    for (int i = 0; i < n; ++i) {
        setfld(s, static_cast<Word>(2 * i + 1), Call("g", {I(i + 1)}));
        setfld(s, static_cast<Word>(2 * i + 2), I(1));
    }
    return s;
}

std::string Joined(const Lines& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

Lines Timed(DAG d, const char* what) {
    const auto t0 = std::chrono::steady_clock::now();
    Lines pic = CharFmtTest::Picture(d);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kBound) << what;
    return pic;
}

TEST_F(CharFmtTest, ResultsWithManyDistinctNodesPrintQuickly) {
    const std::vector<std::string> square = {"                                        2",
                                             "                                       x"};
    {
        const Lines pic = Timed(WideCall(kMany), "wide call");
        ASSERT_GE(pic.size(), 2u);
        EXPECT_EQ(pic.front().rfind("f(g(1), g(2), g(3), ", 0), 0u) << pic.front();
        EXPECT_NE(pic.back().find("g(99999), g(100000))"), std::string::npos) << pic.back();
        EXPECT_EQ(nlabels, 0);
        EXPECT_EQ(Picture(Pow(Nm("x"), I(2))), square) << "after the wide call";
    }
    {
        freearea(&dagarea);
        resettables();
        const Lines pic = Timed(NestedCalls(kMany), "nested calls");
        ASSERT_FALSE(pic.empty());
        EXPECT_EQ(pic.front().rfind("f(f(f(f(", 0), 0u) << pic.front();
        EXPECT_NE(Joined(pic).find("----unable to print----"), std::string::npos);
        EXPECT_EQ(Picture(Pow(Nm("x"), I(2))), square) << "after the nested calls";
    }
}

// A label defined by a long sum of distinct terms, inside a second label:
// formatting the definitions fills the table while each label is taken out
// of it, and the first label must be found again in the second definition.
// The labels and sizes of a result printed after it are its own.
TEST_F(CharFmtTest, LabelsOfALargeResultAndOfTheNextOne) {
    const int terms = 3000;
    DAG s = DistinctSum(terms);
    DAG t = Call("hyperbolic", {s, s, s, s, Nm("y")});
    const Lines pic = Timed(Call("k", {t, t, t, t}), "labelled result");
    ASSERT_GE(pic.size(), 3u);
    EXPECT_EQ(nlabels, 2);
    EXPECT_EQ(pic.front(), "                               k(%2, %2, %2, %2)");
    const std::string all = Joined(pic);
    EXPECT_NE(all.find("\n%1 := g(1) + g(2) + g(3) + "), std::string::npos);
    EXPECT_NE(all.find("g(2999) + g(3000)\n"), std::string::npos);
    EXPECT_NE(all.find("\n%2 :=                   hyperbolic(%1, %1, %1, %1, y)\n"), std::string::npos) << all;

    // A smaller result with a label of its own: %1 again, nothing of the
    // large result's entries.
    DAG u = Sum({Call("p", {Nm("alpha"), Nm("beta"), Nm("gamma")}), I(1), Nm("z"), I(1)});
    const Lines next = Picture(Call("q", {u, u, u, u}));
    EXPECT_EQ(nlabels, 1);
    EXPECT_EQ(next, (Lines{"                               q(%1, %1, %1, %1)", "",
                           "%1 :=                     p(alpha, beta, gamma) + z"}));
}

}  // namespace
}  // namespace charfmt

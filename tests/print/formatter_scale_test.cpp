// How the character formatter's time and memory grow with the result:
// nested results cost time in proportion to their depth, and large results
// need memory in proportion to the DAG, not to the boxes of its picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "charfmt_fixture.h"
#include "support/thread_time.h"

namespace charfmt {
namespace {

// The bytes of the DAG's own nodes, each shared node counted once.
long long DagBytes(const Word* root) {
    std::unordered_set<const Word*> seen;
    std::vector<const Word*> todo{root};
    long long bytes = 0;
    while (!todo.empty()) {
        const Word* p = todo.back();
        todo.pop_back();
        if (p == nullptr || !seen.insert(p).second) continue;
        bytes += 4LL * length_of(p);
        const Word t = type_of(p);
        if (t == INTPOS || t == INTNEG || t == NAME) continue;
        for (Word k = 1; k < length_of(p); ++k) todo.push_back(fld(p, k));
    }
    return bytes;
}

// A sequence of `sums` sums of 100 distinct terms with distinct
// coefficients.
DAG WideSums(int sums) {
    DAG seq = Newl2(static_cast<Word>(sums + 1), EXPSEQ);
    int v = 0;
    for (int s = 0; s < sums; ++s) {
        DAG sum = Newl2(201, SUM);
        for (int k = 0; k < 100; ++k) {
            setfld(sum, static_cast<Word>(2 * k + 1), I(++v));
            setfld(sum, static_cast<Word>(2 * k + 2), I(v % 9 + 1));
        }
        setfld(seq, static_cast<Word>(s + 1), sum);
    }
    return seq;
}

// Ten sums of products a_i b_k, the b_k shared by the sums.
DAG SumsOfProducts(int per) {
    std::vector<DAG> b;
    for (int k = 0; k < per; ++k) b.push_back(Nm(("b" + std::to_string(k)).c_str()));
    DAG seq = Newl2(11, EXPSEQ);
    for (int s = 1; s <= 10; ++s) {
        DAG sum = Newl2(static_cast<Word>(2 * per + 1), SUM);
        for (int k = 0; k < per; ++k) {
            DAG a = Nm(("a" + std::to_string(s) + "_" + std::to_string(k)).c_str());
            setfld(sum, static_cast<Word>(2 * k + 1), Prod({a, I(1), b[static_cast<std::size_t>(k)], I(1)}));
            setfld(sum, static_cast<Word>(2 * k + 2), I(1));
        }
        setfld(seq, static_cast<Word>(s), sum);
    }
    return seq;
}

// Each product refers to the one before and to an earlier one: thousands
// of labels.
DAG SharedProducts(int nodes) {
    std::vector<DAG> made{Nm("x"), Nm("y")};
    std::uint32_t seed = 12345;
    while (static_cast<int>(made.size()) < nodes) {
        seed = seed * 1103515245u + 12345u;
        DAG earlier = made[(seed >> 8) % made.size()];
        made.push_back(Node(PROD, {made.back(), earlier}));
    }
    return made.back();
}

// The most memory of the areas (boxes, texts, symbols, DAGs) that printing
// d took beyond what was in use before, in bytes.
long long PrintingPeak(DAG d) {
    MaxNyraMemWords = NyraMemWords;
    const std::int64_t before = NyraMemWords;
    CharFmtTest::Picture(d);
    return 4 * (MaxNyraMemWords - before);
}

TEST_F(CharFmtTest, LargeResultsPrintInMemoryOfTheirOwnSize) {
    struct Case {
        const char* what;
        std::function<DAG()> make;
    };
    const Case cases[] = {
        {"wide sums", [] { return WideSums(500); }},
        {"sums of products", [] { return SumsOfProducts(2500); }},
        {"shared products", [] { return SharedProducts(100000); }},
    };
    for (const Case& c : cases) {
        freearea(&dagarea);
        resettables();
        DAG d = c.make();
        const long long dag = DagBytes(d);
        const long long peak = PrintingPeak(d);
        // Keeping the boxes of the whole picture took 9 to 50 times the DAG.
        EXPECT_LT(peak, 5 * dag) << c.what << ": " << peak << " bytes for a DAG of " << dag;
    }
}

// The best of five prints of d, in seconds of processor time (the wait for a
// processor on a busy machine stretches a long print more than a short one).
double BestTime(DAG d) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const double t0 = testsupport::thread_seconds();
        CharFmtTest::Picture(d);
        best = std::min(best, testsupport::thread_seconds() - t0);
    }
    return best;
}

// Times the print of a result nested `depth` levels deep, each level made by
// wrap, and of the one four times as deep; checks that the deeper one takes
// less than nine times as long.  Linear layout takes about four times as
// long; laying every level out again takes sixteen.  A machine loaded with
// other work slows the deeper print more (its working set is larger), so a
// case has three tries: linear code comes in under nine times in one of
// them, quadratic code in none.
void ExpectFourTimesDeeperUnderNineTimesTheTime(const char* what, int depth,
                                                const std::function<DAG(DAG, int)>& wrap) {
    double t[2] = {0, 0};
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (int k = 0; k < 2; ++k) {
            freearea(&dagarea);
            resettables();
            DAG d = Nm("x0");
            const int levels = k == 0 ? depth : 4 * depth;
            for (int i = 1; i <= levels; ++i) d = wrap(d, i);
            t[k] = BestTime(d);
        }
        if (t[1] < 9 * std::max(t[0], 1e-4)) return;
    }
    ADD_FAILURE() << what << ": " << t[0] << " s and " << t[1] << " s, three times";
}

// Nested results of the plain layouts.
TEST_F(CharFmtTest, NestedResultsPrintInTimeProportionalToTheirDepth) {
    struct Case {
        const char* what;
        std::function<DAG(DAG, int)> wrap;
    };
    const Case cases[] = {
        {"power tower", [](DAG d, int i) { return Pow(Nm(("x" + std::to_string(i)).c_str()), d); }},
        {"powers of powers", [](DAG d, int i) { return Pow(d, I(i + 1)); }},
        {"calls in calls", [](DAG d, int) { return Call("f", {d}); }},
        // As tall as they are deep: painting them from the top of the box
        // tree for every band of rows took sixteen times as long.
        {"lists in lists", [](DAG d, int i) { return List({d, Nm(("x" + std::to_string(i)).c_str())}); }},
        {"calls of two arguments", [](DAG d, int i) { return Call("f", {d, Nm(("x" + std::to_string(i)).c_str())}); }},
    };
    for (const Case& c : cases) ExpectFourTimesDeeperUnderNineTimesTheTime(c.what, 350, c.wrap);
}

DAG Call2(const char* f, DAG a, DAG b) { return Node(FUNCTION, {Nm(f), Seq({a, b})}); }
DAG Eq(DAG a, DAG b) { return Node(EQUATION, {a, b}); }
DAG Range(DAG a, DAG b) { return Node(RANGE, {a, b}); }

// The special layouts give up once the result nested in a bound has grown
// too wide, and print the call in its plain form: laying the bound out again
// there cost the whole subtree at every level (sixteen times the time for
// four times the depth), and a matrix in a matrix twice the time per level
// and then, in rows too sparse to be turned into text, a little more for
// every level.
// A derivative's layout takes in the chain of derivatives below it, which
// every level that gives up took in again.
// The depths stay below those at which the plain forms reach the nesting
// limit.
TEST_F(CharFmtTest, SpecialLayoutsNestedInTheirBoundsPrintInTimeProportionalToTheirDepth) {
    struct Case {
        const char* what;
        int depth;  // and four times as deep
        std::function<DAG(DAG, int)> wrap;
    };
    const Case cases[] = {
        {"sums in upper bounds", 150, [](DAG d, int) { return Call2("sum", Nm("x"), Eq(Nm("i"), Range(I(1), d))); }},
        {"sums in lower bounds", 150, [](DAG d, int) { return Call2("sum", Nm("x"), Eq(Nm("i"), Range(d, Nm("n")))); }},
        {"products in upper bounds", 150,
         [](DAG d, int) { return Call2("product", Nm("x"), Eq(Nm("i"), Range(I(1), d))); }},
        {"integrals in upper limits", 150, [](DAG d, int) { return Call2("int", Nm("x"), Eq(Nm("x"), Range(I(0), d))); }},
        {"integrals in lower limits", 150, [](DAG d, int) { return Call2("int", Nm("x"), Eq(Nm("x"), Range(d, I(1)))); }},
        {"limits in points", 150, [](DAG d, int) { return Call2("limit", Nm("x"), Eq(Nm("x"), d)); }},
        {"sums, products and integrals in turn", 150,
         [](DAG d, int i) {
             static const char* const names[] = {"sum", "Product", "int"};
             return Call2(names[i % 3], Nm(("y" + std::to_string(i)).c_str()), Eq(Nm("j"), Range(I(1), d)));
         }},
        {"derivatives in distinct variables", 150,
         [](DAG d, int i) { return Call2("diff", d, Nm(("x" + std::to_string(i)).c_str())); }},
        {"derivatives in calls and names in turn", 150,
         [](DAG d, int i) {
             DAG x = Nm(("x" + std::to_string(i)).c_str());
             return Call2("diff", d, i % 2 ? Call("g", {x}) : x);
         }},
        {"matrices in matrices", 6,
         [](DAG d, int i) { return Call("MATRIX", {List({List({d, Nm(("m" + std::to_string(i)).c_str())})})}); }},
        // Each level is a picture too sparse to be turned into text, and each
        // level around it counted all the boxes below it again.
        {"matrices of one column in matrices", 200,
         [](DAG d, int i) { return Call("MATRIX", {List({List({d}), List({Nm(("m" + std::to_string(i)).c_str())})})}); }},
    };
    for (const Case& c : cases) ExpectFourTimesDeeperUnderNineTimesTheTime(c.what, c.depth, c.wrap);
}

// Deeper than about 750 levels the nested bounds reach the nesting limit:
// the bound below every level is then cut, so it cannot be handed over, and
// the plain form of each level that gives up lays it out again, down to the
// limit.  That made 3,000 levels take 200 to 300 times as long as 600.
// Where the first rows of that picture decide, a level lays out only a
// short piece of it; the time per level is then a few times that of a
// level far from the limit, but no longer grows with the depth.
TEST_F(CharFmtTest, SpecialLayoutsNestedPastTheNestingLimitPrintInTimeProportionalToTheirDepth) {
    struct Case {
        const char* what;
        std::function<DAG(DAG)> wrap;
        double bound = 60;
        bool unlabelled = false;  // timed with labelling off too
    };
    DAG shared = nullptr;  // one node for every level of a result
    const auto shared_g = [&shared] {
        if (shared == nullptr) shared = Call("g", {Nm("i")});
        return shared;
    };
    const Case cases[] = {
        {"sums in upper bounds", [](DAG d) { return Call2("sum", Nm("x"), Eq(Nm("i"), Range(I(1), d))); }, 60, true},
        {"sums in lower bounds", [](DAG d) { return Call2("sum", Nm("x"), Eq(Nm("i"), Range(d, Nm("n")))); }},
        {"products in upper bounds", [](DAG d) { return Call2("product", Nm("x"), Eq(Nm("i"), Range(I(1), d))); }},
        {"products in lower bounds", [](DAG d) { return Call2("product", Nm("x"), Eq(Nm("i"), Range(d, Nm("n")))); }},
        {"integrals in upper limits", [](DAG d) { return Call2("int", Nm("x"), Eq(Nm("x"), Range(I(0), d))); }},
        {"integrals in lower limits", [](DAG d) { return Call2("int", Nm("x"), Eq(Nm("x"), Range(d, I(1)))); }, 60, true},
        {"limits in points", [](DAG d) { return Call2("limit", Nm("x"), Eq(Nm("x"), d)); }, 60, true},
        // Variables and integrands that are short rows rather than names.
        {"sums in lower bounds, variable g(i)",
         [](DAG d) { return Call2("sum", Nm("x"), Eq(Call("g", {Nm("i")}), Range(d, Nm("n")))); }, 60, true},
        {"products in lower bounds, variable i[1]",
         [](DAG d) { return Call2("product", Nm("x"), Eq(Node(TABLEREF, {Nm("i"), Seq({I(1)})}), Range(d, Nm("n")))); }},
        {"integrals in lower limits, integrand g(x)",
         [](DAG d) { return Call2("int", Call("g", {Nm("x")}), Eq(Nm("x"), Range(d, I(1)))); }},
        {"integrals in upper limits, integrand g(h(x))",
         [](DAG d) { return Call2("int", Call("g", {Call("h", {Nm("x")})}), Eq(Nm("x"), Range(I(0), d))); }},
        // Sums and products as summands, integrands and variables: short,
        // but laid out from their terms.
        {"sums in upper bounds, summand x + y",
         [](DAG d) { return Call2("sum", Node(SUM, {Nm("x"), I(1), Nm("y"), I(1)}), Eq(Nm("i"), Range(I(1), d))); }, 60,
         true},
        {"integrals in lower limits, integrand x + y",
         [](DAG d) { return Call2("int", Node(SUM, {Nm("x"), I(1), Nm("y"), I(1)}), Eq(Nm("x"), Range(d, I(1)))); }, 60,
         true},
        {"sums in lower bounds, variable i + j",
         [](DAG d) { return Call2("sum", Nm("x"), Eq(Node(SUM, {Nm("i"), I(1), Nm("j"), I(1)}), Range(d, Nm("n")))); }},
        {"products in upper bounds, summand x y^2",
         [](DAG d) { return Call2("product", Node(PROD, {Nm("x"), I(1), Nm("y"), I(2)}), Eq(Nm("i"), Range(I(1), d))); }},
        // Calls with layouts of their own as summands, functions and
        // integrands.
        {"sums in upper bounds, summand int(y, y = 0 .. 1)",
         [](DAG d) { return Call2("sum", Call2("int", Nm("y"), Eq(Nm("y"), Range(I(0), I(1)))), Eq(Nm("i"), Range(I(1), d))); },
         60, true},
        {"limits in points, function diff(f, x)",
         [](DAG d) { return Call2("limit", Call2("diff", Nm("f"), Nm("x")), Eq(Nm("x"), d)); }, 60, true},
        {"integrals in lower limits, integrand sum(k, k = 1 .. n)",
         [](DAG d) { return Call2("int", Call2("sum", Nm("k"), Eq(Nm("k"), Range(I(1), Nm("n")))), Eq(Nm("x"), Range(d, I(1)))); }},
        // Powers as summands and integrands: short, but set as exponents.
        {"sums in upper bounds, summand x^2",
         [](DAG d) { return Call2("sum", Node(POWER, {Nm("x"), I(2)}), Eq(Nm("i"), Range(I(1), d))); }},
        {"integrals in lower limits, integrand x^2",
         [](DAG d) { return Call2("int", Node(POWER, {Nm("x"), I(2)}), Eq(Nm("x"), Range(d, I(1)))); }},
        {"integrals in upper limits, integrand g(x)^p",
         [](DAG d) { return Call2("int", Node(POWER, {Call("g", {Nm("x")}), Nm("p")}), Eq(Nm("x"), Range(I(0), d))); }, 60, true},
        // A variable or integrand shared by every level: its box is kept and
        // copied.  (In upper bounds the rows end short of the width, as
        // below.)
        {"sums in lower bounds, one variable g(i) for all",
         [&](DAG d) { return Call2("sum", Nm("x"), Eq(shared_g(), Range(d, Nm("n")))); }, 60, true},
        {"products in upper bounds, one variable g(i) for all",
         [&](DAG d) { return Call2("product", Nm("x"), Eq(shared_g(), Range(I(1), d))); }, 250},
        {"integrals in lower limits, one integrand g(i) for all",
         [&](DAG d) { return Call2("int", shared_g(), Eq(Nm("x"), Range(d, I(1)))); }},
        {"integrals in upper limits, one integrand g(i) for all",
         [&](DAG d) { return Call2("int", shared_g(), Eq(Nm("x"), Range(I(0), d))); }},
        {"sums in upper bounds, one summand g(i) for all",
         [&](DAG d) { return Call2("sum", shared_g(), Eq(Nm("i"), Range(I(1), d))); }},
        {"limits in points, one function g(i) for all", [&](DAG d) { return Call2("limit", shared_g(), Eq(Nm("x"), d)); }},
        // Rows that end short of the width before the part cut at the limit:
        // what follows that part decides, so more of each plain form is laid
        // out.
        {"products in upper bounds, variable i[1]",
         [](DAG d) { return Call2("product", Nm("x"), Eq(Node(TABLEREF, {Nm("i"), Seq({I(1)})}), Range(I(1), d))); }, 250},
    };
    // With labelling off every box on one line is kept, and the levels go
    // on to the nesting limit of the layouts rather than to that of the
    // label walk: three times as many levels reach it.  The quadratic
    // re-layout gave 300 times there.
    for (const int labels : {1, 0}) {
        for (const Case& c : cases) {
            if (!labels && !c.unlabelled) continue;
            double t[2] = {0, 0};
            bool held = false;
            for (int attempt = 0; attempt < 3 && !held; ++attempt) {
                for (int k = 0; k < 2; ++k) {
                    freearea(&dagarea);
                    resettables();
                    shared = nullptr;
                    DAG d = Nm("a");
                    for (int i = 0, levels = k == 0 ? 600 : 3000; i < levels; ++i) d = c.wrap(d);
                    labelling = labels;
                    t[k] = BestTime(d);
                    labelling = 1;
                }
                // Linear time gives 7 to 20 times here on a quiet machine
                // (about 100 where more of each plain form is laid out, 30
                // to 70 with labelling off); the quadratic re-layout gave 150
                // to 640 (550 to 1,200 with labelling off).  The bounds leave
                // room for a loaded one.
                held = t[1] < c.bound * (labels ? 1 : 2.5) * std::max(t[0], 1e-4);
            }
            EXPECT_TRUE(held) << c.what << (labels ? "" : " without labels") << ": " << t[0] << " s at 600 levels and "
                              << t[1] << " s at 3,000";
        }
    }
}

// A matrix lays its entries out for its grid and, when that does not fit,
// again for its rows.  Past the nesting limit an entry shows the cut text,
// so it cannot be handed from the grid to the rows, and with labelling on
// nothing kept it: every matrix among the levels laid the chain below it
// out twice, and 1,200 levels of integrals with every third a matrix ran
// out of memory (4.6 GB).
TEST_F(CharFmtTest, MatricesAmongLayoutsNestedPastTheNestingLimitPrintInBoundedMemory) {
    struct Case {
        const char* what;
        int depth;
        std::function<DAG(DAG, int)> wrap;
    };
    const Case cases[] = {
        {"integrals in lower limits, every third level a matrix", 1200,
         [](DAG d, int i) {
             return i % 3 == 0 ? Call("MATRIX", {List({List({d, Nm("m")})})})
                               : Call2("int", Nm("x"), Eq(Nm("x"), Range(d, I(1))));
         }},
        {"sums in upper bounds and matrices in turn", 1600,
         [](DAG d, int i) {
             return i % 2 ? Call("MATRIX", {List({List({d, Nm("m")})})}) : Call2("sum", Nm("x"), Eq(Nm("i"), Range(I(1), d)));
         }},
    };
    for (const Case& c : cases) {
        freearea(&dagarea);
        resettables();
        DAG d = Nm("a");
        for (int i = 1; i <= c.depth; ++i) d = c.wrap(d, i);
        const long long peak = PrintingPeak(d);
        // Each level still lays the chain below it out again (in place of
        // twice for every matrix below it): some hundreds of megabytes.
        EXPECT_LT(peak, 512ll << 20) << c.what << ": " << peak << " bytes";
    }
}

// With labelling off, special layouts nested past the nesting limit give up
// on the boxes of their bounds after measuring them.  Those boxes, and the boxes their
// rows took apart, are given back, so the memory stays that of a few
// layouts of the chain, not of all of them (2,400 levels kept 775 MB of
// boxes, 9 MB once they are given back).
TEST_F(CharFmtTest, UnlabelledLayoutsNestedPastTheNestingLimitGiveBackTheBoxesTheyMeasured) {
    struct Case {
        const char* what;
        std::function<DAG(DAG)> wrap;
    };
    const Case cases[] = {
        {"sums in upper bounds", [](DAG d) { return Call2("sum", Nm("x"), Eq(Nm("i"), Range(I(1), d))); }},
        {"integrals in lower limits", [](DAG d) { return Call2("int", Nm("x"), Eq(Nm("x"), Range(d, I(1)))); }},
        {"limits in points", [](DAG d) { return Call2("limit", Nm("x"), Eq(Nm("x"), d)); }},
    };
    for (const Case& c : cases) {
        freearea(&dagarea);
        resettables();
        DAG d = Nm("x0");
        for (int i = 0; i < 2400; ++i) d = c.wrap(d);
        labelling = 0;
        const long long peak = PrintingPeak(d);
        labelling = 1;
        EXPECT_LT(peak, 40ll << 20) << c.what << ": " << peak << " bytes";
    }
}

}  // namespace
}  // namespace charfmt

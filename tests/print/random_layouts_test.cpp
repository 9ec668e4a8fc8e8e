// Character pictures of random nested results, against the pictures recorded
// in tests/print/data/random_layouts.txt.  Each case is a chain of levels
// drawn from a fixed seed: every kind of special layout (sums, products,
// integrals, limits, derivatives, infix and composition calls, factorials,
// vectors, matrices, arrays and tables), plain calls, powers, sums,
// products, lists and indexed names, with the result below nested in a
// bound, a limit, a point, a variable, an operand or an entry, beside short
// operands of which some are one node shared by several levels.  Every case
// is printed with labelling on and off at three widths.  None of them
// reaches the nesting limit: the pictures are of whole results, so any
// change in them is a change in what the user sees.
//
// NYRA_WRITE_RANDOM_LAYOUTS=1 writes the file from the present code instead
// of comparing with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "printsettings.h"
#include "recorded_pictures.h"
#include "statprint_fixture.h"

namespace charfmt {
namespace {

using statprint_test::Eq;
using statprint_test::Range;

const char* const kFile = NYRA_SOURCE_DIR "/tests/print/data/random_layouts.txt";

// A small generator of its own, so that the cases are the same with every
// standard library.
struct Draw {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
};

DAG Indexed(const char* stem, int i) { return Nm((std::string(stem) + std::to_string(i)).c_str()); }
DAG Call1(const char* f, DAG a) { return Node(FUNCTION, {Nm(f), Seq({a})}); }
DAG Call2(const char* f, DAG a, DAG b) { return Node(FUNCTION, {Nm(f), Seq({a, b})}); }
DAG Call3(const char* f, DAG a, DAG b, DAG c) { return Node(FUNCTION, {Nm(f), Seq({a, b, c})}); }

// The levels of one case: the short operands beside the chain, some of
// them shared by every level that picks them.
class Chain {
public:
    explicit Chain(Draw& draw) : draw_(draw) {
        shared_ = {Call1("g", Nm("i")), Node(SUM, {Nm("i"), I(1), Nm("j"), I(1)}), Pow(Nm("x"), I(2)),
                   Call2("sum", Nm("a"), Eq(Nm("k"), Range(I(1), Nm("n"))))};
    }

    // A short operand: a name, an integer, a small row, or a shared node.
    DAG Side(int i) {
        switch (draw_.Below(9)) {
        case 0: return Indexed("x", i % 5);
        case 1: return I(draw_.Below(30) - 10);
        case 2: return Call1("h", Indexed("t", i % 3));
        case 3: {
            const int e = 2 + draw_.Below(3);
            return Pow(Indexed("y", i % 2), I(e));
        }
        case 4: {
            const int k = 1 + draw_.Below(3);
            return Node(TABLEREF, {Nm("i"), Seq({I(k)})});
        }
        case 5: return Call2("int", Nm("u"), Nm("u"));
        default: return shared_[static_cast<std::size_t>(draw_.Below(static_cast<int>(shared_.size())))];
        }
    }

    // A variable of a sum, product, integral or limit.
    DAG Variable(int i) {
        switch (draw_.Below(6)) {
        case 0: return shared_[0];
        case 1: return Call1("g", Indexed("i", i % 4));
        case 2: return Pow(Nm("i"), I(2));
        case 3: return Node(TABLEREF, {Nm("i"), Seq({I(1)})});
        default: return Indexed("i", i % 3);
        }
    }

    // The level i around the result d below it.  Everything is drawn
    // before it is put together: the order in which a call's arguments are
    // evaluated is the compiler's.
    DAG Wrap(DAG d, int i) {
        static const char* const sums[] = {"sum", "Sum", "product", "Product"};
        static const char* const infix[] = {"union", "intersect", "minus", "mod", "&and"};
        static const char* const directions[] = {"left", "right", "complex"};
        const int kind = draw_.Below(24);
        const int pick = draw_.Below(60);
        const bool coin = draw_.Chance(50), other = draw_.Chance(50);
        const DAG a = Side(i);
        const DAG b = Side(i);
        const DAG v = Variable(i);
        const char* sum = sums[pick % 4];
        const char* integral = coin ? "int" : "Int";
        switch (kind) {
        case 0: return Call2(sum, a, Eq(v, Range(b, d)));
        case 1: return Call2(sum, a, Eq(v, Range(d, b)));
        case 2: return Call2(sum, a, Eq(v, d));
        case 3: return Call2(sum, d, Eq(v, Range(I(1), b)));
        case 4: return Call2(sum, d, v);
        case 5: return Call2(integral, a, Eq(v, Range(b, d)));
        case 6: return Call2(integral, a, Eq(v, Range(d, b)));
        case 7: return Call2(integral, d, v);
        case 8:
            if (coin) return Call2(other ? "limit" : "Limit", a, Eq(v, d));
            return Call3("limit", a, Eq(v, d), Nm(directions[pick % 3]));
        case 9: return Call2("limit", d, Eq(v, a));
        case 10: return Call2(coin ? "diff" : "Diff", d, other ? Indexed("x", i % 3) : a);
        case 11: return coin ? Call2(infix[pick % 5], d, a) : Call2(infix[pick % 5], a, d);
        case 12: return coin ? Call2("@", d, a) : Call3("@", a, d, b);
        case 13: return coin ? Call2("@@", d, a) : Call2("$", a, d);
        case 14: return coin ? Call1("factorial", d) : Call1("&neg", d);
        case 15: return Call1("VECTOR", List({a, d}));
        case 16:
            if (coin) return Call1("MATRIX", List({List({d, a})}));
            return Call1("MATRIX", List({List({a, I(1)}), List({d, b})}));
        case 17: {
            DAG entries = List({Eq(Seq({I(1)}), d), Eq(Seq({I(2)}), a)});
            if (coin) return Call2("ARRAY", List({Range(I(1), I(2))}), entries);
            return Call2("TABLE", Nm("symmetric"), entries);
        }
        case 18: return coin ? Call2("f", d, a) : Call1("f", d);
        case 19: return Pow(d, a);
        case 20: return Node(SUM, {d, I(1), a, I(-2)});
        case 21: return Node(PROD, {a, I(1), d, I(coin ? 2 : -1)});
        case 22: return coin ? List({d, a}) : Node(TABLEREF, {a, Seq({d})});
        default: return Node(EQUATION, {a, d});
        }
    }

private:
    Draw& draw_;
    std::vector<DAG> shared_;
};

constexpr int kCases = 160;
constexpr int kWidths[] = {79, 37, 24};
constexpr std::size_t kShownLines = 60;

// How many levels case n has: mostly a few dozen, now and then some
// hundreds.
int Levels(Draw& draw) {
    const int kind = draw.Below(10);
    if (kind < 6) return 1 + draw.Below(12);
    if (kind < 9) return 12 + draw.Below(60);
    return 100 + draw.Below(300);
}

std::string AllPictures() {
    std::ostringstream out;
    for (int n = 0; n < kCases; ++n) {
        for (int width : kWidths) {
            for (int labels : {1, 0}) {
                freearea(&dagarea);
                resettables();
                scrwidth = width;
                indentamt = 4;
                Draw draw{static_cast<std::uint64_t>(n) * 7919u + 17u};
                Chain chain(draw);
                const int levels = Levels(draw);
                DAG d = Nm("x0");
                for (int i = 1; i <= levels; ++i) d = chain.Wrap(d, i);
                labelling = labels;
                const auto lines = CharFmtTest::Picture(d);
                labelling = 1;
                const std::string text = PictureText(lines);
                EXPECT_EQ(text.find(kUnprintable), std::string::npos) << "case " << n << " reaches the nesting limit";
                out << "== case " << n << " of " << levels << " levels at width " << width
                    << (labels ? "" : " without labels") << "\n";
                if (lines.size() <= kShownLines)
                    out << text;
                else
                    out << "(" << lines.size() << " lines, " << text.size() << " bytes, digest " << std::hex
                        << Digest(text) << std::dec << ")\n";
            }
        }
    }
    return out.str();
}

TEST_F(CharFmtTest, RandomNestedResultsPrintTheRecordedPictures) {
    const std::string now = AllPictures();
    if (std::getenv("NYRA_WRITE_RANDOM_LAYOUTS") != nullptr) {
        std::ofstream(kFile, std::ios::binary) << now;
        GTEST_SKIP() << "wrote " << kFile;
    }
    std::stringstream recorded;
    if (std::ifstream in(kFile, std::ios::binary); in) recorded << in.rdbuf();
    ASSERT_FALSE(recorded.str().empty()) << kFile;
    ExpectSameBlocks(Blocks(now), Blocks(recorded.str()));
}

}  // namespace
}  // namespace charfmt

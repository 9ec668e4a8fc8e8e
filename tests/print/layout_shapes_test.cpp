// Character pictures of many generated results, at several screen widths,
// against the pictures recorded in tests/print/data/layout_shapes.txt.
//
// The results are random expressions of every kind the formatter lays out
// (numbers, names, sums, fractions, powers, calls and their special layouts,
// series, relations, lists, sequences, procedures, shared parts that get
// labels) and deliberately deep ones (power towers, powers of powers, calls
// in calls, fractions in fractions, lists in lists, sums in products), so
// that rows break inside nested boxes at many places.  The generator is
// seeded, so every run builds the same DAGs.
//
// NYRA_WRITE_LAYOUT_SHAPES=1 writes the file from the pictures of the
// present code instead of comparing with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "printsettings.h"
#include "recorded_pictures.h"
#include "statprint_fixture.h"

namespace charfmt {
namespace {

using statprint_test::Assign;
using statprint_test::Empty;
using statprint_test::Eq;
using statprint_test::Local;
using statprint_test::Param;
using statprint_test::Proc;
using statprint_test::Range;

// The pieces are joined as adjacent literals at compile time, so the macro must expand to a string
// literal.
const char* const kFile = NYRA_SOURCE_DIR "/tests/print/data/layout_shapes.txt";

// xorshift32: the same numbers on every platform.
struct Rng {
    // Must not start at zero: shifts and exclusive ors of zero give zero, and every later number
    // would be zero as well.
    std::uint32_t s;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

// An integer of `words` base-10000 digit words.
DAG BigInt(Rng& r, int words, bool negative) {
    // The sign lives in the node type, so the digit words themselves are never negative. The extra
    // word of the length is the header.
    DAG n = Newl2(static_cast<Word>(words + 1), negative ? INTNEG : INTPOS);
    for (int i = 1; i <= words; ++i) n[i] = static_cast<Word>(r.below(10000));
    // A zero in the last word would leave a number with fewer digit words than its length says.
    if (n[words] == 0) n[words] = 1;
    return n;
}

// Grows a random DAG by recursion: Expr picks a leaf, an earlier part or an inner node, whose
// operands come from Expr again. Each choice takes numbers from r_, so the order of the draws is
// part of the recorded result: adding, dropping or moving one changes whatever that generator
// builds afterwards. The pool holds plain node pointers, so a generator must not be used across a
// freearea of dagarea.
class Generator {
public:
    // The product wraps modulo 2^32 and spreads neighbouring seeds far apart: seed 1 starts at
    // 2654435762, seed 2 at 1013904227.
    explicit Generator(std::uint32_t seed) : r_{seed * 2654435761u + 1} {}

    DAG Expr(int depth) {
        // Returns the very node made earlier, which is how shared parts arise. Such a part may be
        // deeper than the depth asked for. While the pool is empty no number is drawn.
        if (!pool_.empty() && r_.chance(12)) return pool_[static_cast<std::size_t>(r_.below(static_cast<int>(pool_.size())))];
        // The depth may arrive as -1, because Special lowers it once more for bounds; the test for
        // zero or less ends the recursion there too.
        DAG d = depth <= 0 || r_.chance(20) ? Leaf() : Inner(depth - 1);
        // A part enters the pool only once it is complete, so it can never come to contain itself
        // and the result stays free of cycles.
        if (depth >= 1 && r_.chance(30)) pool_.push_back(d);
        return d;
    }

private:
    Rng r_;
    std::vector<DAG> pool_;  // parts that may occur again

    DAG Name() {
        static const char* const names[] = {"x", "y", "z", "alpha", "beta_2", "t", "n", "Pi",
                                            "a_rather_long_name", "`quoted name`", "f", "g"};
        // The bound must match the number of names in the table above.
        return Nm(names[r_.below(12)]);
    }

    DAG Number() {
        switch (r_.below(9)) {
        case 0: return I(r_.below(10));
        case 1: return I(-1 - r_.below(999));
        case 2: return I(r_.below(100000000));
        case 3: {
            const int words = 2 + r_.below(12);
            return BigInt(r_, words, r_.chance(30));
        }
        // The numerator is drawn in a statement of its own: as two arguments of Rat, the draws
        // could happen in either order, and compilers would build different DAGs.
        case 4: {
            const int n = 1 + r_.below(99);
            return Rat(n, 2 + r_.below(999));
        }
        case 5: {
            const int n = -1 - r_.below(30);
            return Rat(n, 2 + r_.below(9));
        }
        // The second argument runs from -14 to 6, and about a quarter of the first ones are
        // negative.
        case 6: {
            const int m = r_.chance(25) ? -1 - r_.below(9999) : 1 + r_.below(99999);
            return Flt(m, r_.below(21) - 14);
        }
        // Puts an integer of three digit words, up to twelve digits, in the second field. The
        // braces fix the order of the two draws.
        case 7: return Node(FLOAT, {I(1 + r_.below(999)), BigInt(r_, 3, r_.chance(50))});
        default: return I(1 + r_.below(20));
        }
    }

    DAG Leaf() { return r_.chance(55) ? Name() : Number(); }

    DAG Coefficient() {
        switch (r_.below(6)) {
        case 0: case 1: return I(1);
        case 2: return I(-1);
        // Covers -25 to 24, so zero coefficients and further ones of 1 and -1 occur.
        case 3: return I(r_.below(50) - 25);
        default: return Number();
        }
    }

    // Besides small whole numbers this yields 1, -1, fractions and a float, so products get
    // factors with plain, negative and fractional powers.
    DAG Exponent() {
        switch (r_.below(6)) {
        case 0: return I(1);
        case 1: return I(-1);
        case 2: return I(-2 - r_.below(5));
        case 3: {
            const int n = 1 + r_.below(5);
            return Rat(n, 2 + r_.below(5));
        }
        case 4: return Flt(5, -1);
        default: return I(2 + r_.below(12));
        }
    }

    // Makes n pairs in fields 1 to 2n; three pairs need a node of 7 words with its header. The two
    // callbacks run in separate statements, so first always draws before second.
    DAG Pairs(Word type, int n, const std::function<DAG()>& first, const std::function<DAG()>& second) {
        DAG s = Newl2(static_cast<Word>(2 * n + 1), type);
        for (int i = 0; i < n; ++i) {
            setfld(s, static_cast<Word>(2 * i + 1), first());
            setfld(s, static_cast<Word>(2 * i + 2), second());
        }
        return s;
    }

    // With n = 0 this is an empty sequence, just the header word, which Inner uses for calls
    // without arguments and for empty lists.
    DAG Fields(Word type, int n, int depth) {
        DAG s = Newl2(static_cast<Word>(n + 1), type);
        for (int i = 0; i < n; ++i) setfld(s, static_cast<Word>(i + 1), Expr(depth));
        return s;
    }

    // The order in which a and b are evaluated is open, so at most one of them may draw random
    // numbers at the call; callers make the other one beforehand.
    DAG Call2(const char* f, DAG a, DAG b) { return Node(FUNCTION, {Nm(f), Seq({a, b})}); }

    // Operands made in order (the operands of a call are evaluated in an
    // unspecified order, braced lists from left to right).
    std::pair<DAG, DAG> Two(int depth) {
        DAG a = Expr(depth);
        return {a, Expr(depth)};
    }

    DAG Special(int depth) {
        // Drawn before the case is chosen, even for cases that do not use it. Moving it into the
        // cases would change the recorded pictures.
        DAG x = Name();
        switch (r_.below(16)) {
        case 0: return Call2("int", Expr(depth), x);
        case 1: {
            DAG f = Expr(depth);
            auto [lo, hi] = Two(depth - 1);
            return Call2("int", f, Eq(x, Range(lo, hi)));
        }
        case 2: {
            DAG f = Expr(depth);
            return Call2("sum", f, Eq(x, Range(I(1), Expr(depth - 1))));
        }
        case 3: return Call2("Product", Expr(depth), x);
        case 4: {
            DAG inner = Call2("diff", Expr(depth), x);
            // Half the time the variable of the inner derivative is used again, so both repeated
            // and mixed derivatives come up.
            return Call2("diff", inner, r_.chance(50) ? x : Name());
        }
        case 5: {
            DAG f = Expr(depth);
            return Call2("limit", f, Eq(x, Expr(depth - 1)));
        }
        case 6: return Node(FUNCTION, {Nm("limit"), Seq({Expr(depth), Eq(x, I(0)), Nm("right")})});
        case 7: return Call("factorial", {Expr(depth)});
        case 8: {
            const char* op = r_.chance(50) ? "union" : "mod";
            auto [a, b] = Two(depth);
            return Call2(op, a, b);
        }
        case 9: return Node(FUNCTION, {Nm("@"), Seq({Expr(depth), Expr(depth), Name()})});
        case 10: return Call2("@@", Expr(depth), I(3));
        case 11: {
            auto [a, b] = Two(depth);
            return Call2("$", a, b);
        }
        case 12: return Call("&x", {Expr(depth)});
        case 13: return Call("VECTOR", {List({Expr(depth), Expr(depth), Leaf()})});
        case 14: {
            // One to three rows, all with the same number of columns, so the matrix is always
            // rectangular. Declarators are initialised from left to right, which fixes the order
            // of these two draws.
            const int rows = 1 + r_.below(3), cols = 1 + r_.below(3);
            DAG m = Newl2(static_cast<Word>(rows + 1), EXPSEQ);
            for (int i = 0; i < rows; ++i) setfld(m, static_cast<Word>(i + 1), Node(LIST, {Fields(EXPSEQ, cols, depth)}));
            return Call("MATRIX", {Node(LIST, {m})});
        }
        default: return Call2("Sum", Expr(depth), Eq(x, Range(I(0), Nm("infinity"))));
        }
    }

    // Param goes no higher than 2 and Local no higher than 1, to match the two names and the one
    // name that Inner hands to Proc.
    DAG Statement(int depth) {
        switch (r_.below(4)) {
        case 0: return Assign(Local(1), Sum({Param(1), I(1), Expr(depth), I(2)}));
        case 1: return Node(IF, {Node(LESSTHAN, {Param(1), I(0)}), Node(STATSEQ, {Assign(Local(1), Expr(depth))})});
        case 2: return statprint_test::For(Nm("i"), I(1), I(1), Param(2), Node(STATSEQ, {Expr(depth)}));
        default: return Expr(depth);
        }
    }

    // The depth has already been lowered by Expr, so operands are made with it as it is. Sums and
    // products fill several case labels each and so come up more often than the other kinds.
    DAG Inner(int depth) {
        switch (r_.below(26)) {
        case 0: case 1: case 2:
            return Pairs(SUM, 1 + r_.below(6), [&] { return Expr(depth); }, [&] { return Coefficient(); });
        case 3: case 4: case 5:
            return Pairs(PROD, 1 + r_.below(4), [&] { return Expr(depth); }, [&] { return Exponent(); });
        case 6: case 7: {
            // The base is made first because the exponent may draw numbers too, and the arguments
            // of Pow have no fixed order.
            DAG b = Expr(depth);
            return Pow(b, r_.chance(50) ? Expr(depth) : I(2 + r_.below(3)));
        }
        case 8: case 9:
            return Node(FUNCTION, {Name(), Fields(EXPSEQ, r_.below(4), depth)});
        case 10: return Special(depth);
        case 11: return Node(LIST, {Fields(EXPSEQ, r_.below(5), depth)});
        case 12: return Node(SET, {Fields(EXPSEQ, 1 + r_.below(4), depth)});
        case 13: return Fields(EXPSEQ, 2 + r_.below(3), depth);
        case 14: return Node(EQUATION, {Expr(depth), Expr(depth)});
        case 15: {
            const Word t = r_.chance(50) ? LESSEQ : INEQUAT;
            return Node(t, {Expr(depth), Expr(depth)});
        }
        case 16: {
            const Word t = r_.chance(50) ? AND : OR;
            return Node(t, {Expr(depth), Node(NOT, {Expr(depth)})});
        }
        case 17: {
            auto [a, b] = Two(depth);
            return Range(a, b);
        }
        case 18: return Node(UNEVAL, {Expr(depth)});
        case 19: return Node(TABLEREF, {Name(), Fields(EXPSEQ, 1 + r_.below(2), depth)});
        case 20: return Node(CATENATE, {Name(), Expr(depth)});
        case 21: {
            // Mostly a name, otherwise the sum x - 1, so a series is also expanded in something
            // that is not a name.
            DAG v = r_.chance(70) ? Name() : Sum({Nm("x"), I(1), I(-1), I(1)});
            const int n = 1 + r_.below(5);
            // Holds the header, the variable and n pairs of a coefficient and an exponent: n = 3
            // gives 8 words.
            DAG s = Newl2(static_cast<Word>(2 + 2 * n), SERIES);
            setfld(s, 1, v);
            for (int i = 0; i < n; ++i) {
                // Only the last term can be the O(1) term, and the chance is drawn for that term
                // alone.
                const bool order = i == n - 1 && r_.chance(60);
                setfld(s, static_cast<Word>(2 + 2 * i), order ? Call("O", {I(1)}) : Coefficient());
                // The exponent is stored as a bare word, not as a DAG, hence no setfld. Adding 0
                // or 1 to i keeps the exponents from falling, though neighbours may be equal: 0 +
                // 1 and 1 + 0.
                s[3 + 2 * i] = static_cast<Word>(i + r_.below(2));
            }
            return s;
        }
        case 22:
            return Proc(Seq({Nm("a"), Nm("b")}), Seq({Nm("t")}), Empty(),
                        Node(STATSEQ, {Statement(depth), Statement(depth)}));
        case 23: {
            DAG l = Name();
            return Assign(l, Expr(depth));
        }
        case 24:
            // Every factor has the exponent -1 or -2, which makes sums of two to four terms that
            // are all fractions.
            return Pairs(SUM, 2 + r_.below(3), [&] { return Pairs(PROD, 1 + r_.below(2), [&] { return Expr(depth); }, [&] { return I(-1 - r_.below(2)); }); },
                         [&] { return Number(); });
        // Flat sums of 3 to 22 names, whose length rather than depth makes the lines break.
        default: return Pairs(SUM, 3 + r_.below(20), [&] { return Name(); }, [&] { return Coefficient(); });
        }
    }
};

// Wraps from the inside out: level 1 goes directly around x0 and level `depth` is the outermost.
DAG Nest(int depth, const std::function<DAG(DAG, int)>& wrap) {
    DAG d = Nm("x0");
    for (int i = 1; i <= depth; ++i) d = wrap(d, i);
    return d;
}

DAG Indexed(const char* stem, int i) { return Nm((std::string(stem) + std::to_string(i)).c_str()); }

// The deliberately nested shapes, each at several depths.
std::vector<std::pair<std::string, std::function<DAG()>>> NestedShapes() {
    // Holds functions rather than DAGs because AllPictures frees the DAG area before each picture,
    // so a result has to be built anew every time. The lambdas copy `depth`, which changes with
    // the loop.
    std::vector<std::pair<std::string, std::function<DAG()>>> shapes;
    for (int depth : {3, 9, 17, 40, 90}) {
        const std::string at = " of depth " + std::to_string(depth);
        shapes.emplace_back("power tower" + at, [=] { return Nest(depth, [](DAG d, int i) { return Pow(Indexed("x", i), d); }); });
        shapes.emplace_back("powers of powers" + at, [=] { return Nest(depth, [](DAG d, int i) { return Pow(d, I(i + 1)); }); });
        shapes.emplace_back("calls in calls" + at, [=] { return Nest(depth, [](DAG d, int) { return Call("f", {d}); }); });
        shapes.emplace_back("calls of two" + at, [=] { return Nest(depth, [](DAG d, int i) { return Call("g", {d, Indexed("y", i)}); }); });
        shapes.emplace_back("fractions in fractions" + at, [=] {
            // The sum has the exponent -1, so each level is z_i over d + i and the fractions grow
            // downwards in the denominator.
            return Nest(depth, [](DAG d, int i) { return Prod({Sum({d, I(1), I(i), I(1)}), I(-1), Indexed("z", i), I(1)}); });
        });
        shapes.emplace_back("lists in lists" + at, [=] { return Nest(depth, [](DAG d, int i) { return List({d, I(i)}); }); });
        shapes.emplace_back("sums in products" + at, [=] {
            return Nest(depth, [](DAG d, int i) { return Prod({Sum({d, I(1), Indexed("y", i), I(2)}), I(1), Nm("z"), I(1)}); });
        });
        shapes.emplace_back("equations" + at, [=] { return Nest(depth, [](DAG d, int i) { return Node(EQUATION, {d, Indexed("e", i)}); }); });
        shapes.emplace_back("exponent sums" + at, [=] {
            return Nest(depth, [](DAG d, int i) { return Pow(Nm("w"), Sum({d, I(1), Indexed("k", i), I(-3)})); });
        });
        shapes.emplace_back("sequences in calls" + at, [=] {
            return Nest(depth, [](DAG d, int i) { return Call("h", {Seq({d, Indexed("s", i)}), Pow(Indexed("p", i), I(2))}); });
        });
        shapes.emplace_back("shared halves" + at, [=] {
            // The same node d is used twice at each level, so written out in full the result
            // doubles every time, to 2^90 copies of x0 at depth 90, while the DAG grows by only a
            // few nodes per level.
            return Nest(depth, [](DAG d, int i) { return Sum({d, I(1), Prod({d, I(1), Indexed("u", i), I(1)}), I(1)}); });
        });
    }
    return shapes;
}

struct Case {
    std::string name;
    std::function<DAG()> make;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (auto& [name, make] : NestedShapes()) cases.push_back({name, make});
    for (std::uint32_t seed = 1; seed <= 160; ++seed) {
        // Depths run from 2 to 6 and repeat every five seeds.
        const int depth = 2 + static_cast<int>(seed % 5);
        // A new Generator is made at each call, so every screen width gets the same DAG from the
        // same seed, with an empty pool to start from.
        cases.push_back({"random " + std::to_string(seed), [=] { return Generator(seed).Expr(depth); }});
    }
    return cases;
}

struct Setting {
    int width, indent;
};
const Setting kSettings[] = {{20, 4}, {37, 2}, {79, 4}, {132, 4}};

// A picture of exactly this many lines is still recorded in full; only a taller one is reduced to
// its size and digest.
constexpr std::size_t kShownLines = 300;

// Every picture, each under a heading line.
std::string AllPictures() {
    // Eleven shapes at five depths and 160 random results make 215 cases, or 860 pictures at four
    // settings. All go to one stream, where std::hex would persist, so it is switched back to
    // decimal after each digest.
    std::ostringstream out;
    for (const Case& c : AllCases()) {
        for (const Setting& s : kSettings) {
            scrwidth = s.width;
            indentamt = s.indent;
            // The previous DAG and the tables are dropped before c.make() runs below; freeing
            // after that would take away the nodes about to be printed.
            freearea(&dagarea);
            resettables();
            out << "== " << c.name << " at width " << s.width << "\n";
            const auto lines = CharFmtTest::Picture(c.make());
            const std::string text = PictureText(lines);
            if (lines.size() <= kShownLines) {
                out << text;
                continue;
            }
            // A tall picture (parentheses around raised towers double in
            // height with every level) is recorded by its size and digest.
            out << "(" << lines.size() << " lines, " << text.size() << " bytes, digest " << std::hex << Digest(text)
                << std::dec << ")\n";
        }
    }
    return out.str();
}

TEST_F(CharFmtTest, GeneratedResultsPrintTheRecordedPictures) {
    // Set before any picture is made, as the random results contain procedures; the recorded
    // pictures belong to this setting.
    verboseproc = 1;
    const std::string now = AllPictures();
    // Only the presence of the variable counts, so any value switches to writing.
    if (std::getenv("NYRA_WRITE_LAYOUT_SHAPES") != nullptr) {
        // Binary mode keeps line ends as they are, so the bytes match on every platform. The
        // temporary stream closes at the end of the statement.
        std::ofstream(kFile, std::ios::binary) << now;
        // Leaves the test here, so a run that writes the file is reported as skipped and compares
        // nothing.
        GTEST_SKIP() << "wrote " << kFile;
    }
    std::ifstream in(kFile, std::ios::binary);
    // Stops the test when the file cannot be opened, instead of comparing against empty text.
    ASSERT_TRUE(in) << kFile;
    std::stringstream recorded;
    recorded << in.rdbuf();
    // Both texts are split by the same function, so they are compared block by block rather than
    // as one long string.
    const auto want = Blocks(recorded.str());
    const auto got = Blocks(now);
    ExpectSameBlocks(got, want);
}

}  // namespace
}  // namespace charfmt

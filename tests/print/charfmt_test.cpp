// Two-dimensional character pictures of results as the kernel sends them,
// labels of shared subexpressions, band painting and extreme screen widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "charfmt_fixture.h"
#include "kernel.h"
#include "lineprint.h"

namespace charfmt {
namespace {

using Lines = std::vector<std::string>;

// The case holds a function that builds its DAG, not the DAG itself, because ExpectPictures
// empties the DAG area before each case. A DAG built while the table was being filled in would be
// gone by the time its turn came.
struct PictureCase {
    const char* what;
    std::function<DAG()> make;
    Lines picture;
};

// Cases run in table order, and a mismatch is reported with the case's text while the remaining
// cases still run. Emptying the area and resetting the tables come before make(), so no case sees
// the names or storage of the one before it.
void ExpectPictures(const std::vector<PictureCase>& cases) {
    for (const auto& c : cases) {
        freearea(&dagarea);
        resettables();
        EXPECT_EQ(CharFmtTest::Picture(c.make()), c.picture) << c.what;
    }
}

// x[0] = x, x[k+1] = x[k] + x[k]*y: every x[k] is reached twice from x[k+1].
DAG SharedSum(int k) {
    // Both uses of x in the loop are the same pointer, so k steps add only 2k nodes while the
    // number of paths down to x[0] doubles at every step: 64 paths for k = 6.
    DAG x = Nm("x"), y = Nm("y");
    for (int i = 0; i < k; ++i) x = Sum({x, I(1), Prod({x, I(1), y, I(1)}), I(1)});
    return x;
}

// A sum of width 27 (w estimate) and one of width 43.
DAG Sum4() { return Sum({Nm("alpha"), I(1), Nm("beta"), I(1), Nm("gamma"), I(1), Nm("delta"), I(1)}); }
// The two widths lie on either side of a threshold the label tests depend on: three uses of Sum4
// are printed in full and four become a label, while for Sum6 three uses are enough.
DAG Sum6() {
    return Sum({Nm("alpha"), I(1), Nm("beta"), I(1), Nm("gamma"), I(1), Nm("delta"), I(1), Nm("epsilon"), I(1),
                Nm("zeta"), I(1)});
}

// The terms c*x<i> of a long sum; every third coefficient is -1.
DAG LongSum(int n) {
    // A SUM node holds pairs of term and coefficient after its header word, hence 2n + 1 words:
    // the pair of index i sits in fields 2i + 1 and 2i + 2.
    DAG s = Newl2(static_cast<Word>(2 * n + 1), SUM);
    for (int i = 0; i < n; ++i) {
        setfld(s, static_cast<Word>(2 * i + 1), Nm(("x" + std::to_string(i + 1)).c_str()));
        // For i = 0, 1, 2 the coefficients are 1, 2 and -1, so the sum begins x1 + 2 x2 - x3. This
        // mixes unwritten ones, written numbers and minus signs in the row breaks.
        setfld(s, static_cast<Word>(2 * i + 2), I(i % 3 == 2 ? -1 : i + 1));
    }
    return s;
}

TEST_F(CharFmtTest, PicturesAtWidth79) {
    // These variables are captured by reference in the cases below, so the values set here only
    // give them a type and a start. The ones used in a picture come from remake.
    DAG a = Nm("a"), b = Nm("b"), c = Nm("c"), x = Nm("x"), y = Nm("y"), z = Nm("z");
    // The names above are remade for every case, as each case empties the
    // DAG area first.
    auto remake = [&] { a = Nm("a"), b = Nm("b"), c = Nm("c"), x = Nm("x"), y = Nm("y"), z = Nm("z"); };
    // Pictures are centred: a box of width w begins after (79 - w + 1) / 2 blanks, rounded down.
    // The power x^2 is 2 wide, so its x stands after 39 blanks, and the sequence 1/2, 1/23 is 9
    // wide and begins after 35.
    std::vector<PictureCase> cases = {
        {"power", [&] { return Pow(x, I(2)); },
         {"                                        2",
          "                                       x"}},
        {"power of a power", [&] { return Pow(Pow(x, y), z); },
         {"                                       y z",
          "                                     (x )"}},
        {"sum as base", [&] { return Pow(Sum({x, I(1), I(1), I(1)}), I(2)); },
         {"                                           2",
          "                                    (x + 1)"}},
        {"sum as exponent", [&] { return Pow(x, Sum({y, I(1), I(1), I(1)})); },
         {"                                     (y + 1)",
          "                                    x"}},
        {"stacked rational", [&] { return Rat(12, 35); },
         {"                                       12",
          "                                      ----",
          "                                       35"}},
        {"one-row rationals", [&] { return Seq({Rat(1, 2), Rat(1, 23)}); },
         {"                                   1/2, 1/23"}},
        {"negative rational", [&] { return Rat(-12, 35); },
         {"                                        12",
          "                                     - ----",
          "                                        35"}},
        {"product with a denominator", [&] { return Prod({a, I(1), b, I(-1), c, I(-2)}); },
         {"                                        a",
          "                                      ----",
          "                                         2",
          "                                      b c"}},
        {"one-character quotient", [&] { return Prod({x, I(-1), y, I(1)}); },
         {"                                      y/x"}},
        {"power over a power", [&] { return Prod({x, I(2), Sum({y, I(1), I(1), I(1)}), I(-3)}); },
         {"                                        2",
          "                                       x",
          "                                    --------",
          "                                           3",
          "                                    (y + 1)"}},
        {"sum in a numerator", [&] { return Prod({Sum({x, I(1), y, I(1)}), I(1), Sum({x, I(1), y, I(-1)}), I(-1), z, I(1)}); },
         {"                                   (x + y) z",
          "                                   ---------",
          "                                     x - y"}},
        {"negative coefficient", [&] { return Sum({x, I(1), y, I(-2)}); },
         {"                                    x - 2 y"}},
        {"minus a sum", [&] { return Sum({a, I(1), Sum({b, I(1), c, I(1)}), I(-1)}); },
         {"                                  a - (b + c)"}},
        {"signs and rationals", [&] { return Sum({x, I(-1), y, Rat(1, 2), I(1), Rat(-3, 4)}); },
         {"                               - x + 1/2 y - 3/4"}},
        {"coefficient over factors", [&] { return Sum({Prod({x, I(-1), y, I(-2)}), I(3), I(1), I(1)}); },
         {"                                      3",
          "                                    ---- + 1",
          "                                       2",
          "                                    x y"}},
        {"negative rational over a power", [&] { return Sum({Prod({x, I(-2)}), Rat(-2, 3)}); },
         {"                                         2",
          "                                     - ----",
          "                                          2",
          "                                       3 x"}},
        {"float coefficient", [&] { return Sum({Pow(x, I(2)), I(1), x, Flt(-25, -1)}); },
         {"                                    2",
          "                                   x  - 2.5 x"}},
        {"nested parentheses", [&] { return Pow(Prod({Sum({a, I(1), b, I(1)}), I(1), c, I(-1)}), I(2)); },
         {"                                    /a + b\\2",
          "                                    |-----|",
          "                                    \\  c  /"}},
        {"fraction as argument", [&] { return Call("f", {Prod({Sum({a, I(1), b, I(1)}), I(1), c, I(-1)})}); },
         {"                                      a + b",
          "                                    f(-----)",
          "                                        c"}},
        {"equation with a fraction", [&] { return Node(EQUATION, {a, Prod({b, I(1), Sum({c, I(1), I(1), I(1)}), I(-1)})}); },
         {"                                         b",
          "                                   a = -----",
          "                                       c + 1"}},
        {"floats", [&] { return Seq({Flt(125, -3), Flt(125, -1), Flt(12, 2), Flt(5, -3)}); },
         {"                            .125, 12.5, 1200., .005"}},
        {"raised power of ten", [&] { return Flt(5, -9); },
         {"                                         -8",
          "                                    .5*10"}},
        {"series with an order term", [&] { return Series(x, {{I(1), 0}, {I(1), 1}, {Rat(1, 2), 2}, {Call("O", {I(1)}), 3}}); },
         {"                                          2      3",
          "                             1 + x + 1/2 x  + O(x )"}},
        {"list and relations", [&] { return List({Node(EQUATION, {a, b}), Node(LESSTHAN, {a, b}), Node(ASSIGN, {a, b})}); },
         {"                             [a = b, a < b, a := b]"}},
    };
    // Each builder is wrapped so that remake runs after ExpectPictures has emptied the area and
    // before the DAG is built. The old builder is captured by value: a reference to pc.make would
    // make the wrapper call itself, and a reference to the local make would dangle. Capturing
    // remake by reference is fine, since the cases run before this test returns.
    for (auto& pc : cases) {
        auto make = pc.make;
        pc.make = [make, &remake] {
            remake();
            return make();
        };
    }
    ExpectPictures(cases);
}

// A sum is broken before a sign, and its further rows are indented with an empty row between them.
// A name has no such place to break, so it is cut: 78 characters and a backslash fill the 79
// columns, and the other 22 follow without indentation.
TEST_F(CharFmtTest, WideResultContinuesOnIndentedRows) {
    ExpectPictures({
        {"thirty terms", [] { return LongSum(30); },
         {"  x1 + 2 x2 - x3 + 4 x4 + 5 x5 - x6 + 7 x7 + 8 x8 - x9 + 10 x10 + 11 x11 - x12",
          "",
          "       + 13 x13 + 14 x14 - x15 + 16 x16 + 17 x17 - x18 + 19 x19 + 20 x20 - x21",
          "",
          "       + 22 x22 + 23 x23 - x24 + 25 x25 + 26 x26 - x27 + 28 x28 + 29 x29 - x30"}},
        {"name longer than a row", [] { return Nm(std::string(100, 'q').c_str()); },
         {std::string(78, 'q') + "\\", std::string(22, 'q')}},
    });
}

// A subexpression is shared when the same node is used more than once, so the cases pass one
// pointer several times. Whether it becomes a label depends on both its width and its number of
// uses. In the chain of shared sums %1 stands for x[2] and %2 for x[4], and the result is x[6]
// written with %2.
TEST_F(CharFmtTest, SharedSubexpressionsBecomeLabels) {
    ExpectPictures({
        {"four times, wide enough",
         [] {
             DAG s = Sum4();
             return Call("f", {s, s, s, s});
         },
         {"                               f(%1, %1, %1, %1)",
          "",
          "%1 :=                   alpha + beta + gamma + delta"}},
        {"three times, not wide enough",
         [] {
             DAG s = Sum4();
             return Call("f", {s, s, s});
         },
         {"         f(alpha + beta + gamma + delta, alpha + beta + gamma + delta,",
          "",
          "             alpha + beta + gamma + delta)"}},
        {"three times, twice as wide",
         [] {
             DAG s = Sum6();
             return Call("f", {s, s, s});
         },
         {"                                 f(%1, %1, %1)",
          "",
          "%1 :=           alpha + beta + gamma + delta + epsilon + zeta"}},
        {"a label inside a label",
         [] {
             // inner is 7 + 3 + 7 + 3 + 7 = 27 characters wide and is reached five times, four of
             // them through outer. It gets the lower number, so the definition of %2 can use %1,
             // which is defined above it.
             DAG inner = Sum({Nm("aaaaaaa"), I(1), Nm("bbbbbbb"), I(1), Nm("ccccccc"), I(1)});
             DAG outer = Prod({inner, I(1), Nm("yyyyyyyyyyyyyyyyy"), I(1)});
             return Call("g", {outer, outer, outer, outer, inner});
         },
         {"                             g(%2, %2, %2, %2, %1)",
          "",
          "%1 :=                    aaaaaaa + bbbbbbb + ccccccc",
          "",
          "%2 :=                       %1 yyyyyyyyyyyyyyyyy"}},
        {"a chain of shared sums", [] { return SharedSum(6); },
         {"                          (%2 + %2 y) + (%2 + %2 y) y",
          "",
          "%1 :=                      (x + x y) + (x + x y) y",
          "",
          "%2 :=                    (%1 + %1 y) + (%1 + %1 y) y"}},
    });

    // The DAG is the one that gave three times %1 with labelling on. Here the sum is written out
    // three times, which shows that the switch and not the width decides.
    labelling = 0;
    ExpectPictures({{"labelling off",
                     [] {
                         DAG s = Sum6();
                         return Call("f", {s, s, s});
                     },
                     {"              f(alpha + beta + gamma + delta + epsilon + zeta,",
                      "",
                      "                  alpha + beta + gamma + delta + epsilon + zeta,",
                      "",
                      "                  alpha + beta + gamma + delta + epsilon + zeta)"}}});
}

TEST_F(CharFmtTest, LabelsStayReadableForTheParser) {
    // Four uses of the narrow sum and three of the wide one are both enough for a label, so s
    // becomes %1 and t becomes %2.
    DAG s = Sum4(), t = Sum6();
    DAG d = Call("f", {s, s, s, s, t, t, t});
    Picture(d);
    ASSERT_EQ(nlabels, 2);
    // The labelled DAGs survive the next parse request in the label area.
    freearea(&dagarea);
    resettables();
    // The comparisons below read s itself after the DAG area was emptied. That works only because
    // printing moved the storage behind s into the label area.
    DAG first = IGetlabel(I(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], s[0]);
    EXPECT_EQ(fld(first, 1), fld(s, 1));
    EXPECT_NE(IGetlabel(I(2)), nullptr);
    // Two labels exist, so 3 is the first number past the end and 0 lies before the first. Both
    // give null, as does 12345, but for that one the error text is checked as well.
    EXPECT_EQ(IGetlabel(I(3)), nullptr);
    EXPECT_EQ(IGetlabel(I(0)), nullptr);
    captured.clear();
    EXPECT_EQ(IGetlabel(I(12345)), nullptr);
    EXPECT_EQ(captured, "Error, label number too large.");

    // A result without labels keeps the old table; initlabtab forgets it.
    Picture(Nm("x"));
    EXPECT_NE(IGetlabel(I(1)), nullptr);
    initlabtab();
    EXPECT_EQ(IGetlabel(I(1)), nullptr);
}

// How many of the DAGs lie in the area.
std::size_t Held(const Area* area, std::vector<const Word*> dags) {
    // The pointers are sorted by address before area_holds gets them. They may point into
    // different blocks, for which plain < on pointers gives no specified order, so the comparison
    // goes through integers. The vector is taken by value, so sorting leaves the caller's order
    // alone.
    std::sort(dags.begin(), dags.end(), [](const Word* x, const Word* y) {
        return reinterpret_cast<std::uintptr_t>(x) < reinterpret_cast<std::uintptr_t>(y);
    });
    return area_holds(area, dags.data(), dags.size());
}

// A labelled result moves into the label area when it is printed; printed
// again and again from there (parse requests in between), it stays there
// with its labels, and every print is the same.  The result spans many
// chunks, so that reading it after its area was given back is seen.
TEST_F(CharFmtTest, ALabelledResultPrintsAgainFromTheLabelArea) {
    DAG s = Sum4(), t = Sum6();
    // The sequence has 1000 fields after its header word, filled with names of more than 30
    // characters. Its length also makes the picture longer than 500 rows, which is checked before
    // the repeated prints.
    DAG names = Newl2(1001, EXPSEQ);
    for (Word i = 1; i <= 1000; ++i) setfld(names, i, Nm(("n" + std::to_string(i) + std::string(30, 'q')).c_str()));
    DAG d = Call("f", {s, s, s, s, t, t, t, Node(LIST, {names})});
    const std::vector<std::string> first = Picture(d);
    ASSERT_EQ(nlabels, 2);
    ASSERT_GT(first.size(), 500u);
    // The first print happened above, so this loop starts at 2. Each round empties the DAG area
    // before it reads d again, so d, s and t must already lie in the label area, and the print
    // must not give that storage back while it still reads from it.
    for (int i = 2; i <= 5; ++i) {
        freearea(&dagarea);
        resettables();
        EXPECT_EQ(Picture(d), first) << i;
        EXPECT_EQ(Held(&labelarea, {d, s, t}), 3u) << i;
        ASSERT_EQ(nlabels, 2);
        DAG second = IGetlabel(I(2));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second[0], t[0]);
    }
}

// A result kept in an area of its caller's (as an output region keeps its
// expression) leaves the DAG area in place however often it is printed:
// what is being built there (a statement the parser has not finished)
// survives, and the labels read from the caller's area.
TEST_F(CharFmtTest, AResultInItsOwnAreaMovesNoArea) {
    // CopyDAG puts the result into this area while pending stays in the DAG area. If printing kept
    // moved areas around, pending would no longer be found in dagarea, and label 1 would not be
    // found in own.
    Area own;
    initarea(&own, 0, "SM_DAG");
    DAG s = Sum4();
    DAG kept = CopyDAG(Call("f", {s, s, s, s}), &own);
    DAG pending = Call("g", {Nm("x")});
    std::vector<std::string> first;
    for (int i = 1; i <= 3; ++i) {
        const std::vector<std::string> picture = Picture(kept);
        if (i == 1) first = picture;
        EXPECT_EQ(picture, first) << i;
        EXPECT_EQ(Held(&dagarea, {pending}), 1u) << i;
        ASSERT_EQ(nlabels, 1);
        EXPECT_EQ(Held(&own, {xppGetLabelledDAG(1)}), 1u) << i;
    }
    EXPECT_EQ(first.back(), "%1 :=                   alpha + beta + gamma + delta");
    // The label table still points into own at this stage, so it is emptied before the area is
    // freed. In the other order it would be left with a pointer to freed storage.
    initlabtab();
    freearea(&own);
}

// Labels of one result in both areas (a result built around a part of an
// earlier one): the label area keeps both areas' storage, so that every
// label survives the next parse request; the next result with labels only
// in the DAG area releases it again.
TEST_F(CharFmtTest, LabelsInBothAreasSurvive) {
    DAG s = Sum4();
    // This print moves s into the label area. The next result is built in the emptied DAG area
    // around that s and a new t, so its two labels start out in different areas.
    Picture(Call("f", {s, s, s, s}));
    freearea(&dagarea);
    resettables();
    ASSERT_EQ(Held(&labelarea, {s}), 1u);
    DAG t = Sum6();
    const std::vector<std::string> picture = Picture(Call("g", {s, s, s, s, t, t, t}));
    ASSERT_EQ(nlabels, 2);
    freearea(&dagarea);
    resettables();
    EXPECT_EQ(Held(&labelarea, {s, t}), 2u);
    DAG first = IGetlabel(I(1)), second = IGetlabel(I(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first[0], s[0]);
    EXPECT_EQ(second[0], t[0]);
    EXPECT_EQ(picture.back(), "%2 :=           alpha + beta + gamma + delta + epsilon + zeta");

    // Label u lies only in the DAG area, so nothing of the earlier result is needed any longer.
    // After the print the label area holds u.
    DAG u = Sum4();
    Picture(Call("h", {u, u, u, u}));
    EXPECT_EQ(Held(&labelarea, {u}), 1u);
}

// The counting walk as the labeller defines it, one visit per path.
void CountByPaths(const Word* d, bool top, std::map<const Word*, long long>& n) {
    if (d == nullptr) return;
    const Word L = length_of(d);
    // The walk starts at field from and stops at the node's length, so a node too short for its
    // type is not read past its end. A step of 1 takes all fields, 2 takes every second one, and
    // 99 takes just the first of a short node.
    auto walk = [&](Word from, Word step) {
        for (Word i = from; i < L; i += step) CountByPaths(fld(d, i), false, n);
    };
    switch (type_of(d)) {
    case NAME:
        // A name is counted only as the whole result and only when its value is a table. A name
        // inside an expression ends the path, since its value is not part of what is printed.
        if (top && name_value(d) != nullptr && type_of(name_value(d)) == TABLE) {
            ++n[d];
            CountByPaths(name_value(d), false, n);
        }
        break;
    case PROD: case SUM: case EXPSEQ: case LIST: case SET: ++n[d]; walk(1, 1); break;
    // Field 1 is the series variable, followed by pairs of coefficient and exponent. The
    // coefficients are therefore at fields 2, 4 and so on, and variable and exponents are not
    // counted.
    case SERIES: ++n[d]; walk(2, 2); break;
    case UNEVAL: case NOT: ++n[d]; walk(1, 99); break;
    case TABLE: ++n[d]; CountByPaths(fld(d, 3), false, n); break;
    // A hash bucket holds pairs of key and entry and ends at the first zero key. The key is a bare
    // word and not a DAG, so only the entry is followed. Buckets and the bucket table get no count
    // of their own.
    case HASH:
        for (Word i = 1; i + 1 < L && d[i] != 0; i += 2) CountByPaths(fld(d, i + 1), false, n);
        break;
    case HASHTAB:
        for (Word i = 1; i < L; ++i) CountByPaths(fld(d, i), false, n);
        break;
    case TABLEREF: case CATENATE: case POWER: case FUNCTION: case EQUATION: case INEQUAT: case LESSEQ:
    case LESSTHAN: case AND: case OR: case RANGE: case ASSIGN:
        ++n[d];
        walk(1, 1);
        break;
    default:
        break;
    }
}

TEST_F(CharFmtTest, ReferenceCountsEqualOnePerPath) {
    DAG x = Nm("x"), y = Nm("y");
    DAG s = Sum({x, I(1), y, I(2)});
    DAG p = Pow(s, s);
    DAG hash = Node(HASH, {nullptr, p, nullptr, nullptr});
    hash[1] = 7;  // a key word
    // The bucket is entered twice and p holds s twice, so one visit to the table counts p twice
    // and s four times. In the case "table entries" the table is reached three times, which gives
    // 3 for the table, 6 for p and 12 for s.
    DAG table = Node(TABLE, {Seq({}), Nm("false"), Node(HASHTAB, {hash, nullptr, hash})});
    DAG tname = Nm("T");
    tname[1] = dagref(table) | 2;  // assigned-value mark
    std::vector<std::pair<const char*, DAG>> cases = {
        {"shared sums", SharedSum(8)},
        {"shared power", Call("f", {p, Node(EQUATION, {p, s}), List({s, s}), Node(NOT, {p})})},
        {"series coefficients", Series(x, {{p, 1}, {p, 2}, {s, 3}})},
        {"table entries", Seq({table, table, Node(UNEVAL, {table})})},
        {"name of a table at the top", tname},
    };
    // CountByPaths enters a table behind a top-level name without asking this flag, so the flag is
    // set for the comparison and cleared at the end of the test.
    explcall = 1;
    for (const auto& [what, d] : cases) {
        std::map<const Word*, long long> expect;
        CountByPaths(d, true, expect);
        // Formatting is started anew for each case because p and s occur in several of them.
        // Counts carried over from one case would not match expect, which starts empty each time.
        StartFormatting();
        CountReferences(d);
        for (const auto& [node, count] : expect) {
            const SymEntry* e = Lookup(node);
            ASSERT_NE(e, nullptr) << what;
            EXPECT_EQ(e->value, count) << what;
        }
    }
    explcall = 0;
}

TEST_F(CharFmtTest, DeepSharingPrintsInLinearTime) {
    // 2^200 paths lead to x[0]; walking them would never end, and the path
    // counts saturate long before the top: x[2], x[4], ... x[198] are labels.
    const auto t0 = std::chrono::steady_clock::now();
    // With 99 labels, %99 stands for x[198], so the result x[200] is two levels over it, and the
    // last definition is two levels over %98, which is x[196].
    const Lines pic = Picture(SharedSum(200));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(nlabels, 99);
    EXPECT_EQ(pic.front(), "                        (%99 + %99 y) + (%99 + %99 y) y");
    EXPECT_EQ(pic.back(), "%99 :=                 (%98 + %98 y) + (%98 + %98 y) y");
}

// The finished picture of a result, as prt lays it out.
const Box* Finished(DAG d) {
    StartFormatting();
    if (labelling) {
        LabelDAG(d);
        StoreLabels();
    }
    Box* box = Format(0, d);
    // The lower bound of 0 is for a box wider than the screen, whose centred position would be
    // negative. At width 40 a box of 17 columns starts at column 12.
    box->x = std::max(0, (scrwidth - box->width + 1) / 2);
    return FinishLabelling(box);
}

Lines Paint(const Box* box, std::size_t bandbytes) {
    // The callback is a lambda without captures, so it reaches the local vector through this
    // static pointer, which is set anew on every call and is of use only while PaintLines runs.
    // Rows arrive as pointer and length, and the string is built from both.
    static Lines* out;
    Lines lines;
    out = &lines;
    PaintLines(box, bandbytes, [](const char* t, int n) { out->emplace_back(t, static_cast<std::size_t>(n)); });
    return lines;
}

TEST_F(CharFmtTest, BandsPaintLikeOneBand) {
    scrwidth = 40;
    DAG terms = Newl2(2 * 150 + 1, SUM);
    // The terms take turns by i % 4: a plain name, a fraction with a square below, the cube of a
    // parenthesised fraction, and a name with the coefficient -5/12. Their boxes differ in height,
    // so bands of a few rows cut through the middle of them.
    for (int i = 0; i < 150; ++i) {
        DAG t = Nm(("v" + std::to_string(i)).c_str());
        if (i % 4 == 1) t = Prod({t, I(-1), Nm("w"), I(-2)});
        if (i % 4 == 2) t = Pow(Prod({Sum({t, I(1), I(1), I(1)}), I(1), Nm("u"), I(-1)}), I(3));
        setfld(terms, static_cast<Word>(2 * i + 1), t);
        setfld(terms, static_cast<Word>(2 * i + 2), i % 4 == 3 ? Rat(-5, 12) : I(i + 1));
    }
    DAG s = Sum6();
    // Using s three times adds a label, so the definition below the result is painted in bands
    // too.
    DAG d = Seq({terms, s, s, s});
    const Box* box = Finished(d);
    const std::size_t W = static_cast<std::size_t>(box->width);
    ASSERT_GT(box->height, 200);
    // A buffer of width times height holds the whole picture as one band and gives the rows that
    // the smaller bands must reproduce.
    const Lines whole = Paint(box, W * static_cast<std::size_t>(box->height));
    for (std::size_t rows : {1, 2, 3, 7, 8, 64}) EXPECT_EQ(Paint(box, W * rows), whole) << rows << " rows a band";
    // The buffer has room for three rows and all but one byte of a fourth. The incomplete row must
    // not be used, so the rows still have to equal those of whole bands.
    EXPECT_EQ(Paint(box, W * 3 + W - 1), whole) << "a band of a partial row";
}

TEST_F(CharFmtTest, ExtremeWidthsStayInBounds) {
    // The DAG is built inside the innermost loop, after the area was emptied, because no DAG from
    // an earlier round is left. The seven shapes cover powers of fractions, long sums, floats, an
    // overlong name, labels, a series and a sequence with an empty member.
    auto make = [](int which) -> DAG {
        DAG x = Nm("x"), y = Nm("y");
        switch (which) {
        case 0: return Pow(Prod({Sum({x, I(1), y, I(1)}), I(1), Nm("c"), I(-1)}), I(2));
        case 1: return LongSum(40);
        case 2: return Flt(5, -9);
        case 3: return Nm(std::string(300, 'n').c_str());
        case 4: { DAG s = Sum6(); return Call("f", {s, s, s, s}); }
        case 5: return Series(x, {{Rat(12, 35), 2}, {Call("O", {I(1)}), 3}});
        default: return Seq({Rat(-12345, 678), Prod({x, I(-1), y, I(-2)}), Seq({})});
        }
    };
    for (int width : {0, 1, 2, 3, 4, 7, 9999}) {
        for (int indent : {0, 3, 9999}) {
            for (int which = 0; which < 7; ++which) {
                scrwidth = width;
                indentamt = indent;
                freearea(&dagarea);
                resettables();
                const Lines pic = Picture(make(which));
                EXPECT_FALSE(pic.empty());
                for (const auto& line : pic) {
                    EXPECT_TRUE(line.empty() || line.back() != ' ') << width << "/" << indent << "/" << which;
                    for (char ch : line) EXPECT_TRUE(ch >= ' ' && ch < 127) << width << "/" << which;
                }
                // At this width the sum of 40 terms and the name of 300 characters need no break,
                // so one row is expected, whatever the indentation.
                if (width == 9999 && (which == 1 || which == 3)) {
                    EXPECT_EQ(pic.size(), 1u) << which;
                }
            }
        }
    }
}

TEST_F(CharFmtTest, ShortNodesPrintWithoutReadingPastThem) {
    const Word types[] = {RATIONAL, FLOAT, TABLEREF, CATENATE, POWER, PROD, SERIES, SUM, FUNCTION, UNEVAL,
                          EQUATION, AND, NOT, OR, LIST, SET, RANGE, ASSIGN, TABLE};
    for (Word t : types) {
        // The length includes the header word, so a node of length 1 has no operands at all. With
        // 19 types, 4 lengths and both ways of filling, 152 nodes are tried.
        for (Word len = 1; len <= 4; ++len) {
            for (bool empty : {false, true}) {
                DAG x = Nm("x");
                DAG d = Newl2(len, t);
                for (Word i = 1; i < len && !empty; ++i) setfld(d, i, i == 1 ? x : I(2));
                // The node is printed alone, in a list, as a term, in the call forms Sum and
                // MATRIX, and below an equation, since the surroundings decide which code looks at
                // its fields. No picture is compared; the point is that printing returns.
                Picture(Seq({d, Node(LIST, {d}), Sum({d, I(1), x, I(1)}), Call("Sum", {d, Node(EQUATION, {x, d})}),
                             Call("MATRIX", {List({d, List({d})})})}));
            }
        }
    }
    // Numbers whose parts are not integers.
    DAG x = Nm("x");
    Picture(Seq({Node(RATIONAL, {x, x}), Node(FLOAT, {x, I(3)}), Node(FLOAT, {I(3), x}), Sum({x, Node(FLOAT, {x, x})})}));
}

TEST_F(CharFmtTest, TextBoxesCutAtTheUsableWidth) {
    // At width 20 a cut row holds 19 characters and a backslash, so 40 characters give 19 + 19 +
    // 2. When a line end follows exactly 19 characters, the row ends there with neither a
    // backslash nor an empty row after it.
    scrwidth = 20;
    struct Case {
        const char* what;
        std::string text;
        Lines rows;
        bool multiline;
    } cases[] = {
        {"short text", "abc", {"abc"}, false},
        {"embedded line end", "ab\ncdef", {"ab", "cdef"}, true},
        {"twice the width", std::string(40, 'z'),
         {std::string(19, 'z') + "\\", std::string(19, 'z') + "\\", "zz"}, true},
        {"cut just before a line end", std::string(19, 'z') + "\nq", {std::string(19, 'z'), "q"}, true},
        {"control characters", "a\tb\nc", {"a b", "c"}, true},
    };
    for (const auto& c : cases) {
        const Box* b = StrBox(c.text.c_str());
        EXPECT_EQ(Paint(b, 1000), c.rows) << c.what;
        EXPECT_EQ((b->flags & BOX_MULTILINE) != 0, c.multiline) << c.what;
    }
}

TEST_F(CharFmtTest, PrintModes) {
    // The service functions are lambdas without captures, so what they count and return has to
    // live in statics. The counters are set to zero by hand because statics outlast a single run
    // of the test.
    static int inits[2], reinits, typeset_result;
    inits[0] = inits[1] = reinits = 0;
    wsservices.init_output = [](int kind, DAG) -> Area* {
        ++inits[kind & 1];
        return nullptr;
    };
    wsservices.reinit_output = [] { ++reinits; };
    wsservices.xppFormat = [](int, DAG) { return typeset_result; };
    DAG x = Nm("x");

    pprint = 0;
    captured.clear();
    prt(Pow(x, I(2)), 0);
    EXPECT_EQ(captured, "x^2\n");
    EXPECT_EQ(inits[0], 1);

    // With the explicit-call flag a name whose value is a procedure shows
    // the procedure, on one line and in characters.
    DAG f = Nm("f");
    DAG proc = Node(PROC, {Seq({x}), Seq({}), Seq({}), Seq({}), x, Seq({}), Seq({})});
    f[1] = dagref(proc) | 2;
    // The procedure must appear with flag 1 and stay hidden with flag 0 in both print modes.
    // Searching for the word proc is enough, as the name f does not contain it.
    for (int mode : {0, 1}) {
        pprint = mode;
        captured.clear();
        prt(f, 1);
        EXPECT_NE(captured.find("proc"), std::string::npos) << mode << ": " << captured;
        captured.clear();
        prt(f, 0);
        EXPECT_EQ(captured.find("proc"), std::string::npos) << mode << ": " << captured;
    }

    pprint = 1;
    captured.clear();
    prt(x, 0);
    EXPECT_EQ(captured, "\n                                       x\n");

    // The counters are cleared once for the two prints that follow, the typeset one and the one
    // that falls back to characters. The value 1 expected for inits[1] below is therefore the
    // total of both.
    inits[0] = inits[1] = 0;
    pprint = 2;
    typeset_result = 0;  // typeset: nothing in characters
    captured.clear();
    prt(Pow(x, I(2)), 0);
    EXPECT_EQ(captured, "");
    EXPECT_EQ(reinits, 0);

    typeset_result = 1;  // the typesetter fails: same region, characters
    EXPECT_EQ(Picture(Pow(x, I(2))), (Lines{"                                        2",
                                            "                                       x"}));
    EXPECT_EQ(reinits, 1);
    EXPECT_EQ(inits[1], 1);

    // Starting the output region sets the width from the window; the band
    // buffer, sized before, must still hold a line of the new width.
    pprint = 1;
    // The width is 10 when the print begins and becomes 9999 inside init_output. The sum of 600
    // terms then fits on a single row of more than 5000 characters, which a buffer sized for the
    // old width could not hold.
    scrwidth = 10;
    wsservices.init_output = [](int, DAG) -> Area* {
        scrwidth = 9999;
        return nullptr;
    };
    const Lines wide = Picture(LongSum(600));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_GT(wide[0].size(), 5000u);
}

}  // namespace
}  // namespace charfmt

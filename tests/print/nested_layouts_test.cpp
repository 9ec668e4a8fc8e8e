// Character pictures of the special layouts (sum, product and integral
// signs, limits, matrices) nested in their own bounds and operands, from a
// few levels deep to beyond the formatter's nesting limit of 3,000 levels,
// against the pictures recorded in tests/print/data/nested_layouts.txt.
// Derivatives of derivatives are here too: their layout takes in the whole
// chain of variables below it.
//
// A layout whose bound has grown too wide gives up and the call is printed
// in its plain form; near the nesting limit the plain form, which nests the
// bound three levels deeper, shows fewer levels than the layout's attempt
// did.  These pictures pin down both.
//
// NYRA_WRITE_NESTED_LAYOUTS=1 adds the pictures of the present code for
// headings the file does not have yet, keeping the recorded ones, instead
// of comparing with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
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

const char* const kFile = NYRA_SOURCE_DIR "/tests/print/data/nested_layouts.txt";

DAG Indexed(const char* stem, int i) { return Nm((std::string(stem) + std::to_string(i)).c_str()); }
DAG Call2(const char* f, DAG a, DAG b) { return Node(FUNCTION, {Nm(f), Seq({a, b})}); }

struct Shape {
    std::string name;
    std::vector<int> depths;
    std::function<DAG(DAG, int)> wrap;  // the level i around the result d below it
};

std::vector<Shape> Shapes() {
    const std::vector<int> deep = {2, 10, 30, 36, 40, 60, 200, 745, 760, 1000, 3100};
    // One sum shared by every level: its box is kept and copied.  It is made
    // with the first level, since every picture starts from an empty DAG
    // area.
    auto shared = std::make_shared<DAG>();
    auto shared_sum = [shared](int i) {
        if (i == 1) *shared = Node(SUM, {Nm("y"), I(1), Nm("z"), I(-2)});
        return *shared;
    };
    auto shared_call = [shared](int i) {
        if (i == 1) *shared = Call("h", {Nm("t"), I(2)});
        return *shared;
    };
    // A variable shared by every level: laid out once, deep in the chain,
    // and copied from the table by every level above.
    auto shared_var = [shared](int i) {
        if (i == 1) *shared = Call("g", {Nm("i")});
        return *shared;
    };
    auto shared_var_sum = [shared](int i) {
        if (i == 1) *shared = Node(SUM, {Nm("i"), I(1), Nm("j"), I(1)});
        return *shared;
    };
    return {
        {"sums in upper bounds", deep, [](DAG d, int) { return Call2("sum", Nm("x"), Eq(Nm("i"), Range(I(1), d))); }},
        {"sums in lower bounds", deep, [](DAG d, int) { return Call2("sum", Nm("x"), Eq(Nm("i"), Range(d, Nm("n")))); }},
        {"sums in equation bounds", deep, [](DAG d, int) { return Call2("sum", Nm("x"), Eq(Nm("i"), d)); }},
        {"sums in summands", deep, [](DAG d, int i) { return Call2("sum", d, Eq(Indexed("i", i), Range(I(1), Nm("n")))); }},
        {"sums of long names in upper bounds", deep,
         [](DAG d, int i) { return Call2("Sum", Indexed("a_rather_long_name_", i), Eq(Nm("k"), Range(I(0), d))); }},
        {"sums of a shared sum in upper bounds", deep,
         [=](DAG d, int i) {
             DAG s = shared_sum(i);
             return Call2("sum", s, Eq(Nm("i"), Range(s, d)));
         }},
        {"products in upper bounds", deep,
         [](DAG d, int) { return Call2("product", Nm("x"), Eq(Nm("i"), Range(I(1), d))); }},
        {"integrals in upper limits", deep, [](DAG d, int) { return Call2("int", Nm("x"), Eq(Nm("x"), Range(I(0), d))); }},
        {"integrals in lower limits", deep, [](DAG d, int) { return Call2("int", Nm("x"), Eq(Nm("x"), Range(d, I(1)))); }},
        {"integrals in integrands", deep, [](DAG d, int i) { return Call2("int", d, Indexed("x", i)); }},
        {"limits in points", deep, [](DAG d, int) { return Call2("limit", Nm("x"), Eq(Nm("x"), d)); }},
        {"limits from the right in points", deep,
         [](DAG d, int) { return Node(FUNCTION, {Nm("limit"), Seq({Nm("f"), Eq(Nm("t"), d), Nm("right")})}); }},
        {"sums, products and integrals in turn in upper bounds", deep,
         [](DAG d, int i) {
             static const char* const names[] = {"sum", "Product", "int"};
             return Call2(names[i % 3], Indexed("y", i), Eq(Nm("j"), Range(I(1), d)));
         }},
        {"derivatives in one variable", deep, [](DAG d, int) { return Call2("diff", d, Nm("x")); }},
        {"derivatives in distinct variables", deep, [](DAG d, int i) { return Call2("diff", d, Indexed("x", i)); }},
        {"derivatives in runs of three variables", deep,
         [](DAG d, int i) { return Call2("Diff", d, Indexed("v", (i + 2) / 3)); }},
        {"derivatives of a long function", deep,
         [](DAG d, int i) {
             if (i == 1) {
                 const char* c = "a_rather_long_coefficient_";
                 d = Node(SUM, {Indexed(c, 1), I(1), Indexed(c, 2), I(-1), Indexed(c, 3), I(1), Indexed(c, 4), I(2),
                                Indexed(c, 5), I(1), Indexed(c, 6), I(-3)});
             }
             return Call2("diff", d, Indexed("t", i % 7));
         }},
        // Variables that are not names: the level of such a variable prints
        // in the plain form at once, the levels around it take it in.
        {"derivatives with a call as the innermost variable", deep,
         [](DAG d, int i) { return Call2("diff", d, i == 1 ? Call("g", {Nm("x")}) : Indexed("x", i)); }},
        {"derivatives in calls and names in turn", deep,
         [](DAG d, int i) { return Call2("diff", d, i % 2 ? Call("g", {Indexed("x", i)}) : Indexed("x", i)); }},
        {"derivatives in indexed names, powers and names in turn", deep,
         [](DAG d, int i) {
             if (i % 3 == 0) return Call2("diff", d, Node(TABLEREF, {Nm("x"), I(i)}));
             if (i % 3 == 1) return Call2("diff", d, Node(POWER, {Indexed("x", i), I(2)}));
             return Call2("diff", d, Indexed("x", i));
         }},
        {"derivatives in runs of one shared call", deep,
         [=](DAG d, int i) {
             DAG s = shared_call(i);
             return Call2("Diff", d, i % 4 == 0 ? Indexed("x", i) : s);
         }},
        {"derivatives, integrals and sums in turn", deep,
         [](DAG d, int i) {
             if (i % 3 == 0) return Call2("int", d, Indexed("x", i));
             if (i % 3 == 1) return Call2("diff", d, Indexed("x", i));
             return Call2("sum", Indexed("y", i), Eq(Nm("j"), Range(I(1), d)));
         }},
        // Variables and integrands that are short rows rather than names.
        {"sums with a call as the variable in lower bounds", deep,
         [](DAG d, int) { return Call2("sum", Nm("x"), Eq(Call("g", {Nm("i")}), Range(d, Nm("n")))); }},
        {"products with an indexed variable in lower bounds", deep,
         [](DAG d, int) { return Call2("product", Nm("x"), Eq(Node(TABLEREF, {Nm("i"), Seq({I(1)})}), Range(d, Nm("n")))); }},
        {"sums with calls and powers in turn as the variable in lower bounds", deep,
         [](DAG d, int i) {
             DAG v = i % 3 == 0 ? Node(POWER, {Nm("i"), I(2)}) : Call("g", {Indexed("i", i % 5), I(i % 2)});
             return Call2("sum", Nm("x"), Eq(v, Range(d, Nm("n"))));
         }},
        {"integrals of a call in lower limits", deep,
         [](DAG d, int) { return Call2("int", Call("g", {Nm("x")}), Eq(Nm("x"), Range(d, I(1)))); }},
        {"integrals of calls of calls in upper limits", deep,
         [](DAG d, int i) { return Call2("int", Call("g", {Call("h", {Indexed("x", i % 4)})}), Eq(Nm("x"), Range(I(0), d))); }},
        {"sums of a sum in upper bounds", deep,
         [](DAG d, int) { return Call2("sum", Node(SUM, {Nm("x"), I(1), Nm("y"), I(1)}), Eq(Nm("i"), Range(I(1), d))); }},
        {"integrals of a product in lower limits", deep,
         [](DAG d, int) { return Call2("int", Node(PROD, {Nm("x"), I(2), Nm("y"), I(-1)}), Eq(Nm("x"), Range(d, I(1)))); }},
        {"sums with a sum as the variable in lower bounds", deep,
         [](DAG d, int) { return Call2("sum", Nm("x"), Eq(Node(SUM, {Nm("i"), I(1), Nm("j"), I(1)}), Range(d, Nm("n")))); }},
        {"sums of an integral in upper bounds", deep,
         [](DAG d, int) { return Call2("sum", Call2("int", Nm("y"), Eq(Nm("y"), Range(I(0), I(1)))), Eq(Nm("i"), Range(I(1), d))); }},
        {"limits of a derivative in points", deep,
         [](DAG d, int) { return Call2("limit", Call2("diff", Nm("f"), Nm("x")), Eq(Nm("x"), d)); }},
        {"integrals of a sum in lower limits", deep,
         [](DAG d, int) { return Call2("int", Call2("sum", Nm("k"), Eq(Nm("k"), Range(I(1), Nm("n")))), Eq(Nm("x"), Range(d, I(1)))); }},
        {"sums with a power as the variable in lower bounds", deep,
         [](DAG d, int) { return Call2("sum", Nm("x"), Eq(Node(POWER, {Nm("i"), I(2)}), Range(d, Nm("n")))); }},
        {"sums of a power in upper bounds", deep,
         [](DAG d, int) { return Call2("sum", Node(POWER, {Nm("x"), I(2)}), Eq(Nm("i"), Range(I(1), d))); }},
        {"products with a power of an indexed name as the variable in upper bounds", deep,
         [](DAG d, int i) {
             DAG v = Node(POWER, {Node(TABLEREF, {Nm("i"), Seq({I(1)})}), Indexed("k", i % 3)});
             return Call2("product", Nm("x"), Eq(v, Range(I(1), d)));
         }},
        {"integrals of a power in lower limits", deep,
         [](DAG d, int) { return Call2("int", Node(POWER, {Nm("x"), I(2)}), Eq(Nm("x"), Range(d, I(1)))); }},
        {"integrals of a power of a call in upper limits", deep,
         [](DAG d, int i) {
             return Call2("int", Node(POWER, {Call("g", {Nm("x")}), Indexed("p", i % 2)}), Eq(Nm("x"), Range(I(0), d)));
         }},
        {"products with an indexed variable in upper bounds", deep,
         [](DAG d, int) { return Call2("product", Nm("x"), Eq(Node(TABLEREF, {Nm("i"), Seq({I(1)})}), Range(I(1), d))); }},
        {"sums with a shared call as the variable in lower bounds", deep,
         [=](DAG d, int i) { return Call2("sum", Nm("x"), Eq(shared_var(i), Range(d, Nm("n")))); }},
        {"products with a shared call as the variable in upper bounds", deep,
         [=](DAG d, int i) { return Call2("product", Nm("x"), Eq(shared_var(i), Range(I(1), d))); }},
        {"sums with a shared call as the variable in equation bounds", deep,
         [=](DAG d, int i) { return Call2("sum", Nm("x"), Eq(shared_var(i), d)); }},
        {"sums with a shared sum as the variable in lower bounds", deep,
         [=](DAG d, int i) { return Call2("sum", Nm("x"), Eq(shared_var_sum(i), Range(d, Nm("n")))); }},
        {"sums with a shared call and names in turn as the variable in lower bounds", deep,
         [=](DAG d, int i) {
             DAG v = shared_var(i);
             return Call2("Sum", Indexed("y", i % 3), Eq(i % 5 == 0 ? Indexed("k", i % 2) : v, Range(d, Nm("n"))));
         }},
        {"integrals of a shared call in lower limits", deep,
         [=](DAG d, int i) { return Call2("int", shared_var(i), Eq(Nm("x"), Range(d, I(1)))); }},
        {"integrals of a shared call in upper limits", deep,
         [=](DAG d, int i) { return Call2("int", shared_var(i), Eq(Nm("x"), Range(I(0), d))); }},
        {"integrals of a shared sum and names in turn in upper limits", deep,
         [=](DAG d, int i) {
             DAG f = shared_var_sum(i);
             return Call2("int", i % 7 == 0 ? Indexed("y", i % 2) : f, Eq(Indexed("t", i % 3), Range(Nm("a"), d)));
         }},
        {"sums of a shared call in upper bounds", deep,
         [=](DAG d, int i) { return Call2("sum", shared_var(i), Eq(Nm("i"), Range(I(1), d))); }},
        {"limits of a shared call in points", deep,
         [=](DAG d, int i) { return Call2("limit", shared_var(i), Eq(Nm("x"), d)); }},
        {"matrices in matrices", {2, 10, 16, 20, 22, 200, 800, 1500},
         [](DAG d, int i) { return Call("MATRIX", {List({List({d, Indexed("m", i)})})}); }},
        {"matrices of two rows in matrices", {2, 10, 16, 20, 200, 800, 1500},
         [](DAG d, int i) { return Call("MATRIX", {List({List({d}), List({Indexed("m", i)})})}); }},
    };
}

struct Setting {
    int width, indent;
};
const Setting kSettings[] = {{79, 4}, {37, 2}};

constexpr std::size_t kShownLines = 150;

// The shape nested depth levels deep, in a fresh DAG area, with the
// setting's width and indentation in force.
DAG Nested(const Shape& shape, int depth, const Setting& s) {
    scrwidth = s.width;
    indentamt = s.indent;
    freearea(&dagarea);
    resettables();
    DAG d = Nm("x0");
    for (int i = 1; i <= depth; ++i) d = shape.wrap(d, i);
    return d;
}

// Every picture, each under a heading line; a tall one by its size and
// digest.
std::string AllPictures() {
    std::ostringstream out;
    for (const Shape& shape : Shapes()) {
        for (int depth : shape.depths) {
            for (const Setting& s : kSettings) {
                const DAG d = Nested(shape, depth, s);
                out << "== " << shape.name << " of depth " << depth << " at width " << s.width << "\n";
                const auto lines = CharFmtTest::Picture(d);
                const std::string text = PictureText(lines);
                if (lines.size() <= kShownLines) {
                    out << text;
                    continue;
                }
                int cut = 0;  // levels shown as unprintable
                for (std::size_t at = text.find(kUnprintable); at != std::string::npos;
                     at = text.find(kUnprintable, at + 1))
                    ++cut;
                out << "(" << lines.size() << " lines, " << text.size() << " bytes, " << cut << " unprintable, digest "
                    << std::hex << Digest(text) << std::dec << ")\n";
            }
        }
    }
    // With labelling off every box on one line is kept and copied where its
    // node comes again, also the boxes that hold the cut text near the
    // nesting limit, which the levels above then show.
    const char* const unlabelled[] = {
        "sums in upper bounds", "sums in lower bounds", "products in upper bounds", "integrals in upper limits",
        "integrals in lower limits", "limits in points", "sums with a shared call as the variable in lower bounds",
        "sums, products and integrals in turn in upper bounds", "sums of a sum in upper bounds",
        "integrals of a product in lower limits", "sums with a sum as the variable in lower bounds",
        "sums of an integral in upper bounds", "limits of a derivative in points", "integrals of a sum in lower limits"};
    for (const Shape& shape : Shapes()) {
        if (std::find(std::begin(unlabelled), std::end(unlabelled), shape.name) == std::end(unlabelled)) continue;
        for (int depth : {30, 760, 1000, 3100}) {
            for (const Setting& s : kSettings) {
                const DAG d = Nested(shape, depth, s);
                out << "== " << shape.name << " of depth " << depth << " at width " << s.width
                    << " without labels\n";
                labelling = 0;
                const auto lines = CharFmtTest::Picture(d);
                labelling = 1;
                const std::string text = PictureText(lines);
                out << "(" << lines.size() << " lines, " << text.size() << " bytes, digest " << std::hex
                    << Digest(text) << std::dec << ")\n";
            }
        }
    }
    return out.str();
}

// With labelling off every box on one line is kept for the later uses of
// its node.  A result nested past the nesting limit shows the levels down
// to the limit and the cut text there, whatever lies below: the levels the
// picture never reaches cannot change it, and a part shared by every level
// shows cut only where the limit cuts it, not at every level that copied
// the box made there.
TEST_F(CharFmtTest, UnlabelledPicturesPastTheLimitDoNotDependOnTheLevelsNeverShown) {
    // The shapes whose levels are all alike (the level number names
    // nothing); those with a part shared by every level also at the narrow
    // width.
    const char* const alike[] = {
        "sums in upper bounds", "sums in lower bounds", "sums in equation bounds", "products in upper bounds",
        "integrals in upper limits", "integrals in lower limits", "limits in points",
        "sums with a call as the variable in lower bounds", "products with an indexed variable in lower bounds",
        "integrals of a call in lower limits", "sums of a power in upper bounds",
        "products with an indexed variable in upper bounds", "sums of a sum in upper bounds",
        "integrals of a product in lower limits", "sums with a sum as the variable in lower bounds",
        "sums of an integral in upper bounds", "limits of a derivative in points", "integrals of a sum in lower limits"};
    const char* const shared[] = {
        "sums of a shared sum in upper bounds", "sums with a shared call as the variable in lower bounds",
        "products with a shared call as the variable in upper bounds",
        "sums with a shared call as the variable in equation bounds",
        "sums with a shared sum as the variable in lower bounds", "integrals of a shared call in lower limits",
        "integrals of a shared call in upper limits", "limits of a shared call in points"};
    const auto listed = [](const auto& names, const std::string& name) {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    };
    for (const Shape& shape : Shapes()) {
        const bool is_shared = listed(shared, shape.name);
        if (!is_shared && !listed(alike, shape.name)) continue;
        for (const Setting& s : kSettings) {
            if (!is_shared && s.width != 79) continue;
            std::string pictures[2];
            for (int k = 0; k < 2; ++k) {
                const DAG d = Nested(shape, k == 0 ? 2000 : 3100, s);
                labelling = 0;
                pictures[k] = PictureText(CharFmtTest::Picture(d));
                labelling = 1;
            }
            int cut = 0;
            for (std::size_t at = pictures[1].find(kUnprintable); at != std::string::npos;
                 at = pictures[1].find(kUnprintable, at + 1))
                ++cut;
            // Where the limit cuts, the node there shows the cut text in
            // place of each of its operands.
            EXPECT_TRUE(cut >= 1 && cut <= 4) << shape.name << " at width " << s.width << ": " << cut << " cut";
            EXPECT_TRUE(pictures[0] == pictures[1])
                << shape.name << " at width " << s.width << ": "
                << std::count(pictures[0].begin(), pictures[0].end(), '\n') << " lines at depth 2000, "
                << std::count(pictures[1].begin(), pictures[1].end(), '\n') << " at 3100";
        }
    }
}

TEST_F(CharFmtTest, NestedSpecialLayoutsPrintTheRecordedPictures) {
    const std::string now = AllPictures();
    std::stringstream recorded;
    if (std::ifstream in(kFile, std::ios::binary); in) recorded << in.rdbuf();
    const auto got = Blocks(now);
    if (std::getenv("NYRA_WRITE_NESTED_LAYOUTS") != nullptr) {
        // Recorded pictures stay as they are; new headings take today's.
        std::map<std::string, std::string> kept;
        for (auto& [heading, picture] : Blocks(recorded.str())) kept.emplace(heading, picture);
        std::ofstream out(kFile, std::ios::binary);
        for (const auto& [heading, picture] : got) {
            const auto old = kept.find(heading);
            out << heading << "\n" << (old != kept.end() ? old->second : picture);
        }
        GTEST_SKIP() << "wrote " << kFile;
    }
    ASSERT_FALSE(recorded.str().empty()) << kFile;
    const auto want = Blocks(recorded.str());
    ExpectSameBlocks(got, want);
}

}  // namespace
}  // namespace charfmt

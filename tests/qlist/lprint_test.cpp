// The lister's printer variants, in the process: its quoting rules, text
// boxes, the cut before "!", and the remember-table queue.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "box.h"
#include "lineprint.h"
#include "lister.h"
#include "lister_fixture.h"
#include "lprint.h"
#include "printsettings.h"

namespace lister {

namespace {

class PrinterTest : public ListerTest {
protected:
    void SetUp() override {
        ListerTest::SetUp();
        use_for_areas();
        init_interface_areas();
        initio();
        init_printers(1);
        w_unit = open_memstream(&text_, &size_);
        printdirect = 1;
        lline = 0;
    }
    void TearDown() override {
        printdirect = 0;
        std::fclose(w_unit);
        w_unit = stdout;
        std::free(text_);
        areastorage = AreaStorage{};
        ListerTest::TearDown();
    }
    // What was printed since the last call.
    std::string printed() {
        std::fflush(w_unit);
        std::string s(text_, size_);
        std::rewind(w_unit);
        return s;
    }
    char* text_ = nullptr;
    std::size_t size_ = 0;
};

DAG seq(std::initializer_list<Fld> items) { return make_node(EXPSEQ, items); }

// A remember table holding f(1) = 1.
DAG remember_table() {
    DAG table = new_hashtab(5);
    hashinsert(dagref(seq({Newint(1)})), Newint(1), table);
    return table;
}

DAG procedure(DAG remember) {
    return make_node(PROC, {seq({naminstall("n")}), seq({}), seq({}), remember, make_node(PARAM, {1}), seq({}), seq({})});
}

}  // namespace

TEST_F(PrinterTest, SimpleNeedsQuotes) {
    const struct {
        const char* text;
        bool quoted;
    } cases[] = {
        {"evalf/hypergeom", true}, {"2x", true},      {"/", true},        {"a/", true},   {"_a/b", true},
        {"global", false},         {"x_1", false},    {"_y", false},      {"", false},    {"a b/c", false},
        {"a-b", false},            {"Digits", false}, {"9", true},
    };
    for (const auto& c : cases) EXPECT_EQ(SimpleNeedsQuotes(c.text), c.quoted) << c.text;
}

TEST_F(PrinterTest, NamesQuotedByTheListersRules) {
    // Outside procedure text by SimpleNeedsQuotes, inside by NeedsQuotes; the
    // escape character is copied unchanged.
    prquotes("int/series", 0);
    prpart(" ");
    prquotes("a b", 0);
    prpart(" ");
    prquotes("a b", 1);
    prpart(" ");
    prquotes("e\x1b" "c\n", 1);
    EXPECT_EQ(printed(), "`int/series` a b `a b` `e\x1b" "c\\n`");
}

TEST_F(PrinterTest, LongNamesAreQuotedWhole) {
    // Far beyond any fixed buffer: 5000 characters with blanks and back
    // quotes inside procedure text, and with a "/" outside it.
    std::string name;
    for (int k = 0; k < 1000; ++k) name += "a `b ";
    prquotes(name.c_str(), 1);
    std::string expected = "`";
    for (int k = 0; k < 1000; ++k) expected += "a ``b ";
    expected += "`";
    std::string out = printed();
    std::string joined;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!(out[i] == '\\' && i + 1 < out.size() && out[i + 1] == '\n')) joined += out[i];
        else ++i;
    EXPECT_EQ(joined, expected);
    const std::string slashes(5000, '/');
    lline = 0;
    prquotes(slashes.c_str(), 0);
    const std::string quoted = printed();
    EXPECT_EQ(quoted.front(), '`');
    EXPECT_EQ(std::count(quoted.begin(), quoted.end(), '/'), 5000);
}

TEST_F(PrinterTest, TextBoxesCutAtTheUsableWidth) {
    const int W = scrwidth;
    Box* b = StrBox(std::string(static_cast<std::size_t>(W - 1), 'a').c_str());
    EXPECT_EQ(b->height, 1);
    EXPECT_EQ(b->width, W - 1);
    b = StrBox(std::string(static_cast<std::size_t>(W), 'a').c_str());
    EXPECT_EQ(b->height, 2);
    EXPECT_EQ(b->width, W);
    EXPECT_EQ(b->map[W - 1], '\\');
    EXPECT_EQ(b->map[W], 'a');
    EXPECT_EQ(b->map[W + 1], ' ');  // the last row padded
    // A newline is placed like any character.
    b = StrBox("a\nb");
    EXPECT_EQ(b->height, 1);
    EXPECT_EQ(b->width, 3);
}

TEST_F(PrinterTest, CutBeforeBangLooksOnlyAtTheNextCharacter) {
    // A piece cut at the last column whose next character is a blank
    // followed by "!" is cut at the usual place.
    std::string piece(77, 'x');
    piece += "y !z";
    prpart(piece.c_str());
    EXPECT_EQ(printed(), std::string(78, 'x').substr(0, 77) + "y\\\n !z");
}

TEST_F(PrinterTest, FloatExponentsBeyondAnIntAreFatalOnOneLine) {
    // A listing has to read back: an exponent the kernel could not take as
    // an int ends the listing instead of printing a number it cannot read.
    const struct {
        Word type;
        std::initializer_list<Word> digits;  // base 10000, least significant first
        const char* printed;                 // nullptr: the fatal error
    } cases[] = {
        {INTPOS, {3647, 4748, 21}, ".5e2147483648"},
        {INTPOS, {3648, 4748, 21}, nullptr},
        {INTNEG, {3648, 4748, 21}, ".5e-2147483647"},
        {INTNEG, {3649, 4748, 21}, nullptr},
        {INTPOS, {0, 0, 0, 1}, nullptr},  // four digit words
    };
    for (const auto& c : cases) {
        DAG e = make_zeroed(static_cast<Word>(c.digits.size() + 1), c.type);
        Word k = 1;
        for (Word d : c.digits) e[k++] = d;
        lline = 0;
        const std::string cause = FATAL_CAUSE(lineprint(make_node(FLOAT, {Newint(5), e}), 0));
        const std::string out = printed();
        if (c.printed != nullptr) {
            EXPECT_EQ(cause, "") << c.printed;
            EXPECT_EQ(out, c.printed);
        } else {
            EXPECT_EQ(cause, "integer too large in context") << out;
        }
    }
}

TEST_F(PrinterTest, RememberTablesAreQueuedAndPrinted) {
    DAG f = naminstall("f");
    DAG assign = make_node(ASSIGN, {f, procedure(remember_table())});
    EXPECT_EQ(MakeRemTables(assign, 1), 0);  // queued, not printed
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(MakeRemTables(make_node(ASSIGN, {f, Newint(3)}), 0), 0);  // not a procedure: queue kept
    DAG none = make_node(ASSIGN, {f, procedure(seq({}))});
    EXPECT_EQ(MakeRemTables(none, 0), 1);
    EXPECT_EQ(printed(), "\nf(1):=1");
    EXPECT_EQ(MakeRemTables(none, 0), 0);  // the queue is empty again
    // Procedures assigned to locals or parameters add nothing.
    EXPECT_EQ(MakeRemTables(make_node(ASSIGN, {make_node(LOCAL, {1}), procedure(remember_table())}), 0), 0);
    EXPECT_EQ(MakeRemTables(make_node(ASSIGN, {make_node(PARAM, {1}), procedure(remember_table())}), 0), 0);
    EXPECT_EQ(printed(), "");
}

TEST_F(PrinterTest, ProcedureInsideProcedureQueuesOnlyNamedAssignments) {
    // g := proc() local h; h := proc(n) option remember; n end; k := proc(n) ... end end,
    // both inner procedures with a remember table: only k's entries follow.
    DAG inner_local = make_node(ASSIGN, {make_node(LOCAL, {1}), procedure(remember_table())});
    DAG inner_global = make_node(ASSIGN, {naminstall("k"), procedure(remember_table())});
    DAG body = make_node(STATSEQ, {inner_local, inner_global});
    DAG g = make_node(PROC, {seq({}), seq({naminstall("h")}), seq({}), seq({}), body, seq({}), seq({})});
    DAG assign = make_node(ASSIGN, {naminstall("g"), g});
    prt(assign);
    EXPECT_EQ(MakeRemTables(assign, 0), 1);
    const std::string out = printed();
    EXPECT_NE(out.find("\n\nk(1):=1"), std::string::npos) << out;
    EXPECT_EQ(out.find("h(1)"), std::string::npos) << out;
}

TEST_F(PrinterTest, PictureEndsAPartLineAndIsFollowedByAnEmptyLine) {
    DAG assign = make_node(ASSIGN, {naminstall("p"), procedure(seq({}))});
    prpart("text");
    prt(assign);
    EXPECT_EQ(printed(), "text\np := proc(n) n end\n\n");
    prt(assign);
    EXPECT_EQ(printed(), "p := proc(n) n end\n\n");
}

}  // namespace lister

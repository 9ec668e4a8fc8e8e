// LaTeX output: the 65-column writer, the escapes, the Symbol-font map and
// the box walker on the test device of fixed metrics; the documents made
// from the results are compiled by latex against the shipped style file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "latex.h"
#include "layout.h"
#include "print/printer_fixture.h"
#include "typeset_fixture.h"
#include "settings.h"

namespace {

using namespace printtest;

std::string Written(void (*write)()) {
    std::string out;
    tex_begin_string(&out);
    write();
    tex_end();
    return out;
}

TEST(TexWriter, KeepsLinesNearSixtyFiveColumns) {
    std::string out;
    tex_begin_string(&out);
    const std::string chunk(70, 'a');
    tex_outbytes(chunk.data(), chunk.size());  // at column 0: no newline before it
    EXPECT_EQ(out, chunk);
    EXPECT_EQ(tex_column(), 70);
    tex_outstr("b");  // over 65: a fresh line first
    EXPECT_EQ(out, chunk + "\nb");
    tex_outstr("\nxy");  // starts with a newline: nothing added; column after it
    EXPECT_EQ(tex_column(), 2);
    tex_outstr("12\n345");
    EXPECT_EQ(tex_column(), 3);
    tex_end();
}

TEST(TexWriter, LinesEscapeWhatTeXWouldActOn) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"x := 1;", "x := 1;\n"},
        {"", "\n"},
        {"ends\n", "ends\n"},
        {"a^2 # 50% & $x_1$ {y} ~z \\w",
         "a\\char\"5E{}2 \\char\"23 50\\char\"25 \\char\"26 \\char\"24x\\char\"5F{}1\\char\"24 \\char\"7By\\char\"7D "
         "\\char\"7Ez \\char\"5Cw\n"},
        {std::string("t\tab\x7f\xe9", 6), "t\\char\"09ab\\char\"7F{\\'e}\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        tex_begin_string(&out);
        tex_outline(c.in.data(), c.in.size());
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(tex_column(), 0);
        tex_end();
    }
    // A line starts fresh after other output.
    EXPECT_EQ(Written([] {
                  tex_outstr("abc");
                  tex_outline("d", 1);
              }),
              "abc\nd\n");
}

TEST(TexWriter, MathLiteralEscapes) {
    std::string out;
    tex_begin_string(&out);
    const std::string in = "a b\\c~d^e#$%&_{}\\;~7^0";
    tex_outmathliteral(in.data(), in.size());
    // A replacement is kept apart from a letter or digit that would extend it;
    // the writer may start a new line between pieces.
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    EXPECT_EQ(out, "a\\:b\\backslash c\\char'176d\\char'136e\\#\\$\\%\\&\\_\\{\\}\\backslash;\\char'176{}7\\char'136{}0");
    // A 200-digit integer is written whole (a line break in math is no space).
    out.clear();
    tex_end();
    tex_begin_string(&out);
    const std::string digits(200, '7');
    tex_outmathliteral(digits.data(), digits.size());
    std::string joined;
    for (char c : out)
        if (c != '\n') joined += c;
    EXPECT_EQ(joined, digits);
    tex_end();
}

TEST(TexWriter, SymbolMapAndSections) {
    EXPECT_STREQ(tex_char_command(0x44), "\\Delta");
    EXPECT_STREQ(tex_char_command(0x61), "\\alpha");
    EXPECT_STREQ(tex_char_command(0xC3), "\\wp");
    EXPECT_STREQ(tex_char_command(0xB6), "\\partial");
    for (unsigned c : {0x00u, 0x43u, 0x45u, 0x6Fu, 0xC4u, 0xFFu}) EXPECT_EQ(tex_char_command(static_cast<unsigned char>(c)), nullptr) << c;
    EXPECT_EQ(Written([] {
                  tex_start_section("orvekinput");
                  tex_end_section("orvekinput");
              }),
              "\\begin{orvekinput}\n\\end{orvekinput}\n");
}

class LatexTest : public typesettest::TypesetTest {
protected:
    std::string Tex(DAG d, int width = 400) {
        installTestDevice(width, 1);
        XppResult* r = Lay(d);
        if (r == nullptr) return "<none>";
        std::string out;
        tex_begin_string(&out);
        tex_write_result(r);
        tex_end();
        return out;
    }
};

DAG Eq(const Word* a, const Word* b) { return Node(EQUATION, {a, b}); }
DAG List(std::initializer_list<const Word*> f) { return Node(LIST, {Seq(f)}); }

TEST_F(LatexTest, ResultsGiveTheirLatexTexts) {
    struct Case {
        const char* what;
        DAG dag;
        const char* tex;
    };
    DAG x = Nm("x"), y = Nm("y");
    const Case cases[] = {
        {"one-letter name", x, "\\[\n{x}\n\\]\n"},
        {"longer name", Nm("abc"), "\\[\n{\\it abc}\n\\]\n"},
        {"empty name: no blank line inside the display", Nm(""), "\\[\n\\]\n"},
        {"name with TeX's specials", Nm("a_b^c"), "\\[\n{\\it a\\_b\\char'136c}\n\\]\n"},
        {"integer", I(42), "\\[\n42\n\\]\n"},
        {"negative integer", I(-7), "\\[\n-7\n\\]\n"},
        {"equation", Eq(x, I(1)), "\\[\n{x}=1\n\\]\n"},
        {"power", Pow(x, I(2)), "\\[\n{x}^{2}\n\\]\n"},
        {"fraction", Rat(2, 3), "\\[\n{\\displaystyle \\frac {2}{3}}\n\\]\n"},
        {"fraction in an exponent", Pow(x, Rat(2, 3)), "\\[\n{x}^{(\\,2/3\\,)}\n\\]\n"},
        {"list", List({I(1), x}), "\\[\n[\\,1, {x}\\,]\n\\]\n"},
        {"function call", Fn(Nm("f"), {x, I(2)}), "\\[\n{\\rm f}(\\,{x}, 2\\,)\n\\]\n"},
        {"unary minus", Sum({x, I(-1)}), "\\[\n-{x}\n\\]\n"},
        {"difference", Sum({x, I(1), y, I(-1)}), "\\[\n{x} - {y}\n\\]\n"},
        {"quotient", Prod({x, I(1), y, I(-1)}), "\\[\n{\\displaystyle \\frac {{x}}{{y}}}\n\\]\n"},
        {"integral", Fn(Nm("int"), {x, x}), "\\[\n{\\displaystyle \\int} {x}\\,{d}{x}\n\\]\n"},
        {"sum", Fn(Nm("sum"), {x, Eq(x, Node(RANGE, {I(1), Nm("n")}))}),
         "\\[\n{\\displaystyle \\sum_{{x}=1}^{{n}}} \\,{x}\n\\]\n"},
        {"derivative", Fn(Nm("diff"), {Fn(Nm("f"), {x}), x}),
         "\\[\n{\\frac {{ \\partial}}{{ \\partial}{x}}}\\,{\\rm f}(\\,{x}\\,)\n\\]\n"},
        {"limit", Fn(Nm("limit"), {x, Eq(x, I(0))}),
         "\\[\n{\\displaystyle \\lim_{{x} \\rightarrow 0}} \\,{x}\n\\]\n"},
        {"exponential", Fn(Nm("exp"), {x}), "\\[\n{\\rm e}^{{x}}\n\\]\n"},
        {"table reference", Node(TABLEREF, {Nm("a"), Seq({I(1)})}), "\\[\n{{a}_{1}}\n\\]\n"},
        // TeX takes no second superscript on one nucleus: the power of a
        // composition power, of a float in scientific form or of a quote (a
        // prime in math mode), and a quote after an exponent get an empty one.
        {"power of a composition power", Pow(Fn(Nm("@@"), {Nm("f"), I(2)}), I(3)), "\\[\n{f}^{(\\,2\\,)}{}^{3}\n\\]\n"},
        {"power of a float in scientific form", Pow(Flt("15", 30), Nm("n")), "\\[\n.15\\,10^{32}{}^{{n}}\n\\]\n"},
        {"quoted power", Node(UNEVAL, {Pow(x, I(2))}), "\\[\n'{x}^{2}{}'\n\\]\n"},
        {"power of a quoted name", Pow(Node(UNEVAL, {x}), I(2)), "\\[\n'{x}'{}^{2}\n\\]\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tex(c.dag), c.tex) << c.what;
}

// Each line of a long result starts at the first term and the first digit
// in its window: a sum of 64,000 terms or a number of 256,000 digits is
// written in a fraction of a second, every sign and digit once.
TEST_F(LatexTest, LongResultsAreWrittenInLinearTime) {
    const int n = 64000;
    DAG sum = Newl2(static_cast<Word>(2 * n + 1), SUM);
    for (int i = 0; i < n; ++i) {
        setfld(sum, static_cast<Word>(2 * i + 1), Nm("abc"));
        setfld(sum, static_cast<Word>(2 * i + 2), I(1));
    }
    const std::string digits(256000, '7');
    const struct {
        const char* name;
        DAG dag;
        const char* piece;
        std::size_t count;
    } cases[] = {{"sum", sum, "+", std::size_t(n - 1)}, {"integer", Int(digits), "7", digits.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const std::string tex = Tex(c.dag);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
        std::size_t k = 0;
        for (std::size_t at = tex.find(c.piece); at != std::string::npos; at = tex.find(c.piece, at + 1)) ++k;
        EXPECT_EQ(k, c.count);
    }
}

TEST_F(LatexTest, SymbolFontNamesUseTheMap) {
    ASSERT_EQ(addNameTx("alpha symbol a"), 0);
    ASSERT_EQ(addNameTx("ab symbol ab"), 0);
    ASSERT_EQ(addNameTx("odd symbol ^o"), 0);
    EXPECT_EQ(Tex(Nm("alpha")), "\\[\n{ \\alpha}\n\\]\n");
    EXPECT_EQ(Tex(Nm("ab")), "\\[\n{ \\alpha  \\beta}\n\\]\n");
    // Characters outside the map are escaped like any literal mathematics.
    EXPECT_EQ(Tex(Nm("odd")), "\\[\n{\\char'136o}\n\\]\n");
}

}  // namespace

namespace {

// A document doc.tex with the given body and the shipped style file, in a
// private directory removed with it.
struct ScratchDocument {
    std::string dir;
    explicit ScratchDocument(const std::string& body) {
        char name[] = "/tmp/nyra-latex-XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        dir = name;
        std::ifstream sty(NYRA_SOURCE_DIR "/typeset/orvekqs.sty");
        std::ofstream(dir + "/orvekqs.sty") << sty.rdbuf();
        std::ofstream(dir + "/doc.tex") << "\\documentstyle[orvekqs]{article}\n\\begin{document}\n" << body
                                        << "\\end{document}\n";
    }
    ScratchDocument(const ScratchDocument&) = delete;
    ScratchDocument& operator=(const ScratchDocument&) = delete;
    ~ScratchDocument() {
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    // Runs the shell commands in the directory: whether they all succeeded.
    bool Run(const std::string& commands) const { return std::system(("cd " + dir + " && " + commands).c_str()) == 0; }
    std::string Read(const std::string& file) const {
        std::ifstream in(dir + "/" + file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Runs latex on a document; the log when it fails.
std::string CompileFails(const std::string& body) {
    if (std::system("command -v latex >/dev/null 2>&1") != 0) return "latex is not installed";
    const ScratchDocument doc(body);
    if (doc.dir.empty()) return "no scratch directory";
    if (doc.Run("latex -interaction=nonstopmode -halt-on-error doc.tex >/dev/null 2>&1")) return "";
    const std::string log = doc.Read("doc.log");
    return log.empty() ? "latex failed" : log;
}

TEST_F(LatexTest, BrokenResultsUseEqnarray) {
    std::vector<const Word*> many;
    for (int i = 0; i < 12; ++i) many.push_back(Nm("abcdef"));
    DAG list = Node(LIST, {Newl2(1, EXPSEQ)});
    DAG seq = Newl2(static_cast<Word>(many.size() + 1), EXPSEQ);
    for (std::size_t i = 0; i < many.size(); ++i) setfld(seq, static_cast<Word>(i + 1), many[i]);
    setfld(list, 1, seq);
    const std::string tex = Tex(list, 200);
    EXPECT_EQ(tex.rfind("\\begin{eqnarray*}\n\\lefteqn{", 0), 0u) << tex;
    EXPECT_NE(tex.find(" \\\\\n & & "), std::string::npos) << tex;
    EXPECT_NE(tex.find("\n\\end{eqnarray*}\n"), std::string::npos) << tex;
    // Every name is written whole once.
    std::size_t n = 0;
    for (std::size_t at = tex.find("{\\it abcdef}"); at != std::string::npos; at = tex.find("{\\it abcdef}", at + 1)) ++n;
    EXPECT_EQ(n, 12u) << tex;
    EXPECT_EQ(CompileFails(tex), "");
}

// The layout test file is written in the working folder; a FIFO there that
// nobody reads is left alone at once instead of holding the program in
// open().  The alarm ends the test if it waits anyway.
TEST_F(LatexTest, TestFileThatIsAFifoWithoutReaderIsLeftAtOnce) {
    installTestDevice(400, 1);
    XppResult* r = Lay(Nm("x"));
    ASSERT_NE(r, nullptr);
    char folder[] = "/tmp/latexfifoXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char* back = getcwd(nullptr, 0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(chdir(folder), 0);
    ASSERT_EQ(mkfifo("test.tex", 0600), 0);
    alarm(10);
    texRenderExpr(r);
    alarm(0);
    struct stat st;
    EXPECT_TRUE(stat("test.tex", &st) == 0 && S_ISFIFO(st.st_mode));
    unlink("test.tex");
    EXPECT_EQ(chdir(back), 0);
    std::free(back);
    rmdir(folder);
}

TEST_F(LatexTest, DocumentsCompile) {
    ASSERT_EQ(addNameTx("alpha symbol a"), 0);
    DAG x = Nm("x");
    std::string body;
    for (DAG d : {x, Nm(""), Nm("a_b^c#d"), Nm("alpha"), Eq(x, Rat(-2, 3)), Pow(x, Rat(2, 3)), Pow(Eq(x, Rat(1, 7)), I(2)),
                  Fn(Nm("f"), {x, Int(std::string(200, '9'))}), List({I(1), Nm("a b")}),
                  Sum({x, I(-1), Prod({x, I(1), Nm("y"), I(-1)}), I(1)}), Fn(Nm("int"), {Rat(1, 3), x}),
                  Fn(Nm("limit"), {x, Eq(x, I(0))}), Fn(Nm("diff"), {Fn(Nm("f"), {x}), x}),
                  Pow(Fn(Nm("sum"), {x, Eq(x, Node(RANGE, {I(1), Nm("n")}))}), Rat(1, 3)),
                  Pow(Fn(Nm("@@"), {Pow(x, I(2)), I(3)}), Nm("n")), Node(UNEVAL, {Pow(Flt("15", 30), I(2))})})
        body += Tex(d);
    std::string lines;
    tex_begin_string(&lines);
    tex_start_section("orvekinput");
    const std::string in = "f := x -> x^2 + a_1; # 100% {sure} & $ ~ \\ ok";
    tex_outline(in.data(), in.size());
    tex_end_section("orvekinput");
    tex_start_section("orvekttyout");
    tex_outline(in.data(), in.size());
    tex_end_section("orvekttyout");
    tex_outstr("A comment: ");
    tex_outline(in.data(), in.size());
    tex_end();
    EXPECT_EQ(CompileFails(body + lines), "") << body + lines;
}

// A script broken over lines writes on each line only the part that line
// shows: every term once, the base once.
TEST_F(LatexTest, BrokenExponentsAreWrittenOnce) {
    DAG sum = Newl2(2 * 12 + 1, SUM);
    for (int i = 0; i < 12; ++i) {
        setfld(sum, static_cast<Word>(2 * i + 1), Nm("term" + std::to_string(i)));
        setfld(sum, static_cast<Word>(2 * i + 2), I(1));
    }
    const struct {
        const char* what;
        DAG dag;
        const char* base;
    } cases[] = {{"exponential", Fn(Nm("exp"), {sum}), "{\\rm e}^{"}, {"power", Pow(Nm("x"), sum), "{x}^{"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tex = Tex(c.dag, 200);
        ASSERT_NE(tex.find(" \\\\\n & & "), std::string::npos) << tex;
        std::string joined;
        for (char ch : tex)
            if (ch != '\n') joined += ch;
        for (int i = 0; i < 12; ++i) {
            const std::string name = "{\\it term" + std::to_string(i) + "}";
            const std::size_t at = joined.find(name);
            ASSERT_NE(at, std::string::npos) << name << " in " << tex;
            EXPECT_EQ(joined.find(name, at + 1), std::string::npos) << name << " twice in " << tex;
        }
        const std::size_t base = joined.find(c.base);
        ASSERT_NE(base, std::string::npos) << tex;
        EXPECT_EQ(joined.find(c.base, base + 1), std::string::npos) << tex;
        EXPECT_EQ(CompileFails(tex), "") << tex;
    }
}

TEST_F(LatexTest, DelimitersSplitAcrossLinesAreClosedOnEach) {
    // Sized parentheses (around a fraction) whose content breaks over lines.
    DAG inner = Eq(Nm("abcdefghijkl"), Eq(Nm("mnopqrstuvwx"), Rat(1, 7)));
    const std::string tex = Tex(Pow(inner, I(2)), 170);
    const std::size_t first = tex.find(" \\\\\n & & ");
    ASSERT_NE(first, std::string::npos) << tex;
    EXPECT_NE(tex.substr(0, first).find(" \\left( "), std::string::npos) << tex;
    EXPECT_NE(tex.substr(0, first).find(" \\right. \\! "), std::string::npos) << tex;
    const std::size_t last = tex.rfind(" \\right) ");
    ASSERT_NE(last, std::string::npos) << tex;
    EXPECT_NE(tex.find("\\! \\left. ", first), std::string::npos) << tex;
    EXPECT_NE(tex.find("{\\vrule height"), std::string::npos) << tex;
    EXPECT_EQ(CompileFails(tex), "") << tex;
}

bool CanSetText() {
    return std::system("command -v pdflatex >/dev/null 2>&1 && command -v gs >/dev/null 2>&1") == 0;
}

// The text a reader sees in a document: pdflatex sets it, Ghostscript reads
// the characters back.  Empty when either fails.
std::string SetText(const std::string& body) {
    const ScratchDocument doc(body);
    if (doc.dir.empty()) return "";
    const bool set = doc.Run("pdflatex -interaction=nonstopmode -halt-on-error doc.tex >/dev/null 2>&1"
                             " && gs -q -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=doc.txt doc.pdf >/dev/null 2>&1");
    return set ? doc.Read("doc.txt") : "";
}

// A comment stands outside the typewriter environments, in the roman font,
// where \char"5C is a quotation mark and \char"7B a dash: its characters are
// named by commands.  An input line keeps the typewriter's \char codes.
TEST(TexWriter, CommentsShowTheirOwnCharacters) {
    std::string lines;
    tex_begin_string(&lines);
    const std::string text = "a\\b{c}x<y>z|w #1 $2 %3 &4 ^5 ~6 _7 A\\F";
    tex_outtextline(text.data(), text.size());
    tex_end();
    EXPECT_EQ(lines,
              "a$\\backslash$b$\\{$c$\\}$x$<$y$>$z$|$w \\#1 \\$2 \\%3 \\&4 \\^{}5 \\~{}6 \\_7 "
              "A$\\backslash$F\n");
    std::string input;
    tex_begin_string(&input);
    tex_start_section("orvekinput");
    tex_outline(text.data(), text.size());
    tex_end_section("orvekinput");
    tex_end();

    if (!CanSetText()) GTEST_SKIP() << "pdflatex or gs is not installed";
    const std::string set = SetText(lines + "\n" + input);
    ASSERT_FALSE(set.empty()) << "the document did not compile:\n" << CompileFails(lines + "\n" + input);
    // The roman line: every character is itself, ^ and ~ their accents, the
    // underscore a rule (no character).
    EXPECT_NE(set.find("a\\b{c}x<y>z|w #1 $2 %3 &4 \u02c65 \u02dc6"), std::string::npos) << set;
    EXPECT_NE(set.find("A\\F"), std::string::npos) << set;
    for (const char* wrong : {"\u201c", "\u201d", "\u02dd", "\u02d9", "\u00a1", "\u00bf", "\u2013", "\u2014"})
        EXPECT_EQ(set.find(wrong), std::string::npos) << wrong << " in " << set;
    // The typewriter line shows the same characters from its \char codes.
    EXPECT_NE(set.find(text), std::string::npos) << set;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Latin-1 letters and signs in comments, input lines and names of typeset
// results (in an exponent too): latex sets the document, and the text read
// back holds each letter as its base letter beside its own accent.
TEST_F(LatexTest, Latin1LettersComeOutAsThemselves) {
    const std::string text = "Caf\xe9 cr\xe8me \xe0 l'\xe9t\xe9, na\xefve \xc5ngstr\xf6m, Stra\xdf" "e, \xe6\xf8 \xd1o\xf1o \xe7" "a 1\xb0 \xb1 \xa9";
    std::string lines;
    tex_begin_string(&lines);
    tex_outtextline(text.data(), text.size());
    tex_start_section("orvekinput");
    tex_outline(text.data(), text.size());
    tex_end_section("orvekinput");
    tex_end();
    const std::string body = lines + Tex(Eq(Nm("caf\xe9"), Pow(Nm("x"), Nm("\xe9t\xe9")))) +
                             Tex(Fn(Nm("\xe0 la cr\xe8me"), {Nm("\xd1")}));
    // No byte of the file lies outside ASCII, and no line breaks a name.
    for (char c : body) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << body;
    EXPECT_NE(body.find("{\\mbox{\\it caf{\\'e}}}"), std::string::npos) << body;
    EXPECT_NE(body.find("{\\mbox{\\scriptsize\\it {\\'e}t{\\'e}}}"), std::string::npos) << body;
    EXPECT_EQ(CompileFails(body), "") << body;

    if (!CanSetText()) GTEST_SKIP() << "pdflatex or gs is not installed";
    std::string set = SetText(body);
    ASSERT_FALSE(set.empty()) << CompileFails(body);
    // The fonts compose accented letters: Ghostscript reads the accent and
    // the letter apart, in either order (the accents of capitals and some
    // others it reads onto the line above).
    const struct {
        const char *letter, *base, *accent;
    } composed[] = {{"\u00e9", "e", "\u00b4"}, {"\u00e8", "e", "`"}, {"\u00e0", "a", "`"},
                    {"\u00f6", "o", "\u00a8"}, {"\u00ef", "\u0131", "\u00a8"}};
    for (const auto& c : composed) {
        const std::string letter = c.letter, base = c.base, accent = c.accent;
        for (const std::string& pair : {accent + base, base + accent})
            for (std::size_t at = set.find(pair); at != std::string::npos; at = set.find(pair, at))
                set.replace(at, pair.size(), letter);
    }
    // The comment and the input line.
    EXPECT_EQ(count(set, "Caf\u00e9 cr\u00e8me \u00e0 l\u2019\u00e9t\u00e9, na\u00efve "), 2) << set;
    EXPECT_EQ(count(set, "ngstr\u00f6m, Stra\u00dfe, \u00e6\u00f8 "), 2) << set;
    EXPECT_EQ(count(set, "\u00b1"), 2) << set;
    EXPECT_EQ(count(set, "\u00a9"), 2) << set;
    // The results.
    EXPECT_NE(set.find("caf\u00e9"), std::string::npos) << set;
    EXPECT_NE(set.find("\u00e9t\u00e9"), std::string::npos) << set;
    EXPECT_NE(set.find("\u00e0 la cr\u00e8me"), std::string::npos) << set;
}

// The continuation lines of a broken exponent stay superscripts, those of a
// broken table index subscripts: pdflatex sets every term of the script at
// script size, on every line, and the base at full size.
TEST_F(LatexTest, BrokenExponentsStayAtScriptSize) {
    if (!CanSetText()) GTEST_SKIP() << "pdflatex or gs is not installed";
    DAG sum = Newl2(2 * 12 + 1, SUM);
    for (int i = 0; i < 12; ++i) {
        setfld(sum, static_cast<Word>(2 * i + 1), Nm("term" + std::to_string(i)));
        setfld(sum, static_cast<Word>(2 * i + 2), I(1));
    }
    const struct {
        const char* what;
        DAG dag;
        int scripts;  // script groups around the terms
    } cases[] = {{"power", Pow(Nm("x"), sum), 1},
                 {"exponential", Fn(Nm("exp"), {sum}), 1},
                 {"power of a power", Pow(Nm("y"), Pow(Nm("x"), sum)), 2},
                 {"table index", Node(TABLEREF, {Nm("T"), Seq({sum})}), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tex = Tex(c.dag, c.scripts == 1 ? 200 : 300);
        ASSERT_GE(count(tex, " \\\\\n & & "), 2) << tex;
        EXPECT_EQ(CompileFails(tex), "") << tex;
        const ScratchDocument doc(tex);
        ASSERT_TRUE(doc.Run("pdflatex -interaction=nonstopmode -halt-on-error doc.tex >/dev/null 2>&1 && "
                            "gs -q -dNOPAUSE -dBATCH -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=doc.xml doc.pdf >/dev/null 2>&1"));
        const std::string xml = doc.Read("doc.xml");
        // Script size is 7 points in a 10-point document, its script 5.
        const double want = c.scripts == 1 ? 6.97 : 4.98;
        const std::regex span("<span bbox=\"[^\"]*\" font=\"[^\"+]*\\+([A-Z]+)([0-9]+)\" size=\"([0-9.]+)\">");
        int terms = 0;
        for (std::sregex_iterator it(xml.begin(), xml.end(), span), e; it != e; ++it) {
            const std::string family = (*it)[1];
            const double size = std::stod((*it)[3]);
            if (family == "CMTI") {  // a term's name
                ++terms;
                EXPECT_NEAR(size, want, 0.1) << xml;
            } else if (family == "CMMI" && c.scripts == 1 && c.what[0] == 'p') {
                EXPECT_NEAR(size, 9.96, 0.1) << "the base x";
            }
        }
        EXPECT_EQ(terms, 12) << xml;
    }
}

}  // namespace

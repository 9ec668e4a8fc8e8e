// EPS files of typeset results, checked with Ghostscript: each renders
// without error, its ink lies inside the declared bounding box, and the
// strings, fonts and sizes it shows are those of the layout.  A PNG of each
// is kept in build/tests/artifacts/eps/.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "ink_box.h"
#include "layout.h"
#include "support/command_output.h"
#include "support/thread_time.h"
#include "print/printer_fixture.h"
#include "psdevice.h"
#include "settings.h"

namespace {

using namespace printtest;

const std::string kOut = std::string(NYRA_BIN_DIR) + "/../tests/artifacts/eps";

using testsupport::ink_box;
using testsupport::run;
using testsupport::slurp;

class EpsTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        read_afm_dirs(nullptr, nullptr);
        psSetup = PSMathSetup{};
        labelling = 0;
        mkdir((std::string(NYRA_BIN_DIR) + "/../tests/artifacts").c_str(), 0777);
        mkdir(kOut.c_str(), 0777);
    }
};

struct Shown {
    double x, y;
    std::string font;
    double size;
    std::string text;
};

// A character outside ASCII as txtwrite writes it in its text (UTF-8).
std::string utf8(unsigned long code) {
    std::string s;
    if (code < 0x80) {
        s += char(code);
    } else if (code < 0x800) {
        s += char(0xC0 | (code >> 6));
        s += char(0x80 | (code & 0x3F));
    } else {
        s += char(0xE0 | (code >> 12));
        s += char(0x80 | ((code >> 6) & 0x3F));
        s += char(0x80 | (code & 0x3F));
    }
    return s;
}

// The text runs Ghostscript's txtwrite device finds, in order.
std::vector<Shown> shown_text(const std::string& eps) {
    std::string xml = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=- '" + eps + "' 2>&1");
    std::vector<Shown> runs;
    std::regex span("<span bbox=\"([-0-9.]+) ([-0-9.]+) [^\"]*\" font=\"([^\"]*)\" size=\"([^\"]*)\">");
    std::regex ch("<char [^>]*c=\"([^\"]*)\"/>");
    std::smatch m;
    std::string rest = xml;
    while (std::regex_search(rest, m, span)) {
        Shown s{std::stod(m[1]), std::stod(m[2]), m[3], std::stod(m[4]), ""};
        std::string tail = m.suffix();
        std::size_t end = tail.find("</span>");
        std::string body = tail.substr(0, end);
        for (std::sregex_iterator it(body.begin(), body.end(), ch), e; it != e; ++it) {
            std::string c = (*it)[1];
            if (c == "&amp;") c = "&";
            else if (c == "&lt;") c = "<";
            else if (c == "&gt;") c = ">";
            else if (c == "&quot;") c = "\"";
            else if (c.rfind("&#x", 0) == 0) c = utf8(std::stoul(c.substr(3), nullptr, 16));
            s.text += c;
        }
        runs.push_back(s);
        rest = end == std::string::npos ? "" : tail.substr(end);
    }
    // In reading order: lines from the top, left to right.
    std::stable_sort(runs.begin(), runs.end(), [](const Shown& a, const Shown& b) {
        if (std::abs(a.y - b.y) > 2) return a.y < b.y;
        return a.x < b.x;
    });
    return runs;
}

TEST_F(EpsTest, TableOfResults) {
    struct Case {
        const char* name;
        DAG dag;
        std::vector<std::string> texts;  // what the layout shows, in order
        std::vector<std::pair<std::string, std::string>> fonts;  // run text, font
    } cases[] = {
        {"integer", Int("123456789"), {"123456789"}, {{"123456789", "Times-Roman"}}},
        {"name", Nm("alpha1"), {"alpha1"}, {{"alpha1", "Times-Italic"}}},
        {"equation", Node(EQUATION, {Nm("x"), I(42)}), {"x", "=", "42"},
         {{"x", "Times-Italic"}, {"=", "Symbol"}, {"42", "Times-Roman"}}},
        {"list", Node(LIST, {Seq({I(1), Nm("y"), I(3)})}), {"[", "1", ", ", "y", ", ", "3", "]"},
         {{"[", "Times-Roman"}, {"y", "Times-Italic"}, {"3", "Times-Roman"}}},
        {"call", Fn(Nm("f"), {Nm("x"), I(2)}), {"f", "(", "x", ", ", "2", ")"},
         {{"f", "Times-Roman"}, {"x", "Times-Italic"}, {"2", "Times-Roman"}}},
        {"long integer", Int(std::string(400, '7')), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = kOut + "/" + std::regex_replace(std::string(c.name), std::regex(" "), "-");
        std::string eps = base + ".eps";
        std::remove(eps.c_str());
        ASSERT_EQ(epsFormat(eps.c_str(), c.dag), 0);
        std::string text = slurp(eps);
        ASSERT_EQ(text.rfind("%!PS-Adobe-2.0 EPSF-2.0\n%%BoundingBox: 0 0 ", 0), 0u);
        EXPECT_NE(text.find("%%DocumentFonts: Times-Roman Times-Italic Symbol\n"), std::string::npos);
        EXPECT_NE(text.find("%% END of Orvek Output\n"), std::string::npos);
        double bw = 0, bh = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + text.find("%%BoundingBox:"), "%%%%BoundingBox: 0 0 %lf %lf", &bw, &bh), 2);
        EXPECT_GT(bw, 0);
        EXPECT_GT(bh, 0);

        // Ghostscript renders it without error, to a PNG kept as an artefact.
        std::string png = run("gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -r100 -sDEVICE=png16m -sOutputFile='" +
                              base + ".png' '" + eps + "' 2>&1");
        EXPECT_EQ(png, "");
        // The ink lies inside the declared box.
        std::string bbox = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + eps + "' 2>&1");
        double x0, y0, x1, y1;
        std::size_t hr = bbox.find("%%HiResBoundingBox:");
        ASSERT_NE(hr, std::string::npos) << bbox;
        ASSERT_EQ(std::sscanf(bbox.c_str() + hr, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
        EXPECT_GE(x0, 0);
        EXPECT_GE(y0, 0);
        EXPECT_LE(x1, bw + 0.01) << bbox;
        EXPECT_LE(y1, bh + 0.01) << bbox;
        EXPECT_GT(x1, x0);

        // The strings, fonts and sizes are the layout's.
        std::vector<Shown> runs = shown_text(eps);
        std::string all;
        for (const Shown& s : runs) {
            all += s.text;
            EXPECT_NEAR(s.size, psGetFontSize(0), 0.5) << s.text;
        }
        std::string want;
        for (const std::string& t : c.texts) want += t;
        if (!c.texts.empty()) {
            std::string squeezed = std::regex_replace(all, std::regex(" "), "");
            EXPECT_EQ(squeezed, std::regex_replace(want, std::regex(" "), ""));
        } else {
            // A long integer is broken across lines with continuation marks.
            std::string digits = std::regex_replace(all, std::regex("[\\\\ ]"), "");
            EXPECT_EQ(digits, std::string(400, '7'));
            EXPECT_NE(all.find('\\'), std::string::npos);
        }
        for (const auto& [text, font] : c.fonts) {
            const std::string& t = text;  // clang 14 cannot capture a structured binding
            auto it = std::find_if(runs.begin(), runs.end(), [&](const Shown& s) { return s.text == t; });
            ASSERT_NE(it, runs.end()) << t;
            EXPECT_EQ(it->font, font) << t;
        }
        for (const Shown& s : runs) {
            if (!c.fonts.empty() || s.text.find('7') != std::string::npos) {
                EXPECT_FALSE(s.font.empty());
            }
        }
    }
}

// Fonts whose metrics cannot be read give no layout and no file; the
// failed reading is not kept as loaded metrics.  The fonts are loaded once
// a run, so this runs in a fresh process of its own.
TEST(EpsFonts, NoFileWithoutMetrics) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string dir = kOut + "/badafm";
            mkdir(kOut.c_str(), 0777);
            mkdir(dir.c_str(), 0777);
            std::FILE* f = std::fopen((dir + "/Times-Roman").c_str(), "w");
            std::fputs("StartFontMetrics 2.0\nFontName Times-Roman\nStartCharMetrics 1\n", f);
            std::fclose(f);
            read_afm_dirs(dir.c_str(), nullptr);
            std::string eps = kOut + "/none.eps";
            std::remove(eps.c_str());
            ps_font_error = [](const char*) {};
            const int rc = epsFormat(eps.c_str(), Newint(1));
            struct stat st;
            const bool made = stat(eps.c_str(), &st) == 0;
            // Still not loaded: asked again, it fails again.
            const bool again = getAFMInfo("Times-Roman") == nullptr;
            std::exit(rc == -1 && !made && again ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Failure loading metrics from \"Times-Roman\"");
}

// An empty name shows nothing, but its file still has a box that is no
// empty page: Ghostscript cropped to it renders it without error.
TEST_F(EpsTest, AnEmptyResultHasABoxToCropTo) {
    const std::string eps = kOut + "/empty-name.eps";
    ASSERT_EQ(epsFormat(eps.c_str(), Nm("")), 0);
    const std::string text = slurp(eps);
    double bw = 0, bh = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("%%BoundingBox:"), "%%%%BoundingBox: 0 0 %lf %lf", &bw, &bh), 2);
    EXPECT_GT(bw, 0);
    EXPECT_GT(bh, 0);
    EXPECT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -r100 -sDEVICE=png16m -sOutputFile=/dev/null '" + eps +
                  "' 2>&1"),
              "");
}

// Each line of a long result is drawn from the one tree: it starts at the
// first term and the first digit in its window, so a sum of 64,000 terms or
// a number of 256,000 digits is written in a fraction of a second (drawing
// every line by walking all the terms before it took seconds).
TEST_F(EpsTest, LongResultsAreDrawnInLinearTime) {
    const int n = 64000;
    DAG sum = Newl2(static_cast<Word>(2 * n + 1), SUM);
    for (int i = 0; i < n; ++i) {
        setfld(sum, static_cast<Word>(2 * i + 1), Nm("abc" + std::to_string(i % 50)));
        setfld(sum, static_cast<Word>(2 * i + 2), I(i % 2 ? 1 : -2));
    }
    const struct {
        const char* name;
        DAG dag;
    } cases[] = {{"sum", sum}, {"integer", Int(std::string(256000, '7'))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string eps = kOut + "/long-" + c.name + ".eps";
        // Processor time: waiting for a processor on a busy machine took
        // the sanitizer build's drawing (0.7 s of work) past 2 s.
        const double start = testsupport::thread_seconds();
        ASSERT_EQ(epsFormat(eps.c_str(), c.dag), 0);
        EXPECT_LT(testsupport::thread_seconds() - start, 2.0);
        const std::string text = slurp(eps);
        EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 1000);
    }
}

TEST_F(EpsTest, UnwritableFileIsReported) {
    EXPECT_EQ(epsFormat("/nonexistent-dir/x.eps", I(1)), -2);
}

// A FIFO that nobody reads in place of the picture file is refused at once:
// an open that waited for a reader would hold the whole program.  The alarm
// ends the test if it waits anyway.
TEST_F(EpsTest, FifoWithoutReaderIsRefusedAtOnce) {
    const std::string fifo = kOut + "/fifo.eps";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(10);
    EXPECT_EQ(epsFormat(fifo.c_str(), I(1)), -2);
    alarm(0);
    struct stat st;
    EXPECT_TRUE(stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    std::remove(fifo.c_str());
}

}  // namespace

namespace {

TEST_F(EpsTest, SizeLevelsStopAtTheMinimum) {
    psSetup.min_size = 8;
    ASSERT_EQ(psInitMathFonts("Times-Roman", "Times-Italic", "Symbol", 10), 0);
    EXPECT_EQ(psGetFontSize(0), 10);
    EXPECT_EQ(psGetFontSize(1), 8);
    EXPECT_EQ(psGetFontSize(2), 8);
    ASSERT_EQ(psInitMathFonts("Times-Roman", "Times-Italic", "Symbol", 24), 0);
    EXPECT_EQ(psGetFontSize(1), 16);
    // Metrics in hundredths of a point: the width of "1" (500/1000 em) at 24 points.
    EXPECT_EQ(PS_lcb.mathCharWidth('1', MF_NORMAL, 0), 1200);
}

// Tall delimiters: scaled glyphs below the composed height, pieces above it,
// both rendered by Ghostscript inside the page.
TEST_F(EpsTest, TallDelimitersScaledOrComposed) {
    ASSERT_EQ(psInitMathFonts("Times-Roman", "Times-Italic", "Symbol", 24), 0);
    const ComposedNote* paren = psComposedNote(XN_TALL_LPAREN);
    ASSERT_NE(paren, nullptr);
    ASSERT_GT(paren->piece_total, 0);
    const int composed = paren->piece_total * psGetFontSize(0) / 10;
    Area area{};
    initarea(&area, 0, "TEST");
    CurrentArea = &area;
    std::string eps = kOut + "/delimiters.eps";
    std::FILE* fp = std::fopen(eps.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    PSFptr = fp;
    PSPageLength = 40000;
    epsPrologue(60000, 40000);
    std::int64_t x = 1000;
    std::string all;
    for (std::uint32_t type : {159u, 160u, 161u, 162u, 163u, 164u, 165u, 170u, 171u}) {
        for (int h : {composed / 2, composed * 3}) {
            XppBox* b = allocBox(type, 0);
            PS_lcb.sizeNote(b, 0, h);
            EXPECT_EQ(b->height, h);
            EXPECT_EQ(b->baseline, h / 2);
            EXPECT_GT(b->width, 0);
            const bool scaled = nbox(b)->dev[0] != 0;
            const bool can_compose = type <= 165;
            EXPECT_EQ(scaled, !can_compose || h < composed) << type << " " << h;
            long at = std::ftell(fp);
            psRenderScaledNote(b, x, 1000, 0);
            std::fflush(fp);
            std::string piece = slurp(eps).substr(std::size_t(at));
            EXPECT_NE(piece.find(scaled ? "showvnote" : "vnc"), std::string::npos) << type << piece;
            x += b->width + 500;
        }
    }
    epsEpilogue();
    std::fclose(fp);
    PSFptr = nullptr;
    CurrentArea = nullptr;
    freearea(&area);
    EXPECT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -r50 -sDEVICE=png16m -sOutputFile='" + kOut +
                  "/delimiters.png' '" + eps + "' 2>&1"),
              "");
    std::string bbox = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + eps + "' 2>&1");
    double x0, y0, x1, y1;
    std::size_t hr = bbox.find("%%HiResBoundingBox:");
    ASSERT_NE(hr, std::string::npos);
    ASSERT_EQ(std::sscanf(bbox.c_str() + hr, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
    // Every glyph hangs from y 10 points below the top: none reaches above
    // it by more than the whole-point rounding of the scaled glyphs' place.
    EXPECT_LE(y1, 400 - 10 + 1);
    EXPECT_GT(y1, 380);
}

TEST_F(EpsTest, LongStringsAreContinued) {
    std::FILE* fp = std::tmpfile();
    PSFptr = fp;
    std::string text(5000, 'a');
    text[10] = '(';
    text[11] = '\\';
    text[12] = char(0xE6);
    PS_outputstring(text.data(), text.size());
    PSFptr = nullptr;
    std::rewind(fp);
    const std::string out = testsupport::read_all(fp);
    std::fclose(fp);
    int pieces = 1;
    for (std::size_t at = out.find("\\\n"); at != std::string::npos; at = out.find("\\\n", at + 1)) ++pieces;
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(out.substr(0, 19), "(aaaaaaaaaa\\(\\\\\\346");
    EXPECT_EQ(out.back(), ')');
}

}  // namespace

namespace {

// Nested integrals, sums and products share their sign height in PostScript
// layouts too, where the sign's device words hold its scales, not its height.
TEST_F(EpsTest, NestedSignsShareTheirHeight) {
    auto sign = [](const XppBox* call) { return ibox(ibox(call)->ops[0].box)->notes[0].box; };
    DAG a = Node(TABLEREF, {Nm("a"), Seq({Nm("j")})});
    DAG tall = Prod({a, I(1), Nm("y"), I(-1)});
    struct Case {
        const char* name;
        DAG dag;
    } cases[] = {
        {"integrals", Fn(Nm("int"), {Fn(Nm("int"), {Fn(Nm("f"), {Nm("x"), Nm("y")}), Nm("x")}), Nm("y")})},
        {"sums", Fn(Nm("sum"), {Fn(Nm("sum"), {tall, Node(EQUATION, {Nm("j"), Node(RANGE, {I(1), Nm("n")})})}),
                                Node(EQUATION, {Nm("k"), Node(RANGE, {I(1), Nm("n")})})})},
        {"products", Fn(Nm("product"), {Fn(Nm("product"), {tall, Nm("j")}), Nm("k")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LCB* saved = DeviceLCB;
        DeviceLCB = &PS_lcb;
        Area area{};
        XppResult* r = xppPostscript(c.dag, 24, 46800, &area);
        DeviceLCB = saved;
        ASSERT_NE(r, nullptr);
        const XppBox* outer = r->root->box;
        ASSERT_EQ(outer->type, XK_SPECIAL);
        const XppBox* inner = ibox(outer)->ops[1].box;
        if (inner->type == XK_PARENS) inner = ibox(inner)->ops[0].box;
        ASSERT_EQ(inner->type, XK_SPECIAL);
        EXPECT_GT(sign(inner)->height, 2 * PS_lcb.fontFact(MF_NORMAL, 0, FF_HEIGHT) / 3);
        EXPECT_EQ(sign(outer)->height, sign(inner)->height);
        std::free(r);
        freearea(&area);
    }
}

}  // namespace

namespace {

// A result broken over lines lies inside its bounding box whichever of the
// first and continuation indents is the larger, and starts at its left edge.
TEST_F(EpsTest, BrokenResultsStayInsideTheBoxForAnyIndents) {
    DAG sum = Newl2(2 * 30 + 1, SUM);
    for (int i = 0; i < 30; ++i) {
        setfld(sum, static_cast<Word>(2 * i + 1), Nm("abc" + std::to_string(i)));
        setfld(sum, static_cast<Word>(2 * i + 2), I(1));
    }
    const struct {
        int first, subsequent;
    } indents[] = {{10, 40}, {40, 0}, {20, 20}};
    for (const auto& in : indents) {
        SCOPED_TRACE(std::to_string(in.first) + "/" + std::to_string(in.subsequent));
        psSetup.first_indent = in.first;
        psSetup.subseq_indent = in.subsequent;
        const std::string eps = kOut + "/indents-" + std::to_string(in.first) + "-" + std::to_string(in.subsequent) + ".eps";
        ASSERT_EQ(epsFormat(eps.c_str(), sum), 0);
        const std::string text = slurp(eps);
        double bw = 0, bh = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + text.find("%%BoundingBox:"), "%%%%BoundingBox: 0 0 %lf %lf", &bw, &bh), 2);
        EXPECT_GT(bh, 3 * psGetFontSize(0)) << "broken over several lines";
        double ink[4];
        ASSERT_TRUE(ink_box(eps, bw, bh, ink));
        EXPECT_GE(ink[0], -0.5);
        EXPECT_LT(ink[0], 5);
        EXPECT_GE(ink[1], -0.5);
        EXPECT_LE(ink[2], bw + 0.5);
        EXPECT_LE(ink[3], bh + 0.5);
    }
}

// Calls nested deeper than their closing parentheses fit on a line: the last
// line holds them all, wider than the available width, and the box takes
// them in.
TEST_F(EpsTest, OverfullLinesStayInsideTheBox) {
    DAG d = Nm("x");
    for (int i = 0; i < 70; ++i) d = Fn(Nm("f"), {d});
    const std::string eps = kOut + "/nested-calls.eps";
    ASSERT_EQ(epsFormat(eps.c_str(), d), 0);
    const std::string text = slurp(eps);
    double bw = 0, bh = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("%%BoundingBox:"), "%%%%BoundingBox: 0 0 %lf %lf", &bw, &bh), 2);
    double ink[4];
    ASSERT_TRUE(ink_box(eps, bw, bh, ink));
    EXPECT_GE(ink[0], -0.5);
    EXPECT_LE(ink[2], bw + 0.5);
    EXPECT_LE(ink[3], bh + 0.5);
}

// The mathematical notations of calls (signs with limits above and below,
// fraction bars, bars around a fraction, raised exponents) draw within
// their box at every size: the limits hang off the signs' corners, so ink
// left of, above or below the box shows a misplaced part.
TEST_F(EpsTest, NotationsOfCallsStayInsideTheBox) {
    auto eq = [](const Word* a, const Word* b) { return Node(EQUATION, {a, b}); };
    auto range = [](const Word* a, const Word* b) { return Node(RANGE, {a, b}); };
    DAG f = Fn(Nm("f"), {Nm("x")});
    DAG frac = Prod({Nm("a"), I(1), Nm("b"), I(-1)});
    struct Case {
        const char* name;
        DAG dag;
    } cases[] = {
        {"definite integral", Fn(Nm("int"), {f, eq(Nm("x"), range(frac, Nm("infinity")))})},
        {"indefinite integral", Fn(Nm("int"), {frac, Nm("x")})},
        {"sum with limits", Fn(Nm("sum"), {Node(TABLEREF, {Nm("a"), Seq({Nm("k")})}), eq(Nm("k"), range(I(1), frac))})},
        {"product with a start", Fn(Nm("product"), {frac, eq(Nm("k"), I(1))})},
        {"derivative", Fn(Nm("diff"), {Fn(Nm("diff"), {f, Nm("x")}), Nm("y")})},
        {"limit from the left", Fn(Nm("limit"), {f, eq(Nm("x"), I(0)), Nm("left")})},
        {"absolute value", Fn(Nm("abs"), {frac})},
        {"exponential", Fn(Nm("exp"), {frac})},
        {"composition power", Fn(Nm("@@"), {Nm("g"), I(3)})},
        {"factorial", Fn(Nm("factorial"), {frac})},
        {"empty index", Node(TABLEREF, {Nm("g"), Seq({})})},
    };
    for (const Case& c : cases) {
        for (int size : {8, 24}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
            for (int& root : psSetup.root_sizes) root = size;
            const std::string eps = kOut + "/call-" + std::regex_replace(std::string(c.name), std::regex(" "), "-") +
                                    "-" + std::to_string(size) + ".eps";
            ASSERT_EQ(epsFormat(eps.c_str(), c.dag), 0);
            const std::string text = slurp(eps);
            double bw = 0, bh = 0;
            ASSERT_EQ(std::sscanf(text.c_str() + text.find("%%BoundingBox:"), "%%%%BoundingBox: 0 0 %lf %lf", &bw, &bh),
                      2);
            EXPECT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -r100 -sDEVICE=png16m -sOutputFile='" +
                          eps.substr(0, eps.size() - 4) + ".png' '" + eps + "' 2>&1"),
                      "");
            double ink[4];
            ASSERT_TRUE(ink_box(eps, bw, bh, ink));
            EXPECT_GE(ink[0], -0.5);
            EXPECT_GE(ink[1], -0.5);
            EXPECT_LE(ink[2], bw + 0.5);
            EXPECT_LE(ink[3], bh + 0.5);
        }
    }
}

}  // namespace

namespace {

// Names holding ISO 8859-1 letters and signs print as those letters, in the
// number and the variable font, and Ghostscript's width of each run is the
// width the layout gave it.  A result in ASCII alone is written as before,
// with no re-encoded font.
TEST_F(EpsTest, LettersOutsideAsciiShowAsThemselves) {
    struct Case {
        const char* name;
        DAG dag;
        std::vector<std::pair<std::string, std::string>> runs;  // text (UTF-8), font
    } cases[] = {
        {"latin1-name", Nm("caf\xe9"), {{"caf\xc3\xa9", "Times-Italic"}}},
        {"latin1-call", Fn(Nm("\xe9t\xe9"), {Nm("x")}),
         {{"\xc3\xa9t\xc3\xa9", "Times-Roman"}, {"x", "Times-Italic"}}},
        {"latin1-equation", Node(EQUATION, {Nm("Stra\xdf" "e"), Nm("\xc5ngstr\xf6m\xb1\xa9")}),
         {{"Stra\xc3\x9f" "e", "Times-Italic"}, {"\xc3\x85ngstr\xc3\xb6m\xc2\xb1\xc2\xa9", "Times-Italic"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string eps = kOut + "/" + c.name + ".eps";
        ASSERT_EQ(epsFormat(eps.c_str(), c.dag), 0);
        EXPECT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -r100 -sDEVICE=png16m -sOutputFile='" +
                      kOut + "/" + c.name + ".png' '" + eps + "' 2>&1"),
                  "");
        const std::vector<Shown> runs = shown_text(eps);
        for (const auto& [text, font] : c.runs) {
            const std::string& t = text;  // clang 14 cannot capture a structured binding
            auto it = std::find_if(runs.begin(), runs.end(), [&](const Shown& s) { return s.text == t; });
            ASSERT_NE(it, runs.end()) << t << " in " << slurp(eps);
            EXPECT_EQ(it->font, font) << t;
        }
    }

    // The width of each Latin-1 letter is its own glyph's: the run of
    // "\xe9t\xe9" ends where Ghostscript's metrics of those glyphs end it.
    const std::string eps = kOut + "/latin1-width.eps";
    ASSERT_EQ(epsFormat(eps.c_str(), Node(EQUATION, {Nm("\xe9\xe9\xe9\xe9\xe9\xe9"), I(1)})), 0);
    const std::string xml = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=- '" + eps + "' 2>&1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(xml, m, std::regex("<span bbox=\"([-0-9.]+) [-0-9.]+ ([-0-9.]+) [^\"]*\" font=\"Times-Italic\"")))
        << xml;
    const int em = psGetFontSize(0);
    // Times-Italic's eacute is 444/1000 em wide.
    EXPECT_NEAR(std::stod(m[2]) - std::stod(m[1]), 6 * 0.444 * em, 0.6) << xml;
    EXPECT_EQ(PS_lcb.mathCharWidth(0xE9, MF_VARIABLE, 0), 444 * em / 10);
    EXPECT_EQ(PS_lcb.mathCharWidth('e', MF_VARIABLE, 0), 444 * em / 10);

    const std::string ascii = kOut + "/ascii-only.eps";
    ASSERT_EQ(epsFormat(ascii.c_str(), Node(EQUATION, {Nm("cafe"), Fn(Nm("f"), {I(1)})})), 0);
    EXPECT_EQ(slurp(ascii).find("Latin1"), std::string::npos);
}

}  // namespace

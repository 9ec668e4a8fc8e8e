// The page model and session output: a worksheet of several pages printed
// through the page model, checked with Ghostscript and psselect; bands
// taller than a page; page numbers; the print command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "support/command_output.h"
#include "print/printer_fixture.h"
#include "psdevice.h"
#include "pspage.h"
#include "settings.h"

namespace {

using namespace printtest;

const std::string kOut = std::string(NYRA_BIN_DIR) + "/../tests/artifacts";

using testsupport::run;
using testsupport::slurp;

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Pages Ghostscript renders (the bbox device reports one box a page), or -1
// on an error.
int gs_pages(const std::string& file) {
    std::string out = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + file + "' 2>&1");
    if (out.find("Error") != std::string::npos || out.find("EXIT STATUS") != std::string::npos) return -1;
    return count(out, "%%BoundingBox:");
}

class SessionTest : public PrinterTest {
protected:
    FontEntry text_font;
    void SetUp() override {
        PrinterTest::SetUp();
        read_afm_dirs(nullptr, nullptr);
        psSetup = PSMathSetup{};
        labelling = 0;
        pageInfo = PageInfo{};
        text_font.ps_name = strdup("Courier");
        text_font.ps_size = 10;
        const FontEntry* f = &text_font;
        ASSERT_EQ(psfontinit(&f, 1), 0);
        ASSERT_EQ(psInitMathFonts("Times-Roman", "Times-Italic", "Symbol", 0), 0);
        mkdir(kOut.c_str(), 0777);
    }
    void TearDown() override {
        std::free(text_font.ps_name);
        PrinterTest::TearDown();
    }
    // A line of text as the text regions print it: a band of the font's
    // height, then the string.
    void line(const std::string& s) {
        int x, y;
        if (PSGetPageOffset(PSFontHeight(&text_font), &x, &y)) PS_setfont(&text_font);
        PS_showstring(x, y, s.data(), int(s.size()));
    }
    // Writes a session of `lines` numbered text lines with a typeset result
    // and a separator after every tenth.
    std::string session(const std::string& name, int lines) {
        std::string path = kOut + "/" + name;
        std::FILE* fp = std::fopen(path.c_str(), "w");
        EXPECT_NE(fp, nullptr);
        PSFptr = fp;
        PSBeginSession();
        PSPrologue();
        PSNewPage();
        PS_setfont(&text_font);
        for (int i = 1; i <= lines; ++i) {
            line("line " + std::to_string(i) + " (of the worksheet)");
            if (i % 10 == 0) {
                EXPECT_EQ(psFormat(Node(EQUATION, {Nm("x"), I(i)})), 0);
                PS_separator();
                PS_setfont(&text_font);
            }
        }
        PSEpilogue();
        PSFptr = nullptr;
        std::fclose(fp);
        return path;
    }
};

TEST_F(SessionTest, PagesCountedByGhostscriptAndSelectedByPsselect) {
    std::string path = session("session.ps", 150);
    std::string text = slurp(path);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("%%Trailer\n%%Pages: (\\d+)\n")));
    const int pages = std::stoi(m[1]);
    EXPECT_GE(pages, 3);
    EXPECT_EQ(count(text, "%%Page: "), pages);
    EXPECT_EQ(count(text, ") pagenum\n"), pages);
    EXPECT_EQ(gs_pages(path), pages);
    EXPECT_NE(text.find("%%DocumentFonts: Courier Symbol Times-Italic Times-Roman\n"), std::string::npos);

    // psselect takes page 2 alone, and it shows the lines that follow page 1's.
    std::string two = kOut + "/session-p2.ps";
    std::string sel = run("psselect -q -p2 '" + path + "' '" + two + "' 2>&1");
    EXPECT_EQ(sel, "");
    EXPECT_EQ(gs_pages(two), 1);
    std::string shown = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- '" + two + "' 2>&1");
    int first_on_page1 = 0;
    std::string page1 = run("gs -q -dNOPAUSE -dBATCH -dSAFER -dLastPage=1 -sDEVICE=txtwrite -sOutputFile=- '" + path + "' 2>&1");
    const std::regex numbered("line (\\d+) ");
    for (std::sregex_iterator it(page1.begin(), page1.end(), numbered), e; it != e; ++it)
        first_on_page1 = std::max(first_on_page1, std::stoi((*it)[1]));
    ASSERT_GT(first_on_page1, 10);
    EXPECT_NE(shown.find("line " + std::to_string(first_on_page1 + 1) + " (of the worksheet)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("line 1 "), std::string::npos);
}

TEST_F(SessionTest, WithoutPageNumbersNoPagenum) {
    pageInfo.page_numbers = 0;
    std::string text = slurp(session("nonumbers.ps", 80));
    EXPECT_EQ(text.find("pagenum"), std::string::npos);
}

TEST_F(SessionTest, TallBandTakesTheRestOfThePage) {
    PSFptr = std::tmpfile();
    PSBeginSession();
    PSNewPage();
    int x, y, used;
    EXPECT_EQ(PSGetPageOffset(1000, &x, &y, &used), 0);
    EXPECT_EQ(x, 7200);
    EXPECT_EQ(y, 7200);
    const int free_length = 79200 - 2 * 7200;
    EXPECT_EQ(PSGetPageOffset(free_length + 5000, &x, &y, &used), 0);
    EXPECT_EQ(y, 7200 + 1000);
    EXPECT_EQ(used, free_length - 1000);
    EXPECT_EQ(PSFreePageLength(), 0);
    EXPECT_EQ(PSGetPageOffset(100, &x, &y, &used), 1);  // the next band starts a page
    EXPECT_EQ(y, 7200);
    EXPECT_EQ(PSPageNumber, 2);
    std::fclose(PSFptr);
    PSFptr = nullptr;
}

// Page Setup clamps a typed length to the range of int, so a margin of
// "-1e99" arrives as -2147483647.  The session bounds each length and margin
// to 2^26, keeps its positions inside int, and still prints pages Ghostscript
// reads.
TEST_F(SessionTest, ExtremeMarginsStillGiveAPrintableSession) {
    constexpr int kMax = 2147483647, kBound = 1 << 26;
    struct Case {
        int left, right, top, bottom;
        int width;  // the free page width wanted
        bool room;  // whether the page has free length
    } cases[] = {
        {-kMax, 0, 7200, 7200, 61200 + kBound, true},
        {0, -kMax, -kMax, 0, 61200 + kBound, true},
        {kMax, kMax, kMax, kMax, 0, false},
        {-kMax, -kMax, -kMax, -kMax, 61200 + 2 * kBound, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        pageInfo = PageInfo{};
        pageInfo.left = c.left;
        pageInfo.right = c.right;
        pageInfo.top = c.top;
        pageInfo.bottom = c.bottom;
        const std::string path = session("margins" + std::to_string(++n) + ".ps", 12);
        EXPECT_EQ(PSFreePageWidth(), c.width) << n;
        EXPECT_EQ(PSFreePageLength() > 0, c.room) << n;
        EXPECT_GE(gs_pages(path), 1) << n;
    }
    pageInfo = PageInfo{};
    pageInfo.width = pageInfo.length = kMax;
    pageInfo.left = -kMax;
    PSBeginSession();
    EXPECT_EQ(PSFreePageWidth(), 2 * kBound - pageInfo.right);
    EXPECT_EQ(PSPhysicalPageLength(), kBound);
}

TEST_F(SessionTest, MetricsOfRegionFonts) {
    // Courier: 600/1000 em at 10 points.
    EXPECT_EQ(PScharWidth(&text_font, 'M'), 600);
    PSBeginSession();
    EXPECT_EQ(PSOutputLineWidthInChars(&text_font, 0), (61200 - 14400) / 600);
    FontEntry none;  // no metrics: no division by zero
    EXPECT_EQ(PScharWidth(&none, 'M'), 0);
    EXPECT_EQ(PSOutputLineWidthInChars(&none, 0), 1);
}

// A region font's PostScript size can be any int (typed into the font
// dialog, read from a worksheet file): its metrics stay inside the page
// model's bounds, exact where they fit, and a session in it still prints.
TEST_F(SessionTest, RegionFontOfAnySizeKeepsItsMetricsBounded) {
    constexpr int kBound = 1 << 26;
    struct Case {
        int size;
        int width, height;  // of 'M' and of the font, in hundredths of a point
    } cases[] = {
        {100000, 6000000, 12500000},  // Courier: 600 wide, FontBBox -317 to 933
        {1215752191, kBound, kBound},  // "99999999999" as atoi read it
        {2147483647, kBound, kBound},
    };
    const int normal = text_font.ps_size;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        text_font.ps_size = c.size;
        EXPECT_EQ(PScharWidth(&text_font, 'M'), c.width);
        EXPECT_EQ(PSFontHeight(&text_font), c.height);
        EXPECT_GT(PSFontBaseline(&text_font), 0);
        EXPECT_LE(PSFontBaseline(&text_font), kBound);
        PSBeginSession();
        EXPECT_GE(PSOutputLineWidthInChars(&text_font, 0), 1);
        EXPECT_GE(gs_pages(session("size" + std::to_string(c.size) + ".ps", 12)), 1);
    }
    text_font.ps_size = normal;
}

// Text lines and typeset results holding ISO 8859-1 letters and signs print
// as those letters on every page, each page (psselect's copy too) defining
// the re-encoded fonts it uses; a session in ASCII alone defines none.
TEST_F(SessionTest, LettersOutsideAsciiPrintOnEveryPage) {
    const std::string path = kOut + "/latin1.ps";
    std::FILE* fp = std::fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    PSFptr = fp;
    PSBeginSession();
    PSPrologue();
    PSNewPage();
    PS_setfont(&text_font);
    for (int i = 1; i <= 120; ++i) {
        line("ligne " + std::to_string(i) + " caf\xe9 cr\xe8me \xe0 l'\xe9t\xe9, \xa9 \xb1 1\xb0 \xdf");
        line("plain " + std::to_string(i));
        if (i % 40 == 0) {
            EXPECT_EQ(psFormat(Node(EQUATION, {Nm("na\xefve"), Fn(Nm("\xe9t\xe9"), {I(i)})})), 0);
            PS_setfont(&text_font);
        }
    }
    PSEpilogue();
    PSFptr = nullptr;
    std::fclose(fp);
    ASSERT_GE(gs_pages(path), 3);

    const std::string two = kOut + "/latin1-p2.ps";
    EXPECT_EQ(run("psselect -q -p2 '" + path + "' '" + two + "' 2>&1"), "");
    run("gs -q -dNOPAUSE -dBATCH -dSAFER -r60 -sDEVICE=png16m -sOutputFile='" + kOut + "/latin1-p2.png' '" + two + "'");
    for (const std::string& file : {path, two}) {
        SCOPED_TRACE(file);
        const std::string shown = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- '" + file + "' 2>&1");
        EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
        const std::regex accented("ligne (\\d+) caf\xc3\xa9 cr\xc3\xa8me \xc3\xa0 l\xe2\x80\x99\xc3\xa9t\xc3\xa9, \xc2\xa9 \xc2\xb1 1\xc2\xb0 \xc3\x9f");
        const auto lines = std::distance(std::sregex_iterator(shown.begin(), shown.end(), accented), std::sregex_iterator());
        EXPECT_GT(lines, 10) << shown;
        EXPECT_EQ(count(shown, "plain "), file == path ? 120 : int(lines)) << shown;
        if (file == path) {
            EXPECT_EQ(lines, 120) << shown;
            EXPECT_EQ(count(shown, "na\xc3\xafve"), 3) << shown;
            EXPECT_EQ(count(shown, "\xc3\xa9t\xc3\xa9"), 3 + 120) << shown;
        }
    }
    // Courier keeps its fixed pitch for the Latin-1 letters.
    EXPECT_EQ(PScharWidth(&text_font, 0xE9), PScharWidth(&text_font, 'e'));

    EXPECT_EQ(slurp(session("ascii.ps", 40)).find("Latin1"), std::string::npos);
}

TEST_F(SessionTest, PrintCommand) {
    std::string path = session("print.ps", 30);
    std::string copy = kOut + "/printed.ps";
    std::remove(copy.c_str());
    EXPECT_EQ(PSRunPrintCommand(("cat >'" + copy + "'").c_str(), path.c_str()), 0);
    EXPECT_EQ(slurp(copy), slurp(path));
    EXPECT_NE(PSRunPrintCommand("exit 3;", path.c_str()), 0);
    EXPECT_NE(PSRunPrintCommand("/nonexistent/lpr", path.c_str()), 0);
}

}  // namespace

// A region font whose metrics cannot be read stops the session with the
// dialog that names it; fonts that load say nothing.
TEST_F(SessionTest, RegionFontWithoutMetricsIsReported) {
    const std::string dir = kOut + "/afm-broken";
    mkdir(dir.c_str(), 0777);
    std::ofstream(dir + "/Broken-Font") << "StartFontMetrics 2.0\nnot metrics at all\n";
    read_afm_dirs(dir.c_str(), nullptr);
    static std::vector<std::string> reported;
    reported.clear();
    auto saved = ps_font_error;
    ps_font_error = [](const char* message) { reported.emplace_back(message); };
    FontEntry broken;
    broken.ps_name = strdup("Broken-Font");
    const FontEntry* fonts[] = {&text_font, &broken, &text_font};
    EXPECT_EQ(psfontinit(fonts, 3), -1);
    EXPECT_EQ(reported, std::vector<std::string>{"Unable to load Postscript font\nmetrics for font \"Broken-Font\""});
    reported.clear();
    EXPECT_EQ(psfontinit(fonts, 1), 0);
    EXPECT_TRUE(reported.empty());
    ps_font_error = saved;
    std::free(broken.ps_name);
    broken.ps_name = nullptr;
}

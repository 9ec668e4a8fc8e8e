// oplotpic: the pic lines it writes, what GNU pic (through groff and
// Ghostscript) and plotutils' pic2plot make of them, and texts that must
// print as their characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>
#include <sstream>

#include "backend_run.h"
#include "plotutils.h"

using namespace backend_test;

namespace {

struct PicPlot : BackendPlot {
    PicPlot() : BackendPlot("pic") {}
};

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The segments the pic lines draw, followed as pic follows them.
std::vector<Segment> computed_segments(const std::string& pic) {
    std::vector<Segment> segs;
    static const std::regex move(R"(^move to (-?\d+),(-?\d+)$)"),
        line(R"(^line to (-?\d+),(-?\d+)( dashed)? ?$)");
    int x = 0, y = 0;
    for (const std::string& l : lines_of(pic)) {
        std::smatch m;
        if (std::regex_match(l, m, move)) {
            x = std::stoi(m[1]);
            y = std::stoi(m[2]);
        } else if (std::regex_match(l, m, line)) {
            const int X = std::stoi(m[1]), Y = std::stoi(m[2]);
            segs.push_back({x, y, X, Y});
            x = X;
            y = Y;
        }
    }
    std::sort(segs.begin(), segs.end());
    return segs;
}

// What pic2plot draws, in the picture's own units (its SVG keeps them).
std::vector<Segment> pic2plot_segments(const std::string& pic, int* status) {
    return svg_segments(convert("pic2plot -T svg", pic, status));
}

// groff's pic, then Ghostscript: the exit status of the pipeline, a PNG
// among the test artefacts, and the text Ghostscript finds on the page.
int groff_render(const std::string& pic, const std::string& name, std::string* text) {
    const std::string dir = driver_test::scratch_dir();
    const std::string art = std::string(NYRA_BIN_DIR) + "/../tests/artefacts";
    std::ofstream(dir + "/g.pic") << pic;
    const int rc = plotutils::run("groff -p -Tps " + dir + "/g.pic 2>" + dir +
                                  "/g.err > " + dir + "/g.ps && test ! -s " + dir + "/g.err");
    if (rc != 0) return rc;
    const int png = plotutils::run("mkdir -p " + art + " && gs -q -dSAFER -dBATCH -dNOPAUSE -r60 "
                                   "-sDEVICE=png16m -o " + art + "/pic-" + name + ".png " + dir + "/g.ps");
    if (png != 0) return png;
    const int txt = plotutils::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -o " + dir +
                                   "/g.txt " + dir + "/g.ps");
    *text = driver_test::slurp(dir + "/g.txt");
    return txt;
}

TEST_F(PicPlot, GroffAndPic2plotDrawEveryPlotWhereTheBackEndPutIt) {
    for (const NamedPlot& c : sample_plots(&area)) {
        const std::string pic = drawn(c.plot);
        std::string text;
        EXPECT_EQ(groff_render(pic, c.name, &text), 0) << c.name;
        int status = -1;
        const std::vector<Segment> got = pic2plot_segments(pic, &status);
        EXPECT_EQ(status, 0) << c.name;
        const std::vector<Segment> want = computed_segments(pic);
        EXPECT_FALSE(want.empty()) << c.name;
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST_F(PicPlot, APictureWithoutTitleIsTheFrameAroundTheDrawing) {
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0, 0), p.v(1, 0), p.v(1, 1)});
    const std::vector<std::string> l = lines_of(drawn(p.plot));
    // The unit square covers 1440 of the 1800 units, centred.
    EXPECT_EQ(l, (std::vector<std::string>{".PS", " scale=300", "move to 180,180", "line to 1620,180 ",
                                            "line to 1620,1620 ", ".PE"}));
}

TEST_F(PicPlot, ColouredLinesOf2DPlotsAreDashed) {
    struct Case {
        int dimension;
        std::initializer_list<double> rgb;
        const char* attribute;
    } cases[] = {{2, {1, 0, 0}, " dashed "}, {2, {0, 1, 1}, " dashed "}, {2, {0, 0, 1}, " "},
                 {2, {1, 1, 1}, " "}, {3, {1, 0, 0}, " "}};
    for (const Case& c : cases) {
        PlotBuilder p = unit_plot(&area);
        p.plot->dimension = c.dimension;
        add_curve(p, {p.v(0, 0), p.v(1, 1)}, c.rgb);
        const std::string out = drawn(p.plot);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex("line to -?\\d+,-?\\d+( dashed )?( )?\n")))
            << out;
        EXPECT_EQ(m[0].str().substr(m[0].str().find(' ', 8)), std::string(c.attribute) + "\n")
            << c.dimension << " " << *c.rgb.begin();
    }
}

TEST_F(PicPlot, TextsAndTitlesPrintAsTheirCharacters) {
    // A bare quote would end the pic string; a backslash would start a troff
    // escape; a newline would put ".bp" at the start of a troff line.
    const std::string hostile = "say \"hi\" \\fB\\ back\n.bp \"; line to 0,0";
    PlotBuilder p = unit_plot(&area);
    add_text(p, 0.5, 0.5, hostile);
    p.plot->title = p.text("T\"itle\\n\n.ft B");
    const std::string pic = drawn(p.plot);
    EXPECT_NE(pic.find("\"\\s10say \\\"hi\\\" \\efB\\e back .bp \\\"; line to 0,0\" ljust\n"),
              std::string::npos) << pic;
    EXPECT_EQ(computed_segments(pic), std::vector<Segment>{});
    std::string text;
    ASSERT_EQ(groff_render(pic, "texts", &text), 0);
    EXPECT_NE(text.find("say \"hi\" \\fB\\ back .bp \"; line to 0,0"), std::string::npos) << text;
    EXPECT_NE(text.find("T\"itle\\n .ft B"), std::string::npos) << text;
    int status = -1;
    EXPECT_EQ(pic2plot_segments(pic, &status), std::vector<Segment>{});
    EXPECT_EQ(status, 0);
}

TEST_F(PicPlot, ControlBytesOfTextsAreDropped) {
    // pic rejects C0 and C1 control bytes as input characters, troff cannot
    // print DEL and acts on the leader and the backspace; a tab, which
    // pic2plot will not print, becomes a blank like the newline.
    PlotBuilder p = unit_plot(&area);
    add_text(p, 0.5, 0.5, "a\x01\x07\x08\x1b[1mb\x7f\x85\x9b" "c\xe9\td");
    p.plot->axes->style = 4;
    p.plot->axes->xticks = p.ticks(TICKS_LABELLED, 1, {0.5}, {"t\x0c\x90"});
    p.plot->title = p.text("T\x9f\x1f!");
    const std::string pic = drawn(p.plot);
    EXPECT_NE(pic.find("\"\\s10a[1mbc\xe9 d\" ljust\n"), std::string::npos) << pic;
    EXPECT_NE(pic.find("\"\\s10t\" ljust\n"), std::string::npos) << pic;
    EXPECT_NE(pic.find("\"\\s10T!\" ljust\n"), std::string::npos) << pic;
    std::string text;
    ASSERT_EQ(groff_render(pic, "control-bytes", &text), 0);
    EXPECT_NE(text.find("a[1mbc"), std::string::npos) << text;
    int status = -1;
    pic2plot_segments(pic, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(driver_test::slurp(driver_test::scratch_dir() + "/convert.err"), "");
}

TEST_F(PicPlot, TextsArePlacedByAlignmentAndKeptOnThePage) {
    struct Case {
        double x, y;
        int align;
        std::size_t length;
        const char* move;
    } cases[] = {
        // The centre is (900, 900); two characters are 70 units wide.
        {0.5, 0.5, 0, 2, "move to 865,879"},
        {0.5, 0.5, ALIGNLEFT, 2, "move to 830,879"},
        {0.5, 0.5, ALIGNRIGHT | ALIGNABOVE, 2, "move to 900,900"},
        {0.5, 0.5, ALIGNBELOW, 2, "move to 865,858"},
        {1.2, 1.2, ALIGNRIGHT | ALIGNABOVE, 2, "move to 1730,1758"},
        {0.5, 0.5, 0, 60, "move to 0,879"},
    };
    for (const Case& c : cases) {
        PlotBuilder p = unit_plot(&area);
        add_text(p, c.x, c.y, std::string(c.length, 'w'), c.align);
        const std::vector<std::string> l = lines_of(drawn(p.plot));
        ASSERT_GE(l.size(), 4u);
        EXPECT_EQ(l[2], c.move) << c.align << " " << c.x;
    }
}

// A title wider than the picture starts at its left edge (51 characters
// fit): a start left of 0 would widen the picture and push the drawing off
// the page.
TEST_F(PicPlot, ALongTitleStartsAtTheLeftEdge) {
    for (const std::size_t len : {51, 52, 100}) {
        PlotBuilder p = unit_plot(&area);
        add_curve(p, {p.v(0, 0), p.v(1, 1)});
        const std::string title(len, 'T');
        p.plot->title = p.text(title);
        const std::vector<std::string> l = lines_of(drawn(p.plot));
        ASSERT_GE(l.size(), 3u);
        const long centred = (1801 - 35 * static_cast<long>(len)) / 2;
        EXPECT_EQ(l[l.size() - 3], "move to " + std::to_string(centred < 0 ? 0 : centred) + ",1757") << len;
        EXPECT_EQ(l[l.size() - 2], "\"\\s10" + title + "\" ljust");
    }
}

TEST_F(PicPlot, AfterATextTheNextLineStartsWithAMove) {
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0, 0), p.v(1, 0)});
    add_curve(p, {p.v(1, 0), p.v(1, 1)});  // joins: no move
    PlotData* plot = p.plot;
    add_text(p, 0.5, 0.5, "x");
    plot->title = p.text("Top");
    const std::vector<std::string> l = lines_of(drawn(plot));
    const std::vector<std::string> want = {
        ".PS", " scale=300", "move to 180,180", "line to 1620,180 ", "line to 1620,1620 ",
        "move to 883,879", "\"\\s10x\" ljust", "move to 848,1757", "\"\\s10Top\" ljust", ".PE"};
    EXPECT_EQ(l, want);
}

}  // namespace

// oplotctek: the Tektronix bytes it writes; with the colour and panel
// sequences outside the 4014 subset taken out, plotutils' tek2plot reads the
// lines back where the back end put them, upright.
#include <gtest/gtest.h>

#include <regex>

#include "backend_run.h"
#include "tek4014.h"

using namespace backend_test;

namespace {

struct CtekPlot : BackendPlot {
    CtekPlot() : BackendPlot("ctek") {}
};

// The 4014 subset: no colour commands, no filled panels.
std::string tek4014_subset(const std::string& s) {
    static const std::regex panel("\x1bMP.\x1bLP[^\x1b]*\x1bLE"), colour("\x1bML[0-9]");
    return std::regex_replace(std::regex_replace(s, panel, ""), colour, "");
}

TEST_F(CtekPlot, Tek2plotDrawsEveryPlotWhereTheBackEndPutIt) {
    for (const NamedPlot& c : sample_plots(&area)) {
        tek4014::expect_tek2plot_draws_it(tek4014_subset(drawn(c.plot)), false, c.name);
    }
}

TEST_F(CtekPlot, ThePictureIsUprightUnderItsTitle) {
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0, 0), p.v(1, 1)});
    p.plot->title = p.text("Up");
    const std::string out = drawn(p.plot);
    const tek4014::Picture pic = tek4014::read(tek4014_subset(out), false);
    // The unit square covers 819.2 x 614.4 of 1024 x 768, centred: (0, 0) is
    // at (102, 76) and (1, 1) at (921, 691), in 10-bit units.
    ASSERT_EQ(pic.segments.size(), 1u) << ::testing::PrintToString(pic.segments);
    EXPECT_EQ(pic.segments[0], (Segment{102 * 4, 76 * 4, 921 * 4, 691 * 4}));
    ASSERT_EQ(pic.text_at.size(), 1u);
    EXPECT_EQ(pic.text_at[0], (std::array<int, 2>{(1025 - 30) / 2 * 4, 755 * 4}));
    // The title comes at the end of the frame, before the recorded lines.
    EXPECT_LT(out.find("Up"), out.find(std::string("\x1d\x22\x6c\x23\x46", 5)));
    int status = -1;
    EXPECT_EQ(tek4014::tek2plot(tek4014_subset(out), &status), pic.segments);
}

TEST_F(CtekPlot, TheColourCommandIsWrittenOnlyWhenTheColourChanges) {
    PlotBuilder p = unit_plot(&area);
    for (int i = 0; i < 10; ++i) add_curve(p, {p.v(0, i / 10.0), p.v(1, i / 10.0)}, {1, 0, 0});
    add_curve(p, {p.v(0, 1), p.v(1, 1)}, {0, 0, 0});
    const std::string out = drawn(p.plot);
    std::vector<std::string> colours;
    static const std::regex colour("\x1bML([0-9])");
    for (std::sregex_iterator it(out.begin(), out.end(), colour), end; it != end; ++it)
        colours.push_back((*it)[1]);
    EXPECT_EQ(colours, (std::vector<std::string>{"2", "0"}));
    // With no pre- or post-plot bytes the output ends with a newline.
    EXPECT_EQ(out.back(), '\n');
}

// The terminal's background is colour 0 (black): axis lines and their
// labels come in white after the red curve, not in the background colour.
TEST_F(CtekPlot, AxesStandOutFromTheBackground) {
    PlotBuilder p = unit_plot(&area);
    p.plot->axes->style = 2;
    p.plot->axes->xlabel = p.text("time");
    add_curve(p, {p.v(0, 0), p.v(1, 1)}, {1, 0, 0});
    const std::string out = drawn(p.plot);
    std::vector<std::string> colours;
    static const std::regex colour("\x1bML([0-9])");
    for (std::sregex_iterator it(out.begin(), out.end(), colour), end; it != end; ++it)
        colours.push_back((*it)[1]);
    EXPECT_EQ(colours, (std::vector<std::string>{"2", "1"}));
    const std::size_t white = out.find("\x1bML1");
    ASSERT_NE(white, std::string::npos);
    EXPECT_GT(out.find("\x1ftime\x1d"), white);  // the axis label is written in white too
}

TEST_F(CtekPlot, PanelsComeFirstAndTextsLoseControlBytes) {
    PlotData* plot = plots::surface(&area, 6, 2);  // PATCH: filled panels and black grid lines
    plot->title = plot_text(&area, "t\x1b[2J\x07!", 7);
    const std::string out = drawn(plot);
    const std::size_t last_panel = out.rfind("\x1bLE");
    ASSERT_NE(last_panel, std::string::npos);
    EXPECT_EQ(out.find("\x1bMP"), 0u);
    EXPECT_GT(out.find("\n\x1d", last_panel), last_panel);
    EXPECT_EQ(out.find("\n\x1d"), out.find("\x1d", last_panel) - 1);  // the title's start
    EXPECT_NE(out.find("\x1ft[2J!\x1d"), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
}

TEST_F(CtekPlot, TextBytesThatSevenBitsMakeControlsAreDropped) {
    // The terminal reads seven bits: 0x9d would be GS (and " !" after it a
    // broken address), 0x9b ESC, 0xff DEL; 0xe9 is the printable 'i'.
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0, 0), p.v(1, 1)});
    add_text(p, 0.5, 0.5, "a\x9d !b\x9b\xff" "c\xe9");
    p.plot->title = p.text("T\x9f!");
    const std::string out = drawn(p.plot);
    tek4014::expect_tek2plot_draws_it(tek4014_subset(out), false, "high bytes");
    EXPECT_NE(out.find("\x1f" "a !bc\xe9\x1d"), std::string::npos);
    EXPECT_NE(out.find("\x1fT!\x1d"), std::string::npos);
}

TEST_F(CtekPlot, TextsAreKeptOnTheScreen) {
    struct Case {
        std::size_t length;
        int align;
        int x;
    } cases[] = {{2, 0, 512 - 15}, {10, ALIGNRIGHT, 1024 - 150}, {69, 0, 0}};
    for (const Case& c : cases) {
        PlotBuilder p = unit_plot(&area);
        add_text(p, c.align == ALIGNRIGHT ? 1.1 : 0.5, 0.5, std::string(c.length, 'x'), c.align);
        const tek4014::Picture pic = tek4014::read(tek4014_subset(drawn(p.plot)), false);
        ASSERT_EQ(pic.text_at.size(), 1u);
        EXPECT_EQ(pic.text_at[0][0], c.x * 4) << c.length;
    }
}

}  // namespace

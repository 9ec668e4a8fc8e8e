// oplotln03: the Tektronix 4014 bytes it writes for the printer's emulation,
// checked against plotutils' tek2plot and byte by byte where they matter.
#include <gtest/gtest.h>

#include "backend_run.h"
#include "tek4014.h"

using namespace backend_test;

namespace {

struct Ln03Plot : BackendPlot {
    Ln03Plot() : BackendPlot("ln03") {}
};

const std::string kEnter = "\x1b[?38h", kLeave = "\x1b[!p\x1b" "c";

TEST_F(Ln03Plot, Tek2plotDrawsEveryPlotWhereTheBackEndPutIt) {
    for (const NamedPlot& c : sample_plots(&area)) {
        const std::string out = drawn(c.plot);
        ASSERT_EQ(out.substr(0, 6), kEnter) << c.name;
        ASSERT_EQ(out.substr(out.size() - 7), kLeave + "\n") << c.name;
        tek4014::expect_tek2plot_draws_it(out, true, c.name);
    }
}

TEST_F(Ln03Plot, AddressesOfTheCorners) {
    // The unit square fills 0.8 of the page: a box from the corners of a plot
    // whose window is the whole page shows the extreme addresses.
    PlotBuilder p = unit_plot(&area);
    plots::set_box(p.plot, 0.1, 0.9, 0.1, 0.9, -1, 1);
    add_curve(p, {p.v(0, 0), p.v(1, 1)});
    const std::string out = drawn(p.plot);
    // (0.1, 0.1) .. (0.9, 0.9) covers 3232 x 2448 units centred on the page, so
    // (0, 0) is at (0, 0) and (1, 1) at (4040, 3060).
    const std::string start = std::string("\x1bh\n\x1d\x20\x60\x60\x20\x40\x37\x60\x7d\x3f\x52", 13);
    EXPECT_EQ(out.substr(6, 13), start);
}

TEST_F(Ln03Plot, JoinedLinesStyleBytesAndTexts) {
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0, 0), p.v(1, 0), p.v(1, 1)}, {1, 0, 0});
    add_text(p, 0.5, 0.5, "a\x1d\x1f" "b\n");  // control bytes would switch modes
    add_curve(p, {p.v(0, 1), p.v(0, 0)}, {1, 0, 0});
    p.plot->title = p.text("T");
    p.plot->axes->style = 2;  // BOX: the axes come after the texts
    const std::string out = drawn(p.plot);
    const tek4014::Picture pic = tek4014::read(out, true);
    EXPECT_TRUE(pic.well_formed);
    ASSERT_GE(pic.texts.size(), 2u);
    EXPECT_EQ(pic.texts.front(), "ab ");
    EXPECT_EQ(pic.texts.back(), "T");
    // One style escape for red (the key starts at -1, the second curve keeps
    // it), one for the black axes, besides the three of entering and leaving.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\x1b'), 5);
    EXPECT_EQ(out.substr(6, 4), "\x1b" "d\n\x1d");
    // The first curve: one start (newline, GS, address), then two addresses;
    // the second curve starts elsewhere.
    EXPECT_EQ(out.substr(8 + 2 + 15, 2), "\n\x1d");
    // After the text the next line starts again with newline and GS.
    const std::size_t text_end = out.find("ab \x1d");
    ASSERT_NE(text_end, std::string::npos);
    EXPECT_EQ(out.substr(text_end + 4, 4), "\x1bh\n\x1d");
    // The title: GS, address, US and NUL, the title, GS and NUL.
    EXPECT_NE(out.find(std::string("\x1f\0T\x1d\0", 5)), std::string::npos);
}

TEST_F(Ln03Plot, TextBytesThatSevenBitsMakeControlsAreDropped) {
    // The emulation reads seven bits: 0x9d would be GS (and the blank and
    // "!" after it a broken address), 0xff DEL, while 0xe9 is the printable
    // 'i'.  Texts, ticks and the title alike.
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0, 0), p.v(1, 1)});
    add_text(p, 0.5, 0.5, "a\x9d !b\x9f\xff" "c\xe9");
    p.plot->axes->style = 4;
    p.plot->axes->xticks = p.ticks(TICKS_LABELLED, 1, {0.5}, {"t\x9b"});
    p.plot->title = p.text("T\x9f!");
    const std::string out = drawn(p.plot);
    tek4014::expect_tek2plot_draws_it(out, true, "high bytes");
    const tek4014::Picture pic = tek4014::read(out, true);
    EXPECT_NE(std::find(pic.texts.begin(), pic.texts.end(), "a !bc\xe9"), pic.texts.end());
    EXPECT_NE(std::find(pic.texts.begin(), pic.texts.end(), "t"), pic.texts.end());
    EXPECT_EQ(pic.texts.back(), "T!");
}

TEST_F(Ln03Plot, ThreeDimensionalPlotsWriteNoStyleBytes) {
    const std::string out = drawn(plots::surface(&area, 8, 6));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\x1b'), 3);  // enter (1) and leave (2)
}

}  // namespace

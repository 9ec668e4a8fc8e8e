// oplotunix, run as a program on plot streams: its reply, its error exit, the
// plot(5) bytes it writes, and what GNU plotutils draws of them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "driver_run.h"
#include "plot5.h"
#include "plotutils.h"
#include "plots.h"

using namespace driver_test;

namespace {

const std::string kProgram = std::string(NYRA_BIN_DIR) + "/oplotunix";
const std::string kTermination = "Orvekplot ERROR termination\n";

struct UnixPlot : ::testing::Test {
    Area area;
    InitFields init;
    UnixPlot() {
        initarea(&area, AREA_ALIGN8, "test plot");
        init.device = "unix";
    }
    ~UnixPlot() override { freearea(&area); }

    DriverRun run(const PlotData* plot) { return run_driver(kProgram, stream_of(plot, init)); }
    std::vector<std::string> commands(const PlotData* plot) {
        DriverRun r = run(plot);
        EXPECT_EQ(r.reply, kDone) << r.errors;
        return plot5::lines(r.output);
    }
    std::vector<std::string> only(const std::vector<std::string>& cmds, char op) {
        std::vector<std::string> out;
        for (const auto& c : cmds)
            if (c[0] == op) out.push_back(c);
        return out;
    }
};

// ---- the reply and the error exit ----

TEST_F(UnixPlot, AGoodPlotEndsWithTheDoneReplyOnly) {
    DriverRun r = run(plots::curve_with_axes(&area));
    EXPECT_EQ(r.reply, kDone);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(UnixPlot, TheSamePlotGivesTheSameBytes) {
    const std::string stream = stream_of(plots::surface(&area, 12, 1), init);
    const DriverRun a = run_driver(kProgram, stream), b = run_driver(kProgram, stream);
    EXPECT_EQ(a.reply, kDone);
    EXPECT_FALSE(a.output.empty());
    EXPECT_EQ(a.output, b.output);
}

TEST_F(UnixPlot, ATruncatedStreamGivesTheErrorReplyAndTheTerminationLine) {
    const std::string whole = stream_of(plots::curve_with_axes(&area), init);
    // Cut inside the init record, inside the plot record, and one byte short.
    for (std::size_t keep : {std::size_t{6}, whole.size() / 2, whole.size() - 1}) {
        DriverRun r = run_driver(kProgram, whole.substr(0, keep));
        EXPECT_EQ(r.reply, kErrorReply) << keep;
        EXPECT_EQ(r.errors, "buffer_read: read failed\nbuffer_read: read failed\n" + kTermination)
            << keep;
        EXPECT_EQ(r.output, "") << keep;
    }
}

TEST_F(UnixPlot, APlotOnTheTerminalStillShowsTheTerminationLine) {
    // Drawing on the terminal, the output descriptor is standard error: the
    // error exit writes its line there before it closes the descriptor.
    const std::string whole = stream_of(plots::curve_with_axes(&area), init);
    DriverRun r = run_driver(kProgram, whole.substr(0, whole.size() / 2), "2");
    EXPECT_EQ(r.reply, kErrorReply);
    EXPECT_EQ(r.errors, "buffer_read: read failed\nbuffer_read: read failed\n" + kTermination);
}

TEST_F(UnixPlot, AnAnimationIsRefusedAfterTheDoneReply) {
    PlotBuilder p(&area, 2);
    plots::set_box(p.plot, 0, 1, 0, 1, -1, 1);
    p.points({0, 0, 0, 0, 0, 0}, {p.v(0, 0)});
    p.new_frame();
    p.points({1, 1, 1, 1, 0, 0}, {p.v(1, 1)});
    DriverRun r = run(p.plot);
    EXPECT_EQ(r.reply, kDone + kErrorReply);  // the worksheet reads only the first
    EXPECT_EQ(r.errors, "Printer devices do not support animationPrinter devices do not support animation" +
                            kTermination);
}

TEST_F(UnixPlot, WithoutAnOutputDescriptorThePlotIsStillReadAndAnswered) {
    DriverRun r = run_driver(kProgram, stream_of(plots::curve_with_axes(&area), init), nullptr);
    EXPECT_EQ(r.reply, kDone);
    EXPECT_NE(r.errors.find("Orvek unixplot driver - write failed.: Bad file descriptor\n"),
              std::string::npos);
    EXPECT_EQ(r.output, "");
}

TEST_F(UnixPlot, APlotForAnotherDeviceIsRefused) {
    init.device = "regis";
    DriverRun r = run(plots::curve_with_axes(&area));
    EXPECT_EQ(r.reply, kErrorReply);
    EXPECT_EQ(r.output, "");
}

TEST_F(UnixPlot, PolygonsReachingTheDeviceEndThePlot) {
    // A 2-D plot in HIDDEN style keeps its hiding polygons: the device refuses them.
    PlotBuilder p(&area, 2);
    PlotObject* o = plots::grid(p, 3, 3, 0, 1, 0, 1, [](double x, double y) { return x + y; });
    o->style = 1;
    plots::set_box(p.plot, 0, 1, 0, 1, 0, 2);
    DriverRun r = run(p.plot);
    EXPECT_EQ(r.reply, kErrorReply);
    const std::string msg = "unix plot cannot draw polygons ";
    EXPECT_EQ(r.errors, msg + msg + kTermination);
}

// ---- the bytes written ----

TEST_F(UnixPlot, ThePlotOpensWithPrePlotBytesAndTheSpaceAndClosesWithPostPlotBytes) {
    init.preplot = {'<', 'p', '>'};
    DriverRun r = run(plots::symbols(&area));
    ASSERT_EQ(r.reply, kDone);
    EXPECT_EQ(r.output.substr(0, 20), std::string("<p>s\0\0\0\0\x01\x10\x01\x10" "efsolid\n", 20));
    // An empty title writes no title: the frame ends with the move to (0, 0).
    EXPECT_EQ(r.output.substr(r.output.size() - 5), std::string("m\0\0\0\0", 5));
}

TEST_F(UnixPlot, TheTitleIsCentredAtTheTop) {
    PlotData* plot = plots::symbols(&area);
    plot->title = plot_text(&area, "Title", 5);
    const std::vector<std::string> cmds = commands(plot);
    ASSERT_GE(cmds.size(), 3u);
    const std::size_t n = cmds.size();
    EXPECT_EQ(cmds[n - 3], "m " + std::to_string((4097 - 56 * 5) / 2) + " 4035");
    EXPECT_EQ(cmds[n - 2], "t Title");
    EXPECT_EQ(cmds[n - 1], "m 0 0");
}

// A title wider than the space starts at its left edge (73 characters fit).
TEST_F(UnixPlot, ALongTitleStartsAtTheLeftEdge) {
    for (const std::size_t len : {73, 74, 120}) {
        PlotData* plot = plots::symbols(&area);
        const std::string title(len, 'T');
        plot->title = plot_text(&area, title.data(), static_cast<std::int64_t>(len));
        const std::vector<std::string> cmds = commands(plot);
        ASSERT_GE(cmds.size(), 3u);
        const long centred = (4097 - 56 * static_cast<long>(len)) / 2;
        EXPECT_EQ(cmds[cmds.size() - 3], "m " + std::to_string(centred < 0 ? 0 : centred) + " 4035") << len;
        EXPECT_EQ(cmds[cmds.size() - 2], "t " + title);
    }
}

TEST_F(UnixPlot, TextsArePlacedByTheirAlignmentAndKeptOnTheSpace) {
    struct Case {
        int align;
        const char* text;
        double x, y;
        const char* move;
    } cases[] = {
        // The picture's centre is device (2048, 2048); "ab" is 112 units wide.
        {0, "ab", 0.5, 0.5, "m 1992 2018"},
        {ALIGNLEFT, "ab", 0.5, 0.5, "m 1936 2018"},
        {ALIGNRIGHT, "ab", 0.5, 0.5, "m 2048 2018"},
        {ALIGNRIGHT | ALIGNBELOW, "ab", 0.5, 0.5, "m 2048 1988"},
        {ALIGNABOVE, "ab", 0.5, 0.5, "m 1992 2048"},
        // 80 characters are 4480 units: wider than the space, placed at X = 0.
        {0, nullptr, 0.5, 0.5, "m 0 2018"},
        {ALIGNLEFT, nullptr, 0.5, 0.5, "m 0 2018"},
        {ALIGNRIGHT, nullptr, 0.5, 0.5, "m 0 2018"},
        // Near the top edge the text comes down to 4036.
        {ALIGNABOVE, "ab", 0.5, 1.12, "m 1992 4036"},
    };
    const std::string eighty(80, 'w');
    for (const Case& c : cases) {
        PlotBuilder p(&area, 2);
        plots::set_box(p.plot, 0, 1, 0, 1, -1, 1);
        p.plot->axes->style = 1;
        PlotObject* t = p.object(PLOT_TEXT, {c.x, c.x, c.y, c.y, 0, 0});
        t->data.text = plot_new<PlotTextData>(&area);
        t->data.text->text = p.text(c.text != nullptr ? c.text : eighty);
        t->data.text->align = c.align;
        t->data.text->anchor = p.v(c.x, c.y);
        const std::vector<std::string> cmds = commands(p.plot);
        const std::vector<std::string> moves = only(cmds, 'm');
        ASSERT_EQ(moves.size(), 2u) << c.align;
        EXPECT_EQ(moves[0], c.move) << c.align << " " << c.y;
    }
}

TEST_F(UnixPlot, ANewlineCannotEndALabel) {
    PlotBuilder p(&area, 2);
    plots::set_box(p.plot, 0, 1, 0, 1, -1, 1);
    p.plot->axes->style = 1;
    p.plot->title = p.text("two\nlines");
    PlotObject* t = p.object(PLOT_TEXT, {0.5, 0.5, 0.5, 0.5, 0, 0});
    t->data.text = plot_new<PlotTextData>(&area);
    t->data.text->text = p.text("a\nl\x01\x02\x03\x04");  // would read as a line command
    t->data.text->anchor = p.v(0.5, 0.5);
    const std::vector<std::string> cmds = commands(p.plot);
    const std::vector<std::string> texts = only(cmds, 't');
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "t a l\x01\x02\x03\x04");
    EXPECT_EQ(texts[1], "t two lines");
    EXPECT_TRUE(only(cmds, 'l').empty());
    EXPECT_TRUE(only(cmds, '?').empty());
}

// Three curves in 2-D, coloured by the curve: red, red, blue.
PlotData* coloured_curves(Area* area, int dimension, std::initializer_list<double> rgb) {
    PlotBuilder p(area, dimension);
    plots::set_box(p.plot, 0, 3, 0, 1, 0, 1);
    p.plot->axes->style = 1;
    PlotObject* o = p.curves(PLOT_CURVES, {0, 3, 0, 1, 0, 0},
                             {{p.v(0, 0), p.v(1, 1)}, {p.v(1, 0), p.v(2, 1)}, {p.v(2, 0), p.v(3, 1)}});
    o->colour = p.colour(COLOUR_RGB, rgb);
    o->style = 6;
    return p.plot;
}

TEST_F(UnixPlot, LineStylesFollowTheColourIn2DOnly) {
    std::vector<std::string> cmds = commands(coloured_curves(&area, 2, {1, 0, 0, 1, 0, 0, 0, 0, 1}));
    std::vector<std::string> styles;
    for (const auto& c : cmds)
        if (c[0] == 'f' || c[0] == 'l') styles.push_back(c[0] == 'l' ? "l" : c);
    EXPECT_EQ(styles, (std::vector<std::string>{"f solid", "f longdashed", "l", "l", "f dotted", "l"}));

    // A colour of index 1 right after the frame start keeps the frame's style.
    cmds = commands(coloured_curves(&area, 2, {0, 0, 1.5 / 255}));
    EXPECT_EQ(only(cmds, 'f'), (std::vector<std::string>{"f solid"}));

    cmds = commands(coloured_curves(&area, 3, {1, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(only(cmds, 'f'), (std::vector<std::string>{"f solid"}));
}

TEST_F(UnixPlot, PointsAreOneCommandAndSymbolsAreDrawnAsLines) {
    PlotBuilder p(&area, 2);
    plots::set_box(p.plot, 0, 1, 0, 1, -1, 1);
    p.plot->axes->style = 1;
    p.points({0.5, 0.5, 0.5, 0.5, 0, 0}, {p.v(0.5, 0.5)});
    p.points({0.5, 0.5, 0.5, 0.5, 0, 0}, {p.v(0.5, 0.5)})->symbol = 4;  // BOX
    const std::vector<std::string> cmds = commands(p.plot);
    EXPECT_EQ(only(cmds, 'p'), (std::vector<std::string>{"p 2048 2048"}));
    // The window -1 .. 1 covers 3276.8 units: the box's half side 0.008 is 13.1.
    EXPECT_EQ(only(cmds, 'l'), (std::vector<std::string>{
                                   "l 2061 2061 2061 2034", "l 2061 2034 2034 2034",
                                   "l 2034 2034 2034 2061", "l 2034 2061 2061 2061"}));
}

TEST_F(UnixPlot, APlotWithoutXExtentGetsTheUnitScale) {
    PlotBuilder p(&area, 2);
    plots::set_box(p.plot, 1, 1, 0, 1, -1, 1);
    p.plot->axes->style = 1;
    p.points({1, 1, 0, 1, 0, 0}, {p.v(1, 0), p.v(1, 1)});
    // x scale 1.0 and offset 2048: every point lands on X = 2048.
    EXPECT_EQ(only(commands(p.plot), 'p'),
              (std::vector<std::string>{"p 2048 3686", "p 2048 409"}));
}

TEST_F(UnixPlot, AnExtentTinyBesideTheOtherStillKeepsSymbolsAndTicksTheirSize) {
    // An extent of 0.002 beside one of 1e8 is below the transform's share of
    // the other, yet the window still spreads it over the space: the points
    // spread out as in a square plot, and the symbols and tick marks must not
    // grow with it.
    struct Case {
        double x1, y1;
    } cases[] = {{1, 1}, {0.002, 1e8}, {1e8, 0.002}};
    for (const Case& c : cases) {
        PlotBuilder p(&area, 2);
        plots::set_box(p.plot, 0, c.x1, 0, c.y1, -1, 1);
        p.plot->axes->style = 4;
        p.points({0, c.x1, 0, c.y1, 0, 0}, {p.v(c.x1 / 4, c.y1 / 4), p.v(c.x1 * 3 / 4, c.y1 * 3 / 4)})
            ->symbol = 4;  // BOX
        const std::vector<std::string> cmds = commands(p.plot);
        ASSERT_FALSE(only(cmds, 'l').empty()) << c.x1;
        for (const std::string& l : only(cmds, 'l')) {
            std::istringstream in(l.substr(2));
            int v[4];
            in >> v[0] >> v[1] >> v[2] >> v[3];
            for (int k : v) EXPECT_TRUE(k >= 0 && k <= 4096) << c.x1 << ": " << l;
            // No stroke is longer than the axes that span the window.
            EXPECT_LE(std::abs(v[0] - v[2]) + std::abs(v[1] - v[3]), 3277) << c.x1 << ": " << l;
        }
        // The two boxes, 26 units a side, at a quarter and three quarters of
        // the window (819.2 units from the centre).
        for (const char* side : {"l 1241 1241 1241 1215", "l 2880 2880 2880 2854"})
            EXPECT_NE(std::find(cmds.begin(), cmds.end(), side), cmds.end()) << c.x1 << " " << side;
    }
}

TEST_F(UnixPlot, FilledStylesAreDrawnAsTheirLineStyles) {
    struct Case {
        int dimension, filled, lines;
    } cases[] = {{3, 2, 1}, {3, 3, 1}, {2, 2, 6}, {2, 3, 6}, {3, 4, 7}, {2, 4, 7}};
    for (const Case& c : cases) {
        PlotData* filled = plots::surface(&area, 6, c.filled);
        PlotData* lines = plots::surface(&area, 6, c.lines);
        filled->dimension = lines->dimension = c.dimension;
        const DriverRun a = run(filled), b = run(lines);
        EXPECT_EQ(a.reply, kDone) << c.filled << " " << a.errors;
        EXPECT_EQ(a.output, b.output) << c.dimension << " " << c.filled;
    }
}

TEST_F(UnixPlot, NonFiniteCoordinatesAreNeverConverted) {
    PlotBuilder p(&area, 2);
    plots::set_box(p.plot, 0, 1, 0, 1, -1, 1);
    p.plot->axes->style = 1;
    const double inf = std::numeric_limits<double>::infinity();
    p.points({0, 1, 0, 1, 0, 0}, {p.v(0.5, std::nan("")), p.v(inf, 0.5), p.v(1e300, 0.5), p.v(0.5, 0.5)});
    EXPECT_EQ(only(commands(p.plot), 'p'), (std::vector<std::string>{"p 2048 2048"}));
}

// ---- what plotutils draws ----

TEST_F(UnixPlot, PlotutilsDrawsEveryPrimitiveWhereTheBackEndPutIt) {
    struct Case {
        const char* name;
        PlotData* plot;
    } cases[] = {{"curve_with_axes", plots::curve_with_axes(&area)},
                 {"symbols", plots::symbols(&area)},
                 {"wireframe", plots::surface(&area, 25, 6)},
                 {"contours", plots::contours(&area, 30)},
                 {"isosurface", plots::sphere(&area, 10)}};
    for (const Case& c : cases) {
        DriverRun r = run(c.plot);
        ASSERT_EQ(r.reply, kDone) << c.name << r.errors;
        const plotutils::Drawing want = plotutils::expected(r.output);
        const plotutils::Drawing got = plotutils::draw(r.output, c.name);
        EXPECT_EQ(got.status, 0) << c.name;
        EXPECT_FALSE(want.segments.empty()) << c.name;
        EXPECT_EQ(got.segments, want.segments) << c.name;
        EXPECT_EQ(got.points, want.points) << c.name;
        EXPECT_EQ(got.texts, want.texts) << c.name;
    }
}

}  // namespace

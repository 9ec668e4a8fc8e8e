// oplotvt100: the page of text it writes, read back as a cell grid, and the
// same page as tmux shows it in a pane.
#include <gtest/gtest.h>

#include <unistd.h>

#include "backend_run.h"

using namespace backend_test;

namespace {

struct Vt100Plot : BackendPlot {
    Vt100Plot() : BackendPlot("vt100") {
        init.width = 21;  // 20 columns
        init.height = 12;  // 10 rows
    }
};

// The page as rows of cells, top first: scan lines as the characters o .. s.
std::vector<std::string> grid(const std::string& out) {
    EXPECT_EQ(out.substr(0, 4), "\x1b)0\n");
    std::vector<std::string> rows(1);
    for (std::size_t i = 4; i < out.size(); ++i) {
        if (out[i] == '\n') {
            rows.emplace_back();
        } else if (out[i] == '\x0e') {
            EXPECT_EQ(out[i + 2], '\x0f');
            rows.back().push_back(out[i + 1]);
            i += 2;
        } else {
            rows.back().push_back(out[i]);
        }
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

TEST_F(Vt100Plot, StrokesBecomeScanLinesOfTheirSubRow) {
    // 10 rows of 5 sub-rows; the unit square covers 0.95 of 50 sub-rows.
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0.2, 0), p.v(0.8, 0)});       // sub-row 1: "r"
    add_curve(p, {p.v(0.2, 0.05), p.v(0.8, 0.05)}); // sub-row 4 of row 0 with it: mask 18
    const std::vector<std::string> rows = grid(drawn(p.plot));
    ASSERT_EQ(rows.size(), 10u);
    for (const std::string& r : rows) EXPECT_EQ(r.size(), 20u);
    // Columns 4 .. 16; sub-rows 1 and 4 make the mask 18, printed "p".
    EXPECT_EQ(rows[9], "    ppppppppppppp   ");
}

TEST_F(Vt100Plot, SlantedStrokesVisitTheirEvenlySpacedPoints) {
    // Point k of n lies at x1' + k (x2' - x1') / (n - 1) before truncation;
    // for these strokes a point computed as x1' + (k / (n - 1)) (x2' - x1')
    // falls on the other side of a column or sub-row boundary.
    struct Case {
        double x1, y1, x2, y2;
        std::size_t row;
        const char* want;
    } cases[] = {
        {0, 0.35, 0.9, 0, 8, "          oqqrs     "},
        {0, 0, 0.4, 0.77, 4, "     sp             "},
        {0.03, 0, 1, 0.33, 7, "           ssrqpoo  "},
    };
    for (const Case& c : cases) {
        PlotBuilder p = unit_plot(&area);
        add_curve(p, {p.v(c.x1, c.y1), p.v(c.x2, c.y2)});
        const std::vector<std::string> rows = grid(drawn(p.plot));
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows[c.row], c.want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(Vt100Plot, AxesCrossWithPlusAndLongTitlesAreCut) {
    init.width = 79;
    init.height = 25;
    PlotBuilder p(&area, 2);
    plots::set_box(p.plot, -1, 1, -1, 1, -1, 1);
    p.plot->axes->style = 4;  // NORMAL: the axes cross at the origin
    const std::vector<std::string> rows = grid(drawn(p.plot));
    ASSERT_EQ(rows.size(), 23u);
    // The x axis is row 11 from the top, the y axis column 39; tick marks
    // show only where they cross an axis.
    EXPECT_EQ(rows[11][39], '+');
    EXPECT_GT(std::count(rows[11].begin(), rows[11].end(), '-'), 40);
    EXPECT_EQ(rows[11].find_first_not_of("+- "), std::string::npos) << rows[11];
    for (int r : {6, 18}) EXPECT_EQ(rows[r][39], '|') << r;
    EXPECT_EQ(rows[3].find_first_not_of(" "), 39u);

    init.width = 21;
    init.height = 12;
    PlotBuilder q = unit_plot(&area);
    q.plot->title = q.text("A title longer than the screen");
    EXPECT_EQ(grid(drawn(q.plot))[0], "A title longer than ");  // 19 characters
}

TEST_F(Vt100Plot, TextsReplaceStrokesAndLoseControlBytes) {
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0, 0.5), p.v(1, 0.5)});
    add_text(p, 0.5, 0.5, "a\x1b[2Jb\x7f");
    const std::vector<std::string> rows = grid(drawn(p.plot));
    ASSERT_EQ(rows.size(), 10u);
    const std::string& mid = rows[10 - 1 - 24 / 5];  // sub-row (0.5 + 0.026) x 47.5 - 2
    EXPECT_NE(mid.find("a[2Jb"), std::string::npos) << mid;
    EXPECT_EQ(mid.find_first_of(std::string("\x1b\x7f", 2)), std::string::npos);
}

TEST_F(Vt100Plot, ScreenSizesAreHeldWithinBounds) {
    struct Case {
        int width, height;
        std::size_t rows, columns;
    } cases[] = {{0, 0, 1, 1}, {-5, 1, 1, 1}, {1 << 30, 1 << 30, 1022, 1023}, {79, 25, 23, 78}};
    for (const Case& c : cases) {
        init.width = c.width;
        init.height = c.height;
        PlotBuilder p = unit_plot(&area);
        add_curve(p, {p.v(0, 0), p.v(1, 1)});
        p.plot->title = p.text("Title");
        const std::vector<std::string> rows = grid(drawn(p.plot));
        ASSERT_EQ(rows.size(), c.rows) << c.width;
        EXPECT_EQ(rows.front().size(), c.columns) << c.width;
    }
}

TEST_F(Vt100Plot, ThreeDimensionalPlotsShowNoAxesAndPolygonsAreRefused) {
    PlotData* plot = plots::surface(&area, 8, 2);  // PATCH becomes HIDDEN
    plot->axes->style = 4;
    const std::vector<std::string> rows = grid(drawn(plot));
    for (const std::string& r : rows) EXPECT_EQ(r.find_first_of("|-+"), std::string::npos) << r;

    PlotBuilder p = unit_plot(&area);
    PlotObject* o = plots::grid(p, 3, 3, 0, 1, 0, 1, [](double x, double y) { return x + y; });
    o->style = 1;  // HIDDEN in 2-D keeps its polygons
    DriverRun r = run(p.plot);
    EXPECT_EQ(r.reply, driver_test::kErrorReply);
    const std::string msg = "vt100 device cannot draw polygons ";
    EXPECT_EQ(r.errors, msg + msg + "Orvekplot ERROR termination\n");
}

// What tmux shows of the page in a pane of 80 x 30 cells, its charset
// switches (kept by capture-pane -e) taken out; waits until the page's last
// row is there.
std::vector<std::string> tmux_pane(const std::string& out, const std::string& last_row) {
    const std::string dir = driver_test::scratch_dir();
    std::ofstream(dir + "/page", std::ios::binary) << out;
    const std::string tmux = "tmux -L vt100test-" + std::to_string(getpid()) + " -f /dev/null ";
    EXPECT_EQ(std::system((tmux + "new-session -d -x 80 -y 30 'cat " + dir + "/page; sleep 60'").c_str()), 0);
    std::vector<std::string> shown;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::system((tmux + "capture-pane -p -e > " + dir + "/pane").c_str());
        std::string pane = driver_test::slurp(dir + "/pane");
        pane.erase(std::remove_if(pane.begin(), pane.end(), [](char c) { return c == 14 || c == 15; }),
                   pane.end());
        shown.clear();
        std::istringstream in(pane);
        for (std::string l; std::getline(in, l);) shown.push_back(l);
        if (std::find(shown.begin(), shown.end(), last_row) != shown.end()) break;
        usleep(50000);
    }
    std::system((tmux + "kill-server").c_str());
    return shown;
}

TEST_F(Vt100Plot, TmuxShowsTheExpectedCellGrid) {
    init.width = 61;
    init.height = 22;
    PlotData* plot = plots::curve_with_axes(&area);
    const std::string out = drawn(plot);
    std::vector<std::string> want = grid(out);
    // tmux trims the blanks at the ends of lines.
    for (std::string& r : want) r.erase(r.find_last_not_of(' ') + 1);
    ASSERT_EQ(want.size(), 20u);
    const std::vector<std::string> shown = tmux_pane(out, want.back());
    // The page starts with a newline: the first pane line is empty.
    ASSERT_GE(shown.size(), 21u);
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.begin() + 21), want);
    // The sine's scan lines and the axes' crossing are there.
    std::string all;
    for (const std::string& r : want) all += r;
    EXPECT_NE(all.find_first_of("opqrs"), std::string::npos);
    EXPECT_NE(all.find('+'), std::string::npos);
    EXPECT_NE(want[0].find("A sine"), std::string::npos);
}

}  // namespace

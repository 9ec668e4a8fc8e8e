// Axes: tick steps, tick definitions and labels, 2-D and 3-D styles.
#include <gtest/gtest.h>

#include <cmath>

#include "axes.h"
#include "driver.h"
#include "errors.h"
#include "plotrec/plot_fixtures.h"
#include "plots.h"
#include "recorder.h"
#include "transform.h"

namespace {

TEST(TickStep, PicksFiveTwoOrOneTimesAPowerOfTen) {
    struct Case {
        double lo, hi;
        int n;
        double first, step;
    } cases[] = {
        {0, 10, 5, 0, 2},      {0, 1, 1, 0.5, 2},     {-1, 1, 5, -1, 0.5},
        {0.13, 0.97, 3, 0.2, 0.2}, {3, 3, 5, 3, 3 + 4e-10}, {0, 100, 3, 0, 50},
        // A step too small to show at the first value's size becomes that value.
        {1e12, 1e12 + 1, 5, 1e12, 1e12},
    };
    for (const Case& c : cases) {
        double first, step;
        tick_step(c.lo, c.hi, c.n, &first, &step);
        EXPECT_DOUBLE_EQ(first, c.first) << c.lo << " " << c.hi << " " << c.n;
        EXPECT_DOUBLE_EQ(step, c.step) << c.lo << " " << c.hi << " " << c.n;
    }
}

struct Defs : ::testing::Test {
    Area area;
    PlotBuilder p{&area, 2};
    Defs() { initarea(&area, AREA_ALIGN8, "test axes"); }
    ~Defs() override { freearea(&area); }
    std::vector<std::string> labels(const axes_def* d) {
        std::vector<std::string> out;
        for (int i = 0; i < d->count; ++i) out.push_back(d->labels[i] != nullptr ? d->labels[i] : "-");
        return out;
    }
};

TEST_F(Defs, ChosenTicksLabelEveryFifthWhenMinorTicksAreWanted) {
    const axes_def* major = buildaxesdef(&area, 0, 10, 5, nullptr, 0);
    ASSERT_NE(major, nullptr);
    EXPECT_EQ(labels(major), (std::vector<std::string>{"0", "2", "4", "6", "8", "10"}));
    const axes_def* minor = buildaxesdef(&area, 0, 4, 5, nullptr, 1);
    ASSERT_EQ(minor->count, 21);  // step 1 / 5
    EXPECT_STREQ(minor->labels[0], "0");
    EXPECT_EQ(minor->labels[1], nullptr);
    EXPECT_STREQ(minor->labels[5], "1");
    EXPECT_STREQ(minor->labels[20], "4");
    EXPECT_EQ(buildaxesdef(&area, 0, 4, 0, nullptr, 0), nullptr);
}

TEST_F(Defs, GivenPositionsAndLabels) {
    const axes_def* d = buildaxesdef(&area, 0, 1, 5, p.ticks(TICKS_POSITIONS, 3, {1e-9, 0.5, 1.0 / 3}), 1);
    ASSERT_NE(d, nullptr);
    // Values within 1e-8 of 0 read "0"; others are "%g" of the single-precision value.
    EXPECT_EQ(labels(d), (std::vector<std::string>{"0", "0.5", "0.333333"}));
    // Beyond single precision the value is shown as it is.
    d = buildaxesdef(&area, 0, 1, 5, p.ticks(TICKS_POSITIONS, 2, {1e300, -1e39}), 1);
    EXPECT_EQ(labels(d), (std::vector<std::string>{"1e+300", "-1e+39"}));
    d = buildaxesdef(&area, 0, 1, 5, p.ticks(TICKS_LABELLED, 2, {0, 1}, {"lo", "hi"}), 1);
    EXPECT_EQ(labels(d), (std::vector<std::string>{"lo", "hi"}));
    EXPECT_EQ(buildaxesdef(&area, 0, 1, 5, p.ticks(TICKS_COUNT, 0), 0), nullptr);
}

TEST_F(Defs, AnAbsurdTickCountIsRefusedRatherThanExhaustingMemory) {
    EXPECT_THROW(buildaxesdef(&area, 0, 1, 0, p.ticks(TICKS_COUNT, 10000000), 0), UserError);
}

// ---- drawn axes ----

struct Axes2 : ::testing::Test {
    Area area;
    PlotBuilder p{&area, 2};
    Recorder rec;
    Transform2 t;
    Axes2() { initarea(&area, AREA_ALIGN8, "test plot"); }
    ~Axes2() override { freearea(&area); }
    void draw() {
        buildtrans2d(&rec.dev, p.plot, t);
        rec.log.clear();
        drawaxes2d(&rec.dev, p.plot, t);
    }
    std::vector<std::string> axis_lines() {
        std::vector<std::string> out;
        for (const auto& s : rec.only("axisline"))
            if (s.find(" 22") != std::string::npos) out.push_back(s);
        return out;
    }
};

TEST_F(Axes2, NormalAxesGoThroughZeroOrTheLowEnd) {
    plots::set_box(p.plot, -1, 3, 2, 5, -1, 1);
    p.plot->axes->style = 0;  // not given: 2-D plots get normal axes
    draw();
    // y axis first, at x = 0 (screen -0.5), then the x axis at y = 2 (screen -1).
    const auto lines = axis_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "axisline -0.5 -1 -0.5 1 22000000");
    EXPECT_EQ(lines[1], "axisline -1 -1 1 -1 22000000");
    p.plot->axes->style = 1;
    draw();
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(Axes2, ShortAxesAndEmptyTickSpecificationsGetOnlyTheirLine) {
    plots::set_box(p.plot, 0, 1, 0, 1, -1, 1);
    p.plot->axes->style = 3;
    p.plot->axes->xlabel = p.text("x");
    p.plot->axes->yticks = p.ticks(TICKS_COUNT, 0);
    p.plot->axes->ylabel = p.text("y");
    draw();
    // The x axis has ticks and its label; the y axis only its line.
    int y_texts = 0;
    for (const auto& s : rec.only("axistext"))
        if (s.find("'y'") != std::string::npos) ++y_texts;
    EXPECT_EQ(y_texts, 0);
    EXPECT_NE(rec.only("axistext").size(), 0u);

    // An axis at most 0.2 long on the screen, without a specification: the line only.
    plots::set_box(p.plot, 0, 1, 0, 1, -1, 1);
    p.plot->axes->yticks = nullptr;
    Transform2 tiny = {0, 0, 20, 20};  // the whole box 0.05 wide
    rec.log.clear();
    drawaxes2d(&rec.dev, p.plot, tiny);
    EXPECT_EQ(rec.log.size(), 2u);  // the two axis lines
    EXPECT_EQ(rec.only("axisline").size(), 2u);
}

TEST_F(Axes2, TheCornerTickOfABoxIsLabelledBelowAndRight) {
    plots::set_box(p.plot, 0, 10, 0, 10, -1, 1);
    p.plot->axes->style = 2;
    draw();
    // y axis ticks are labelled to the left (1), the x axis below (4); at the
    // corner, "0" gets ALIGNBELOW on the y axis and ALIGNRIGHT on the x axis.
    const auto texts = rec.only("axistext");
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts[0].find("'0' 5 "), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("'2' 1 "), std::string::npos) << texts[1];
    bool corner_x = false;
    for (const auto& s : texts)
        if (s.find("'0' 6 ") != std::string::npos) corner_x = true;
    EXPECT_TRUE(corner_x);
    // BOX closes the frame with two more lines.
    EXPECT_EQ(axis_lines().size(), 4u);
}

TEST(Axes3, StylesDrawNothingTheAxesOrTheWholeBox) {
    Area area;
    initarea(&area, AREA_ALIGN8, "test plot");
    PlotBuilder p(&area, 3);
    plots::set_box(p.plot, 0, 1, 0, 1, 0, 1);
    struct Case {
        int style;
        std::size_t lines;
    } cases[] = {{0, 0}, {1, 0}, {4, 3}, {3, 3}, {2, 9}};
    for (const Case& c : cases) {
        p.plot->axes->style = c.style;
        Recorder rec;
        Matrix4 v;
        buildtrans3d(&rec.dev, p.plot, v);
        rec.log.clear();
        drawaxes3d(&rec.dev, p.plot, v);
        std::size_t lines = 0;
        for (const auto& s : rec.only("axisline"))
            if (s.find(" 22") != std::string::npos) ++lines;
        EXPECT_EQ(lines, c.lines) << c.style;
    }
    freearea(&area);
}

}  // namespace

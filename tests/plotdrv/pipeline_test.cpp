// The frame pipeline on a recording device: the order of the device calls,
// and which frames go through the visibility sweep.
#include <gtest/gtest.h>

#include <algorithm>

#include "pipeline.h"
#include "plotrec/plot_fixtures.h"
#include "plots.h"
#include "recorder.h"
#include "sweep.h"

namespace {

struct Pipeline : ::testing::Test {
    Area area;
    Recorder rec;
    Pipeline() { initarea(&area, AREA_ALIGN8, "test plot"); }
    ~Pipeline() override { freearea(&area); }
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        for (const auto& s : rec.log) {
            const std::string k = s.substr(0, s.find(' '));
            if (out.empty() || out.back() != k) out.push_back(k);
        }
        return out;
    }
};

TEST_F(Pipeline, A2DPlotOfOneFrame) {
    generic2d(&area, &rec.dev, plots::curve_with_axes(&area));
    // The window, the frame's start, the scene, its axes over it, the frame's end.
    const std::vector<std::string> k = kinds();
    ASSERT_GE(k.size(), 5u);
    EXPECT_EQ((std::vector<std::string>(k.begin(), k.begin() + 4)),
              (std::vector<std::string>{"window", "begin", "line", "axisline"}));
    EXPECT_EQ(std::count(k.begin(), k.end(), "line"), 1);
    EXPECT_EQ(rec.log.back(), "end 0");
    EXPECT_EQ(rec.only("end").size(), 1u);
}

TEST_F(Pipeline, EveryFrameEndsWithWhetherAnotherFollows) {
    PlotBuilder p(&area, 3);
    plots::set_box(p.plot, 0, 1, 0, 1, 0, 1);
    for (int f = 0; f < 3; ++f) {
        if (f > 0) p.new_frame();
        p.points({0, 1, 0, 1, 0, 1}, {p.v(f / 2.0, 0.5, 0.5)});
    }
    generic3d(&area, &rec.dev, p.plot);
    EXPECT_EQ(rec.only("end"), (std::vector<std::string>{"end 1", "end 1", "end 0"}));
    EXPECT_EQ(rec.only("begin").size(), 3u);
    EXPECT_EQ(rec.only("window").size(), 1u);
}

TEST_F(Pipeline, OnlyThreeDimensionalFramesWithPolygonsGoThroughTheSweep) {
    // Curves and points alone: drawn as they stand, the sweep handles nothing.
    PlotBuilder p(&area, 3);
    plots::set_box(p.plot, 0, 1, 0, 1, 0, 1);
    p.points({0, 1, 0, 1, 0, 1}, {p.v(0.2, 0.2, 0.2), p.v(0.8, 0.8, 0.8)});
    p.curves(PLOT_CURVES, {0, 1, 0, 1, 0, 1}, {{p.v(0, 0, 0), p.v(1, 1, 1)}});
    event_count = 0;
    generic3d(&area, &rec.dev, p.plot);
    EXPECT_EQ(event_count, 0);
    EXPECT_EQ(rec.only("point").size(), 2u);
    EXPECT_EQ(rec.only("line").size(), 1u);

    // A surface in the HIDDEN style holds polygons: the sweep draws it, and its
    // hiding polygons never reach the device.
    Recorder swept;
    generic3d(&area, &swept.dev, plots::surface(&area, 5, 1));
    EXPECT_GT(event_count, 0);
    EXPECT_TRUE(swept.only("polygon").empty());
    EXPECT_FALSE(swept.only("line").empty());
}

}  // namespace

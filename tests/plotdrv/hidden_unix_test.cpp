// A HIDDEN surface through the real oplotunix: the sweep removes lines, and
// what is left lies on the lines of the same surface drawn as a wireframe.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_run.h"
#include "plot5.h"
#include "plots.h"
#include "plotutils.h"

using namespace driver_test;

namespace {

// Draws one surface in two styles at three pairs of view angles, running the driver once for each,
// and compares the line segments decoded from the two outputs. The total length shows that lines
// were removed, and the point-to-segment distance shows that none were added. The first output
// also goes through plotutils, whose segments must equal the decoded ones.
const std::string kProgram = std::string(NYRA_BIN_DIR) + "/oplotunix";

// Projects the point on the segment's line and clamps t to 0..1, so a point beyond an end is
// measured to that end, not to the endless line. A segment of zero length takes t = 0, which
// avoids dividing by zero.
double dist(double px, double py, const plotutils::Segment& s) {
    const double dx = s[2] - s[0], dy = s[3] - s[1];
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - s[0]) * dx + (py - s[1]) * dy) / len2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(px - (s[0] + t * dx), py - (s[1] + t * dy));
}

double length(const std::vector<plotutils::Segment>& v) {
    double s = 0;
    for (const auto& g : v) s += std::hypot(g[2] - g[0], g[3] - g[1]);
    return s;
}

TEST(HiddenSurface, DrawsPiecesOfTheWireframeOnly) {
    Area area;
    initarea(&area, AREA_ALIGN8, "test plot");
    InitFields init;
    init.device = "unix";
    struct View {
        double a1, a2;
    };
    for (View v : {View{45, 45}, View{30, 70}, View{120, 20}}) {
        PlotData* hidden = plots::surface(&area, 25, 1);
        PlotData* wire = plots::surface(&area, 25, 6);
        for (PlotData* p : {hidden, wire}) {
            p->orientation->angle1 = v.a1;
            p->orientation->angle2 = v.a2;
        }
        const DriverRun h = run_driver(kProgram, stream_of(hidden, init));
        const DriverRun w = run_driver(kProgram, stream_of(wire, init));
        ASSERT_EQ(h.reply, kDone) << h.errors;
        ASSERT_EQ(w.reply, kDone) << w.errors;
        const plotutils::Drawing want = plotutils::expected(h.output);
        const plotutils::Drawing got =
            plotutils::draw(h.output, "hidden_surface_" + std::to_string(int(v.a1)) + "_" + std::to_string(int(v.a2)));
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.segments, want.segments);
        const auto wire_segments = plotutils::expected(w.output).segments;
        // An empty picture would pass both checks below, with length 0 and no stray pieces.
        ASSERT_FALSE(want.segments.empty());
        // Something is hidden, and nothing drawn lies off the wireframe.
        EXPECT_LT(length(want.segments), 0.95 * length(wire_segments)) << v.a1 << " " << v.a2;
        int off = 0;
        for (const auto& s : want.segments) {
            bool on = false;
            // Both ends must be near the same wire segment; everything between them is then within
            // 1.5 of it too.
            for (const auto& g : wire_segments)
                if (dist(s[0], s[1], g) <= 1.5 && dist(s[2], s[3], g) <= 1.5) {
                    on = true;
                    break;
                }
            off += !on;
        }
        EXPECT_EQ(off, 0) << v.a1 << " " << v.a2;
    }
    freearea(&area);
}

}  // namespace

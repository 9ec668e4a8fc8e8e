// Every device back end against hostile plots: coordinates far beyond any
// device, a frame with nothing in it, 10^5 texts.  Each must answer, write
// nothing outside its own syntax's reach, and stay within bounded memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "backend_run.h"

using namespace backend_test;

namespace {

// Sanitizer builds carry shadow memory and keep freed blocks aside.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kOverhead = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature, which needs its own nested #if: a preprocessor without it
// could not parse the call.
constexpr long kOverhead = 4;
#else
constexpr long kOverhead = 1;
#endif
#else
constexpr long kOverhead = 1;
#endif

// Each name serves twice, to find the program and as the device in the init record.
const char* const kDevices[] = {"regis", "vt100", "ctek", "pic", "ln03", "i300", "unix"};

// Holds the area the plots are built in and the check the tests share. survives writes the plot's
// stream anew for each device, since the init record names it, and uses EXPECT so that one failing
// device does not keep the others from running. The limit is in KiB before scaling: 64 * 1024 is
// 64 MiB, or 256 MiB when kOverhead is 4.
struct Hostile : ::testing::Test {
    Area area;
    Hostile() { initarea(&area, AREA_ALIGN8, "hostile"); }
    ~Hostile() override { freearea(&area); }

    void survives(PlotData* plot, const char* what, long max_kib) {
        for (const char* device : kDevices) {
            InitFields init;
            init.device = device;
            long peak = 0;
            const DriverRun r = run_detached(program(device), driver_test::stream_of(plot, init), &peak);
            EXPECT_EQ(r.reply, driver_test::kDone) << device << " " << what << ": " << r.errors;
            EXPECT_EQ(r.status, 0) << device << " " << what;
            EXPECT_LT(peak, max_kib * kOverhead) << device << " " << what;
            std::printf("%-6s %-10s peak %ld KiB\n", device, what, peak);
        }
    }
};

// The box is 2e300 wide, still a finite double, but squaring such a length overflows to infinity.
// The points add an infinite and a NaN coordinate.
TEST_F(Hostile, HugeCoordinates) {
    PlotBuilder p(&area, 2);
    const double big = 1e300, inf = std::numeric_limits<double>::infinity();
    plots::set_box(p.plot, -big, big, -big, big, -1, 1);
    add_curve(p, {p.v(-big, -big), p.v(big, big), p.v(0, 0), p.v(1e-300, -1e-300)});
    p.points({-big, big, -big, big, 0, 0}, {p.v(big, -big), p.v(0, 0), p.v(inf, 0), p.v(std::nan(""), 1)});
    add_text(p, big, -big, "far", ALIGNLEFT);
    p.plot->title = p.text(std::string(5000, 'T'));
    survives(p.plot, "huge", 64 * 1024);
}

// Every side of the box is zero, so a scale found by dividing by the extent would divide by zero.
TEST_F(Hostile, EmptyFramesAndPlots) {
    PlotBuilder p(&area, 2);
    plots::set_box(p.plot, 0, 0, 0, 0, 0, 0);
    survives(p.plot, "empty 2-D", 64 * 1024);
    PlotBuilder q(&area, 3);
    plots::set_box(q.plot, 0, 0, 0, 0, 0, 0);
    q.plot->axes->style = 4;
    survives(q.plot, "empty 3-D", 64 * 1024);
}

// The two remainders repeat together only after 317 * 211 = 66887 texts, so the positions are well
// spread, and i & 15 runs through sixteen alignment values. The limit allows about 2680 bytes a
// text.
TEST_F(Hostile, AHundredThousandTexts) {
    PlotBuilder p = unit_plot(&area);
    for (int i = 0; i < 100000; ++i)
        add_text(p, (i % 317) / 317.0, (i % 211) / 211.0, "text " + std::to_string(i), i & 15);
    survives(p.plot, "texts", 256 * 1024);
}

}  // namespace

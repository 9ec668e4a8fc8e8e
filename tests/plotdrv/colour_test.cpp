// Colour functions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "colour.h"
#include "plotrec/plot_fixtures.h"
#include "plots.h"

namespace {

// Checks how a colour record, a position and an element index become a packed 0xRRGGBB value. The
// fixture builds its records in one area, over a box running from 0 to 10 on each axis, so a
// coordinate of 5 is halfway through the range. Tests go through at(), which first has a colour
// function chosen for the record and then calls it. The hue conversion and the double-to-int
// truncation are tested directly, without the fixture.
struct Colours : ::testing::Test {
    Area area;
    PlotBuilder p{&area, 3};
    colour_fn fn = nullptr;
    Colours() {
        initarea(&area, AREA_ALIGN8, "test plot");
        plots::set_box(p.plot, 0, 10, 0, 10, 0, 10);
    }
    ~Colours() override { freearea(&area); }

    // The background flag `dark` goes only to colour_proc, not to the colour function. Selection
    // is repeated on every call, so one test can mix records and backgrounds.
    Colour at(const PlotColour* rec, double x, double y, double z, int index = 0, int kind = 1,
              int dark = 0) {
        colour_proc(p.plot, rec, dark, &fn);
        return fn(p.plot, nullptr, rec, x, y, z, index, kind);
    }
};

TEST(HsvToRgb, SixSectorsOfTheHueCircle) {
    struct Case {
        double hue;
        Colour rgb;
    } cases[] = {
        {0, 0xFF1919},   {60, 0xFFFF19}, {120, 0x19FF19}, {180, 0x19FFFF},
        {240, 0x1919FF}, {300, 0xFF19FF}, {310, 0xFF19D8}, {-60, 0xFF19FF},
        {360, 0xFF19FF},  // i = 6 takes the last sector's form, with f = 0
    };
    // Channels are truncated, not rounded: saturation 0.9 leaves 0.1 * 255 = 25.5, giving 0x19.
    // Hue 310 lies 1/6 into the last sector, so blue is (1 - 0.9 / 6) * 255 = 216.75, giving 0xD8.
    for (const Case& c : cases) EXPECT_EQ(hsv_to_rgb(c.hue, 0.9, 1.0), c.rgb) << c.hue;
}

TEST_F(Colours, ShadingByPosition) {
    const PlotColour* xyz = p.colour(COLOUR_XYZSHADING, {});
    EXPECT_EQ(at(xyz, 0, 0, 0), 0x4B4B4Bu);
    EXPECT_EQ(at(xyz, 10, 10, 10), 0xFFFFFFu);
    const PlotColour* xy = p.colour(COLOUR_XYSHADING, {});
    EXPECT_EQ(at(xy, 0, 0, 5), 0xDC4B19u);
    const PlotColour* zs = p.colour(COLOUR_ZSHADING, {});
    EXPECT_EQ(at(zs, 0, 0, 0), 0x5F00FFu);
    EXPECT_EQ(at(zs, 0, 0, 10), 0xFF0023u);
    const PlotColour* grey = p.colour(COLOUR_ZGREYSCALE, {});
    EXPECT_EQ(at(grey, 0, 0, 5), 0xA5A5A5u);
    EXPECT_EQ(at(grey, 0, 0, 10), at(grey, 0, 0, 0));  // the top wraps to the bottom
}

TEST_F(Colours, ZHueRunsFromMagentaDownToRedAndTheTopWrapsBack) {
    const PlotColour* hue = p.colour(COLOUR_ZHUE, {});
    EXPECT_EQ(at(hue, 0, 0, 0), hsv_to_rgb(310, 0.9, 1.0));
    EXPECT_EQ(at(hue, 0, 0, 10), hsv_to_rgb(310, 0.9, 1.0));
    EXPECT_EQ(at(hue, 0, 0, 9.9999), 0xFF1919u);  // hue just above 0
}

TEST_F(Colours, AFlatPlotShadesWithoutDividingByZero) {
    plots::set_box(p.plot, 0, 10, 0, 10, 3, 3);
    const PlotColour* zs = p.colour(COLOUR_ZSHADING, {});
    // With zmin equal to zmax, the result is the colour that the bottom of a normal range gets.
    EXPECT_EQ(at(zs, 5, 5, 3), 0x5F00FFu);
    plots::set_box(p.plot, 0, 0, 0, 0, 0, 0);  // no extent at all
    EXPECT_EQ(at(p.colour(COLOUR_XYZSHADING, {}), 0, 0, 0), 0x4B4B4Bu);
}

TEST_F(Colours, ExplicitColoursForTheWholeObjectOrPerElement) {
    const PlotColour* one = p.colour(COLOUR_RGB, {1, 0.5, 0});
    // 0.5 * 255 = 127.5 truncates to 0x7F.
    EXPECT_EQ(at(one, 0, 0, 0, 0), 0xFF7F00u);
    EXPECT_EQ(at(one, 0, 0, 0, 7), 0xFF7F00u);
    const PlotColour* two = p.colour(COLOUR_RGB, {1, 0, 0, 0, 0, 1});
    EXPECT_EQ(at(two, 0, 0, 0, 0), 0xFF0000u);
    EXPECT_EQ(at(two, 0, 0, 0, 1), 0x0000FFu);
    // An index beyond the record's colours takes them in turn; it never reads past them.
    EXPECT_EQ(at(two, 0, 0, 0, 2), 0xFF0000u);
    EXPECT_EQ(at(two, 0, 0, 0, 3), 0x0000FFu);
    // Hues are stored as fractions of the circle, so 1/3 means 120 degrees.
    const PlotColour* hues = p.colour(COLOUR_HUE, {0, 1.0 / 3});
    EXPECT_EQ(at(hues, 0, 0, 0, 0), hsv_to_rgb(0, 0.9, 1));
    EXPECT_EQ(at(hues, 0, 0, 0, 1), hsv_to_rgb(120, 0.9, 1));
    // A record without enough values for one colour draws in the default colours.
    EXPECT_EQ(at(p.colour(COLOUR_RGB, {1, 1}), 0, 0, 0, 0, 1), 0u);
    EXPECT_EQ(at(p.colour(COLOUR_HUE, {}), 0, 0, 0, 0, 2), 0xFFFFFFu);
}

TEST_F(Colours, DefaultColoursFollowTheBackground) {
    const PlotColour* none = p.colour(COLOUR_NONE, {});
    const PlotColour* unset = p.colour(0, {});
    // The cast gives the braced list a single element type; a bare nullptr beside the pointers
    // would not deduce.
    for (const PlotColour* rec : {static_cast<const PlotColour*>(nullptr), none, unset}) {
        for (int kind : {0, 1, 3}) {
            EXPECT_EQ(at(rec, 0, 0, 0, 0, kind, 0), 0u) << kind;
            EXPECT_EQ(at(rec, 0, 0, 0, 0, kind, 1), 0xFFFFFFu) << kind;
        }
        // Kind 2 stays white on either background, while the kinds above switch between black and
        // white.
        EXPECT_EQ(at(rec, 0, 0, 0, 0, 2, 0), 0xFFFFFFu);
        EXPECT_EQ(at(rec, 0, 0, 0, 0, 2, 1), 0xFFFFFFu);
    }
}

// A plain cast of NaN or an out-of-range double to int is undefined in C++, so these cases pin NaN
// to 0 and saturate the rest.
TEST(TruncInt, DefinedForEveryDouble) {
    EXPECT_EQ(trunc_int(2.9), 2);
    EXPECT_EQ(trunc_int(-2.9), -2);
    EXPECT_EQ(trunc_int(std::nan("")), 0);
    EXPECT_EQ(trunc_int(1e300), INT_MAX);
    EXPECT_EQ(trunc_int(-1e300), INT_MIN);
}

}  // namespace

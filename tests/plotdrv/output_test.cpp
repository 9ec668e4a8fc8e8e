// Direct output of scenes, the sweep's output operations, output buffering and
// the point-symbol drawer, checked on a recording device.
#include <gtest/gtest.h>

#include "area.h"
#include "driver.h"
#include "pipeline.h"
#include "recorder.h"

namespace {

// Scene tests build their input here. Each add_ helper links its item at the head of the scene's
// list for that kind and raises the matching count, so the item added last comes first in the
// list, and the list and count stay in step.
struct SceneFixture : ::testing::Test {
    Area* area = take_area(AREA_ALIGN8, "test scene");
    // Members initialise in declaration order, so area has to stay above sc, which is made from
    // it.
    scene* sc = new_scene(area);
    Recorder rec;

    ~SceneFixture() override { give_area(area); }

    scene_vertex* vertex(double x, double y) { return new_vertex(area, x, y, 0); }
    void add_line(double x1, double y1, double x2, double y2, Colour c) {
        scene_line* l = new_line(area);
        l->v1 = vertex(x1, y1);
        l->v2 = vertex(x2, y2);
        l->colour = c;
        l->next = sc->lines;
        sc->lines = l;
        ++sc->nlines;
    }
    void add_point(double x, double y, Colour c) {
        scene_point* p = new_point(area);
        p->v = vertex(x, y);
        p->colour = c;
        p->next = sc->points;
        sc->points = p;
        ++sc->npoints;
    }
    void add_text(double x, double y, const char* t) {
        scene_text* s = new_text(area);
        s->v = vertex(x, y);
        s->text = t;
        s->align = ALIGNLEFT;
        s->font = 2;
        s->next = sc->texts;
        sc->texts = s;
        ++sc->ntexts;
    }
    void add_polygon(int n) {
        scene_polygon* p = new_polygon(area, n);
        // Vertex i sits at (i, -i), so a logged coordinate pair tells which vertex it was:
        // 127,-127 is number 127.
        for (int i = 0; i < n; ++i) p->v()[i] = vertex(i, -i);
        p->colour = 0xFF0000;
        p->next = sc->polygons;
        sc->polygons = p;
        ++sc->npolygons;
    }
};

TEST_F(SceneFixture, DumpsceneDrawsPolygonsLinesPointsThenTexts) {
    // The kinds are added in the reverse of the expected drawing order, so a log in the order of
    // the calls would fail.
    add_text(0.5, 0.5, "t");
    add_point(0.25, 0.25, 0);
    add_line(0, 0, 1, 1, 0x123456);
    add_polygon(3);
    dumpscene(&rec.dev, sc);
    ASSERT_EQ(rec.log.size(), 4u);
    EXPECT_EQ(rec.log[0], "polygon 3 0,0 1,-1 2,-2 00ff0000");
    EXPECT_EQ(rec.log[1], "line 0 0 1 1 00123456");
    EXPECT_EQ(rec.log[2], "point 0.25 0.25 00000000");
    EXPECT_EQ(rec.log[3], "text 0.5 0.5 't' 1 00000000 2");
}

TEST_F(SceneFixture, DumpsceneDrawsTheFirst128VerticesOfALongPolygon) {
    add_polygon(200);
    dumpscene(&rec.dev, sc);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].rfind("polygon 128 0,0 1,-1", 0), 0u);
    // The colour directly after vertex 127 shows that the list stops there, with vertices 128 to
    // 199 left out.
    EXPECT_NE(rec.log[0].find(" 127,-127 00ff0000"), std::string::npos);
}

TEST(OutLine, DropsSegmentsShorterThanTheTolerance) {
    struct Case {
        // The second case has a length of about 2.83e-9 and is dropped, while 3e-9 along one axis
        // is drawn. The two coordinate differences are therefore not simply added, as 4e-9 would
        // then be drawn too. The last case shows that one long coordinate is enough.
        double x2, y2;
        bool drawn;
    } cases[] = {{1e-9, -1e-9, false}, {2e-9, 2e-9, false}, {3e-9, 0, true},
                 {0, 3e-9, true},      {1e-9, 1e-3, true}};
    for (const Case& c : cases) {
        Recorder rec;
        // Out_line takes no device argument and draws through this global, so it must point at the
        // new recorder of each case before the call.
        current_device = &rec.dev;
        Out_line(0, 0, c.x2, c.y2, 7);
        EXPECT_EQ(rec.log.size(), c.drawn ? 1u : 0u) << c.x2 << " " << c.y2;
    }
}

TEST_F(SceneFixture, BufferingReplaysRecordedKindsAfterTheRestInKindOrder) {
    bufferstart(&rec.dev, BUFFER_LINES | BUFFER_POINTS | BUFFER_TEXTS);
    // From here the calls go through the device's own function pointers, since those are what
    // bufferstart replaces. They run roughly opposite to the replay order, and axis texts and axis
    // lines are held back too, although the mask has no separate flag for them.
    rec.dev.axis_text(&rec.dev, 9, 9, "axis", 0, 0, 0);
    rec.dev.axis_line(&rec.dev, 8, 8, 9, 9, 0);
    rec.dev.text(&rec.dev, 1, 1, "first", 0, 0, 0);
    rec.dev.text(&rec.dev, 1, 2, "", 0, 0, 0);  // empty: never replayed
    rec.dev.point(&rec.dev, 2, 2, 0);
    rec.dev.line(&rec.dev, 3, 3, 4, 4, 0);
    const double x[3] = {0, 1, 0}, y[3] = {0, 0, 1};
    rec.dev.polygon(&rec.dev, 3, x, y, 0);
    rec.dev.end_frame(&rec.dev, 1);
    // The replay is not divided by frame: this line comes out right after the first frame's line
    // and before that frame's point. Within a kind, the order of the calls is kept.
    rec.dev.line(&rec.dev, 5, 5, 6, 6, 0);  // a second frame
    ASSERT_EQ(rec.log.size(), 2u);  // the polygon and the end of frame went through at once
    EXPECT_EQ(rec.log[0].rfind("polygon", 0), 0u);
    EXPECT_EQ(rec.log[1], "end 1");
    bufferend(&rec.dev);
    const std::vector<std::string> expect = {
        "polygon 3 0,0 1,0 0,1 00000000", "end 1",
        "line 3 3 4 4 00000000",          "line 5 5 6 6 00000000",
        "point 2 2 00000000",             "text 1 1 'first' 0 00000000 0",
        "axisline 8 8 9 9 00000000",      "axistext 9 9 'axis' 0 00000000 0"};
    EXPECT_EQ(rec.log, expect);
    // The device's own operations are back in place.
    rec.dev.line(&rec.dev, 0, 0, 1, 1, 0);
    // One more entry without a second bufferend means the call reached the recorder directly.
    EXPECT_EQ(rec.log.size(), expect.size() + 1);
}

TEST_F(SceneFixture, BufferedPolygonsKeepCopiesOfTheirCoordinates) {
    bufferstart(&rec.dev, BUFFER_POLYGONS);
    double x[3] = {0, 1, 0}, y[3] = {0, 0, 1};
    rec.dev.polygon(&rec.dev, 3, x, y, 5);
    // Changing the caller's array between recording and replay would show as 99,0 in the log if
    // only the pointer had been kept.
    x[1] = 99;
    bufferend(&rec.dev);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0], "polygon 3 0,0 1,0 0,1 00000005");
}

TEST(Drawshape, DrawsEachSymbolAsLineSegments) {
    const Colour base = 0x00ABCDEF;
    struct Case {
        int symbol;
        std::size_t segments;
        const char* first;
    } cases[] = {
        {SYMBOL_DEFAULT, 4, "line 0 0.008 0.008 0 02abcdef"},
        {SYMBOL_DIAMOND, 4, "line 0 0.008 0.008 0 02abcdef"},
        {SYMBOL_CIRCLE, 8, "line 0 0.008 0.005656 0.005656 02abcdef"},
        {SYMBOL_CROSS, 2, "line 0.008 0 -0.008 0 02abcdef"},
        {SYMBOL_BOX, 4, "line 0.008 0.008 0.008 -0.008 02abcdef"},
        {SYMBOL_POINT, 4, "line 0 0.008 0.008 0 02abcdef"},
        {15, 4, "line 0 0.008 0.008 0 02abcdef"},
    };
    for (const Case& c : cases) {
        Recorder rec;
        // The expected colour is 02abcdef for every symbol, so the symbol's bits do not reach the
        // device. Number 15 gives the same diamond as the default. The circle is an octagon of
        // radius 0.008, whose diagonal corners lie at about 0.008 * 0.707 = 0.005656.
        drawshape(&rec.dev, 0, 0, base | symbol_bits(c.symbol) | COLOUR_HIDDEN);
        ASSERT_EQ(rec.log.size(), c.segments) << c.symbol;
        EXPECT_EQ(rec.log[0], c.first) << c.symbol;
        // Every outline is closed: the last segment ends where the first began
        // (the cross is two strokes).
        if (c.symbol != SYMBOL_CROSS) {
            const std::string& last = rec.log.back();
            const std::string& first = rec.log.front();
            // Returns a segment's start and end as parsed from the log text. The exact comparison
            // below thus works on the printed digits; for the diamond the last segment has to end
            // at 0, 0.008.
            auto ends = [](const std::string& s) {
                double a, b, x, y;
                unsigned col;
                std::sscanf(s.c_str(), "line %lf %lf %lf %lf %x", &a, &b, &x, &y, &col);
                return std::pair{std::pair{a, b}, std::pair{x, y}};
            };
            EXPECT_EQ(ends(last).second, ends(first).first) << c.symbol;
        }
    }
}

}  // namespace

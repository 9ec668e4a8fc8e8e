// The scene builder: styles, object types, undefined samples, contours.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "driver.h"
#include "plotrec/plot_fixtures.h"
#include "plots.h"
#include "scenebuild.h"

namespace {

struct Scenes : ::testing::Test {
    Area area;
    Scenes() { initarea(&area, AREA_ALIGN8, "test plot"); }
    ~Scenes() override { freearea(&area); }

    scene* build(PlotData* plot, int dark = 0) { return buildscene(plot, &area, dark); }

    template <class T>
    static int count(const T* head) {
        int n = 0;
        for (; head != nullptr; head = head->next) ++n;
        return n;
    }
    static int hiding(const scene* sc) {
        int n = 0;
        for (const scene_polygon* p = sc->polygons; p != nullptr; p = p->next)
            if (p->colour == COLOUR_HIDDEN) ++n;
        return n;
    }
    static int vertices(const scene* sc) {
        int n = 0;
        for (const vertex_list* l = sc->vhead; l != nullptr; l = l->next)
            for (int i = 0; i < l->count; ++i) n += l->v[i] != nullptr;
        return n;
    }
};

TEST_F(Scenes, APlotWithoutFramesHasNoScene) {
    PlotBuilder p(&area, 2);
    p.plot->frame_count = 0;
    p.plot->first_frame = p.plot->last_frame = nullptr;
    EXPECT_EQ(build(p.plot), nullptr);
}

TEST_F(Scenes, DefaultStylesAreLineIn2DAndHiddenIn3D) {
    PlotBuilder p2(&area, 2);
    p2.plot->style = 0;
    p2.curves(PLOT_CURVES, {0, 2, 0, 1, 0, 0}, {{p2.v(0, 0), p2.v(1, 1), p2.v(2, 0)}});
    scene* sc = build(p2.plot);
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->nlines, 2);
    EXPECT_EQ(count(sc->lines), 2);
    // Curve lines keep their order: appended at the tail.
    EXPECT_EQ(sc->lines->v1->x, 0.0);

    PlotBuilder p3(&area, 3);
    p3.plot->style = 0;
    plots::grid(p3, 3, 4, 0, 1, 0, 1, [](double x, double y) { return x * y; });
    sc = build(p3.plot);
    // 2 x 3 cells: 3 x 3 + 2 x 4 grid lines, two hiding triangles per cell.
    EXPECT_EQ(sc->nlines, 17);
    EXPECT_EQ(sc->npolygons, 12);
    EXPECT_EQ(hiding(sc), 12);
    EXPECT_EQ(vertices(sc), 12);  // the two passes share one vertex array
}

TEST_F(Scenes, EveryStyleOfAGrid) {
    struct Case {
        int style;
        int lines, polygons, points, hidden;
    } cases[] = {
        {STYLE_HIDDEN, 12, 8, 0, 8},  {STYLE_PATCH, 12, 8, 0, 0},   {STYLE_PATCHNOGRID, 0, 8, 0, 0},
        {STYLE_POINT, 0, 0, 9, 0},    {STYLE_LINE, 12, 0, 0, 0},     {42, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PlotBuilder p(&area, 3);
        plots::grid(p, 3, 3, 0, 1, 0, 1, [](double x, double) { return x; })->style = c.style;
        scene* sc = build(p.plot);
        EXPECT_EQ(sc->nlines, c.lines) << c.style;
        EXPECT_EQ(sc->npolygons, c.polygons) << c.style;
        EXPECT_EQ(sc->npoints, c.points) << c.style;
        EXPECT_EQ(hiding(sc), c.hidden) << c.style;
    }
    // PATCH draws its grid lines in black over coloured polygons.
    PlotBuilder p(&area, 3);
    PlotObject* o = plots::grid(p, 3, 3, 0, 1, 0, 1, [](double x, double) { return x; });
    o->style = STYLE_PATCH;
    o->colour = p.colour(COLOUR_RGB, {1, 1, 0});
    scene* sc = build(p.plot);
    for (const scene_line* l = sc->lines; l != nullptr; l = l->next) EXPECT_EQ(l->colour & COLOUR_BITS, 0u);
    for (const scene_polygon* t = sc->polygons; t != nullptr; t = t->next) EXPECT_EQ(t->colour, 0xFFFF00u);
}

TEST_F(Scenes, TriangularGridsAddTheDiagonalTheViewChooses) {
    for (double angle2 : {45.0, 135.0, 225.0, -45.0, -400.0}) {
        PlotBuilder p(&area, 3);
        p.plot->orientation->angle2 = angle2;
        p.plot->gridstyle = GRID_TRIANGULAR;
        plots::grid(p, 2, 2, 0, 1, 0, 1, [](double, double) { return 0.0; })->style = STYLE_LINE;
        scene* sc = build(p.plot);
        ASSERT_EQ(sc->nlines, 5);
        // The diagonal is the first line pushed after the cell's four edges: the head.
        const scene_line* d = sc->lines;
        const bool ps = (d->v1->x == 0 && d->v1->y == 0) || (d->v2->x == 0 && d->v2->y == 0);
        // (angle + 360) mod 360 below 90 or between 180 and 270 takes P-S: 45, 225
        // and -400 (-40) do; 135 and -45 (315) take R-Q.
        EXPECT_EQ(ps, angle2 == 45.0 || angle2 == 225.0 || angle2 == -400.0) << angle2;
    }
}

TEST_F(Scenes, AOneRowGridHasNoCellsAndFiniteVertices) {
    for (auto dims : {std::pair{1, 5}, std::pair{5, 1}, std::pair{1, 1}}) {
        for (int style : {STYLE_HIDDEN, STYLE_CONTOUR, STYLE_POINT}) {
            PlotBuilder p(&area, 3);
            plots::grid(p, dims.first, dims.second, 0, 1, 0, 1, [](double x, double y) { return x + y; })
                ->style = style;
            scene* sc = build(p.plot);
            EXPECT_EQ(sc->nlines + sc->npolygons, 0);
            for (const vertex_list* l = sc->vhead; l != nullptr; l = l->next)
                for (int i = 0; i < l->count; ++i)
                    if (l->v[i] != nullptr) {
                        EXPECT_TRUE(std::isfinite(l->v[i]->x) && std::isfinite(l->v[i]->y));
                    }
            if (style == STYLE_POINT) {
                EXPECT_EQ(sc->npoints, dims.first * dims.second);
            }
        }
    }
}

TEST_F(Scenes, AnUndefinedSampleTakesOnlyTheLinesAndTrianglesThatUseIt) {
    PlotBuilder p(&area, 3);
    PlotObject* o = plots::grid(p, 3, 3, 0, 1, 0, 1, [](double x, double y) { return x - y; });
    o->data.grid->defined[4] = 0;  // the centre
    scene* sc = build(p.plot);
    EXPECT_EQ(sc->nlines, 12 - 4);
    // With the diagonal P-S (the default view) the centre is S of the first
    // cell, R and Q of the next two, P of the last: two triangles keep clear of it.
    EXPECT_EQ(sc->npolygons, 2);
}

TEST_F(Scenes, PolygonsOfFewerThanThreeCornersHaveEdgesOnly) {
    struct Case {
        int style, lines, polygons;
    } cases[] = {{STYLE_HIDDEN, 3 + 2 + 1, 1}, {STYLE_PATCH, 3 + 2 + 1, 1}, {STYLE_LINE, 3 + 2 + 1, 0},
                 {STYLE_PATCHNOGRID, 0, 1}, {STYLE_CONTOUR, 1, 0}};
    for (const Case& c : cases) {
        PlotBuilder p(&area, 3);
        plots::set_box(p.plot, 0, 1, 0, 1, 0, 1);
        p.plot->contours = p.ticks(TICKS_POSITIONS, 1, {0.5});
        PlotObject* o = p.curves(PLOT_POLYGONS, {0, 1, 0, 1, 0, 1},
                                 {{p.v(0, 0, 0), p.v(1, 0, 0), p.v(0, 1, 1)},  // a triangle
                                  {p.v(0, 0, 0), p.v(1, 1, 1)},                 // two corners
                                  {p.v(0.5, 0.5, 0.5)}});                       // one corner
        o->style = c.style;
        scene* sc = build(p.plot);
        EXPECT_EQ(sc->nlines, c.lines) << c.style;
        EXPECT_EQ(sc->npolygons, c.polygons) << c.style;
    }
}

TEST_F(Scenes, TextsOutsideTheViewOrEmptyAreNotDrawn) {
    PlotBuilder p(&area, 2);
    plots::set_view(p, 0, 0, -1, 1, 1, 1);
    auto text = [&](const char* s, double x) {
        PlotObject* t = p.object(PLOT_TEXT, {x, x, 0.5, 0.5, 0, 0});
        t->data.text = plot_new<PlotTextData>(&area);
        t->data.text->text = p.text(s);
        t->data.text->align = ALIGNBELOW;
        t->data.text->anchor = p.v(x, 0.5);
        t->font = 2;
    };
    text("in", 0.5);
    text("out", 1.5);
    text("", 0.5);
    scene* sc = build(p.plot);
    ASSERT_EQ(sc->ntexts, 1);
    EXPECT_STREQ(sc->texts->text, "in");
    EXPECT_EQ(sc->texts->align, ALIGNBELOW);
    EXPECT_EQ(sc->texts->font, 2);
}

TEST_F(Scenes, ContourLevelsThroughCornersFollowTheTable) {
    // One triangle (0,0,z0) (1,0,z1) (0,1,z2) contoured at the single level 0.
    struct Case {
        double z0, z1, z2;
        int segments;
    } cases[] = {
        {0, 1, 1, 0},      // touching one corner only
        {0, 1, -1, 1},     // through a corner and the opposite edge
        {0, 0, 1, 1},      // along an edge
        {0, 0, 0, 3},      // the whole triangle on the level: its three edges
        {-1, 1, 1, 1},     // two crossings
        {1e-11, 1, 1, 0},  // within 2e-10 of the level counts as on it
        {-1, -1, 0, 0},    // below, below, on: nothing
        {1, -1, 0, 1},     // above, below, on: crossing 0-1 to corner 2
    };
    for (const Case& c : cases) {
        PlotBuilder p(&area, 2);
        plots::set_box(p.plot, 0, 1, 0, 1, -1, 1);
        p.plot->contours = p.ticks(TICKS_POSITIONS, 1, {0.0});
        p.curves(PLOT_POLYGONS, {0, 1, 0, 1, -1, 1}, {{p.v(0, 0, c.z0), p.v(1, 0, c.z1), p.v(0, 1, c.z2)}})
            ->style = STYLE_CONTOUR;
        scene* sc = build(p.plot);
        EXPECT_EQ(sc->nlines, c.segments) << c.z0 << " " << c.z1 << " " << c.z2;
        for (const scene_line* l = sc->lines; l != nullptr; l = l->next) {
            EXPECT_EQ(l->v1->z, 0.0);
            EXPECT_EQ(l->v2->z, 0.0);
        }
    }
}

TEST_F(Scenes, ManyContourSegmentsAreHeldInArraysOfAtMost999Vertices) {
    PlotBuilder p(&area, 2);
    PlotObject* o = plots::grid(p, 40, 40, -3, 3, -3, 3, plots::bump);
    plots::set_box(p.plot, -3, 3, -3, 3, o->box[4], o->box[5]);
    o->style = STYLE_CONTOUR;
    scene* sc = build(p.plot);
    int arrays = 0, total = 0;
    for (const vertex_list* l = sc->vhead; l != nullptr; l = l->next) {
        EXPECT_LE(l->count, 999);  // the grid's own vertices stay out of the scene
        ++arrays;
        total += l->count;
    }
    EXPECT_GT(arrays, 1);
    EXPECT_EQ(total, 2 * sc->nlines);
}

TEST_F(Scenes, PerSampleColoursAreAveragedOverEachPrimitive) {
    PlotBuilder p(&area, 3);
    PlotObject* o = plots::grid(p, 2, 2, 0, 1, 0, 1, [](double, double) { return 0.0; });
    o->style = STYLE_LINE;
    // One triple per sample: red, red, blue, blue (rows i = 0 and 1).
    o->colour = p.colour(COLOUR_RGB, {1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1});
    scene* sc = build(p.plot);
    std::vector<Colour> colours;
    for (const scene_line* l = sc->lines; l != nullptr; l = l->next) colours.push_back(l->colour & COLOUR_BITS);
    std::sort(colours.begin(), colours.end());
    // Lines within a row keep its colour; lines across rows get the mean (127, 0, 127).
    EXPECT_EQ(colours, (std::vector<Colour>{0x0000FF, 0x7F007F, 0x7F007F, 0xFF0000}));
}

TEST_F(Scenes, PointsCarryTheirSymbolAndLinesTheirThicknessAndStyle) {
    PlotBuilder p(&area, 2);
    p.plot->symbol = 3;
    p.plot->thickness = 2;
    p.plot->linestyle = 4;
    p.points({0, 1, 0, 1, 0, 0}, {p.v(0, 0), p.v(1, 1)});
    p.curves(PLOT_CURVES, {0, 1, 0, 1, 0, 0}, {{p.v(0, 0), p.v(1, 1)}})->linestyle = 1;
    scene* sc = build(p.plot);
    ASSERT_EQ(sc->npoints, 2);
    EXPECT_EQ(sc->points->colour, 0x30000000u);
    ASSERT_EQ(sc->nlines, 1);
    EXPECT_EQ(sc->lines->colour, 0x22000000u);
}

TEST_F(Scenes, AnIsosurfaceIsBuiltOnceAndDrawnAsPolygons) {
    PlotData* plot = plots::sphere(&area, 5);
    PlotObject* o = plot->first_frame->first;
    PlotBuilder p(&area, 3);
    o->colour = p.colour(COLOUR_HUE, {0.1, 0.2, 0.3});
    scene* sc = build(plot);
    const void* set = o->data.iso->polygons;
    ASSERT_NE(set, nullptr);
    EXPECT_GT(sc->nlines, 0);
    EXPECT_EQ(o->colour->kind, 0);  // per-sample colours do not apply
    build(plot);
    EXPECT_EQ(o->data.iso->polygons, set);
}

}  // namespace

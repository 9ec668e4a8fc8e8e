// Clipping against the VIEW box.
#include <gtest/gtest.h>

#include "clip.h"
#include "driver.h"
#include "plotrec/plot_fixtures.h"
#include "plots.h"

namespace {

struct Clip : ::testing::Test {
    Area area;
    PlotBuilder p{&area, 3};
    scene* sc;
    Clip() {
        initarea(&area, AREA_ALIGN8, "test scene");
        plots::set_view(p, 0, 0, 0, 1, 1, 1);
        sc = new_scene(&area);
    }
    ~Clip() override { freearea(&area); }

    scene_vertex* v(double x, double y, double z = 0.5) { return new_vertex(&area, x, y, z); }
    scene_line* line(scene_vertex* a, scene_vertex* b) {
        scene_line* l = new_line(&area);
        l->v1 = a;
        l->v2 = b;
        return l;
    }
    scene_polygon* tri(scene_vertex* a, scene_vertex* b, scene_vertex* c) {
        scene_polygon* t = new_polygon(&area, 3);
        t->v()[0] = a;
        t->v()[1] = b;
        t->v()[2] = c;
        t->colour = 0xABCDEF;
        return t;
    }
};

TEST_F(Clip, WithoutAViewEverythingPassesAndNoArrayIsAdded) {
    p.plot->view = nullptr;
    clip_init(p.plot);
    scene_line* l = line(v(-5, -5), v(5, 5));
    scene_vertex* a = l->v1;
    EXPECT_EQ(clip_line(l, &area), l);
    EXPECT_EQ(l->v1, a);
    scene_polygon* t = tri(v(-5, 0), v(5, 0), v(0, 5));
    EXPECT_EQ(clip_polygon(t, &area), t);
    EXPECT_NE(clip_vertex(v(9, 9)), nullptr);
    clip_end(p.plot, sc, &area);
    EXPECT_EQ(sc->vhead, nullptr);
}

TEST_F(Clip, TwoDimensionalPlotsAreNotClippedInZ) {
    for (int dimension : {2, 3}) {
        p.plot->dimension = dimension;
        clip_init(p.plot);
        EXPECT_EQ(clip_vertex(v(0.5, 0.5, 7)) != nullptr, dimension == 2);
        EXPECT_NE(clip_vertex(v(1, 0, 0)), nullptr);  // on the boundary: inside
        EXPECT_EQ(clip_vertex(v(1.0001, 0.5)), nullptr);
        clip_end(p.plot, sc, &area);
    }
}

TEST_F(Clip, Lines) {
    clip_init(p.plot);
    // Both ends beyond the same plane.
    EXPECT_EQ(clip_line(line(v(-1, 0.2), v(-0.5, 0.8)), &area), nullptr);
    // Past a corner: the parameter leaving the box comes before the one entering it.
    EXPECT_EQ(clip_line(line(v(-1, 0.5), v(0.5, 2)), &area), nullptr);
    // Inside: the same line, its vertices untouched.
    scene_vertex* a = v(0.2, 0.2);
    scene_line* inside = line(a, v(0.8, 0.8));
    EXPECT_EQ(clip_line(inside, &area), inside);
    EXPECT_EQ(inside->v1, a);
    // Across two planes: both ends replaced by new vertices on the boundary.
    scene_line* across = line(v(-1, 0.5, 0.5), v(2, 0.5, 0.5));
    ASSERT_EQ(clip_line(across, &area), across);
    EXPECT_DOUBLE_EQ(across->v1->x, 0.0);
    EXPECT_DOUBLE_EQ(across->v2->x, 1.0);
    EXPECT_DOUBLE_EQ(across->v2->y, 0.5);
    clip_end(p.plot, sc, &area);
    ASSERT_NE(sc->vhead, nullptr);
    ASSERT_EQ(sc->vhead->count, 2);
    EXPECT_EQ(sc->vhead->v[0], across->v2);  // most recent first
    EXPECT_EQ(sc->vhead->v[1], across->v1);
}

TEST_F(Clip, TrianglesComeBackWithThreeFourOrFiveVertices) {
    clip_init(p.plot);
    scene_polygon* inside = tri(v(0.1, 0.1), v(0.9, 0.1), v(0.5, 0.9));
    EXPECT_EQ(clip_polygon(inside, &area), inside);
    EXPECT_EQ(inside->n, 3);

    // One plane (x <= 1) cuts off a corner: four vertices in a new record.
    scene_polygon* one = tri(v(0.5, 0.2), v(1.5, 0.5), v(0.5, 0.8));
    scene_polygon* four = clip_polygon(one, &area);
    ASSERT_NE(four, nullptr);
    EXPECT_NE(four, one);
    EXPECT_EQ(four->n, 4);
    EXPECT_EQ(four->colour, 0xABCDEFu);
    for (int i = 0; i < four->n; ++i) EXPECT_LE(four->v()[i]->x, 1.0);

    // Two planes at a corner (x <= 1 and y <= 1): five vertices.
    scene_polygon* corner = tri(v(0.6, 0.2), v(1.4, 1.4), v(0.2, 0.6));
    scene_polygon* five = clip_polygon(corner, &area);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->n, 5);

    EXPECT_EQ(clip_polygon(tri(v(2, 2), v(3, 2), v(2, 3)), &area), nullptr);
    clip_end(p.plot, sc, &area);
    EXPECT_EQ(sc->vhead->count, 2 + 4);  // the vertices the cuts created
}

TEST_F(Clip, AFrameWithAViewGetsAnArrayEvenWhenNothingWasCut) {
    clip_init(p.plot);
    clip_line(line(v(0.2, 0.2), v(0.8, 0.8)), &area);
    clip_end(p.plot, sc, &area);
    ASSERT_NE(sc->vhead, nullptr);
    EXPECT_EQ(sc->vhead->count, 0);
}

}  // namespace

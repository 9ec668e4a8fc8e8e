// View transforms and lighting.
#include <gtest/gtest.h>

#include <cmath>

#include "driver.h"
#include "plotrec/plot_fixtures.h"
#include "plots.h"
#include "recorder.h"
#include "scenebuild.h"
#include "transform.h"

namespace {

struct Plot3 : ::testing::Test {
    Area area;
    PlotBuilder p{&area, 3};
    Recorder rec;
    Plot3() {
        initarea(&area, AREA_ALIGN8, "test plot");
        plots::set_box(p.plot, 0, 2, 0, 1, 0, 1);
    }
    ~Plot3() override { freearea(&area); }
};

TEST_F(Plot3, PerspectiveDistanceFromTheProjection) {
    struct Case {
        double projection;
        int perspective;
        double distance;
    } cases[] = {
        {0.5, 1, 5.1},
        {1.0, 0, 0.0},
        {2.0, 1, 20.1},
        // An eye at or inside the picture: no perspective rather than a division
        // by zero or an inverted picture.
        {-0.01, 1, 0.0},
        {-0.5, 1, 0.0},
    };
    for (const Case& c : cases) {
        p.plot->orientation->projection = c.projection;
        p.plot->orientation->perspective = c.perspective;
        Matrix4 v;
        buildtrans3d(&rec.dev, p.plot, v);
        EXPECT_DOUBLE_EQ(v.m[0][3], c.distance) << c.projection;
        double corner[3] = {2, 1, 1};
        transform3d(v, corner);
        for (double e : corner) EXPECT_TRUE(std::isfinite(e)) << c.projection;
    }
}

TEST(Transform3d, PerspectiveDividesEachCoordinateOnceByTheEyeDistance) {
    // x'' = d x' / (d + z'), likewise y'' and z''.  For these points a factor
    // d / (d + z') taken first differs from that quotient in the last bit.
    struct Case {
        double d, x, y, z;
    } cases[] = {{5.1, 0.1, 0.2, 0.3}, {5.1, 0.1, 0.7, 1.0}, {10.1, 0.9, 0.3, 1.5}};
    for (const Case& c : cases) {
        Matrix4 v;
        matrix_scale(v, 1, 1, 1);
        v.m[0][3] = c.d;
        double p[3] = {c.x, c.y, c.z};
        transform3d(v, p);
        const double den = c.d + c.z;
        EXPECT_EQ(p[0], c.d * c.x / den) << c.x;
        EXPECT_EQ(p[1], c.d * c.y / den) << c.y;
        EXPECT_EQ(p[2], c.d * c.z / den) << c.z;
    }
}

TEST_F(Plot3, WithoutPerspectiveTheMappingIsAffineAndFitsTheWindow) {
    Matrix4 v;
    buildtrans3d(&rec.dev, p.plot, v);
    double a[3] = {0, 0, 0}, b[3] = {2, 1, 1}, m[3] = {1, 0.5, 0.5};
    transform3d(v, a);
    transform3d(v, b);
    transform3d(v, m);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i], (a[i] + b[i]) / 2, 1e-12);
    ASSERT_EQ(rec.log.size(), 1u);  // one set-window call
    // x and y share one scale: the wider extent is exactly 2, centred on 0.
    const double w = rec.window[1] - rec.window[0], h = rec.window[3] - rec.window[2];
    EXPECT_NEAR(std::max(w, h), 2.0, 1e-12);
    EXPECT_NEAR(rec.window[0] + rec.window[1], 0.0, 1e-12);
    EXPECT_NEAR(rec.window[2] + rec.window[3], 0.0, 1e-12);
}

TEST_F(Plot3, AnEmptyViewRangeInZStillHasAnExtent) {
    plots::set_view(p, 0, 0, 0.5, 2, 1, 0.5);
    Matrix4 v;
    buildtrans3d(&rec.dev, p.plot, v);
    double q[3] = {1, 0.5, 0.5};
    transform3d(v, q);
    for (double e : q) EXPECT_TRUE(std::isfinite(e));
    // The z scale is 2 / (1e-6 x the largest extent) before the rotation.
    EXPECT_TRUE(std::isfinite(rec.window[0]) && std::isfinite(rec.window[3]));
}

TEST(Transform2d, ConstrainedScalingKeepsTheProportions) {
    Area area;
    initarea(&area, AREA_ALIGN8, "test plot");
    PlotBuilder p(&area, 2);
    plots::set_box(p.plot, 0, 4, 0, 2, -1, 1);
    for (int scaling : {0, 1}) {
        p.plot->orientation->scaling = scaling;
        Recorder rec;
        Transform2 t;
        buildtrans2d(&rec.dev, p.plot, t);
        EXPECT_EQ(t.xdiv, 2.0);
        EXPECT_EQ(t.ydiv, scaling == 1 ? 2.0 : 1.0);
        EXPECT_EQ(rec.log[0], scaling == 1 ? "window -1 1 -0.5 0.5" : "window -1 1 -1 1");
    }
    // A plot without y extent divides by 1.
    plots::set_box(p.plot, 0, 4, 3, 3, -1, 1);
    p.plot->orientation->scaling = 0;
    Recorder rec;
    Transform2 t;
    buildtrans2d(&rec.dev, p.plot, t);
    EXPECT_EQ(t.ydiv, 1.0);
    freearea(&area);
}

// ---- lighting ----

struct Lighting : ::testing::Test {
    Area area;
    PlotBuilder p{&area, 3};
    scene* sc;
    Lighting() {
        initarea(&area, AREA_ALIGN8, "test plot");
        sc = new_scene(&area);
    }
    ~Lighting() override { freearea(&area); }

    // A triangle with the given vertices and colour word, in the scene.
    scene_polygon* triangle(std::array<std::array<double, 3>, 3> v, Colour c) {
        scene_polygon* t = new_polygon(&area, 3);
        for (int i = 0; i < 3; ++i) t->v()[i] = new_vertex(&area, v[i][0], v[i][1], v[i][2]);
        t->colour = c;
        t->next = sc->polygons;
        sc->polygons = t;
        ++sc->npolygons;
        return t;
    }
    void ambient(double level) {
        p.plot->ambient = plot_new<PlotLight>(&area);
        p.plot->ambient->red = p.plot->ambient->green = p.plot->ambient->blue = level;
    }
};

// The triangle in the plane y = 0 whose normal is (0, -1, 0).
constexpr std::array<std::array<double, 3>, 3> kFloor = {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};

TEST_F(Lighting, AmbientLightAloneScalesEveryChannelWithRounding) {
    p.plot->lightmodel = 1;
    ambient(0.5);
    scene_polygon* t = triangle(kFloor, 0x30FF8021);
    lighting(p.plot, sc);
    // 255 -> 128 (127.5 + 0.5 truncated), 128 -> 64, 33 -> 17; the top byte stays.
    EXPECT_EQ(t->colour, 0x30804011u);
}

TEST_F(Lighting, ModelNoneAndHidingPolygonsKeepTheirColours) {
    scene_polygon* plain = triangle(kFloor, 0x123456);
    scene_polygon* hiding = triangle(kFloor, COLOUR_HIDDEN | 0x123456);
    for (int model : {0, 9}) {
        p.plot->lightmodel = model;
        lighting(p.plot, sc);
        EXPECT_EQ(plain->colour, 0x123456u);
    }
    p.plot->lightmodel = 5;
    lighting(p.plot, sc);
    EXPECT_EQ(hiding->colour, COLOUR_HIDDEN | 0x123456);
    EXPECT_NE(plain->colour, 0x123456u);
}

TEST_F(Lighting, APolygonFacingAwayGetsOnlyTheAmbientShare) {
    p.plot->lightmodel = 1;
    p.light(0, 0, 1, 1, 1);  // direction (0, 1, 0): the floor's normal points away
    scene_polygon* t = triangle(kFloor, 0xFFFFFF);
    lighting(p.plot, sc);
    EXPECT_EQ(t->colour, 0u);  // no ambient light: black
    ambient(0.25);
    t->colour = 0xFFFFFF;
    lighting(p.plot, sc);
    EXPECT_EQ(t->colour, 0x404040u);
}

TEST_F(Lighting, RedFacingTheFourthModelsLightStraightOnStaysAtFullRed) {
    p.plot->lightmodel = 5;  // ambient 0.6, one light (60, 85) of 0.8
    const double pi = 3.141592654, a = 60 * pi / 180, b = 85 * pi / 180;
    const double L[3] = {std::sin(a) * std::sin(b), std::cos(a), -std::sin(a) * std::cos(b)};
    // Two directions across L span the triangle's plane.
    const double u[3] = {L[1], -L[0], 0};
    const double w[3] = {L[1] * u[2] - L[2] * u[1], L[2] * u[0] - L[0] * u[2], L[0] * u[1] - L[1] * u[0]};
    scene_polygon* t = triangle({{{0, 0, 0}, {u[0], u[1], u[2]}, {w[0], w[1], w[2]}}}, 0xFF0000);
    lighting(p.plot, sc);
    EXPECT_EQ(t->colour, 0xFF0000u);
    // Half red: 127 x (0.6 + 0.8) = 177.8, rounded to 178.
    t->colour = 0x7F0000;
    lighting(p.plot, sc);
    EXPECT_EQ(t->colour, 0xB20000u);
}

}  // namespace

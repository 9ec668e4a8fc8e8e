// Isosurfaces: six tetrahedra per lattice cell.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "isosurface.h"
#include "plotrec/plot_fixtures.h"

namespace {

struct Iso : ::testing::Test {
    Area area;
    PlotBuilder p{&area, 3};
    Iso() { initarea(&area, AREA_ALIGN8, "test plot"); }
    ~Iso() override { freearea(&area); }

    // A lattice of nx x ny x nz unit-spaced samples with the given values.
    PlotObject* lattice(int nx, int ny, int nz, const std::vector<double>& values) {
        PlotObject* o = p.object(PLOT_ISOSURFACE, {0, 1, 0, 1, 0, 1});
        auto* s = plot_new<PlotIsoData>(&area);
        s->nx = nx;
        s->ny = ny;
        s->nz = nz;
        const long n = static_cast<long>(nx) * ny * nz;
        s->vertices = plot_array<PlotVertex*>(&area, n > 0 ? n : 1);
        s->values = plot_array<double>(&area, n > 0 ? n : 1);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                for (int k = 0; k < nz; ++k) {
                    const long at = (static_cast<long>(i) * ny + j) * nz + k;
                    s->vertices[at] = p.v(i, j, k);
                    s->values[at] = values[at];
                }
        o->data.iso = s;
        return o;
    }
    const PlotCurvesData* build(PlotObject* o) {
        build_isosurface(p.plot, o);
        return static_cast<const PlotCurvesData*>(o->data.iso->polygons);
    }
};

// Sample numbers of a 2 x 2 x 2 cell: (i * 2 + j) * 2 + k.
constexpr int at(int i, int j, int k) { return (i * 2 + j) * 2 + k; }

TEST_F(Iso, TooFewSamplesOrOneSignMakeNothing) {
    for (auto dims : {std::array<int, 3>{1, 2, 2}, {2, 1, 2}, {2, 2, 1}, {0, 0, 0}}) {
        const PlotCurvesData* set = build(lattice(dims[0], dims[1], dims[2], std::vector<double>(8, 1.0)));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->n, 0);
        EXPECT_EQ(set->k, 0);
        EXPECT_EQ(set->pieces, nullptr);
    }
    // Counts whose product is 0 pass the reader however large the others are.
    PlotObject* flat = lattice(0, 0, 0, {});
    flat->data.iso->nx = flat->data.iso->nz = 1 << 24;
    EXPECT_EQ(build(flat)->k, 0);
    for (double v : {1.0, -1.0, 0.0}) {
        const PlotCurvesData* set = build(lattice(2, 2, 2, std::vector<double>(8, v)));
        EXPECT_EQ(set->k, 0) << v;
    }
}

TEST_F(Iso, OnePositiveCornerCutsOneTriangleThroughTheEdgeMidpoints) {
    std::vector<double> v(8, -1.0);
    v[at(0, 0, 0)] = 1.0;  // only the first tetrahedron holds this corner
    const PlotCurvesData* set = build(lattice(2, 2, 2, v));
    ASSERT_EQ(set->k, 1);
    ASSERT_EQ(set->n, 3);
    const PlotPiece* t = set->pieces;
    ASSERT_EQ(t->count, 3);
    // Points e01, e02, e03 in that order; the polygon lists the newest first.
    EXPECT_EQ((std::vector<int>(t->indices, t->indices + 3)), (std::vector<int>{2, 1, 0}));
    const PlotVertex* e01 = set->vertices[0];
    const PlotVertex* e02 = set->vertices[1];
    const PlotVertex* e03 = set->vertices[2];
    EXPECT_EQ((std::array<double, 3>{e01->x, e01->y, e01->z}), (std::array<double, 3>{0.5, 0, 0}));
    EXPECT_EQ((std::array<double, 3>{e02->x, e02->y, e02->z}), (std::array<double, 3>{0, 0.5, 0}));
    EXPECT_EQ((std::array<double, 3>{e03->x, e03->y, e03->z}), (std::array<double, 3>{0, 0, 0.5}));
}

TEST_F(Iso, AZeroSampleIsNonPositiveAndTheSurfacePassesThroughIt) {
    std::vector<double> v(8, 1.0);
    v[at(0, 0, 0)] = 0.0;
    const PlotCurvesData* set = build(lattice(2, 2, 2, v));
    ASSERT_EQ(set->k, 1);
    for (int i = 0; i < set->n; ++i) {
        EXPECT_EQ(set->vertices[i]->x, 0.0);
        EXPECT_EQ(set->vertices[i]->y, 0.0);
        EXPECT_EQ(set->vertices[i]->z, 0.0);
    }
}

TEST_F(Iso, NeighbouringTetrahedraMakeTheirOwnCopiesOfSharedPoints) {
    // A plane x = 0.5 through the cell: every tetrahedron is cut.
    std::vector<double> v(8);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) v[at(i, j, k)] = i == 0 ? -1.0 : 1.0;
    const PlotCurvesData* set = build(lattice(2, 2, 2, v));
    int points = 0;
    for (const PlotPiece* piece = set->pieces; piece != nullptr; piece = piece->next) {
        EXPECT_TRUE(piece->count == 3 || piece->count == 4);
        points += piece->count;
    }
    EXPECT_EQ(set->n, points);
    for (int i = 0; i < set->n; ++i) EXPECT_DOUBLE_EQ(set->vertices[i]->x, 0.5);
    EXPECT_EQ(set->k, 6);
    // The last polygon made comes first: its indices are the highest.
    EXPECT_EQ(set->pieces->indices[0], set->n - 1);
}

TEST_F(Iso, UndefinedCornersAndNaNValues) {
    std::vector<double> v(8, -1.0);
    v[at(1, 1, 1)] = 1.0;  // only the sixth tetrahedron holds this corner
    PlotObject* o = lattice(2, 2, 2, v);
    o->data.iso->vertices[at(1, 1, 1)] = nullptr;
    EXPECT_EQ(build(o)->k, 0);

    // A value that is not a number sides with the tetrahedron's first corner:
    // no cell here has corners of both signs otherwise.
    std::vector<double> w(8, -1.0);
    w[at(1, 1, 1)] = std::nan("");
    EXPECT_EQ(build(lattice(2, 2, 2, w))->k, 0);
}

}  // namespace

#include "isosurface.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "driver.h"
#include "plotrec.h"

namespace {
struct Point {
    double x, y, z;
};

// The build state of one call: created points in creation order and the
// polygons, each three or four indices, newest point first.
struct IsoBuild {
    std::vector<Point> points;
    std::vector<std::array<std::int32_t, 4>> polys;
    std::vector<int> sizes;
};

// The six tetrahedra of a cell, as corner numbers: bit 0 the i offset, bit 1
// the j offset, bit 2 the k offset.
constexpr int c000 = 0, c100 = 1, c010 = 2, c110 = 3, c001 = 4, c101 = 5, c011 = 6, c111 = 7;
constexpr int kTetrahedra[6][4] = {{c000, c100, c010, c001}, {c100, c010, c001, c101},
                                   {c010, c001, c101, c011}, {c100, c010, c110, c101},
                                   {c010, c110, c101, c011}, {c110, c101, c011, c111}};

// Edges cut for each sign pattern of (P0, P1, P2, P3), P0 as bit 3: the points
// created, in order, as pairs of corner positions.  Empty entries make nothing.
struct Cut {
    int count;
    int edge[4][2];
};
constexpr Cut kCuts[16] = {
    /* - - - - */ {0, {}},
    /* - - - + */ {3, {{0, 3}, {1, 3}, {2, 3}}},
    /* - - + - */ {3, {{0, 2}, {1, 2}, {2, 3}}},
    /* - - + + */ {4, {{0, 2}, {1, 2}, {1, 3}, {0, 3}}},
    /* - + - - */ {3, {{0, 1}, {1, 2}, {1, 3}}},
    /* - + - + */ {4, {{0, 1}, {1, 2}, {2, 3}, {0, 3}}},
    /* - + + - */ {4, {{0, 1}, {0, 2}, {2, 3}, {1, 3}}},
    /* - + + + */ {3, {{0, 1}, {0, 2}, {0, 3}}},
    /* + - - - */ {3, {{0, 1}, {0, 2}, {0, 3}}},
    /* + - - + */ {4, {{0, 1}, {0, 2}, {2, 3}, {1, 3}}},
    /* + - + - */ {4, {{0, 1}, {1, 2}, {2, 3}, {0, 3}}},
    /* + - + + */ {3, {{0, 1}, {1, 2}, {1, 3}}},
    /* + + - - */ {4, {{0, 2}, {1, 2}, {1, 3}, {0, 3}}},
    /* + + - + */ {3, {{0, 2}, {1, 2}, {2, 3}}},
    /* + + + - */ {3, {{0, 3}, {1, 3}, {2, 3}}},
    /* + + + + */ {0, {}},
};

void tetrahedron(IsoBuild& b, const PlotVertex* const p[4], const double v[4]) {
    for (int i = 0; i < 4; ++i)
        if (p[i] == nullptr) return;
    const bool first = v[0] > 0;
    int pattern = 0;
    for (int i = 0; i < 4; ++i) {
        const bool positive = std::isnan(v[i]) ? first : v[i] > 0;
        pattern |= (positive ? 1 : 0) << (3 - i);
    }
    const Cut& cut = kCuts[pattern];
    if (cut.count == 0) return;
    const auto base = static_cast<std::int32_t>(b.points.size());
    for (int e = 0; e < cut.count; ++e) {
        const int a = cut.edge[e][0], c = cut.edge[e][1];
        const double va = v[a], vc = v[c], den = va - vc;
        const PlotVertex& pa = *p[a];
        const PlotVertex& pc = *p[c];
        b.points.push_back({(va * pc.x - vc * pa.x) / den, (va * pc.y - vc * pa.y) / den,
                            (va * pc.z - vc * pa.z) / den});
    }
    std::array<std::int32_t, 4> poly{};
    for (int e = 0; e < cut.count; ++e) poly[e] = base + cut.count - 1 - e;  // newest first
    b.polys.push_back(poly);
    b.sizes.push_back(cut.count);
}
// The polygon set in the plot's Area, in the layout of POLYGONS data: the
// created points in creation order, the last polygon made first.
PlotCurvesData* make_polygon_set(PlotData* plot, const IsoBuild& b) {
    Area* area = plot->area;
    auto* set = plot_new<PlotCurvesData>(area);
    set->n = static_cast<std::int32_t>(b.points.size());
    set->k = static_cast<std::int32_t>(b.polys.size());
    if (set->n > 0) set->vertices = plot_array<PlotVertex*>(area, set->n);
    for (std::int32_t i = 0; i < set->n; ++i) {
        PlotVertex* v = plot_new<PlotVertex>(area);
        v->x = b.points[i].x;
        v->y = b.points[i].y;
        v->z = b.points[i].z;
        set->vertices[i] = v;
    }
    for (std::size_t p = 0; p < b.polys.size(); ++p) {
        auto* piece = plot_new<PlotPiece>(area);
        piece->count = b.sizes[p];
        piece->indices = plot_array<std::int32_t>(area, piece->count);
        for (int i = 0; i < piece->count; ++i) piece->indices[i] = b.polys[p][i];
        piece->next = set->pieces;
        set->pieces = piece;
    }
    return set;
}
}  // namespace

void build_isosurface(PlotData* plot, PlotObject* obj) {
    auto* iso = obj->data.iso;
    IsoBuild b;
    const std::int64_t nx = iso->nx, ny = iso->ny, nz = iso->nz;
    auto at = [&](std::int64_t i, std::int64_t j, std::int64_t k) { return (i * ny + j) * nz + k; };
    // A lattice with fewer than two samples along an axis has no cells (and
    // its other counts, unchecked by the product of all three, may be huge).
    const bool cells = nx >= 2 && ny >= 2 && nz >= 2;
    for (std::int64_t k = 0; cells && k + 1 < nz; ++k)
        for (std::int64_t i = 0; i + 1 < nx; ++i)
            for (std::int64_t j = 0; j + 1 < ny; ++j) {
                std::int64_t corner[8];
                for (int c = 0; c < 8; ++c) corner[c] = at(i + (c & 1), j + ((c >> 1) & 1), k + (c >> 2));
                for (const auto& t : kTetrahedra) {
                    const PlotVertex* p[4];
                    double v[4];
                    for (int n = 0; n < 4; ++n) {
                        p[n] = iso->vertices[corner[t[n]]];
                        v[n] = iso->values[corner[t[n]]];
                    }
                    tetrahedron(b, p, v);
                }
            }
    iso->polygons = make_polygon_set(plot, b);
}

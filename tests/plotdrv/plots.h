// Plots built as the worksheet's structure parser would build them, for the
// driver tests and the benchmark.
#pragma once

#include <cmath>
#include <string>

#include "plotrec/plot_fixtures.h"

namespace plots {

// The box of a plot: xmin, xmax, ymin, ymax, zmin, zmax.
inline void set_box(PlotData* d, double x0, double x1, double y0, double y1, double z0, double z1) {
    const double b[6] = {x0, x1, y0, y1, z0, z1};
    std::copy(b, b + 6, d->box);
}

inline void set_view(PlotBuilder& p, double x0, double y0, double z0, double x1, double y1,
                     double z1) {
    p.plot->view = plot_array<double>(p.area, 6);
    const double v[6] = {x0, y0, z0, x1, y1, z1};
    std::copy(v, v + 6, p.plot->view);
}

// A GRID object of nx x ny samples of f over [x0, x1] x [y0, y1].
template <class F>
PlotObject* grid(PlotBuilder& p, int nx, int ny, double x0, double x1, double y0, double y1, F f) {
    auto* g = plot_new<PlotGridData>(p.area);
    g->nx = nx;
    g->ny = ny;
    const long n = static_cast<long>(nx) * ny;
    g->defined = plot_array<unsigned char>(p.area, n);
    g->values = plot_array<double>(p.area, n);
    double zlo = 0, zhi = 0;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const double x = nx > 1 ? x0 + i * (x1 - x0) / (nx - 1) : x0;
            const double y = ny > 1 ? y0 + j * (y1 - y0) / (ny - 1) : y0;
            const double z = f(x, y);
            const long s = static_cast<long>(i) * ny + j;
            g->defined[s] = 1;
            g->values[s] = z;
            if (s == 0 || z < zlo) zlo = z;
            if (s == 0 || z > zhi) zhi = z;
        }
    PlotObject* o = p.object(PLOT_GRID, {x0, x1, y0, y1, zlo, zhi});
    o->data.grid = g;
    return o;
}

inline double bump(double x, double y) { return std::sin(x) * std::cos(y) * std::exp(-(x * x + y * y) / 8); }

// The benchmark's surface: an n x n GRID of bump over [-3, 3]^2, 3-D, in the
// given style, without axes.
inline PlotData* surface(Area* area, int n, int style) {
    PlotBuilder p(area, 3);
    PlotObject* o = grid(p, n, n, -3, 3, -3, 3, bump);
    set_box(p.plot, -3, 3, -3, 3, o->box[4], o->box[5]);
    p.plot->style = style;
    p.plot->colour = p.colour(COLOUR_NONE, {});
    return p.plot;
}

// A 2-D curve of sin over [0, 2 pi] with normal axes and labels.
inline PlotData* curve_with_axes(Area* area) {
    PlotBuilder p(area, 2);
    constexpr int n = 40;
    std::initializer_list<PlotVertex*> none = {};
    PlotObject* o = p.curves(PLOT_CURVES, {0, 6.2832, -1, 1, 0, 0}, {none});
    auto* c = o->data.curves;
    c->n = n;
    c->vertices = plot_array<PlotVertex*>(p.area, n);
    c->pieces->count = n;
    c->pieces->indices = plot_array<std::int32_t>(p.area, n);
    for (int i = 0; i < n; ++i) {
        const double x = 6.2832 * i / (n - 1);
        c->vertices[i] = p.v(x, std::sin(x));
        c->pieces->indices[i] = i;
    }
    set_box(p.plot, 0, 6.2832, -1, 1, -1, 1);
    p.plot->style = 0;
    p.plot->axes->style = 0;
    p.plot->axes->xlabel = p.text("x");
    p.plot->axes->ylabel = p.text("sin(x)");
    p.plot->title = p.text("A sine");
    return p.plot;
}

// 2-D points with each symbol code, in a few colours.
inline PlotData* symbols(Area* area) {
    PlotBuilder p(area, 2);
    set_box(p.plot, 0, 6, 0, 2, -1, 1);
    p.plot->axes->style = 1;
    for (int s = 0; s <= 5; ++s) {
        PlotObject* o = p.points({double(s), double(s), 1, 1, 0, 0}, {p.v(s, 1)});
        o->symbol = s;
        o->colour = p.colour(COLOUR_RGB, {s & 1 ? 1.0 : 0.0, s & 2 ? 1.0 : 0.0, s & 4 ? 1.0 : 0.0});
    }
    return p.plot;
}

// Contours of bump on a 2-D plot.
inline PlotData* contours(Area* area, int n) {
    PlotBuilder p(area, 2);
    PlotObject* o = grid(p, n, n, -3, 3, -3, 3, bump);
    set_box(p.plot, -3, 3, -3, 3, o->box[4], o->box[5]);
    p.plot->style = 7;
    p.plot->axes->style = 3;
    p.plot->contours = p.ticks(TICKS_COUNT, 8);
    return p.plot;
}

// The sphere x^2 + y^2 + z^2 = 1 sampled on an n^3 lattice over [-1.5, 1.5]^3.
inline PlotData* sphere(Area* area, int n) {
    PlotBuilder p(area, 3);
    PlotObject* o = p.object(PLOT_ISOSURFACE, {-1.5, 1.5, -1.5, 1.5, -1.5, 1.5});
    auto* s = plot_new<PlotIsoData>(p.area);
    s->nx = s->ny = s->nz = n;
    const long total = static_cast<long>(n) * n * n;
    s->vertices = plot_array<PlotVertex*>(p.area, total);
    s->values = plot_array<double>(p.area, total);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const double x = -1.5 + 3.0 * i / (n - 1), y = -1.5 + 3.0 * j / (n - 1),
                             z = -1.5 + 3.0 * k / (n - 1);
                const long at = (static_cast<long>(i) * n + j) * n + k;
                s->vertices[at] = p.v(x, y, z);
                s->values[at] = x * x + y * y + z * z - 1;
            }
    o->data.iso = s;
    set_box(p.plot, -1.5, 1.5, -1.5, 1.5, -1.5, 1.5);
    p.plot->style = 6;
    return p.plot;
}

}  // namespace plots

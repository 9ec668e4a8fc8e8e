/*
 * Draws the axes, ticks and labels of a plot on a plot_device, and chooses tick positions for a
 * range of values. Each drawaxes function loads the box bounds into the shared ax record, then
 * sets its tick scales from the transformed corners, because draw_axis reads them. It decides
 * which lines carry the axes and hands them to draw_axis, which places the ticks that buildaxesdef
 * takes from a tick record or computes through tick_step. Tick definitions and generated labels
 * live in one temporary area, given back when the axes are done.
 */
#include "axes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "area.h"
#include "device.h"
#include "driver.h"
#include "errors.h"
#include "plotrec.h"
#include "transform.h"

namespace {
// More ticks than this on one axis (or contour levels on one plot) come only
// from a specification that would exhaust memory; such a plot is refused.
constexpr long kMaxTicks = 100000;

enum : int { AXES_NONE = 1, AXES_BOX = 2, AXES_FRAME = 3, AXES_NORMAL = 4 };

struct Pt {
    double x, y;
};

// Box bounds and tick scales of the axes being drawn.
struct AxesState : PlotRegion {
    // Extent of the drawn box on screen in x and y, by which draw_axis scales tick lengths.
    // box_bounds leaves both untouched, so they must be set after it and before the first
    // draw_axis.
    double sx, sy;
} ax;

Colour contrast(const plot_device* dev) { return dev->background == 0 ? 0xFFFFFF : 0; }
Colour axis_colour(const plot_device* dev) { return 0x22000000 | contrast(dev); }
Colour tick_colour(const plot_device* dev) { return 0x12000000 | contrast(dev); }

bool nonempty(const char* s) { return s != nullptr && s[0] != '\0'; }

// Goes through float so that rounding noise from the tick arithmetic is dropped, and prints values
// within 1e-8 of zero as 0 rather than as something like 1e-17. The FLT_MAX test comes first
// because converting a larger double to float is undefined; a NaN fails both tests and reaches the
// last branch.
char* label_text(Area* area, double value) {
    constexpr std::size_t kLabel = 40;
    auto* text = static_cast<char*>(area_bytes(area, kLabel));
    if (std::fabs(value) <= 1e-8)
        std::snprintf(text, kLabel, "0");
    else if (std::fabs(value) <= FLT_MAX)
        std::snprintf(text, kLabel, "%g", static_cast<double>(static_cast<float>(value)));
    else  // beyond single precision (or not a number): the value as it is
        std::snprintf(text, kLabel, "%g", value);
    return text;
}

// Of the two points p + d and p - d, the one a label with alignment g sits at.
Pt label_end(Pt a, Pt b, bool steep, int g) {
    if (steep) {
        const bool left = (g & ALIGNLEFT) != 0;
        return (a.x < b.x) == left ? a : b;
    }
    const bool below = (g & ALIGNBELOW) != 0;
    return (a.y < b.y) == below ? a : b;
}

// The value lo lies at p1 and hi at p2. The point o is the crossing with another axis, or null; f
// places the axis label as a fraction of the way from the low end to the high end.
void draw_axis(Area* area, plot_device* dev, PlotData* plot, Pt p1, Pt p2, const Pt* o,
               double lo, double hi, const char* label, const TickSpec* spec, double f) {
    if (lo > hi) {
        std::swap(lo, hi);
        std::swap(p1, p2);
    }
    double dx = p2.x - p1.x, dy = p2.y - p1.y;
    if (dx < 0) {
        dx = -dx;
        dy = -dy;
    }
    double sq = dx * dx + dy * dy;
    // A line of zero length would otherwise divide by zero in the normal below.
    if (sq <= 0) sq = 2e-10;
    const double w = std::sqrt(sq);
    // Computed ticks depend on the drawn length: 0.15 asks for none, 0.3 for 3 and 0.5 for 5. A
    // tick record overrides this count in buildaxesdef.
    const int wanted = w <= 0.2 ? 0 : w <= 0.4 ? 3 : 5;

    // A line at exactly 45 degrees counts as steep. Steep axes carry their labels to the left or
    // right, flatter ones above or below.
    const bool steep = !(dx > std::fabs(dy));
    int g;
    if (!steep) {
        if (p1.y + p2.y > 0.1) {
            g = ALIGNABOVE;
            if (dy > 0.2 * w) g |= ALIGNLEFT;
            if (dy < -0.2 * w) g |= ALIGNRIGHT;
        } else {
            g = ALIGNBELOW;
            if (dy > 0.2 * w) g |= ALIGNRIGHT;
            if (dy < -0.2 * w) g |= ALIGNLEFT;
        }
    } else {
        // The horizontal run with the sign of the slope. For dx = 0.3 and dy = 0.4 the length is
        // 0.5 and s = 0.3 exceeds 0.1, so the label is also moved up or down, away from the
        // slanting line.
        const double s = std::copysign(dx, dy);
        if (p1.x + p2.x > 0.1) {
            g = ALIGNRIGHT;
            if (s > 0.2 * w) g |= ALIGNBELOW;
            if (s < -0.2 * w) g |= ALIGNABOVE;
        } else {
            g = ALIGNLEFT;
            if (s > 0.2 * w) g |= ALIGNABOVE;
            if (s < -0.2 * w) g |= ALIGNBELOW;
        }
    }
    if (dx <= 2e-10) {
        dx = -dx;
        dy = -dy;
    }
    // Unit normal of the axis; tick marks and label offsets run along it to both sides.
    const Pt n = {dy / w, -dx / w};

    dev->axis_line(dev, p1.x, p1.y, p2.x, p2.y, axis_colour(dev));
    const axes_def* def = buildaxesdef(area, lo, hi, wanted, spec, 1);
    // The line is already drawn, but returning here also leaves out the axis label.
    if (def == nullptr) return;
    const int tickfont = plot->tick_font;
    if (hi - lo > 2e-10) {
        for (int i = 0; i < def->count; ++i) {
            const double v = def->positions[i];
            // Positions from a tick record may lie outside the range. The negated test also skips
            // a NaN.
            if (!(v >= lo - 2e-10 && v <= hi + 2e-10)) continue;
            const Pt p = {((hi - v) * p1.x + (v - lo) * p2.x) / (hi - lo),
                          ((hi - v) * p1.y + (v - lo) * p2.y) / (hi - lo)};
            int align = g;
            // A tick on the crossing would have its label run into the other axis, so the label
            // gets one more alignment flag. The anchor point still follows g alone.
            if (o != nullptr && std::fabs(p.x - o->x) <= 2e-10 && std::fabs(p.y - o->y) <= 2e-10)
                align |= steep ? ALIGNBELOW : ALIGNRIGHT;
            const char* text = def->labels[i];
            const double len = nonempty(text) ? 0.008 : 0.004;
            // Half the tick mark: 0.008 of the box's extent on each side for a labelled tick,
            // 0.004 for a plain one.
            const Pt d = {len * n.x * ax.sx, len * n.y * ax.sy};
            const Pt a = {p.x + d.x, p.y + d.y}, b = {p.x - d.x, p.y - d.y};
            dev->axis_line(dev, a.x, a.y, b.x, b.y, tick_colour(dev));
            if (nonempty(text)) {
                const Pt at = label_end(a, b, steep, g);
                dev->axis_text(dev, at.x, at.y, text, align, contrast(dev), tickfont);
            }
        }
    }
    if (nonempty(label)) {
        // Unlike the ticks, the axis label is set off by a fixed 0.08, not scaled by the size of
        // the box.
        const Pt q = {(1 - f) * p1.x + f * p2.x, (1 - f) * p1.y + f * p2.y};
        const Pt a = {q.x + 0.08 * n.x, q.y + 0.08 * n.y}, b = {q.x - 0.08 * n.x, q.y - 0.08 * n.y};
        const Pt at = label_end(a, b, steep, g);
        dev->axis_text(dev, at.x, at.y, label, g, contrast(dev), plot->label_font);
    }
}

void box_bounds(const PlotData* plot) { static_cast<PlotRegion&>(ax) = plot_region(plot); }

const char* axis_label(const PlotData* plot, int axis) {
    const PlotAxes* a = plot->axes;
    if (a == nullptr) return nullptr;
    return axis == 0 ? a->xlabel : axis == 1 ? a->ylabel : a->zlabel;
}
const TickSpec* axis_ticks(const PlotData* plot, int axis) {
    const PlotAxes* a = plot->axes;
    if (a == nullptr) return nullptr;
    return axis == 0 ? a->xticks : axis == 1 ? a->yticks : a->zticks;
}
int axes_style(const PlotData* plot) { return plot->axes != nullptr ? plot->axes->style : 0; }

// ---- the 3-D box ----

enum : int { AX_X = 0, AX_Y = 1, AX_Z = 2 };

struct BoxEdge {
    int axis, from, to;
};
// Corner numbers are bit sets: 4 for x at its maximum, 2 for y, 1 for z, as filled in by
// drawaxes3d. Each edge runs from the low end of its axis to the high end, so box_axes can pass lo
// and hi in that order. The indices in kFaces and the ties in last_touching depend on the order of
// this table.
constexpr BoxEdge kEdges[12] = {{AX_Y, 1, 3}, {AX_X, 3, 7}, {AX_Y, 5, 7}, {AX_X, 1, 5},
                                {AX_Z, 0, 1}, {AX_Z, 2, 3}, {AX_Z, 6, 7}, {AX_Z, 4, 5},
                                {AX_Y, 0, 2}, {AX_X, 2, 6}, {AX_Y, 4, 6}, {AX_X, 0, 4}};
struct BoxFace {
    int edge[4], corner[4];
};
// Corners go counterclockwise as seen from outside the box; box_axes relies on this to tell which
// faces are turned to the viewer.
constexpr BoxFace kFaces[6] = {{{0, 1, 2, 3}, {1, 5, 7, 3}},   {{8, 9, 10, 11}, {2, 6, 4, 0}},
                               {{2, 6, 7, 10}, {5, 4, 6, 7}},  {{0, 4, 5, 8}, {1, 3, 2, 0}},
                               {{1, 5, 6, 9}, {3, 7, 6, 2}},   {{3, 4, 7, 11}, {1, 0, 4, 5}}};

bool touches(int e, int corner) { return kEdges[e].from == corner || kEdges[e].to == corner; }

// The last marked edge of `axis` (in edge order) touching corner a or corner b.
int last_touching(const bool marked[12], int axis, int a, int b) {
    int found = -1;
    for (int e = 0; e < 12; ++e)
        if (marked[e] && kEdges[e].axis == axis && (touches(e, a) || touches(e, b))) found = e;
    return found;
}

void box_axes(Area* area, plot_device* dev, PlotData* plot, const double sc[8][3], bool box) {
    bool marked[12] = {};
    for (const BoxFace& face : kFaces) {
        const double* A = sc[face.corner[0]];
        const double* B = sc[face.corner[1]];
        const double* D = sc[face.corner[3]];
        // The cross product of two sides is positive when the projected face still runs
        // counterclockwise, so its four edges are marked as visible. A face seen edge-on gives 0
        // and marks nothing by itself.
        if ((B[0] - A[0]) * (D[1] - A[1]) - (D[0] - A[0]) * (B[1] - A[1]) > 0)
            for (int e : face.edge) marked[e] = true;
    }
    auto min_x = [&](int e) { return std::min(sc[kEdges[e].from][0], sc[kEdges[e].to][0]); };
    // The marked edge of `axis` with the end point of smallest screen x.
    auto leftmost = [&](int axis) {
        int best = -1;
        for (int e = 0; e < 12; ++e)
            if (marked[e] && kEdges[e].axis == axis && (best < 0 || min_x(e) < min_x(best)))
                best = e;
        return best;
    };
    int xaxis = -1, yaxis = -1;
    const int zaxis = leftmost(AX_Z);
    if (zaxis >= 0) {
        const BoxEdge& z = kEdges[zaxis];
        // The end of the z axis that is lower on screen; the next axis is sought among the visible
        // edges meeting there.
        const int F = sc[z.from][1] < sc[z.to][1] ? z.from : z.to;
        int cand = -1;
        double best = 0;
        for (int e = 0; e < 12; ++e) {
            if (e == zaxis || !marked[e] || !touches(e, F)) continue;
            const double* a = sc[kEdges[e].from];
            const double* b = sc[kEdges[e].to];
            double ddx = b[0] - a[0];
            if (std::fabs(ddx) < 2e-10) ddx = ddx < 0 ? -2e-10 : 2e-10;
            // Change in depth per unit of screen x; the edge with the smallest ratio wins. The
            // clamp above keeps the sign of ddx while avoiding a division by zero.
            const double ratio = (b[2] - a[2]) / ddx;
            if (cand < 0 || ratio < best) {
                cand = e;
                best = ratio;
            }
        }
        if (cand >= 0) {
            const int H = kEdges[cand].from == F ? kEdges[cand].to : kEdges[cand].from;
            const int other = kEdges[cand].axis == AX_Y ? AX_X : AX_Y;
            // Continues from the far end of the chosen edge. With z on edge 4 and F at corner 0,
            // choosing edge 11 (x, 0 to 4) gives H = 4, and edge 10 (y, 4 to 6) is taken if
            // visible. Otherwise an edge at either end of the z axis serves, and if there is none,
            // pick stays -1 and that axis is left out.
            int pick = last_touching(marked, other, H, H);
            if (pick < 0) pick = last_touching(marked, other, z.from, z.to);
            if (kEdges[cand].axis == AX_Y) {
                yaxis = cand;
                xaxis = pick;
            } else {
                xaxis = cand;
                yaxis = pick;
            }
        }
    } else {
        // No z edge is visible when just the top or bottom face is, so there is no z axis to join
        // up with.
        xaxis = leftmost(AX_X);
        yaxis = leftmost(AX_Y);
    }
    const double lo[3] = {ax.xmin, ax.ymin, ax.zmin}, hi[3] = {ax.xmax, ax.ymax, ax.zmax};
    for (int e : {xaxis, yaxis, zaxis}) {
        if (e < 0) continue;
        const BoxEdge& edge = kEdges[e];
        draw_axis(area, dev, plot, {sc[edge.from][0], sc[edge.from][1]},
                  {sc[edge.to][0], sc[edge.to][1]}, nullptr, lo[edge.axis], hi[edge.axis],
                  axis_label(plot, edge.axis), axis_ticks(plot, edge.axis), 0.5);
        // Unmarked so that the box outline below does not draw this edge a second time.
        marked[e] = false;
    }
    if (!box) return;
    for (int e = 0; e < 12; ++e)
        if (marked[e])
            dev->axis_line(dev, sc[kEdges[e].from][0], sc[kEdges[e].from][1], sc[kEdges[e].to][0],
                           sc[kEdges[e].to][1], axis_colour(dev));
}
}  // namespace

// Picks 5, 2 or 1 times a power of ten, the largest that still gives at least n ticks. For 0 to 10
// with n = 5, s is 2.5 and u is 1: a step of 5 gives 3 ticks, too few, while 2 gives 6 and is
// taken. The caller must pass n of at least 1.
void tick_step(double lo, double hi, int n, double* first, double* step) {
    if (n == 1) {
        *step = hi - lo + 1;
        *first = (lo + hi) / 2;
        return;
    }
    // From here n must not be 1, which would divide by zero.
    const double s = (hi - lo) / (n - 1);
    if (!(s > 2e-10)) {
        *step = std::fabs(lo) + 4e-10;
        *first = lo;
        return;
    }
    const double u = std::pow(10.0, std::floor(std::log10(s)));
    double t = u, w = u * std::ceil(lo / u);
    for (double m : {5.0, 2.0}) {
        const double tm = m * u, wm = tm * std::ceil(lo / tm);
        if (std::trunc((hi - wm) / tm) > n - 2) {
            t = tm;
            w = wm;
            break;
        }
    }
    double f = w;
    // Rounding can push the first multiple one step too far: with lo = 3.0000000001 and t = 1 the
    // ceiling gives 4, so the ticks start at lo instead.
    if (std::fabs(w - t - lo) < 2e-8) f = lo;
    // A step tiny beside the position would give ticks that are hardly distinct. At f = 1e12 a
    // step of 100 is below 200 and becomes 1e12, which leaves the range after one tick.
    if (t < std::fabs(f) * 2e-10) t = std::fabs(f);
    *first = f;
    *step = t;
}

axes_def* buildaxesdef(Area* area, double lo, double hi, int count, const TickSpec* spec,
                       int minor) {
    int kind = 0;
    if (spec != nullptr) {
        kind = spec->kind;
        count = spec->count;
        minor = 0;
    }
    if (count <= 0) return nullptr;
    if ((kind == 1 || kind == 2) && count > kMaxTicks) userror("too many ticks or contour levels");
    auto* def = static_cast<axes_def*>(area_bytes(area, sizeof(axes_def)));
    def->kind = kind;
    if (kind == 1 || kind == 2) {
        // Here kind came from the tick record, so spec is not null. The positions, and the labels
        // of kind 2, are used in place rather than copied, so they must outlive the result.
        if (spec->values == nullptr) return nullptr;  // positions announced but not given
        def->count = count;
        def->positions = spec->values;
        if (kind == 2 && spec->labels != nullptr) {
            def->labels = spec->labels;
        } else {
            def->labels = static_cast<char**>(area_bytes(area, sizeof(char*) * count));
            for (int i = 0; i < count; ++i) def->labels[i] = label_text(area, def->positions[i]);
        }
        return def;
    }
    double first, step;
    tick_step(lo, hi, count, &first, &step);
    if (minor) step /= 5;
    // Counts outward from first, which need not be the lowest tick once the step is divided by 5.
    // For 1 to 10 with count 5, first is 2 and the step 0.4: 1.2 and 1.6 lie below, 21 ticks from
    // 2 upward. Both loops stop just past kMaxTicks, so a huge range ends in the error instead of
    // running on.
    long below = 0, above = 0;
    while (below <= kMaxTicks && first - (below + 1) * step >= lo - 2e-10) ++below;
    while (above <= kMaxTicks && first + above * step <= hi + 2e-10) ++above;
    if (below + above > kMaxTicks) userror("too many ticks or contour levels");
    def->count = static_cast<int>(below + above);
    def->positions = static_cast<double*>(area_bytes(area, sizeof(double) * (def->count + 1)));
    def->labels = static_cast<char**>(area_bytes(area, sizeof(char*) * (def->count + 1)));
    for (int m = 0; m < def->count; ++m) {
        // Index relative to first, so that every fifth tick counted from there is labelled,
        // whichever minor ticks precede it.
        const long j = m - below;
        def->positions[m] = first + static_cast<double>(j) * step;
        def->labels[m] = (!minor || j % 5 == 0) ? label_text(area, def->positions[m]) : nullptr;
    }
    return def;
}

void drawaxes3d(plot_device* dev, PlotData* plot, const Matrix4& v) {
    box_bounds(plot);
    const int style = axes_style(plot);
    // A plot without an axes record has style 0 and gets no axes here, whereas drawaxes2d draws
    // crossing axes for it.
    if (style != AXES_NORMAL && style != AXES_BOX && style != AXES_FRAME) return;
    double sc[8][3];
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    for (int k = 0; k < 8; ++k) {
        sc[k][0] = (k & 4) ? ax.xmax : ax.xmin;
        sc[k][1] = (k & 2) ? ax.ymax : ax.ymin;
        sc[k][2] = (k & 1) ? ax.zmax : ax.zmin;
        transform3d(v, sc[k]);
        if (k == 0 || sc[k][0] < xlo) xlo = sc[k][0];
        if (k == 0 || sc[k][0] > xhi) xhi = sc[k][0];
        if (k == 0 || sc[k][1] < ylo) ylo = sc[k][1];
        if (k == 0 || sc[k][1] > yhi) yhi = sc[k][1];
    }
    // Both scales are negative here and positive in drawaxes2d. That just exchanges the two ends
    // of a tick, and label_end chooses by coordinates.
    ax.sx = xlo - xhi;
    ax.sy = ylo - yhi;
    Area* area = take_area(AREA_ALIGN8, "axes-def");
    if (style == AXES_NORMAL) {
        auto origin = [](double lo, double hi) { return (lo <= 0 && 0 < hi) ? 0.0 : lo; };
        const double x0 = origin(ax.xmin, ax.xmax), y0 = origin(ax.ymin, ax.ymax),
                     z0 = origin(ax.zmin, ax.zmax);
        // Transforms both end points in place, so each axis needs fresh arrays.
        auto axis = [&](double a[3], double b[3], double lo, double hi, int which) {
            transform3d(v, a);
            transform3d(v, b);
            draw_axis(area, dev, plot, {a[0], a[1]}, {b[0], b[1]}, nullptr, lo, hi,
                      axis_label(plot, which), axis_ticks(plot, which), 0.5);
        };
        double za[3] = {x0, y0, ax.zmin}, zb[3] = {x0, y0, ax.zmax};
        axis(za, zb, ax.zmin, ax.zmax, AX_Z);
        double ya[3] = {x0, ax.ymin, z0}, yb[3] = {x0, ax.ymax, z0};
        axis(ya, yb, ax.ymin, ax.ymax, AX_Y);
        double xa[3] = {ax.xmin, y0, z0}, xb[3] = {ax.xmax, y0, z0};
        axis(xa, xb, ax.xmin, ax.xmax, AX_X);
    } else {
        box_axes(area, dev, plot, sc, style == AXES_BOX);
    }
    give_area(area);
}

void drawaxes2d(plot_device* dev, PlotData* plot, const Transform2& t) {
    box_bounds(plot);
    const int style = axes_style(plot);
    if (style == AXES_NONE) return;
    auto screen = [&](double x, double y) {
        double p[2] = {x, y};
        transform2d(t, p);
        return Pt{p[0], p[1]};
    };
    const Pt c0 = screen(ax.xmin, ax.ymin), c1 = screen(ax.xmin, ax.ymax),
             c2 = screen(ax.xmax, ax.ymax), c3 = screen(ax.xmax, ax.ymin);
    // Taken over all four corners because the transform may turn or mirror the box.
    ax.sx = std::max({c0.x, c1.x, c2.x, c3.x}) - std::min({c0.x, c1.x, c2.x, c3.x});
    ax.sy = std::max({c0.y, c1.y, c2.y, c3.y}) - std::min({c0.y, c1.y, c2.y, c3.y});
    Area* area = take_area(AREA_ALIGN8, "axes-def");
    if (style == AXES_BOX || style == AXES_FRAME) {
        draw_axis(area, dev, plot, c0, c1, &c0, ax.ymin, ax.ymax, axis_label(plot, AX_Y),
                  axis_ticks(plot, AX_Y), 0.5);
        draw_axis(area, dev, plot, c0, c3, &c0, ax.xmin, ax.xmax, axis_label(plot, AX_X),
                  axis_ticks(plot, AX_X), 0.5);
        if (style == AXES_BOX) {
            dev->axis_line(dev, c1.x, c1.y, c2.x, c2.y, axis_colour(dev));
            dev->axis_line(dev, c3.x, c3.y, c2.x, c2.y, axis_colour(dev));
        }
    } else {
        auto origin = [](double lo, double hi) { return (lo <= 0 && 0 <= hi) ? 0.0 : lo; };
        // Where the axis label goes: the middle for an axis at the edge, else the
        // middle of the longer side of the crossing.
        auto fraction = [](double lo, double hi, double at) {
            // Also covers an empty range, where the division below would be by zero.
            if (at == lo) return 0.5;
            // The positive side is preferred unless the negative one is at least 1.5 times as
            // long. For -2 to 8 the target is 4, giving 0.6; for -8 to 2 it is -4, giving 0.4.
            const double target = -lo < 1.5 * hi ? hi / 2 : lo / 2;
            return (target - lo) / (hi - lo);
        };
        const double x0 = origin(ax.xmin, ax.xmax), y0 = origin(ax.ymin, ax.ymax);
        const Pt o = screen(x0, y0);
        draw_axis(area, dev, plot, screen(x0, ax.ymin), screen(x0, ax.ymax), &o, ax.ymin,
                  ax.ymax, axis_label(plot, AX_Y), axis_ticks(plot, AX_Y),
                  fraction(ax.ymin, ax.ymax, y0));
        draw_axis(area, dev, plot, screen(ax.xmin, y0), screen(ax.xmax, y0), &o, ax.xmin,
                  ax.xmax, axis_label(plot, AX_X), axis_ticks(plot, AX_X),
                  fraction(ax.xmin, ax.xmax, x0));
    }
    // Generated label texts go with the area, so a device that needs one later must have copied
    // it.
    give_area(area);
}

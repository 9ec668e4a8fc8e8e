/*
 * Builds the map from plot coordinates to the normalised output space, applies it to the scene
 * vertices in place, and shades polygons from their normals. In 3-D, buildtrans3d composes one
 * Matrix4 from elementary steps and mapscene3d applies it through transform3d; in 2-D a shift and
 * a divisor per axis play the same part. Both builders also pass the mapped box to the device's
 * set_window, so the window and the vertices must come from the same transform. The lighting pass
 * reads vertex positions as they stand and changes only polygon colours.
 */
#include "transform.h"

#include <algorithm>
#include <cmath>

#include "area.h"
#include "driver.h"
#include "plotrec.h"

namespace {
constexpr double kViewPi = 3.1415926535897;   // the view rotations
constexpr double kLightPi = 3.141592654;      // the light directions

// Clears m[0][3] too, so a matrix built from here starts without perspective.
void identity(Matrix4& t) {
    for (auto& row : t.m)
        for (double& e : row) e = 0.0;
    for (int i = 0; i < 4; ++i) t.m[i][i] = 1.0;
}

// The source box of a plot: its VIEW box when it has one, else its bounding box.
struct Box {
    double lo[3], hi[3];
};

Box source_box(const PlotData* plot) {
    const PlotRegion r = plot_region(plot);
    return {{r.xmin, r.ymin, r.zmin}, {r.xmax, r.ymax, r.zmax}};
}

// Extents with every zero one replaced by a millionth of the largest (1.0 when
// all are zero), so that no scale divides by zero.
void floor_extents(double e[3]) {
    double g = std::max({e[0], e[1], e[2]});
    if (g == 0.0) g = 1.0;
    for (int i = 0; i < 3; ++i)
        if (e[i] == 0.0) e[i] = g * 1e-6;
}

// With row vectors the step goes on the right, so it acts after everything v already holds.
void then(Matrix4& v, const Matrix4& step) { matrix_multiply(v, step, v); }

// Bounds of the eight corners of b under v.
void corner_bounds(const Matrix4& v, const Box& b, double lo[3], double hi[3]) {
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the corner: k = 5 (binary 101) takes the high x, low y and high z.
        double p[3] = {(k & 4) ? b.hi[0] : b.lo[0], (k & 2) ? b.hi[1] : b.lo[1],
                       (k & 1) ? b.hi[2] : b.lo[2]};
        transform3d(v, p);
        for (int i = 0; i < 3; ++i) {
            // Corner 0 seeds both bounds, so lo and hi may hold old values on entry.
            if (k == 0 || p[i] < lo[i]) lo[i] = p[i];
            if (k == 0 || p[i] > hi[i]) hi[i] = p[i];
        }
    }
}
}  // namespace

void matrix_scale(Matrix4& t, double sx, double sy, double sz) {
    identity(t);
    t.m[0][0] = sx;
    t.m[1][1] = sy;
    t.m[2][2] = sz;
}

void matrix_translate(Matrix4& t, double tx, double ty, double tz) {
    identity(t);
    t.m[3][0] = tx;
    t.m[3][1] = ty;
    t.m[3][2] = tz;
}

void matrix_flip_z(Matrix4& t) {
    identity(t);
    t.m[2][2] = -1.0;
}

// A positive angle turns the x axis toward -z.
void matrix_rotate_y(Matrix4& t, double a) {
    identity(t);
    t.m[0][0] = std::cos(a);
    t.m[0][2] = -std::sin(a);
    t.m[2][0] = std::sin(a);
    t.m[2][2] = std::cos(a);
}

// A positive angle turns the x axis toward y.
void matrix_rotate_z(Matrix4& t, double a) {
    identity(t);
    t.m[0][0] = std::cos(a);
    t.m[0][1] = std::sin(a);
    t.m[1][0] = -std::sin(a);
    t.m[1][1] = std::cos(a);
}

void matrix_multiply(const Matrix4& p, const Matrix4& q, Matrix4& r) {
    // The product is collected in t because r may be an operand whose elements are still to be
    // read.
    Matrix4 t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += p.m[i][k] * q.m[k][j];
            t.m[i][j] = s;
        }
    r = t;
}

// Applies the affine part, then the perspective if m[0][3] is set. A point at z = 0 stays put and
// deeper ones shrink toward the origin: with d = 10.1, z = 1 scales x and y by 10.1 / 11.1, about
// 0.91. Depth is scaled by the same factor and keeps its order for z from 0 up.
void transform3d(const Matrix4& v, double p[3]) {
    const double x = p[0], y = p[1], z = p[2];
    const auto& m = v.m;
    double q[3];
    for (int c = 0; c < 3; ++c) q[c] = (x * m[0][c] + y * m[1][c] + z * m[2][c] + m[3][c]) / m[3][3];
    const double d = m[0][3];
    if (d != 0.0) {
        const double den = d + q[2];
        for (double& e : q) e = d * e / den;
    }
    p[0] = q[0];
    p[1] = q[1];
    p[2] = q[2];
}

void buildtrans3d(plot_device* dev, PlotData* plot, Matrix4& v) {
    const Box b = source_box(plot);
    const PlotOrientation* o = plot->orientation;
    Matrix4 step;
    double c[3], e[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = (b.lo[i] + b.hi[i]) / 2;
        e[i] = b.hi[i] - b.lo[i];
    }
    matrix_translate(v, -c[0], -c[1], -c[2]);
    floor_extents(e);
    double s[3] = {2 / e[0], 2 / e[1], 2 / e[2]};
    // The smallest factor belongs to the longest extent, so the huge factor of a flat axis is not
    // chosen: extents 10, 0, 4 give 0.2, 200000, 0.5, and all three become 0.2.
    if (o->scaling == 1) s[0] = s[1] = s[2] = std::min({s[0], s[1], s[2]});
    matrix_scale(step, s[0], s[1], s[2]);
    then(v, step);
    // The 0.001 is in radians, added after the conversion from degrees: angle2 = 90 turns by about
    // -1.5698.
    matrix_rotate_z(step, -o->angle2 * kViewPi / 180 + 0.001);
    then(v, step);
    matrix_rotate_y(step, -o->angle1 * kViewPi / 180 + 0.001);
    then(v, step);
    matrix_rotate_z(step, -kViewPi / 2);
    then(v, step);
    matrix_flip_z(step);
    then(v, step);

    double lo[3], hi[3];
    corner_bounds(v, b, lo, hi);
    // Centres the turned box in x and y and puts its nearest corner at depth 0. A shift leaves
    // extents alone, so lo and hi still serve for the scaling below.
    matrix_translate(step, -(lo[0] + hi[0]) / 2, -(lo[1] + hi[1]) / 2, -lo[2]);
    then(v, step);
    for (int i = 0; i < 3; ++i) e[i] = hi[i] - lo[i];
    floor_extents(e);
    // One factor for x and y keeps the picture's proportions: 3 wide by 2 high becomes 2 by 1.33.
    // Depth is scaled separately to 0 .. 1, which keeps the perspective divisor positive.
    const double xy = std::min(2 / e[0], 2 / e[1]);
    matrix_scale(step, xy, xy, 1 / e[2]);
    then(v, step);

    if (o->perspective == 1) {
        // An eye at or inside the picture (distance at or below 0) would divide
        // by zero or turn the picture inside out: such a view has no perspective.
        const double d = 10 * o->projection + 0.1;
        // Set after the last product, since matrix_multiply would treat the distance as an
        // ordinary element and mix it with a later translation.
        v.m[0][3] = d > 0.0 ? d : 0.0;
    }
    // Measured again because the scaling and the perspective have moved the corners.
    corner_bounds(v, b, lo, hi);
    dev->set_window(dev, lo[0], hi[0], lo[1], hi[1]);
}

// Vertices are overwritten, so a second call would transform them twice.
void mapscene3d(scene* scenes, const Matrix4& v) {
    for (scene* sc = scenes; sc != nullptr; sc = sc->next)
        for (vertex_list* l = sc->vhead; l != nullptr; l = l->next)
            for (int i = 0; i < l->count; ++i) {
                scene_vertex* p = l->v[i];
                if (p == nullptr) continue;
                double q[3] = {p->x, p->y, p->z};
                transform3d(v, q);
                p->x = q[0];
                p->y = q[1];
                p->z = q[2];
            }
}

void buildtrans2d(plot_device* dev, PlotData* plot, Transform2& t) {
    const Box b = source_box(plot);
    const double cx = (b.lo[0] + b.hi[0]) / 2, cy = (b.lo[1] + b.hi[1]) / 2;
    const double hx = b.hi[0] - cx, hy = b.hi[1] - cy;
    // A half extent negligible beside the other gets divisor 1, which also covers zero: a single
    // point has hx = hy = 0 and both divisors 1.
    double hy2 = std::fabs(hy) <= std::fabs(hx + hy) * 2e-10 ? 1.0 : hy;
    double hx2 = std::fabs(hx) <= std::fabs(hx + hy2) * 2e-10 ? 1.0 : hx;
    // An extent left undivided above is still spread over the device when
    // the window's own test (window_mapping) finds it wide beside the other
    // half of the window; it is divided then, so that the window is -1 .. 1
    // there too and the symbols and tick marks, sized in window units, keep
    // their size.  The points land where they did.
    const auto spread = [](double half, double other) {
        return std::fabs(half) > (std::fabs(half) + std::fabs(other)) * 2e-10;
    };
    // Both tests use this first window. With hx = 1e12 and hy = 100, hy2 starts as 1 and wy = 100
    // counts as spread, so hy2 becomes 100; with hx = 1 and hy = 1e-12 it stays 1.
    const double wx = hx / hx2, wy = hy / hy2;
    if (hx2 == 1.0 && hx != 0 && spread(wx, wy)) hx2 = hx;
    if (hy2 == 1.0 && hy != 0 && spread(wy, wx)) hy2 = hy;
    // The larger divisor for both axes keeps units equal: 5 and 2 become 5 and 5, and y then spans
    // -0.4 .. 0.4.
    if (plot->orientation->scaling == 1) hx2 = hy2 = std::max(hx2, hy2);
    t = {-cx, -cy, hx2, hy2};
    dev->set_window(dev, (b.lo[0] - cx) / hx2, hx / hx2, (b.lo[1] - cy) / hy2, hy / hy2);
}

void transform2d(const Transform2& t, double p[2]) {
    p[0] = (p[0] + t.xshift) / t.xdiv;
    p[1] = (p[1] + t.yshift) / t.ydiv;
}

// Overwrites x and y in place and leaves z alone.
void mapscene2d(scene* scenes, const Transform2& t) {
    for (scene* sc = scenes; sc != nullptr; sc = sc->next)
        for (vertex_list* l = sc->vhead; l != nullptr; l = l->next)
            for (int i = 0; i < l->count; ++i) {
                scene_vertex* p = l->v[i];
                if (p == nullptr) continue;
                double q[2] = {p->x, p->y};
                transform2d(t, q);
                p->x = q[0];
                p->y = q[1];
            }
}

// ---- lighting ----

namespace {
// Angles are in degrees; the colours are weights that multiply a polygon's channels.
struct Light {
    double angle1, angle2, red, green, blue;
};

struct LightModel {
    double ambient[3];
    int count;
    Light lights[3];
};

// The four built-in light models, LIGHT_1 to LIGHT_4.
constexpr LightModel kModels[4] = {
    {{0.5, 0.5, 0.5}, 3, {{45, 90, 0.9, 0, 0}, {-45, 45, 0, 0, 0.9}, {90, -45, 0, 0.9, 0}}},
    {{0.5, 0.5, 0.5}, 3, {{-45, 90, 0, 0, 0.9}, {45, 45, 0, 0.9, 0}, {90, 45, 0.9, 0, 0}}},
    {{0.5, 0.5, 0.5}, 3, {{135, 0, 0.9, 0, 0}, {45, 45, 0, 0.9, 0}, {45, 45, 0, 0, 0.9}}},
    {{0.6, 0.6, 0.6}, 1, {{60, 85, 0.8, 0.8, 0.8}}},
};

int shade(double acc) {
    if (acc > 255.0) acc = 255.0;
    return static_cast<int>(acc + 0.5);
}
}  // namespace

void lighting(PlotData* plot, scene* scenes) {
    const double* ambient = nullptr;
    double user_ambient[3];
    int nlights = 0;
    const LightModel* model = nullptr;
    if (plot->lightmodel == 1) {
        if (plot->ambient != nullptr) {
            user_ambient[0] = plot->ambient->red;
            user_ambient[1] = plot->ambient->green;
            user_ambient[2] = plot->ambient->blue;
            ambient = user_ambient;
        }
        for (const PlotLight* l = plot->lights; l != nullptr; l = l->next) ++nlights;
    } else if (plot->lightmodel >= 2 && plot->lightmodel <= 5) {
        model = &kModels[plot->lightmodel - 2];
        ambient = model->ambient;
        nlights = model->count;
    } else {
        return;
    }
    // With neither ambient nor lights every sum below would be 0 and the polygons would turn
    // black, so their colours are left alone.
    if (ambient == nullptr && nlights == 0) return;

    Area* area = take_area(AREA_ALIGN8, "lighting");
    // The extra 2 keeps the request above zero when there is only ambient light.
    auto array = [&] { return reinterpret_cast<double*>(WordAlloc(area, 2 * nlights + 2)); };
    double *red = array(), *green = array(), *blue = array();
    double *lx = array(), *ly = array(), *lz = array();
    auto put = [&](int i, double a1, double a2, double r, double g, double b) {
        const double a = a1 * kLightPi / 180, c = a2 * kLightPi / 180;
        red[i] = r;
        green[i] = g;
        blue[i] = b;
        // A unit vector, so its product with a unit normal is a cosine. The first angle is
        // measured from +y and the second turns about y: (0, 0) gives +y, and (90, 0) gives -z,
        // the viewer's side.
        lx[i] = std::sin(a) * std::sin(c);
        ly[i] = std::cos(a);
        lz[i] = -std::sin(a) * std::cos(c);
    };
    if (model != nullptr) {
        for (int i = 0; i < nlights; ++i) {
            const Light& l = model->lights[i];
            put(i, l.angle1, l.angle2, l.red, l.green, l.blue);
        }
    } else {
        int i = 0;
        for (const PlotLight* l = plot->lights; l != nullptr; l = l->next, ++i)
            put(i, l->angle1, l->angle2, l->red, l->green, l->blue);
    }

    for (scene* sc = scenes; sc != nullptr; sc = sc->next)
        for (scene_polygon* p = sc->polygons; p != nullptr; p = p->next) {
            if (p->colour & COLOUR_HIDDEN) continue;
            double nx = 0, ny = 0, nz = 0;
            for (int i = 0; i < p->n; ++i) {
                const scene_vertex* a = p->v()[i];
                const scene_vertex* b = p->v()[(i + 1) % p->n];
                // Summing over all edges, the closing one included, gives a normal even when the
                // first corners are collinear or the polygon is not quite flat.
                nx += (a->y - b->y) * (a->z + b->z);
                ny += (a->z - b->z) * (a->x + b->x);
                nz += (a->x - b->x) * (a->y + b->y);
            }
            double r = std::sqrt(nx * nx + ny * ny + nz * nz);
            // A negative length flips all three components in the division, so the vertex order
            // does not matter.
            if (nz > 0) r = -r;  // turn the normal toward the viewer
            // A polygon without area keeps a zero normal and gets ambient light only.
            if (r != 0) {
                nx /= r;
                ny /= r;
                nz /= r;
            }
            const double R = (p->colour >> 16) & 0xFF, G = (p->colour >> 8) & 0xFF,
                         B = p->colour & 0xFF;
            double ar = 0, ag = 0, ab = 0;
            if (ambient != nullptr) {
                ar = R * ambient[0];
                ag = G * ambient[1];
                ab = B * ambient[2];
            }
            for (int i = 0; i < nlights; ++i) {
                const double k = nx * lx[i] + ny * ly[i] + nz * lz[i];
                // A light behind the face adds nothing; a negative cosine would darken it instead.
                if (k > 0) {
                    ar += R * red[i] * k;
                    ag += G * green[i] * k;
                    ab += B * blue[i] * k;
                }
            }
            // The top byte is carried over unchanged; only the three channels are replaced.
            p->colour = (p->colour & 0xFF000000u) | static_cast<Colour>(shade(ar)) << 16 |
                        static_cast<Colour>(shade(ag)) << 8 | static_cast<Colour>(shade(ab));
        }
    give_area(area);
}

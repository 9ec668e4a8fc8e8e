/*
 * Turns each frame of a plot into a scene of points, lines, polygons and texts, still in plot
 * coordinates. buildscene sets up the shared state b, opens one scene per frame and passes each
 * object to build_object, which settles style and colour, copies the vertices and calls the
 * routines for the object's type. These clip each primitive, ask colour_at for its colour and link
 * it into b.sc. As they all work on b, only one build can run at a time. clip_init must precede a
 * frame's first object, and clip_end must follow its last.
 */
#include "scenebuild.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "area.h"
#include "axes.h"
#include "clip.h"
#include "colour.h"
#include "driver.h"
#include "errors.h"
#include "isosurface.h"
#include "plotrec.h"

namespace {
enum : int { KIND_POINT = 0, KIND_LINE = 1, KIND_POLYGON = 2, KIND_TEXT = 3 };
constexpr int kContourBuffer = 1000;  // room of the contour vertex buffer
constexpr int kContourFlush = 997;    // flushed before a segment once fuller than this

struct Pos {
    double x, y, z;
};

// One-off colour records: the mean colour of a few samples of a per-sample record.
struct OneOff {
    // rec.values is meant to point at the values array beside it, so a copied OneOff would still
    // point into the one it was copied from.
    PlotColour rec;
    double values[3];
};

// State of the one build in progress. The first group lasts for the whole build, except sc and
// line_tail, which change with the frame, and colour, which follows select_colour. The object
// group is set anew by build_object.
struct Builder {
    PlotData* plot = nullptr;
    Area* area = nullptr;  // the scene Area
    Area* temp = nullptr;  // "draw-temp"
    int dark = 0;
    scene* sc = nullptr;
    // Last line of the current scene's list, null while the list is empty; it lets append_line add
    // at the end without walking the list.
    scene_line* line_tail = nullptr;
    colour_fn colour = colour_default;
    OneOff black{};
    PlotColour background{};  // compared by identity only
    // Overwritten by mean_record whenever it has to average, so its content holds only until the
    // next such call.
    OneOff oneoff{};

    // The object being built.
    PlotObject* obj = nullptr;
    const PlotColour* rec = nullptr;
    int style = 0, gridstyle = 0, symbol = 0, font = 0;
    Colour linebits = 0;

    // The contour vertex buffer.
    scene_vertex** out_vlist = nullptr;
    // Entries in use. It is always even, since contour_segment adds both ends of a segment
    // together.
    int out_size = 0;
};

Builder b;

// ---- adding primitives ----

void push_point(scene_vertex* v, Colour c) {
    // Added at the front, so a scene's points are listed from the newest to the oldest.
    scene_point* p = new_point(b.area);
    p->v = v;
    p->colour = c;
    p->next = b.sc->points;
    b.sc->points = p;
    ++b.sc->npoints;
}

void push_line(scene_line* l) {
    l->next = b.sc->lines;
    b.sc->lines = l;
    // The first line pushed onto an empty list is also its last, and a later append_line has to
    // continue behind it.
    if (b.line_tail == nullptr) b.line_tail = l;
    ++b.sc->nlines;
}

// Adds at the end, unlike push_line, so that the segments of a curve are drawn in the order they
// run along it.
void append_line(scene_line* l) {
    l->next = nullptr;
    if (b.line_tail == nullptr)
        b.sc->lines = l;
    else
        b.line_tail->next = l;
    b.line_tail = l;
    ++b.sc->nlines;
}

void push_polygon(scene_polygon* p) {
    p->next = b.sc->polygons;
    b.sc->polygons = p;
    ++b.sc->npolygons;
}

// What index means depends on the caller: the vertex number for points, the piece number for
// curves and polygons, and 0 for grids, where mean_record has already reduced the samples to one
// colour.
Colour colour_at(const PlotColour* rec, Pos p, int index, int kind) {
    return b.colour(b.plot, b.sc, rec, p.x, p.y, p.z, index, kind);
}

// Callers pass the line that came back from clipping, so this is the middle of the part still
// inside, not of the original segment.
Pos midpoint(const scene_line* l) {
    return {(l->v1->x + l->v2->x) / 2, (l->v1->y + l->v2->y) / 2, (l->v1->z + l->v2->z) / 2};
}

// A line from a to b, clipped; null when nothing of it is inside.
scene_line* clipped_line(scene_vertex* a, scene_vertex* c) {
    // The record is made before the outcome is known; if the line is clipped away it stays unused
    // in the Area.
    scene_line* l = new_line(b.area);
    l->v1 = a;
    l->v2 = c;
    return clip_line(l, b.area);
}

// ---- per-sample colour records ----

int width_of(const PlotColour* rec) {
    // Number of values that make up one colour in a per-sample record, or 0 when the record does
    // not vary by sample. An RGB record of 12 values gives 3, so it holds four colours; one of
    // exactly 3 values is a single colour for everything and gives 0.
    if (rec == nullptr) return 0;
    if (rec->kind == COLOUR_HUE && rec->count != 1) return 1;
    if (rec->kind == COLOUR_RGB && rec->count != 3) return 3;
    return 0;
}

// The record for a primitive made from the samples s[0 .. n-1]: for a record with
// one colour per sample, a one-off record of their mean colour; else the record.
// A sample beyond the record's colours takes them cyclically.
const PlotColour* mean_record(const PlotColour* rec, const long* s, int n) {
    // Example: an RGB record of 6 values holds two colours. Samples 1 and 4 take colours 1 and 0,
    // and the result is the mean of the two, component by component.
    const int w = width_of(rec);
    if (w == 0) return rec;
    const long colours = rec->count / w;
    // Too few values for even one colour, such as an RGB record of 2; without this return the
    // remainder below would divide by zero.
    if (colours == 0) return rec;
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < w; ++c) sum[c] += rec->values[(s[i] % colours) * w + c];
    // The result lies in the shared b.oneoff, so the caller must finish with it before the next
    // call.
    b.oneoff.rec = *rec;
    // With the count cut to one colour, width_of gives 0 for this record, so it passes for one
    // that does not vary by sample.
    b.oneoff.rec.count = w;
    for (int c = 0; c < w; ++c) b.oneoff.values[c] = sum[c] / n;
    // The copy above still pointed at the plot's own values.
    b.oneoff.rec.values = b.oneoff.values;
    return &b.oneoff.rec;
}

// ---- vertex arrays ----

Pos grid_position(const PlotGridData* g, int i, int j) {
    // The box holds the x range, then the y range, spread over nx and ny positions with both ends
    // included: with x from 0 to 2 and nx = 5, row 1 lies at 0.5.
    const double* box = b.obj->box;
    // A grid of one row or column has no extent to divide along it.
    const double x = g->nx > 1 ? box[0] + i * (box[1] - box[0]) / (g->nx - 1) : box[0];
    const double y = g->ny > 1 ? box[2] + j * (box[3] - box[2]) / (g->ny - 1) : box[2];
    // Values are stored with j running fastest. The cast makes the product a long, so a large grid
    // does not overflow an int.
    return {x, y, g->values[static_cast<long>(i) * g->ny + j]};
}

// Where an object's vertices go: a new array of the scene, or (for contours
// alone, which only read the positions) a temporary array outside the scene.
enum class Place { SCENE, TEMP };

// Makes an array of n null entries. A SCENE array is chained into the current scene; a TEMP one is
// linked nowhere and goes with b.temp.
vertex_list* vertex_array(long n, Place place) {
    if (place == Place::SCENE) return new_vertex_list(b.area, b.sc, static_cast<int>(n));
    auto* list = static_cast<vertex_list*>(area_bytes(b.temp, sizeof(vertex_list)));
    list->count = static_cast<std::int32_t>(n);
    list->next = nullptr;
    // The extra entry keeps the request from being empty when n is 0.
    list->v = static_cast<scene_vertex**>(area_bytes(b.temp, sizeof(scene_vertex*) * (n + 1)));
    // Null marks an undefined vertex, and the code that builds primitives tests for it, so the
    // entries may not keep whatever the area held.
    for (long i = 0; i < n; ++i) list->v[i] = nullptr;
    return list;
}

Area* place_area(Place place) { return place == Place::SCENE ? b.area : b.temp; }

// Copies the vertices, since the view transforms change scene vertices in place and the plot's own
// must stay as they are. Undefined ones leave a null entry, so the indices of pieces still fit.
vertex_list* copy_vertices(PlotVertex* const* v, long n, Place place = Place::SCENE) {
    vertex_list* list = vertex_array(n, place);
    for (long i = 0; i < n; ++i)
        if (v[i] != nullptr) list->v[i] = new_vertex(place_area(place), v[i]->x, v[i]->y, v[i]->z);
    return list;
}

vertex_list* grid_vertices(const PlotGridData* g, Place place) {
    const long n = static_cast<long>(g->nx) * g->ny;
    vertex_list* list = vertex_array(n, place);
    for (int i = 0; i < g->nx; ++i)
        for (int j = 0; j < g->ny; ++j) {
            const long s = static_cast<long>(i) * g->ny + j;
            // An undefined sample keeps its null entry, and primitives that need it are left out.
            if (g->defined[s] == 0) continue;
            const Pos p = grid_position(g, i, j);
            list->v[s] = new_vertex(place_area(place), p.x, p.y, p.z);
        }
    return list;
}

// ---- points and texts ----

void points(const vertex_list* list) {
    for (int i = 0; i < list->count; ++i) {
        scene_vertex* v = list->v[i];
        // Undefined vertices and those outside are passed over, but i still counts them, so each
        // remaining point keeps the colour of its own sample.
        if (v == nullptr || clip_vertex(v) == nullptr) continue;
        push_point(v, symbol_bits(b.symbol) | colour_at(b.rec, {v->x, v->y, v->z}, i, KIND_POINT));
    }
}

// The vertex of index k of a piece, or null when it is undefined or out of range.
scene_vertex* piece_vertex(const vertex_list* list, long k) {
    return k >= 0 && k < list->count ? list->v[k] : nullptr;
}

// Draws each vertex once, even when several pieces share it. The first pass gives a vertex the
// colour of the first piece that names it, the second makes the points. With pieces 0-1 and 1-2,
// vertex 1 takes the colour of piece 0 and vertex 2 that of piece 1.
void piece_points(const PlotCurvesData* pieces, const vertex_list* list) {
    // Wider than Colour, so that -1 can mean that no piece has coloured the vertex yet.
    auto* colours = static_cast<std::int64_t*>(
        area_bytes(b.temp, sizeof(std::int64_t) * (static_cast<std::size_t>(list->count) + 1)));
    for (int i = 0; i < list->count; ++i) colours[i] = -1;
    int p = 0;
    for (const PlotPiece* piece = pieces->pieces; piece != nullptr; piece = piece->next, ++p)
        for (int k = 0; k < piece->count; ++k) {
            const long idx = piece->indices[k];
            scene_vertex* v = piece_vertex(list, idx);
            if (v == nullptr || colours[idx] != -1) continue;
            colours[idx] = colour_at(b.rec, {v->x, v->y, v->z}, p, KIND_POINT);
        }
    for (int i = 0; i < list->count; ++i) {
        scene_vertex* v = list->v[i];
        if (v == nullptr || clip_vertex(v) == nullptr) continue;
        // A vertex no piece names takes the colour of the first piece's index.
        const Colour c = colours[i] >= 0 ? static_cast<Colour>(colours[i])
                                         : colour_at(b.rec, {v->x, v->y, v->z}, 0, KIND_POINT);
        push_point(v, symbol_bits(b.symbol) | c);
    }
}

void text(const PlotTextData* t, const vertex_list* list) {
    scene_vertex* v = list->v[0];
    if (v == nullptr || clip_vertex(v) == nullptr || t->text == nullptr || t->text[0] == '\0')
        return;
    scene_text* s = new_text(b.area);
    s->v = v;
    // The string is not copied, so the plot's text must outlive the scene.
    s->text = t->text;
    s->align = static_cast<std::uint16_t>(t->align);
    s->font = static_cast<std::uint16_t>(b.font);
    s->colour = colour_at(b.rec, {v->x, v->y, v->z}, 0, KIND_TEXT);
    s->next = b.sc->texts;
    b.sc->texts = s;
    ++b.sc->ntexts;
}

// ---- curves and polygon edges ----

void curve_lines(const PlotCurvesData* pieces, const vertex_list* list) {
    int p = 0;
    for (const PlotPiece* piece = pieces->pieces; piece != nullptr; piece = piece->next, ++p)
        for (int k = 1; k < piece->count; ++k) {
            scene_vertex* a = piece_vertex(list, piece->indices[k - 1]);
            scene_vertex* c = piece_vertex(list, piece->indices[k]);
            // An undefined vertex leaves a gap: if only the second of four is undefined, just the
            // segment from the third to the fourth is drawn.
            if (a == nullptr || c == nullptr) continue;
            scene_line* l = clipped_line(a, c);
            if (l == nullptr) continue;
            l->colour = b.linebits | colour_at(b.rec, midpoint(l), p, KIND_LINE);
            append_line(l);
        }
}

void polygon_edges(const PlotCurvesData* pieces, const vertex_list* list) {
    int p = 0;
    for (const PlotPiece* piece = pieces->pieces; piece != nullptr; piece = piece->next, ++p) {
        const int k = piece->count;
        for (int j = 1; j <= k; ++j) {
            scene_vertex* a = piece_vertex(list, piece->indices[j - 1]);
            // The remainder leads the last edge back to the first vertex: three indices give 0-1,
            // 1-2 and 2-0. A piece without indices never gets here, so k is not 0.
            scene_vertex* c = piece_vertex(list, piece->indices[j % k]);
            if (a == nullptr || c == nullptr) continue;
            scene_line* l = clipped_line(a, c);
            if (l == nullptr) continue;
            l->colour = b.linebits | colour_at(b.rec, midpoint(l), p, KIND_LINE);
            push_line(l);
        }
    }
}

// ---- polygons ----

scene_polygon* triangle(scene_vertex* a, scene_vertex* c, scene_vertex* d, Colour colour) {
    // Callers must go on with the returned polygon and its n, as clipping may change the number of
    // corners; null means there is nothing to add.
    scene_polygon* t = new_polygon(b.area, 3);
    t->v()[0] = a;
    t->v()[1] = c;
    t->v()[2] = d;
    t->colour = colour;
    return clip_polygon(t, b.area);
}

double clamp_to(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Splits each piece into a fan of triangles around its first vertex, all in one colour taken at
// the mean of the corners. A piece with an undefined vertex is left out whole.
void polygons(const PlotCurvesData* pieces, const vertex_list* list, const PlotColour* rec) {
    int p = 0;
    for (const PlotPiece* piece = pieces->pieces; piece != nullptr; piece = piece->next, ++p) {
        const int k = piece->count;
        if (k < 3) continue;
        bool defined = true;
        Pos mean = {0, 0, 0};
        for (int i = 0; i < k && defined; ++i) {
            const scene_vertex* v = piece_vertex(list, piece->indices[i]);
            if (v == nullptr) {
                defined = false;
                break;
            }
            mean.x += v->x;
            mean.y += v->y;
            mean.z += v->z;
        }
        if (!defined) continue;
        mean = {mean.x / k, mean.y / k, mean.z / k};
        // The mean comes from the unclipped corners and may lie outside the view, so it is moved
        // to the nearest point inside before its colour is asked for. With x from 0 to 1, a mean
        // of 1.4 becomes 1.
        if (const double* view = b.plot->view; view != nullptr) {
            mean.x = clamp_to(mean.x, view[0], view[3]);
            mean.y = clamp_to(mean.y, view[1], view[4]);
            if (b.plot->dimension == 3) mean.z = clamp_to(mean.z, view[2], view[5]);
        }
        // The background record is recognised by its address; its polygons only hide what lies
        // behind them and never reach the colour function.
        const Colour c = rec == &b.background ? COLOUR_HIDDEN : colour_at(rec, mean, p, KIND_POLYGON);
        scene_vertex* first = list->v[piece->indices[0]];
        // For five corners the triangles are (0,4,3), (0,3,2) and (0,2,1). As push_polygon adds at
        // the front, the list then holds them the other way round.
        for (int m = k - 1; m >= 2; --m) {
            scene_polygon* t = triangle(first, list->v[piece->indices[m]],
                                        list->v[piece->indices[m - 1]], c);
            if (t != nullptr) push_polygon(t);
        }
    }
}

// ---- grids and meshes ----

struct Lattice {
    int nx, ny;
    const vertex_list* list;
    // Sample number of a lattice point, the same numbering grid_vertices uses for its array and
    // mean_record for the colours.
    long at(int i, int j) const { return static_cast<long>(i) * ny + j; }
    scene_vertex* v(int i, int j) const { return list->v[at(i, j)]; }
};

bool diagonal_flag() {
    // Picks the diagonal that splits the cells from the viewing angle, first brought up by a full
    // turn so that negative angles work: 30 gives true, 120 false, and -100 becomes 260 and gives
    // true. Lines, polygons and contours all ask here, so the diagonals drawn are the edges the
    // triangles really have.
    const long a = (static_cast<long>(trunc_int(b.plot->orientation->angle2)) + 360) % 360;
    return a < 90 || (a > 180 && a < 270);
}

// The sample numbers of the two triangles of cell (i, j), corner by corner.
void cell_triangles(const Lattice& g, int i, int j, bool flag, long tri[2][3]) {
    const long P = g.at(i, j), Q = g.at(i, j + 1), R = g.at(i + 1, j), S = g.at(i + 1, j + 1);
    // True splits the cell along P-S, false along Q-R. grid_lines draws the same diagonal and has
    // to change along with this.
    if (flag) {
        const long t[2][3] = {{P, S, R}, {P, Q, S}};
        std::copy(&t[0][0], &t[0][0] + 6, &tri[0][0]);
    } else {
        const long t[2][3] = {{P, R, Q}, {Q, R, S}};
        std::copy(&t[0][0], &t[0][0] + 6, &tri[0][0]);
    }
}

// Each cell draws only its edges P-Q and P-R; the two opposite ones belong to its neighbours.
// Cells in the last row or column add the outer edge, so no edge is made twice: a 3 by 3 lattice
// gets 4 * 2 + 2 + 2 = 12 lines.
void grid_lines(const Lattice& g, const PlotColour* rec) {
    const bool flag = diagonal_flag();
    const bool triangular = b.gridstyle == GRID_TRIANGULAR;
    for (int i = 0; i + 1 < g.nx; ++i)
        for (int j = 0; j + 1 < g.ny; ++j) {
            const long P = g.at(i, j), Q = g.at(i, j + 1), R = g.at(i + 1, j),
                       S = g.at(i + 1, j + 1);
            // Five is the most a cell can have: the far corner cell with its two outer edges and
            // the diagonal.
            long edges[5][2];
            int n = 0;
            edges[n][0] = P, edges[n++][1] = Q;
            if (j == g.ny - 2) edges[n][0] = Q, edges[n++][1] = S;
            if (i == g.nx - 2) edges[n][0] = R, edges[n++][1] = S;
            edges[n][0] = P, edges[n++][1] = R;
            if (triangular) {
                if (flag)
                    edges[n][0] = P, edges[n++][1] = S;
                else
                    edges[n][0] = R, edges[n++][1] = Q;
            }
            for (int e = 0; e < n; ++e) {
                scene_vertex* a = g.list->v[edges[e][0]];
                scene_vertex* c = g.list->v[edges[e][1]];
                if (a == nullptr || c == nullptr) continue;
                scene_line* l = clipped_line(a, c);
                if (l == nullptr) continue;
                // The edge takes the mean colour of the samples at its two ends.
                const PlotColour* r = mean_record(rec, edges[e], 2);
                l->colour = b.linebits | colour_at(r, midpoint(l), 0, KIND_LINE);
                push_line(l);
            }
        }
}

void grid_polygons(const Lattice& g, const PlotColour* rec) {
    const bool flag = diagonal_flag();
    for (int i = 0; i + 1 < g.nx; ++i)
        for (int j = 0; j + 1 < g.ny; ++j) {
            long tri[2][3];
            cell_triangles(g, i, j, flag, tri);
            for (const auto& t : tri) {
                scene_vertex* a = g.list->v[t[0]];
                scene_vertex* c = g.list->v[t[1]];
                scene_vertex* d = g.list->v[t[2]];
                // One undefined corner need not cost the whole cell. When the split runs along
                // P-S, a missing Q removes only one triangle, while a missing P or S removes both.
                if (a == nullptr || c == nullptr || d == nullptr) continue;
                // The colour 0 is provisional, because the real one depends on where the middle
                // lies after clipping.
                scene_polygon* p = triangle(a, c, d, 0);
                if (p == nullptr) continue;
                if (rec == &b.background) {
                    p->colour = COLOUR_HIDDEN;
                } else {
                    Pos mean = {0, 0, 0};
                    // Averages the corners left after clipping, which need not be three, so the
                    // colour is asked for at a point of the visible part. The samples averaged for
                    // it are still those of the whole triangle.
                    for (int k = 0; k < p->n; ++k) {
                        mean.x += p->v()[k]->x;
                        mean.y += p->v()[k]->y;
                        mean.z += p->v()[k]->z;
                    }
                    mean = {mean.x / p->n, mean.y / p->n, mean.z / p->n};
                    p->colour = colour_at(mean_record(rec, t, 3), mean, 0, KIND_POLYGON);
                }
                push_polygon(p);
            }
        }
}

// ---- contours ----

const axes_def* contour_levels() {
    // The levels are laid out over the z range of the plot region and live in the temporary area.
    // Callers draw no contours when the result is null.
    const PlotRegion r = plot_region(b.plot);
    return buildaxesdef(b.temp, r.zmin, r.zmax, 10, b.plot->contours, 0);
}

// Moves the gathered vertices into a scene array of just the right size. Contour vertices belong
// to no object's array, and each vertex of a frame has to be in one.
void contour_flush() {
    if (b.out_size == 0) return;
    vertex_list* list = new_vertex_list(b.area, b.sc, b.out_size);
    std::copy(b.out_vlist, b.out_vlist + b.out_size, list->v);
    b.out_size = 0;
}

// Opens the buffer contour_segment writes to; contour_end must follow, to hand over the last
// vertices and free it.
void contour_begin() {
    b.out_vlist = static_cast<scene_vertex**>(std::malloc(sizeof(scene_vertex*) * kContourBuffer));
    if (b.out_vlist == nullptr) userror("Out of memory");
    b.out_size = 0;
}

void contour_end() {
    contour_flush();
    std::free(b.out_vlist);
    b.out_vlist = nullptr;
}

void contour_segment(Pos a, Pos c, double level, const PlotColour* rec) {
    // The count goes up in twos, so it passes the limit at 998. The buffer is then emptied first,
    // and the 1000 entries are never overrun.
    if (b.out_size > kContourFlush) contour_flush();
    scene_vertex* va = new_vertex(b.area, a.x, a.y, level);
    scene_vertex* vc = new_vertex(b.area, c.x, c.y, level);
    scene_line* l = clipped_line(va, vc);
    // Nothing of the segment is inside, so its two vertices are not put in the buffer either.
    if (l == nullptr) return;
    b.out_vlist[b.out_size++] = va;
    b.out_vlist[b.out_size++] = vc;
    const Pos m = midpoint(l);
    l->colour = b.linebits | colour_at(rec, {m.x, m.y, level}, 0, KIND_LINE);
    push_line(l);
}

// The contour lines of one triangle with corners p[0..2], whose z is the value.
void triangle_contours(const Pos p[3], const axes_def* levels, const PlotColour* rec) {
    const double vmin = std::min({p[0].z, p[1].z, p[2].z});
    const double vmax = std::max({p[0].z, p[1].z, p[2].z});
    enum : int { BELOW, ON, ABOVE };
    for (int li = 0; li < levels->count; ++li) {
        const double L = levels->positions[li];
        // Written as a negation so that a level that is not a number is skipped too.
        if (!(vmin <= L && L <= vmax)) continue;
        double d[3];
        int c[3];
        for (int i = 0; i < 3; ++i) {
            d[i] = p[i].z - L;
            // A corner within 2e-10 of the level counts as lying on it, which avoids tiny segments
            // beside the corner. It also means that a corner below and one above differ by more
            // than 4e-10, so the division in cross is never by zero.
            c[i] = d[i] < -2e-10 ? BELOW : d[i] > 2e-10 ? ABOVE : ON;
        }
        auto corner = [&](int i) { return p[i]; };
        auto cross = [&](int a, int e) {
            // Linear interpolation along an edge whose ends lie on opposite sides of the level:
            // with d of -1 at a and 3 at e, t is 1/4. Every call below passes such a pair.
            const double t = -d[a] / (d[e] - d[a]);
            return Pos{p[a].x + t * (p[e].x - p[a].x), p[a].y + t * (p[e].y - p[a].y), L};
        };
        auto seg = [&](Pos a, Pos e) { contour_segment(a, e, L, rec); };
        const int c0 = c[0], c1 = c[1], c2 = c[2];
        if (c0 == ON) {
            if (c1 == ON) {
                if (c2 == ON) {
                    // The whole triangle lies at the level, so all three edges are drawn.
                    seg(corner(0), corner(1));
                    seg(corner(0), corner(2));
                    seg(corner(2), corner(1));
                } else {
                    seg(corner(0), corner(1));
                }
            } else if (c2 == ON) {
                seg(corner(0), corner(2));
            } else if (c1 != c2) {
                // With corner 0 on the level, the contour crosses the triangle only if the other
                // two lie on opposite sides. If both are on the same side it merely touches the
                // corner and nothing is drawn.
                seg(corner(0), cross(1, 2));
            }
            continue;
        }
        // c0 is below or above; `other` is the opposite side.
        const int other = c0 == BELOW ? ABOVE : BELOW;
        // If corner 2 is on the same side as corner 0, the level only touches corner 1, and
        // neither branch below draws.
        if (c1 == ON) {
            if (c2 == other) seg(corner(1), cross(0, 2));
            else if (c2 == ON) seg(corner(1), corner(2));
        } else if (c1 == other) {
            // Corner 0 is alone on its side here. Heights 0, 2 and 4 with level 1 give a segment
            // from halfway along edge 0-1 to a quarter of the way along edge 0-2.
            if (c2 == other) seg(cross(0, 1), cross(0, 2));
            else if (c2 == ON) seg(cross(0, 1), corner(2));
            else seg(cross(0, 1), cross(1, 2));
        } else if (c2 == other) {  // c1 on the same side as c0
            seg(cross(0, 2), cross(1, 2));
        }
    }
}

void grid_contours(const Lattice& g, const PlotColour* rec, const axes_def* levels) {
    const bool flag = diagonal_flag();
    for (int i = 0; i + 1 < g.nx; ++i)
        for (int j = 0; j + 1 < g.ny; ++j) {
            const long corners[4] = {g.at(i, j), g.at(i, j + 1), g.at(i + 1, j), g.at(i + 1, j + 1)};
            // One colour for the cell, the mean of all four samples, so both triangles share it.
            // The record stays valid through the loop because nothing in it calls mean_record
            // again.
            const PlotColour* r = mean_record(rec, corners, 4);
            long tri[2][3];
            cell_triangles(g, i, j, flag, tri);
            for (const auto& t : tri) {
                const scene_vertex* a = g.list->v[t[0]];
                const scene_vertex* c = g.list->v[t[1]];
                const scene_vertex* d = g.list->v[t[2]];
                if (a == nullptr || c == nullptr || d == nullptr) continue;
                const Pos p[3] = {{a->x, a->y, a->z}, {c->x, c->y, c->z}, {d->x, d->y, d->z}};
                triangle_contours(p, levels, r);
            }
        }
}

void polygon_contours(const PlotCurvesData* pieces, const vertex_list* list, const PlotColour* rec,
                      const axes_def* levels) {
    int p = 0;
    for (const PlotPiece* piece = pieces->pieces; piece != nullptr; piece = piece->next, ++p) {
        const int k = piece->count;
        if (k < 3) continue;
        bool defined = true;
        for (int i = 0; i < k; ++i)
            if (piece_vertex(list, piece->indices[i]) == nullptr) defined = false;
        if (!defined) continue;
        const long sample = p;
        // With a single sample this just picks the colour that belongs to the piece.
        const PlotColour* r = mean_record(rec, &sample, 1);
        auto pos = [&](int i) {
            const scene_vertex* v = list->v[piece->indices[i]];
            return Pos{v->x, v->y, v->z};
        };
        // The same fan as in polygons, so contours follow the triangles that are filled.
        for (int j = k - 1; j >= 2; --j) {
            const Pos t[3] = {pos(0), pos(j), pos(j - 1)};
            triangle_contours(t, levels, r);
        }
    }
}

// ---- dispatch ----

void select_colour(const PlotColour* rec) {
    // Record and colour function belong together: the function is chosen for this record, so
    // neither may be changed alone.
    b.rec = rec;
    colour_proc(b.plot, rec, b.dark, &b.colour);
}

void contours_of_lattice(const Lattice& g) {
    const axes_def* levels = contour_levels();
    // Left before contour_begin, so that no buffer is opened when there are no levels.
    if (levels == nullptr) return;
    contour_begin();
    grid_contours(g, b.rec, levels);
    contour_end();
}

void contours_of_polygons(const PlotCurvesData* pieces, const vertex_list* list) {
    const axes_def* levels = contour_levels();
    if (levels == nullptr) return;
    contour_begin();
    polygon_contours(pieces, list, b.rec, levels);
    contour_end();
}

void build_lattice(const Lattice& g) {
    switch (b.style) {
    case STYLE_HIDDEN:
        // The lines carry the object's colour; the background polygons added next have none and
        // only hide the lines behind them.
        grid_lines(g, b.rec);
        grid_polygons(g, &b.background);
        break;
    case STYLE_PATCH:
        grid_polygons(g, b.rec);
        // Switches to black only after the polygons, which still need the object's own colour
        // function. The switch lasts until build_object selects a colour for the next object.
        select_colour(&b.black.rec);
        grid_lines(g, b.rec);
        break;
    case STYLE_PATCHNOGRID: grid_polygons(g, b.rec); break;
    case STYLE_PATCHCONTOUR:
        grid_polygons(g, b.rec);
        select_colour(&b.black.rec);
        contours_of_lattice(g);
        break;
    case STYLE_POINT: points(g.list); break;
    case STYLE_LINE: grid_lines(g, b.rec); break;
    case STYLE_CONTOUR: contours_of_lattice(g); break;
    default: break;
    }
}

// The counterpart of build_lattice for pieces given by indices. As there, the polygons must be
// made before select_colour turns to black for the edges or contours.
void build_polygon_set(const PlotCurvesData* pieces, const vertex_list* list) {
    switch (b.style) {
    case STYLE_HIDDEN:
        polygon_edges(pieces, list);
        polygons(pieces, list, &b.background);
        break;
    case STYLE_PATCH:
        polygons(pieces, list, b.rec);
        select_colour(&b.black.rec);
        polygon_edges(pieces, list);
        break;
    case STYLE_PATCHNOGRID: polygons(pieces, list, b.rec); break;
    case STYLE_PATCHCONTOUR:
        polygons(pieces, list, b.rec);
        select_colour(&b.black.rec);
        contours_of_polygons(pieces, list);
        break;
    case STYLE_POINT: piece_points(pieces, list); break;
    case STYLE_LINE: polygon_edges(pieces, list); break;
    case STYLE_CONTOUR: contours_of_polygons(pieces, list); break;
    default: break;
    }
}

// A range test, so each style the two switches handle must keep its value between these two.
bool known_style(int style) { return style >= STYLE_HIDDEN && style <= STYLE_CONTOUR; }

// Settles the settings for one object and builds it. A setting of 0 means not given: the object's
// own value comes first, then the plot's, and for style and grid style a fixed default last.
void build_object(PlotObject* obj) {
    PlotData* plot = b.plot;
    b.obj = obj;
    if (obj->type == PLOT_ISOSURFACE) {
        auto* iso = obj->data.iso;
        // The polygons are generated once and kept in the plot, so a later build finds them ready.
        if (iso->polygons == nullptr) build_isosurface(plot, obj);
        // Per-sample colours do not apply to the generated polygons.
        if (obj->colour != nullptr && width_of(obj->colour) != 0) obj->colour->kind = 0;
    }
    const PlotColour* rec =
        obj->colour != nullptr && obj->colour->kind != 0 ? obj->colour : plot->colour;
    select_colour(rec);
    b.style = obj->style != 0 ? obj->style : plot->style;
    // With no style given anywhere, a plot in two dimensions gets plain lines and any other gets
    // hidden lines.
    if (b.style == 0) b.style = plot->dimension == 2 ? STYLE_LINE : STYLE_HIDDEN;
    b.gridstyle = obj->gridstyle != 0 ? obj->gridstyle : plot->gridstyle;
    if (b.gridstyle == 0) b.gridstyle = GRID_RECTANGULAR;
    b.symbol = obj->symbol != 0 ? obj->symbol : plot->symbol;
    b.font = obj->font != 0 ? obj->font : plot->default_font;
    b.linebits = line_bits(obj->thickness != 0 ? obj->thickness : plot->thickness,
                           obj->linestyle != 0 ? obj->linestyle : plot->linestyle);
    // Left before any vertex is copied, so an object of unknown style adds nothing to the scene.
    if (!known_style(b.style)) return;
    // Contours alone make vertices of their own: the object's stay out of the scene.
    const Place lattice_place = b.style == STYLE_CONTOUR ? Place::TEMP : Place::SCENE;

    switch (obj->type) {
    case PLOT_GRID: {
        auto* g = obj->data.grid;
        build_lattice({g->nx, g->ny, grid_vertices(g, lattice_place)});
        break;
    }
    case PLOT_MESH: {
        auto* m = obj->data.mesh;
        // The mesh's vertices must come in the order Lattice::at expects, with the second index
        // running fastest.
        build_lattice({m->nx, m->ny,
                       copy_vertices(m->vertices, static_cast<long>(m->nx) * m->ny, lattice_place)});
        break;
    }
    case PLOT_POINTS: {
        auto* p = obj->data.points;
        points(copy_vertices(p->vertices, p->n));
        break;
    }
    case PLOT_CURVES: {
        auto* c = obj->data.curves;
        // Always placed in the scene, even for the contour style: curves are drawn as lines in
        // every style but points, and those lines use these very vertices.
        const vertex_list* list = copy_vertices(c->vertices, c->n);
        if (b.style == STYLE_POINT)
            piece_points(c, list);
        else
            curve_lines(c, list);
        break;
    }
    case PLOT_TEXT: {
        auto* t = obj->data.text;
        // Wrapped as an array of one so that copy_vertices can be used; an undefined anchor gives
        // a null entry, which text skips.
        PlotVertex* anchor[1] = {t->anchor};
        text(t, copy_vertices(anchor, 1));
        break;
    }
    case PLOT_POLYGONS: {
        // A polygon set has the same record as curves, vertices plus pieces of indices, only read
        // as closed outlines.
        auto* p = obj->data.curves;
        build_polygon_set(p, copy_vertices(p->vertices, p->n, lattice_place));
        break;
    }
    case PLOT_ISOSURFACE: {
        const auto* p = static_cast<const PlotCurvesData*>(obj->data.iso->polygons);
        build_polygon_set(p, copy_vertices(p->vertices, p->n, lattice_place));
        break;
    }
    default: break;
    }
}
}  // namespace

// Returns the scenes in frame order, or null when the plot has no frame. A frame without objects
// still gets its scene.
scene* buildscene(PlotData* plot, Area* area, int dark) {
    // Clears what an earlier build left behind, including its pointers into areas that may be
    // gone.
    b = Builder{};
    b.plot = plot;
    b.area = area;
    b.dark = dark;
    b.temp = take_area(AREA_ALIGN8 | AREA_NOZERO, "draw-temp");
    b.black.rec.kind = COLOUR_RGB;
    b.black.rec.count = 3;
    // Set only after the assignment above, since the pointer has to lead into b itself. The three
    // values are zero from that reset, which makes the record black.
    b.black.rec.values = b.black.values;

    scene* first = nullptr;
    scene* last = nullptr;
    PlotFrame* frame = plot->first_frame;
    // Stops at whichever comes first, the stated count or the end of the list.
    for (int f = 0; f < plot->frame_count && frame != nullptr; ++f, frame = frame->next) {
        scene* sc = new_scene(area);
        if (last == nullptr)
            first = sc;
        else
            last->next = sc;
        last = sc;
        b.sc = sc;
        // The tail belongs to a single scene; a leftover one would hang this frame's first curve
        // line onto the previous frame.
        b.line_tail = nullptr;
        clip_init(plot);
        for (PlotObject* obj = frame->first; obj != nullptr; obj = obj->next) build_object(obj);
        clip_end(plot, sc, area);
    }
    // The area holds contour-only vertices, contour levels and colour marks. Nothing in the
    // finished scenes points into it, so it can go before they are drawn.
    give_area(b.temp);
    b.temp = nullptr;
    return first;
}

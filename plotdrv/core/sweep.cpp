#include "sweep.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "depthtree.h"
#include "errors.h"
#include "eventq.h"
#include "hidden.h"
#include "outline.h"
#include "pipeline.h"
#include "scene.h"
#include "spantab.h"

long event_count = 0;

namespace {

event_queue queue;
spans table;

// The queue keeps an event's type in the three low bits of its data
// pointer.
static_assert(alignof(scene_polygon) >= 8 && alignof(scene_line) >= 8 && alignof(scene_point) >= 8 &&
              alignof(scene_text) >= 8 && alignof(Span) >= 8 && alignof(crossing) >= 8);

// Coordinates beyond this are taken for garbage: a primitive with such a
// vertex is left out, so every product and quotient below stays finite.
constexpr double kFar = 1e100;

bool usable(const scene_vertex* v) {
    return v != nullptr && std::fabs(v->x) <= kFar && std::fabs(v->y) <= kFar && std::fabs(v->z) <= kFar;
}

scene_polygon* poly_of(const Span* s) { return static_cast<scene_polygon*>(s->primitive); }
bool is_line(const Span* s) { return (s->flags & SPAN_LINE) != 0; }


bool horizontal(double dx, double dy, double tol) { return std::fabs(dy) <= tol * (1 + std::fabs(dx)); }

// Schedules the crossing of two neighbouring edges, l directly left of r.
[[gnu::always_inline]] inline void intersect(Span* l, Span* r, double y) {
    if (l == nullptr || r == nullptr) return;
    // One test for the two kinds of pair that never cross (both fields sit
    // in the records' first lines): which of them a pair is, is a coin toss
    // to a predictor.
    if ((l->primitive == r->primitive) | (l->end == r->end)) return;
    if (std::fabs(l->slope - r->slope) <= 2e-9) return;
    double yc = (r->intercept - l->intercept) / (l->slope - r->slope);
    double xc = l->slope * yc + l->intercept;
    // Behind the sweep the edges cross only when they close in; a crossing
    // above the sweep line is moved down to it (a y below y is behind).
    if ((yc <= y + 2e-9) & (l->slope <= r->slope)) return;
    if (yc < y) {
        yc = y;
        xc = l->slope * y + l->intercept;
    }
    if (!std::isfinite(yc) | !std::isfinite(xc)) return;
    if ((yc + 2e-10 >= l->end->y) | (yc + 2e-10 >= r->end->y)) return;
    eventq_insert(queue, xc, yc, EV_INTERSECT, l, r);
}

// Exchanges two neighbouring spans, `left` moving to the right of `right`,
// and lets the outlines or the line's visibility follow.
void pass(Span* left, Span* right, double x, double y) {
    ST_swap(left, right);
    // Only a visible polygon edge among the two has an outline or a line's
    // visibility to follow; most exchanges are of hidden edges and end here
    // on one test.
    const int lf = left->flags, rf = right->flags;
    const bool l_edge = (lf & (SPAN_VISIBLE | SPAN_LINE)) == SPAN_VISIBLE;
    const bool r_edge = (rf & (SPAN_VISIBLE | SPAN_LINE)) == SPAN_VISIBLE;
    if (!(l_edge | r_edge)) return;
    if ((lf | rf) & SPAN_LINE) vis_lineedge(left, right, x, y);
    else vis_intersect(left, right, x, y);
}

// Slides edge e along its horizontal piece from s to p, past every span it
// crosses on the way.
void slide(Span* e, const scene_vertex* s, const scene_vertex* p, bool leftwards) {
    const double b = (s->y - p->y) / (s->x - p->x);
    const double c = s->y - b * s->x;
    if (leftwards) {
        if (!(s->x - p->x >= 2e-10)) return;
        while (Span* n = ST_left(e)) {
            const double y = (b * n->intercept + c) / (1 - b * n->slope);
            const double x = n->slope * y + n->intercept;
            if (x < p->x || n->primitive == e->primitive) break;
            if (x - p->x <= 2e-10 && !(n->flags & SPAN_LEFT)) break;
            pass(n, e, x, y);
        }
    } else {
        if (!(s->x - p->x <= -2e-10)) return;
        while (Span* n = ST_right(e)) {
            const double y = (b * n->intercept + c) / (1 - b * n->slope);
            const double x = n->slope * y + n->intercept;
            if (x > p->x || n->primitive == e->primitive) break;
            pass(e, n, x, y);
        }
    }
}

void close_polygon(scene_polygon* g, double x, double y) {
    Span* j = g->left;
    Span* k = j->other;
    Span* l0 = ST_left(j);
    Span* r0 = ST_right(k);
    bool moved = false;
    while (Span* n = ST_right(j)) {
        if (n == k) break;
        pass(j, n, x, y);
        moved = true;
    }
    vis_close(g, x, y);
    // What a close that found an edge hidden left behind dies with the edges.
    for (Span* e : {j, k}) {
        mv_dispose(e->tree);
        boundary_drop(e->left_chain);
        boundary_drop(e->right_chain);
    }
    ST_delete(table, j);
    ST_delete(table, k);
    g->left = nullptr;
    if (moved) {
        if (l0) intersect(l0, ST_right(l0), y);
        if (r0) intersect(ST_left(r0), r0, y);
    } else if (l0 && r0 && ST_right(l0) == r0) {
        intersect(l0, r0, y);
    }
}

void queue_vertex(Span* e) { eventq_insert(queue, e->end->x, e->end->y, EV_VERTEX, e, nullptr); }

// Edge e has reached its end vertex.  A horizontal edge that follows is slid
// along at once and its end handled in turn (in a loop, not by recursion);
// the left neighbours from before each slide meet their new right
// neighbours afterwards, the innermost first.
void vertex_event(Span* e, double ey) {
    scene_polygon* g = poly_of(e);
    static std::vector<Span*> pending;
    const std::size_t base = pending.size();
    bool closed = false;
    for (;;) {
        Span* o = e->other;
        scene_vertex* p = e->end;
        if (o != nullptr && e->vertex_index == o->vertex_index) {
            // The bottom vertex: the second edge to arrive closes the polygon.
            if (o->flags & SPAN_PARKED) {
                close_polygon(g, p->x, p->y);
                closed = true;
            } else {
                e->slope = 0;
                e->intercept = p->x;
                e->flags |= SPAN_PARKED;
            }
            break;
        }
        vis_vertex(e, p->x, p->y);
        // The next index round the polygon, by masks rather than a division
        // or a branch (for a triangle the wrap comes one time in three); the
        // index is always one of the n vertices.
        const int n = g->n, i = e->vertex_index;
        const int after = (i + 1) & -static_cast<int>(i + 1 != n);
        const int before = i - 1 + (n & -static_cast<int>(i == 0));
        e->vertex_index = (e->flags & SPAN_FORWARD) ? after : before;
        e->start = p;
        e->end = g->v()[e->vertex_index];
        const double dx = e->end->x - p->x, dy = e->end->y - p->y;
        if (horizontal(dx, dy, 2e-8)) {
            pending.push_back(ST_left(e));
            slide(e, p, e->end, e->end->x < p->x);
            ey = e->end->y;
            continue;
        }
        e->slope = dx / dy;
        e->intercept = p->x - e->slope * p->y;
        queue_vertex(e);
        intersect(e, ST_right(e), ey);
        intersect(ST_left(e), e, ey);
        break;
    }
    while (pending.size() > base) {
        Span* left = pending.back();
        pending.pop_back();
        if (left == nullptr || (closed && left->primitive == g)) continue;
        Span* right = ST_right(left);
        if (right != e || closed) intersect(left, right, ey);
    }
}

// Plane, depth range and clean-up of a polygon at its start; false when it
// is dropped.
bool prepare_polygon(scene_polygon* g) {
    int n = g->n;
    Ref<scene_vertex>* v = g->v();
    // Drop a vertex repeating the one before it (the top vertex stays first).
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        scene_vertex* w = v[i];
        if (kept > 0) {
            const scene_vertex* u = v[kept - 1];
            if (std::fabs(u->x - w->x) <= 2e-10 && std::fabs(u->y - w->y) <= 2e-10 &&
                std::fabs(u->z - w->z) <= 2e-10)
                continue;
        }
        v[kept++] = w;
    }
    while (kept > 1) {
        const scene_vertex* u = v[kept - 1];
        const scene_vertex* w = v[0];
        if (std::fabs(u->x - w->x) <= 2e-10 && std::fabs(u->y - w->y) <= 2e-10 && std::fabs(u->z - w->z) <= 2e-10)
            --kept;
        else
            break;
    }
    g->n = n = kept;
    if (n < 3) return false;
    double s = 0, nx = 0, ny = 0, nz = 0;
    double zmin = v[0]->z, zmax = v[0]->z;
    for (int i = 0; i < n; ++i) {
        const scene_vertex* a = v[i];
        const scene_vertex* b = v[i + 1 == n ? 0 : i + 1];
        s += a->x * b->y - b->x * a->y;
        nx += (a->y - b->y) * (a->z + b->z);
        ny += (a->z - b->z) * (a->x + b->x);
        nz += (a->x - b->x) * (a->y + b->y);
        zmin = std::min(zmin, a->z);
        zmax = std::max(zmax, a->z);
    }
    if (std::fabs(s) < 2e-10 || std::fabs(nz) <= (std::fabs(nx) + std::fabs(ny) + std::fabs(nz)) * 1e-5)
        return false;
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += nx * v[i]->x + ny * v[i]->y + nz * v[i]->z;
    g->a = -nx / nz;
    g->b = -ny / nz;
    g->c = sum / n / nz;
    g->zmin = zmin;
    g->zmax = zmax;
    return std::isfinite(g->a) && std::isfinite(g->b) && std::isfinite(g->c);
}

// Slope of a first edge that is horizontal: the first edge further along
// the same direction that is not.  False when there is none.
bool first_slope(const scene_polygon* g, Span* e) {
    const int n = g->n;
    const int step = (e->flags & SPAN_FORWARD) ? 1 : n - 1;
    const double top = e->end->y;
    int i = e->vertex_index;
    for (int guard = 0; guard < n; ++guard) {
        const int next = (i + step) % n;
        if (next == 0) return false;
        const scene_vertex* u = g->v()[i];
        const scene_vertex* w = g->v()[next];
        if (w->y < top) return false;
        const double dx = w->x - u->x, dy = w->y - u->y;
        if (!horizontal(dx, dy, 2e-9)) {
            e->slope = dx / dy;
            e->intercept = u->x - e->slope * u->y;
            return true;
        }
        i = next;
    }
    return false;
}

void poly_event(sweep_event* ev) {
    auto* g = static_cast<scene_polygon*>(ev->data);
    if (!prepare_polygon(g)) return;
    scene_vertex* top = g->v()[0];
    const double x0 = top->x, y0 = top->y;
    const int n = g->n;

    Span* j = Span_alloc(table);
    Span* k = Span_alloc(table);
    for (Span* e : {j, k}) {
        e->slope = 0;
        e->intercept = x0;
        e->primitive = g;
        e->start = top;
    }
    j->flags = SPAN_LEFT;
    k->flags = 0;
    g->left = j;
    // A polygon's two boundary edges stay the same from its start to its
    // close: each keeps the other, so that the vertex event finds it
    // without reading the polygon first.
    j->other = k;
    k->other = j;
    ST_insert(table, x0, y0 + 2e-10, j);  // at the event's y
    ST_insert_after(table, j, k);

    scene_vertex* w1 = g->v()[1];
    scene_vertex* wl = g->v()[n - 1];
    Span* fwd;
    Span* back;
    if ((w1->x - x0) * (wl->y - y0) - (wl->x - x0) * (w1->y - y0) < 0) {
        fwd = j;
        back = k;
    } else {
        fwd = k;
        back = j;
    }
    fwd->flags |= SPAN_FORWARD;
    fwd->end = w1;
    fwd->vertex_index = 1;
    back->end = wl;
    back->vertex_index = n - 1;

    bool flat[2];
    Span* edges[2] = {j, k};
    for (int i = 0; i < 2; ++i) {
        Span* e = edges[i];
        const double dx = e->end->x - x0, dy = e->end->y - y0;
        flat[i] = horizontal(dx, dy, 2e-9);
        if (!flat[i]) {
            e->slope = dx / dy;
            e->intercept = x0 - e->slope * y0;
        } else if (!first_slope(g, e)) {
            ST_delete(table, j);
            ST_delete(table, k);
            g->left = nullptr;
            return;
        }
    }
    vis_open(g, x0, y0);

    const bool jflat = flat[0], kflat = flat[1];
    if (!jflat && !kflat) {
        intersect(k, ST_right(k), y0);
        queue_vertex(k);
        intersect(ST_left(j), j, y0);
        queue_vertex(j);
    } else if (jflat && !kflat) {
        slide(j, top, j->end, true);
        vertex_event(j, y0);
        queue_vertex(k);
        intersect(k, ST_right(k), y0);
        if (ST_left(k) != j) intersect(ST_left(k), k, y0);
    } else if (kflat && !jflat) {
        slide(k, top, k->end, false);
        vertex_event(k, y0);
        queue_vertex(j);
        intersect(ST_left(j), j, y0);
        if (ST_right(j) != k) intersect(j, ST_right(j), y0);
    } else {
        if (!(j->end->x < x0)) {
            slide(k, top, k->end, false);
            slide(j, top, j->end, j->end->x <= x0);
        } else {
            slide(j, top, j->end, true);
            slide(k, top, k->end, true);
        }
        // Handling the first may close the polygon, which deletes both edges.
        vertex_event(k, y0);
        if (g->left == j) vertex_event(j, y0);
    }
}

// A point or a text anchor is visible unless the front polygon of its region
// lies in front of it.
bool anchor_visible(const scene_vertex* v) {
    const double x = v->x, y = v->y;
    Span* s = ST_fetch(table, x, y);
    while (s != nullptr && span_x(s, y) > x) s = ST_left(s);
    if (s == nullptr) return true;
    Span* vis = ST_find_visible(s);
    if (vis == nullptr) return true;
    const scene_polygon* f = mv_front(vis->tree);
    if (f == nullptr) return true;
    return f->a * x + f->b * y + f->c + 2e-12 > v->z;
}

void point_event(const sweep_event* ev) {
    auto* p = static_cast<scene_point*>(ev->data);
    if (anchor_visible(p->v)) Out_point(p->v->x, p->v->y, p->colour);
}

void text_event(const sweep_event* ev) {
    auto* t = static_cast<scene_text*>(ev->data);
    if (anchor_visible(t->v)) Out_text(t->v->x, t->v->y, t->text, t->align, t->colour, t->font);
}

// A segment flat in y, walked through the regions it crosses from its left
// end to its right end.
void flat_line(scene_line* l) {
    const scene_vertex* p1 = l->v1;
    const scene_vertex* p2 = l->v2;
    if (p1->x > p2->x) std::swap(p1, p2);
    const Colour colour = l->colour;
    if (p2->x - p1->x <= 2e-10) {
        // Shorter than 2e-8 and nearly vertical: its midpoint decides.
        scene_vertex mid{(p1->x + p2->x) / 2, (p1->y + p2->y) / 2, std::min(p1->z, p2->z)};
        if (anchor_visible(&mid)) Out_line(p1->x, p1->y, p2->x, p2->y, colour);
        return;
    }
    const double sy = (p1->y - p2->y) / (p1->x - p2->x), dy = p1->y - sy * p1->x;
    const double sz = (p1->z - p2->z) / (p1->x - p2->x), dz = p1->z - sz * p1->x;
    Span* s = ST_fetch(table, p1->x, p1->y);
    if (s == nullptr) {
        Out_line(p1->x, p1->y, p2->x, p2->y, colour);
        return;
    }
    while (ST_left(s) && span_x(s, p2->y) > p1->x) s = ST_left(s);
    const scene_polygon* front = nullptr;
    if (span_x(s, p1->y) > p1->x) {
        front = nullptr;  // nothing lies at or left of p1: uncovered
    } else {
        Span* v = ST_find_visible(s);
        front = v ? mv_front(v->tree) : nullptr;
        s = ST_right(s);
    }
    // Where the segment meets a span.
    auto cross_x = [&](const Span* e) {
        const double yc = (sy * e->intercept + dy) / (1 - sy * e->slope);
        return e->slope * yc + e->intercept;
    };
    auto seen_from = [&](double x) {
        if (front == nullptr) return true;
        double xe = p2->x;
        if (const Span* r = right_edge(front)) xe = std::min(xe, cross_x(r));
        const double xm = (x + xe) / 2;
        const double ym = sy * xm + dy;
        return sz * xm + dz <= front->a * xm + front->b * ym + front->c + 2e-12;
    };
    double sx = p1->x, syy = p1->y;  // start of the piece being drawn
    bool visible = seen_from(p1->x);
    for (; s != nullptr; s = ST_right(s)) {
        const double xc = cross_x(s);
        if (!(xc < p2->x)) break;
        if (!(s->flags & SPAN_VISIBLE) || is_line(s)) continue;
        const scene_polygon* f = mv_front(s->tree);
        if (f == front) continue;
        front = f;
        const bool now = seen_from(xc);
        const double yc = sy * xc + dy;
        if (visible && !now) Out_line(sx, syy, xc, yc, colour);
        if (!visible && now) {
            sx = xc;
            syy = yc;
        }
        visible = now;
    }
    if (visible) Out_line(sx, syy, p2->x, p2->y, colour);
}

void lstart_event(const sweep_event* ev) {
    auto* l = static_cast<scene_line*>(ev->data);
    const scene_vertex* p1 = l->v1;
    const scene_vertex* p2 = l->v2;
    const double dy = p1->y - p2->y, dx = p1->x - p2->x;
    if (std::fabs(dy) <= 2e-10 && std::fabs(dx) <= 2e-10) return;
    if (std::fabs(dy) < 2e-8) {
        flat_line(l);
        return;
    }
    Span* s = Span_alloc(table);
    s->primitive = l;
    s->start = l->v1;
    s->end = l->v2;
    s->flags = SPAN_LINE;
    s->slope = dx / dy;
    s->intercept = p1->x - s->slope * p1->y;
    l->span = s;
    ST_insert(table, p1->x, p1->y, s);
    Span* v = ST_find_visible(ST_left(s));
    const scene_polygon* front = v ? mv_front(v->tree) : nullptr;
    // The event lies at the first vertex.
    if (front == nullptr || line_compare(s, front, p1->y) == 1) {
        s->x0 = p1->x;
        s->y0 = p1->y;
        s->flags |= SPAN_VISIBLE;
    }
    eventq_insert(queue, p2->x, p2->y, EV_LINE_END, s, nullptr);
    intersect(ST_left(s), s, p1->y);
    intersect(s, ST_right(s), p1->y);
}

void lend_event(const sweep_event* ev) {
    Span* s = static_cast<Span*>(ev->data);
    auto* l = static_cast<scene_line*>(s->primitive);
    const scene_vertex* p2 = s->end;  // where the event lies
    if (s->flags & SPAN_VISIBLE) Out_line(s->x0, s->y0, p2->x, p2->y, l->colour);
    Span* left = ST_left(s);
    ST_delete(table, s);
    l->span = nullptr;
    if (left) intersect(left, ST_right(left), p2->y);
}

// Exchanges the bundles of coincident edges ending with l and beginning
// with r, l's on the left: each member of l's bundle, from l leftwards,
// passes the whole of r's, and the exchanges end at the first pair of one
// primitive.  A member that has passed part of r's bundle has the next one
// as its right neighbour, and once past all of it a member of its own
// bundle or the span that was right of r's bundle; the next member of l's
// bundle stays the left neighbour of r's.  So the walk follows the table
// and finds each bundle's end where it reaches it, without reading ahead.
void cross_bundles(Span* l, Span* r, double x, double y) {
    const auto in_l = [l](const Span* s) { return s != nullptr && s->start == l->start && s->end == l->end; };
    const auto in_r = [r](const Span* s) { return s != nullptr && s->start == r->start && s->end == r->end; };
    for (Span* p = l; in_l(p);) {
        Span* const after = ST_left(p);
        for (Span* q = ST_right(p); in_r(q); q = ST_right(p)) {
            if (p->primitive == q->primitive) return;
            pass(p, q, x, y);
        }
        p = after;
    }
}

void intersect_event(const sweep_event* ev) {
    Span* l = static_cast<Span*>(ev->data);
    Span* r = ev->span;
    if (ST_right(l) != r) return;
    if (l->start == r->start && l->end == r->end) return;
    // Coincident edges (same two vertices) cross together as bundles.  Most
    // crossings are of two single edges: their neighbours outside the pair
    // are read once, and after the exchange they are the neighbours the new
    // crossings are looked for with.
    Span* const outer_left = ST_left(l);
    Span* const outer_right = ST_right(r);
    const bool l_single = outer_left == nullptr || outer_left->start != l->start || outer_left->end != l->end;
    const bool r_single = outer_right == nullptr || outer_right->start != r->start || outer_right->end != r->end;
    if (l_single && r_single) {
        if (l->primitive != r->primitive) pass(l, r, ev->x, ev->y);
        intersect(l, ST_right(l), ev->y);
        intersect(ST_left(r), r, ev->y);
        return;
    }
    cross_bundles(l, r, ev->x, ev->y);
    intersect(l, ST_right(l), ev->y);
    intersect(ST_left(r), r, ev->y);
}

// Puts each polygon's first topmost vertex first, keeping the cyclic order.
void rotate_to_top(scene_polygon* g) {
    int best = 0;
    Ref<scene_vertex>* v = g->v();
    const int n = g->n;
    for (int i = 1; i < n; ++i)
        if (v[i]->y < v[best]->y) best = i;
    if (best == 0) return;
    // Through a small copy: std::rotate's cycles cost a division or more,
    // and nearly every polygon is a triangle.
    constexpr int kSmall = 16;
    if (n > kSmall) {
        std::rotate(v, v + best, v + n);
        return;
    }
    Ref<scene_vertex> head[kSmall];
    for (int i = 0; i < best; ++i) head[i] = v[i];
    for (int i = best; i < n; ++i) v[i - best] = v[i];
    for (int i = 0; i < best; ++i) v[n - best + i] = head[i];
}

// Sorts a list by y as sortscene does, keeping only the records for which
// ok (which may prepare the record it keeps) is true, in one walk.
template <class T, class Ok, class Key>
void prepare_list(T*& head, std::int32_t& count, Ok ok, Key key_of) {
    sort_begin(count);
    for (T* r = head; r != nullptr; r = r->next)
        if (ok(r)) sort_gather(key_of(r), r);
    sort_relink(head, count);
}

// Prepares and sorts the lists, one walk over each: leaves out what the
// sweep cannot use (primitives with a missing or far-out vertex, polygons of
// fewer than three vertices), puts each line's upper end first and each
// polygon's topmost vertex first.  True when some polygon may be drawn (not
// every one only hides).
bool prepare_scene(scene* sc) {
    bool drawn = false;
    // Room for the longest list at once, so the scratch never grows.
    sort_begin(std::max({sc->npolygons, sc->nlines, sc->npoints, sc->ntexts}));
    prepare_list(
        sc->polygons, sc->npolygons,
        [&drawn](scene_polygon* g) {
            if (g->n < 3) return false;
            for (int i = 0; i < g->n; ++i)
                if (!usable(g->v()[i])) return false;
            drawn = drawn || !(g->colour & COLOUR_HIDDEN);
            rotate_to_top(g);
            return true;
        },
        [](const scene_polygon* g) { return g->v()[0]->y; });
    prepare_list(
        sc->lines, sc->nlines,
        [](scene_line* l) {
            if (!usable(l->v1) || !usable(l->v2)) return false;
            if (l->v2->y < l->v1->y) std::swap(l->v1, l->v2);
            return true;
        },
        [](const scene_line* l) { return l->v1->y; });
    prepare_list(
        sc->points, sc->npoints, [](const scene_point* p) { return usable(p->v); },
        [](const scene_point* p) { return p->v->y; });
    prepare_list(
        sc->texts, sc->ntexts, [](const scene_text* t) { return usable(t->v) && t->text != nullptr; },
        [](const scene_text* t) { return t->v->y; });
    sort_end();
    return drawn;
}

// Queues the start event of a list's record.  The lists are in y order but
// their records lie wherever the scene builder put them, so each call also
// starts fetching what the next starts will read: the vertices of the
// following record and the record after that (whose own address is only
// known once the following record has arrived).
void queue_start(scene_polygon* g) {
    if (g == nullptr) return;
    if (const scene_polygon* h = g->next) {
        for (int i = 0; i < h->n; ++i) __builtin_prefetch(h->v()[i]);
        if (const scene_polygon* after = h->next) {
            // A triangle's record with its vertex pointers: every cache
            // line of it.
            const char* r = reinterpret_cast<const char*>(after);
            __builtin_prefetch(r);
            __builtin_prefetch(r + 64);
            __builtin_prefetch(r + sizeof(scene_polygon) + 3 * sizeof(Ref<scene_vertex>) - 1);
        }
    }
    eventq_insert(queue, g->v()[0]->x, g->v()[0]->y + 2e-10, EV_POLYGON, g, nullptr);
}
void queue_start(scene_line* l) {
    if (l == nullptr) return;
    if (const scene_line* m = l->next) {
        __builtin_prefetch(m->v1);
        __builtin_prefetch(m->v2);
        if (m->next) {
            __builtin_prefetch(m->next);
            __builtin_prefetch(reinterpret_cast<const char*>(m->next.nonnull()) + sizeof(scene_line) - 1);
        }
    }
    eventq_insert(queue, l->v1->x, l->v1->y, EV_LINE_START, l, nullptr);
}
void queue_start(scene_point* p) {
    if (p) eventq_insert(queue, p->v->x, p->v->y, EV_POINT, p, nullptr);
}
void queue_start(scene_text* t) {
    if (t) eventq_insert(queue, t->v->x, t->v->y, EV_TEXT, t, nullptr);
}

void end_sweep() {
    ST_reset(table);
    mv_reset();
    eventq_reset(queue);
    boundary_reset();
}

void run_sweep(scene* sc) {
    const bool drawn = prepare_scene(sc);
    eventq_init(queue);
    queue_start(sc->polygons);
    queue_start(sc->lines);
    queue_start(sc->points);
    queue_start(sc->texts);
    ST_init(table);
    mv_init();
    boundary_init(drawn);
    event_count = 0;
    while (sweep_event* ev = eventq_next(queue)) {
        switch (ev->type) {
        case EV_POLYGON:
            poly_event(ev);
            queue_start(static_cast<scene_polygon*>(ev->data)->next);
            break;
        case EV_VERTEX:
            // Queued at its end vertex, which has not changed since.
            vertex_event(static_cast<Span*>(ev->data), static_cast<Span*>(ev->data)->end->y);
            break;
        case EV_LINE_START:
            lstart_event(ev);
            queue_start(static_cast<scene_line*>(ev->data)->next);
            break;
        case EV_LINE_END:
            lend_event(ev);
            break;
        case EV_POINT:
            point_event(ev);
            queue_start(static_cast<scene_point*>(ev->data)->next);
            break;
        case EV_INTERSECT:
            intersect_event(ev);
            break;
        case EV_TEXT:
            text_event(ev);
            queue_start(static_cast<scene_text*>(ev->data)->next);
            break;
        default:
            break;
        }
        ++event_count;
    }
}

}  // namespace

int poly_compare(const scene_polygon* p, const scene_polygon* q, double y) {
    if (p->zmin >= q->zmax) return 1;
    if (q->zmin >= p->zmax) return 0;
    // A polygon that has already closed has no edges left: its mean depth
    // decides.
    if (p->left == nullptr || q->left == nullptr) return p->zmin + p->zmax > q->zmin + q->zmax ? 1 : 0;
    const double xl = std::max(span_x(p->left, y), span_x(q->left, y));
    const double xr = std::min(span_x(p->left->other, y), span_x(q->left->other, y));
    const double xm = (xl + xr) / 2;
    return (p->a - q->a) * xm + (p->b - q->b) * y + (p->c - q->c) > 0 ? 1 : 0;
}

int line_compare(const Span* s, const scene_polygon* p, double y) {
    // The line's depth range and its depth along y, from its ends (the
    // upper first), computed as the line's start would have them.
    const scene_vertex* p1 = s->start;
    const scene_vertex* p2 = s->end;
    if (std::max(p1->z, p2->z) <= p->zmin) return 1;
    if (std::min(p1->z, p2->z) - 2e-10 >= p->zmax) return 0;
    double ylim = p2->y;
    for (const Span* e : {p->left.get(), right_edge(p)}) {
        if (e == nullptr) continue;  // a polygon that has closed
        ylim = std::min(ylim, e->end->y);
    }
    for (const Span* e : {p->left.get(), right_edge(p)}) {
        if (e != nullptr && std::fabs(e->slope - s->slope) > 2e-10) {
            const double yx = (s->intercept - e->intercept) / (e->slope - s->slope);
            if (y + 2e-10 < yx && yx < ylim) ylim = yx;
        }
    }
    const double h = (y + ylim) / 2 + 2e-10;
    const double x = s->slope * h + s->intercept;
    const double dzdy = (p1->z - p2->z) / (p1->y - p2->y);
    const double z0 = p1->z - p1->y * dzdy;
    return p->a * x + p->b * h + p->c + 2e-10 >= dzdy * h + z0 ? 1 : 0;
}

void hidden(scene* sc, PlotData*, plot_device* dev) {
    current_device = dev;
    try {
        run_sweep(sc);
    } catch (const std::bad_alloc&) {
        end_sweep();
        userror("user interface is out of memory");
    } catch (...) {
        end_sweep();
        throw;
    }
    end_sweep();
}

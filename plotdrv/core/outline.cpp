#include "outline.h"

#include <cmath>
#include <cstdlib>

#include "cellarea.h"
#include "depthtree.h"
#include "errors.h"
#include "pipeline.h"
#include "scene.h"
#include "spantab.h"
#include "sweep.h"

namespace {

CellArea<boundary_cell> boundary{"boundary"};

// Whether chains keep their points; when not, every chain is `placeholder`
// (a cell of the area, as every chain's cells are).
bool keep_points = true;
boundary_cell* placeholder = nullptr;

// The point list of the outline being drawn; it only grows.
double* px = nullptr;
double* py = nullptr;
int pcap = 0;
int pcount = 0;

void grow_points() {
    const int cap = pcap * 2;
    auto* nx = static_cast<double*>(std::realloc(px, sizeof(double) * cap));
    if (nx == nullptr) userror("graphics out of memory");
    px = nx;
    auto* ny = static_cast<double*>(std::realloc(py, sizeof(double) * cap));
    if (ny == nullptr) userror("graphics out of memory");
    py = ny;
    pcap = cap;
}

void add_point(double x, double y) {
    if (pcount == pcap) grow_points();
    px[pcount] = x;
    py[pcount] = y;
    ++pcount;
}

bool near(int i, int j) { return std::fabs(px[i] - px[j]) <= 2e-8 && std::fabs(py[i] - py[j]) <= 2e-8; }

// Cross product of (i - h) and (j - i): zero where the outline goes straight on.
double turn(int h, int i, int j) {
    return (px[i] - px[h]) * (py[j] - py[i]) - (py[i] - py[h]) * (px[j] - px[i]);
}

bool straight(int h, int i, int j) { return std::fabs(turn(h, i, j)) < 2e-10; }

// Removes repeated points and points where the outline goes straight on,
// cyclically, until neither is left.  Returns the number of points kept.
int clean_outline() {
    int n = 0;  // points kept, compacted to the front
    for (int i = 0; i < pcount; ++i) {
        // The candidate goes to slot n.
        px[n] = px[i];
        py[n] = py[i];
        bool drop = n > 0 && near(n - 1, n);  // a point loses a successor close to it
        while (!drop && n >= 2 && straight(n - 2, n - 1, n)) {
            // The point where the outline goes straight on gives way to its
            // successor, which is dropped too when it lands on the point before.
            px[n - 1] = px[n];
            py[n - 1] = py[n];
            --n;
            drop = near(n - 1, n);
        }
        if (!drop) ++n;
    }
    // The join between the last point and the first.
    int first = 0;
    bool changed = true;
    while (changed && n - first >= 3) {
        changed = false;
        const int last = n - 1;
        if (near(last, first)) {
            --n;
            changed = true;
        } else if (straight(last - 1, last, first)) {
            --n;
            changed = true;
        } else if (straight(last, first, first + 1)) {
            ++first;
            changed = true;
        }
    }
    if (first > 0) {
        for (int i = first; i < n; ++i) {
            px[i - first] = px[i];
            py[i - first] = py[i];
        }
        n -= first;
    }
    return n;
}

// Every span has its primitive.
scene_polygon* poly_of(const Span* s) { return s->primitive.cast<scene_polygon>().nonnull(); }
bool is_left(const Span* s) { return (s->flags & SPAN_LEFT) != 0; }
bool is_visible(const Span* s) { return (s->flags & SPAN_VISIBLE) != 0; }
bool is_line(const Span* s) { return (s->flags & SPAN_LINE) != 0; }

void set_visible(Span* s, bool on) {
    if (on) s->flags |= SPAN_VISIBLE;
    else s->flags &= ~SPAN_VISIBLE;
}

scene_polygon* front_of(const Span* s) { return s ? mv_front(s->tree) : nullptr; }

// The nearest visible polygon edge at or left of s.
Span* visible_from(Span* s) { return ST_find_visible(s); }

// Prepends (x, y) to a chain when it exists.
boundary_cell* extend(double x, double y, boundary_cell* chain) {
    return chain ? boundary_link(x, y, chain) : nullptr;
}

// Replaces a span's tree, dropping the reference to the old one.
void set_tree(Span* s, mv_ref t) {
    const mv_ref old = s->tree;
    s->tree = t;
    mv_dispose(old);
}

// The tree of the region just right of hidden edge e (whose own tree is
// null): the tree of the nearest visible edge to its left, with the polygons
// of the edges between entered and left as they are passed.
mv_ref region_tree(Span* e, double y, bool behind) {
    Span* v = visible_from(e);
    mv_ref t = v ? mv_share(v->tree) : mv_ref{};
    for (Span* s = v ? ST_right(v) : nullptr; s != nullptr && s != e; s = ST_right(s)) {
        if (is_line(s)) continue;
        if (is_left(s)) t = behind ? mv_insert_behind(t, poly_of(s), y) : mv_insert(t, poly_of(s), y);
        else t = mv_delete(t, poly_of(s), y);
    }
    return t;
}

}  // namespace

void boundary_init(bool points) {
    boundary.release();
    keep_points = points;
    placeholder = nullptr;
    if (!points) {
        placeholder = boundary.take();
        placeholder->x = placeholder->y = 0;
        placeholder->next = nullptr;
    }
    pcap = 100;
    pcount = 0;
    std::free(px);
    std::free(py);
    px = static_cast<double*>(std::malloc(sizeof(double) * pcap));
    py = static_cast<double*>(std::malloc(sizeof(double) * pcap));
    if (px == nullptr || py == nullptr) userror("graphics out of memory");
}

void boundary_reset() {
    std::free(px);
    std::free(py);
    px = py = nullptr;
    pcap = pcount = 0;
    boundary.release();
    placeholder = nullptr;
}

boundary_cell* boundary_link(double x, double y, boundary_cell* next) {
    if (!keep_points) return placeholder;
    boundary_cell* c = boundary.take();
    c->x = x;
    c->y = y;
    c->next = next;
    return c;
}

void boundary_drop(boundary_cell* chain) {
    if (chain == placeholder) return;
    while (chain) {
        boundary_cell* next = chain->next;
        boundary.give(chain);
        chain = next;
    }
}

void build_poly(double x, double y, boundary_cell* a, boundary_cell* b, const scene_polygon* p) {
    if (p == nullptr || (p->colour & COLOUR_HIDDEN) || !keep_points) {
        boundary_drop(a);
        boundary_drop(b);
        return;
    }
    pcount = 0;
    add_point(x, y);
    for (boundary_cell* c = a; c;) {
        add_point(c->x, c->y);
        boundary_cell* next = c->next;
        boundary.give(c);
        c = next;
    }
    const int bstart = pcount;
    for (boundary_cell* c = b; c;) {
        add_point(c->x, c->y);
        boundary_cell* next = c->next;
        boundary.give(c);
        c = next;
    }
    // Chain b was read newest first: turn that part round.
    for (int i = bstart, j = pcount - 1; i < j; ++i, --j) {
        std::swap(px[i], px[j]);
        std::swap(py[i], py[j]);
    }
    const int n = clean_outline();
    if (n < 3) return;
    double area2 = 0;
    for (int i = 0; i < n; ++i) {
        const int j = i + 1 == n ? 0 : i + 1;
        area2 += px[i] * py[j] - px[j] * py[i];
    }
    if (std::fabs(area2) > 2e-8) Out_poly(n, px, py, p->colour);
}

void vis_open(scene_polygon* g, double x0, double y0) {
    Span* j = g->left;
    Span* k = j->other;
    Span* s = visible_from(j);
    scene_polygon* f = front_of(s);
    if (f != nullptr && poly_compare(g, f, y0 + 2e-10) == 1) return;  // starts behind
    if (f != nullptr) {
        mv_ref t = mv_share(s->tree);
        for (Span* e = ST_right(s); e != nullptr && e != j; e = ST_right(e)) {
            if (is_line(e)) continue;
            if (is_left(e)) t = mv_insert_behind(t, poly_of(e), y0);
            else t = mv_delete(t, poly_of(e), y0);
        }
        set_tree(k, mv_share(t));
        set_tree(j, mv_insert_front(t, g));
    } else {
        set_tree(k, mv_ref{});
        set_tree(j, mv_insert(mv_ref{}, g, y0));
    }
    set_visible(j, true);
    set_visible(k, true);
    j->right_chain = boundary_link(x0, y0, nullptr);
    k->left_chain = boundary_link(x0, y0, nullptr);
    if (f != nullptr) {
        const double xs = span_x(s, y0);
        // f's piece continues right of k with its old left side.
        k->right_chain = boundary_link(x0, y0, boundary_link(xs, y0, s->right_chain));
        s->right_chain = boundary_link(xs, y0, nullptr);
        j->left_chain = boundary_link(x0, y0, boundary_link(xs, y0, nullptr));
    } else {
        k->right_chain = nullptr;
        j->left_chain = nullptr;
    }
}

void vis_vertex(Span* e, double x, double y) {
    if (!is_visible(e)) return;
    e->left_chain = extend(x, y, e->left_chain);
    e->right_chain = extend(x, y, e->right_chain);
}

void vis_close(scene_polygon* g, double x, double y) {
    Span* j = g->left;
    Span* k = j->other;
    if (!is_visible(j) || !is_visible(k)) return;
    scene_polygon* f2 = front_of(k);
    build_poly(x, y, j->right_chain, k->left_chain, g);
    j->right_chain = nullptr;
    k->left_chain = nullptr;
    Span* s = visible_from(ST_left(j));
    scene_polygon* f3 = front_of(s);
    if (f3 != nullptr) {
        if (f2 == f3) {
            // g was a hole in one polygon: close the piece left of g, and let
            // the piece continue from s with the right one's left side.
            const double xs = span_x(s, y);
            build_poly(x, y, boundary_link(xs, y, s->right_chain), j->left_chain, f3);
            s->right_chain = k->right_chain ? boundary_link(xs, y, boundary_link(x, y, k->right_chain)) : nullptr;
            k->right_chain = nullptr;
            j->left_chain = nullptr;
        } else {
            boundary_cell* h = j->left_chain;
            j->left_chain = nullptr;
            for (Span* e = ST_left(j); e != nullptr; e = ST_left(e)) {
                if (is_line(e)) continue;
                const double xe = span_x(e, y);
                if (poly_of(e) == f2 && is_visible(e)) {
                    build_poly(xe, y, e->right_chain, h, f2);
                    h = nullptr;
                    e->right_chain = extend(xe, y, k->right_chain);
                    k->right_chain = nullptr;
                    break;
                }
                if (poly_of(e) == f2) {
                    mv_ref t = region_tree(e, y, false);
                    set_visible(e, true);
                    set_tree(e, mv_insert_front(t, f2));
                    boundary_drop(e->right_chain);
                    boundary_drop(e->left_chain);
                    e->right_chain = extend(xe, y, k->right_chain);
                    k->right_chain = nullptr;
                    e->left_chain = extend(xe, y, h);
                    h = nullptr;
                    break;
                }
                if (is_visible(e)) {
                    build_poly(xe, y, e->right_chain, h, front_of(e));
                    h = nullptr;
                    e->right_chain = nullptr;
                    if (!is_left(e)) {
                        e->right_chain = extend(xe, y, k->right_chain);
                        k->right_chain = nullptr;
                        break;
                    }
                    h = extend(xe, y, e->left_chain);
                    e->left_chain = nullptr;
                    set_tree(e, mv_ref{});
                    set_visible(e, false);
                }
            }
            boundary_drop(h);
        }
    }
    set_tree(j, mv_ref{});
    set_tree(k, mv_ref{});
}

void vis_lineedge(Span* a, Span* b, double x, double y) {
    const bool a_is_line = is_line(a);
    Span* line = a_is_line ? a : b;
    Span* edge = a_is_line ? b : a;
    if (!is_visible(edge)) return;
    const bool line_visible = is_visible(line);
    scene_polygon* f;
    if (a_is_line) {
        // The line has moved to the right of the edge.
        if (is_left(edge)) f = poly_of(edge);
        else f = line_visible ? nullptr : front_of(edge);
    } else {
        // The line has moved to the left of the edge.
        if (is_left(edge)) {
            f = line_visible ? nullptr : front_of(visible_from(ST_left(edge)));
        } else {
            f = poly_of(edge);
        }
    }
    const bool seen = f == nullptr || line_compare(line, f, y) == 1;
    if (!line_visible && seen) {
        line->x0 = x;
        line->y0 = y;
        set_visible(line, true);
    } else if (line_visible && !seen) {
        Out_line(line->x0, line->y0, x, y, line->primitive.cast<scene_line>().nonnull()->colour);
        set_visible(line, false);
        line->x0 = x;
        line->y0 = y;
    }
}

void vis_intersect(Span* a, Span* b, double x, double y) {
    const bool av = is_visible(a), bv = is_visible(b);
    if (!av && !bv) return;  // two hidden edges: nothing changes
    const double yc = y + 2e-10;
    const bool al = is_left(a), bl = is_left(b);
    scene_polygon* ap = poly_of(a);
    scene_polygon* bp = poly_of(b);
    // The visible edge of the region left of both, and its front polygon,
    // matter only while a was visible.
    Span* s = av ? visible_from(ST_left(b)) : nullptr;
    scene_polygon* f2 = av ? front_of(s) : nullptr;
    scene_polygon* f3 = av ? front_of(a) : nullptr;
    scene_polygon* fb = front_of(b);
    mv_ref at = a->tree;
    mv_ref bt = b->tree;
    bool a_now = av, b_now = bv;

    // The crossing demotes a: a ends up hidden and b bounds the region
    // right of it, with a's polygon entered or left there.
    auto demote = [&] {
        mv_dispose(at);
        a->tree = nullptr;
        if (al) {
            b->tree = mv_delete(bt, ap, y);
        } else {
            b->tree = mv_insert(bt, ap, y);
            mv_force_front(b->tree, fb);
        }
        a_now = false;
        b_now = true;
    };

    if (av && bv) {
        if (f2 == bp && fb == ap) {
            a->tree = mv_share(bt);
            mv_dispose(at);
            b->tree = mv_delete(bt, ap, y);
        } else if (f2 == bp && fb == nullptr) {
            mv_dispose(at);
            a->tree = nullptr;
            b->tree = mv_insert(bt, ap, y);
        } else if (f2 == bp) {
            demote();
        } else if (fb == ap) {
            mv_dispose(at);
            a->tree = bt;
            b->tree = nullptr;
            b_now = false;
        } else if (f2 == fb) {
            mv_dispose(at);
            mv_dispose(bt);
            a->tree = b->tree = nullptr;
            a_now = b_now = false;
        } else if (f2 == nullptr || (fb != nullptr && al && bl)) {
            mv_dispose(at);
            a->tree = nullptr;
            b->tree = mv_delete(bt, ap, y);
            a_now = false;
        } else if (fb != nullptr && (al || bl) && poly_compare(f2, fb, yc) == 1) {
            demote();
        } else if (fb != nullptr) {
            mv_dispose(at);
            a->tree = bt;
            b->tree = nullptr;
            b_now = false;
        } else {
            mv_dispose(at);
            mv_dispose(bt);
            a->tree = b->tree = nullptr;
            b_now = false;
        }
    } else if (av) {
        if (bl && (f2 == nullptr || (al && poly_compare(f2, bp, yc) == 1))) {
            mv_ref t = mv_share(at);
            a->tree = mv_insert(at, bp, y);
            if (f3) mv_force_front(a->tree, f3);
            t = al ? mv_delete(t, ap, y) : mv_insert(t, ap, y);
            mv_dispose(bt);
            b->tree = mv_insert_front(t, bp);
            b_now = true;
        } else if (bl) {
            a->tree = mv_insert(at, bp, y);
            if (f3) mv_force_front(a->tree, f3);
        } else if (f2 == bp) {
            a->tree = mv_delete(at, bp, y);
            mv_ref t = mv_share(a->tree);
            mv_dispose(bt);
            b->tree = al ? mv_delete(t, ap, y) : mv_insert(t, ap, y);
            b_now = true;
        } else {
            a->tree = mv_delete(at, bp, y);
        }
    } else if (bv) {
        if (fb == nullptr) {
            mv_dispose(at);
            a->tree = nullptr;
            b->tree = mv_insert(bt, ap, y);
            a_now = true;
        } else if (fb == ap) {
            mv_dispose(at);
            a->tree = mv_share(bt);
            b->tree = mv_delete(bt, ap, y);
            a_now = true;
        } else if (!al && bl) {
            demote();
        } else if (al) {
            b->tree = mv_delete(bt, ap, y);
        } else if (poly_compare(fb, ap, yc) == 0) {
            demote();
        } else {
            mv_dispose(at);
            a->tree = mv_share(bt);
            b->tree = mv_insert_front(bt, ap);
            a_now = true;
        }
    }
    set_visible(a, a_now);
    set_visible(b, b_now);

    if (av && bv) {
        // The old middle piece (front f3) ends at the crossing.
        if (f3) build_poly(x, y, a->right_chain, b->left_chain, f3);
        else {
            boundary_drop(a->right_chain);
            boundary_drop(b->left_chain);
        }
        a->right_chain = b->left_chain = nullptr;
        if (!a_now && !b_now) {
            if (s != nullptr) {
                const double xs = span_x(s, y);
                build_poly(x, y, a->left_chain, boundary_link(xs, y, s->right_chain), f2);
                s->right_chain = boundary_link(xs, y, b->right_chain);
            } else {
                boundary_drop(a->left_chain);
                boundary_drop(b->right_chain);
            }
            a->left_chain = b->right_chain = nullptr;
            set_tree(a, mv_ref{});
            set_tree(b, mv_ref{});
            return;
        }
        if (a_now && !b_now) {
            a->right_chain = extend(x, y, b->right_chain);
            b->right_chain = nullptr;
            return;
        }
        if (b_now && !a_now) {
            b->left_chain = extend(x, y, a->left_chain);
            a->left_chain = nullptr;
            return;
        }
        a->right_chain = extend(x, y, b->right_chain);
        b->left_chain = extend(x, y, a->left_chain);
        b->right_chain = a->left_chain = nullptr;
    } else if (bv) {
        if (!a_now) return;
        boundary_drop(a->right_chain);
        a->right_chain = extend(x, y, b->right_chain);
        b->right_chain = nullptr;
    } else if (av) {
        if (!b_now) return;
        boundary_drop(b->left_chain);
        b->left_chain = extend(x, y, a->left_chain);
        a->left_chain = nullptr;
    } else {
        return;
    }
    // The new middle piece between b and a starts at the crossing.
    boundary_drop(b->right_chain);
    boundary_drop(a->left_chain);
    if (b->tree != nullptr) {
        b->right_chain = boundary_link(x, y, nullptr);
        a->left_chain = boundary_link(x, y, nullptr);
    } else {
        b->right_chain = a->left_chain = nullptr;
    }
}

// The span table of the hidden-surface sweep: every polygon edge and line
// segment cut by the sweep line, ordered by its x at the current y.  It is a
// 2-3 tree whose lowest nodes hold the leaves of a doubly linked list; the
// tree finds a place in O(log n), the list gives the neighbours at once.
// The list links live in the spans themselves, so that a walk along the
// table touches one record per step; the leaves (positions in the tree)
// carry the spans, and two spans exchange places by exchanging leaves.
#pragma once

#include "cellarea.h"
#include "scene.h"

struct scene_vertex;
struct mv_node;
struct boundary_cell;
struct st_node;
struct st_link;

enum SpanFlags : int {
    SPAN_VISIBLE = 0x1,  // bounds a visible piece (or, for a line, is being drawn)
    SPAN_LEFT = 0x2,     // the left boundary edge of its polygon
    SPAN_LINE = 0x4,     // a line segment, not a polygon edge
    SPAN_PARKED = 0x20,  // reached the polygon's bottom vertex before the other edge
    SPAN_FORWARD = 0x40, // walks the polygon's vertex list with index + 1
};

// One edge cut by the sweep line; its x at height y is slope * y + intercept.
// What searches, walks and crossing tests read comes first.  Links to other
// records are 32-bit references, so that the record fills one cache line.
// A line keeps where its drawn piece began; only a polygon edge has a region
// tree and outline chains, and it alone keeps the index of its end vertex:
// the two sets share their place.
struct alignas(64) Span {
    double slope;
    double intercept;
    Ref<Span> prev;              // left neighbour in the table, null at the left end
    Ref<Span> next;              // right neighbour, null at the right end
    int flags;                   // SpanFlags
    Ref<st_link> link;           // the leaf carrying this span
    Ref<void> primitive;         // the scene_line or scene_polygon
    Ref<scene_vertex> start;     // upper vertex of the current edge
    Ref<scene_vertex> end;       // lower vertex: the next vertex or end event
    Ref<Span> other;             // a polygon edge's partner: the polygon's other boundary edge
    union {
        struct {                             // a polygon edge
            int vertex_index;                // index of `end` in the polygon's vertex list
            Ref<mv_node> tree;               // polygons of the region to the right (visible edges)
            Ref<boundary_cell> left_chain;   // right side of the visible piece to the left
            Ref<boundary_cell> right_chain;  // left side of the visible piece to the right
        };
        struct {                             // a line (SPAN_LINE)
            double x0, y0;                   // where the drawn piece began
        };
    };
};
static_assert(sizeof(Span) == 64);

// The right boundary edge of a polygon the sweep is crossing (null before
// its start and after its close): the partner of its left one.
inline Span* right_edge(const scene_polygon* g) { return g->left ? g->left->other.get() : nullptr; }

inline double span_x(const Span* s, double y) { return s->slope * y + s->intercept; }
inline double span_x(Ref<Span> s, double y) { return s->slope * y + s->intercept; }

// A tree node: on the lowest level its children are leaf links.  Two to a
// cache line.
struct alignas(32) st_node {
    Ref<st_node> parent;
    Ref<void> child[3];     // st_node or, on the lowest level, st_link
    Ref<st_link> last1;     // last leaf under child 1
    Ref<st_link> last2;     // last leaf under child 2
    Ref<st_link> last;      // last leaf under the node
    int lowest;             // non-zero on the lowest level
};
static_assert(sizeof(st_node) == 32);

// A position among the leaves: the lowest node holding it and the span
// that is there.
struct st_link {
    Ref<st_node> parent;
    Ref<Span> span;
};

struct spans {
    spans() = default;
    spans(const spans&) = delete;
    spans& operator=(const spans&) = delete;

    Ref<st_node> root{};
    int height = 0;
    int count = 0;
    CellArea<st_node> nodes{"spantab-ST"};
    CellArea<Span> spanarea{"spantab-Span"};
    CellArea<st_link> links{"spantab-Link"};
};

void ST_init(spans& t);
void ST_reset(spans& t);
Span* Span_alloc(spans& t);
void Span_free(spans& t, Span* s);
void ST_insert(spans& t, double x, double y, Span* s);
void ST_insert_after(spans& t, Span* after, Span* s);
Span* ST_fetch(const spans& t, double x, double y);
// Removes the span and recycles it with its leaf; it must not be used after.
void ST_delete(spans& t, Span* s);
Span* ST_find_visible(Span* s);

// Neighbours in the table, null at either end.
inline Span* ST_left(const Span* s) { return s->prev; }
inline Span* ST_right(const Span* s) { return s->next; }
// Exchanges the places of two spans (their leaves keep their tree positions).
// The sweep exchanges neighbours, a on the left, almost always: that case is
// done here; the others by ST_swap_apart.
void ST_swap_apart(Span* a, Span* b);
inline void ST_swap(Span* a, Span* b) {
    const Ref<Span> ra = Ref<Span>::to(a), rb = Ref<Span>::to(b);
    if (!(a->next == rb)) {
        ST_swap_apart(a, b);
        return;
    }
    const Ref<st_link> la = a->link, lb = b->link;
    la->span = rb;
    lb->span = ra;
    a->link = lb;
    b->link = la;
    const Ref<Span> before = a->prev, after = b->next;
    if (before) before->next = rb;
    if (after) after->prev = ra;
    b->prev = before;
    b->next = ra;
    a->prev = rb;
    a->next = after;
}
// The leftmost span of the table, or null.
Span* ST_first(const spans& t);


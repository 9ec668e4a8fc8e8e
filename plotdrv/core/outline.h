// Visible outlines: while the sweep runs, which edges of the span table are
// visible, the depth tree of the region right of every visible edge, and the
// outline of every visible piece of every polygon.  A piece's outline grows
// as two chains of points (its left and its right side) kept on the edges
// that bound it; when the piece ends the chains are joined, cleaned up and
// drawn with Out_poly.
#pragma once

#include "cellarea.h"

struct Span;
struct scene_polygon;

// One point of an outline chain; chains run from the newest point to the
// oldest and are never shared.
struct boundary_cell {
    double x, y;
    Ref<boundary_cell> next;
};

// With `points` false no piece will ever be drawn (every polygon of the
// frame only hides): chains then record only that they exist, as one shared
// placeholder cell, and no point is stored.
void boundary_init(bool points = true);
void boundary_reset();
boundary_cell* boundary_link(double x, double y, boundary_cell* next);
// Gives every cell of a chain back.
void boundary_drop(boundary_cell* chain);
// Joins chain a (read newest to oldest) and chain b (oldest to newest) at
// (x, y) and draws the closed outline in p's colour, unless p only hides or
// the outline has no area; both chains are consumed.
void build_poly(double x, double y, boundary_cell* a, boundary_cell* b, const scene_polygon* p);

// The sweep's calls.  In vis_intersect and vis_lineedge, a is the edge that
// was on the left before the crossing and b the one now on the left.  The
// two are kept out of line: the exchange of two spans, which calls them,
// then saves no registers when nothing visible moves.
void vis_open(scene_polygon* g, double x0, double y0);
void vis_close(scene_polygon* g, double x, double y);
void vis_vertex(Span* e, double x, double y);
[[gnu::noinline]] void vis_intersect(Span* a, Span* b, double x, double y);
[[gnu::noinline]] void vis_lineedge(Span* a, Span* b, double x, double y);

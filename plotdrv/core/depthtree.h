// Persistent depth trees: the polygons covering one region between two
// visible edges, in-order from the front-most (leftmost node) to the
// back-most.  Neighbouring regions share trees and subtrees through
// reference counts; an operation copies the nodes on its path that are
// shared and changes the others in place.  Each operation takes over the
// caller's reference to the tree it is given and returns a reference to the
// result.  Every walk is iterative, so a deep tree cannot exhaust the stack.
#pragma once

#include <cstdint>

#include "cellarea.h"

struct scene_polygon;

// Four to a cache line: the links are 32-bit references into the arena.
struct alignas(16) mv_node {
    Ref<mv_node> left;
    Ref<mv_node> right;
    int refs;
    Ref<scene_polygon> polygon;
};
static_assert(sizeof(mv_node) == 16);

// The order of depth trees: 1 when polygon p lies behind polygon q at height
// y.  Set by the sweep.
int poly_compare(const scene_polygon* p, const scene_polygon* q, double y);

// A depth tree is held by the reference to its root (null for no polygon).
using mv_ref = Ref<mv_node>;

void mv_init();
void mv_reset();
mv_ref mv_insert(mv_ref tree, scene_polygon* p, double y);
mv_ref mv_insert_front(mv_ref tree, scene_polygon* p);
mv_ref mv_insert_behind(mv_ref tree, scene_polygon* p, double y);
mv_ref mv_delete(mv_ref tree, const scene_polygon* p, double y);
inline scene_polygon* mv_front(mv_ref tree) {
    if (!tree) return nullptr;
    while (tree->left) tree = tree->left;
    return tree->polygon.nonnull();  // every node holds a polygon
}
// After an insert made a new polygon the front, puts q (the front before it,
// now the leftmost node's parent) back in front of it.  Nothing when q is
// already the front.
void mv_force_front(mv_ref tree, scene_polygon* q);
// Drops one reference to the tree.
void mv_dispose(mv_ref tree);
// Takes one more reference; returns the tree.
inline mv_ref mv_share(mv_ref tree) {
    if (tree) ++tree->refs;
    return tree;
}

// Nodes still referenced when the last sweep ended (0 when every tree was
// given back).
long mv_nodes_left();
// The coin drawn when a node with two children loses its polygon: the word
// starts at 0xFFFFFFFF in every process and is never reset.
extern std::uint32_t mv_coin;

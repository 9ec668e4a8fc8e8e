#include "depthtree.h"

#include <vector>

#include "cellarea.h"

std::uint32_t mv_coin = 0xFFFFFFFFu;

namespace {

using MvRef = Ref<mv_node>;

CellArea<mv_node> mvarea{"mv"};
long live = 0;
long left_at_reset = 0;
std::vector<Ref<mv_node>> stack_;  // scratch of mv_dispose and mv_delete

// Nodes are made and walked as references, so that nothing converts to a
// pointer and back on the way.
MvRef new_node(Ref<scene_polygon> p, MvRef left, MvRef right) {
    const MvRef n = MvRef::to(mvarea.take());
    n->left = left;
    n->right = right;
    n->refs = 1;
    n->polygon = p;
    ++live;
    return n;
}

void free_node(MvRef n) {
    mvarea.give(n);
    --live;
}

// Walks down a tree that the caller is about to change: `slot` holds the
// reference to the current node, owned by the caller.  A node that is
// shared, or below a node that had to be copied, is copied first; the copy
// keeps the node's polygon and children, and the child that the walk does
// not enter gains the reference of the copy.
struct PathWriter {
    MvRef* slot;
    bool forced = false;

    MvRef own(bool go_left) {
        MvRef n = *slot;
        if (forced || n->refs > 1) {
            const MvRef c = new_node(n->polygon, n->left, n->right);
            const MvRef untouched = go_left ? n->right : n->left;
            if (untouched) ++untouched->refs;
            if (!forced) --n->refs;
            forced = true;
            *slot = c;
            n = c;
        }
        slot = go_left ? &n->left : &n->right;
        return n;
    }

    // Replaces the node in the slot by one of its subtrees.
    void unlink(MvRef replacement) {
        const MvRef n = *slot;
        if (forced || n->refs > 1) {
            if (!forced) --n->refs;
            if (replacement) ++replacement->refs;
        } else {
            free_node(n);
        }
        *slot = replacement;
    }
};

MvRef insert_walk(MvRef tree, scene_polygon* p, double y, bool always_left) {
    MvRef root = tree;
    PathWriter w{&root};
    while (*w.slot) {
        const bool left = always_left || poly_compare((*w.slot)->polygon.nonnull(), p, y) == 1;
        w.own(left);
    }
    Ref<scene_polygon> pr;
    pr = p;
    *w.slot = new_node(pr, MvRef{}, MvRef{});
    return root;
}

}  // namespace

void mv_init() {
    mvarea.release();
    live = 0;
}

void mv_reset() {
    left_at_reset = live;
    mvarea.release();
    live = 0;
    stack_.clear();
    stack_.shrink_to_fit();
}

long mv_nodes_left() { return left_at_reset; }

MvRef mv_insert(MvRef tree, scene_polygon* p, double y) { return insert_walk(tree, p, y + 2e-10, false); }

MvRef mv_insert_front(MvRef tree, scene_polygon* p) { return insert_walk(tree, p, 0.0, true); }

void mv_force_front(MvRef tree, scene_polygon* q) {
    if (!tree || !tree->left) return;
    MvRef parent = tree;
    MvRef n = tree->left;
    while (n->left) {
        parent = n;
        n = n->left;
    }
    if (n->polygon == q) return;
    parent->polygon = n->polygon;
    n->polygon = q;
}

MvRef mv_insert_behind(MvRef tree, scene_polygon* p, double y) {
    scene_polygon* front = mv_front(tree);
    tree = mv_insert(tree, p, y);
    if (front != nullptr && mv_front(tree) != front) mv_force_front(tree, front);
    return tree;
}

MvRef mv_delete(MvRef tree, const scene_polygon* p, double y) {
    const double yd = y - 2e-8;
    Ref<scene_polygon> pr;
    pr = const_cast<scene_polygon*>(p);
    // Depth-first search in the order the depth comparisons suggest; the
    // second subtree of a node is searched only when the first fails.  Each
    // frame is a node and how many of its subtrees were entered.
    struct Frame {
        MvRef node;
        int stage;     // 0 new, 1 first subtree entered, 2 second entered
        bool left_first;
    };
    static std::vector<Frame> path;
    path.clear();
    if (tree) path.push_back({tree, 0, false});
    bool found = false;
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.stage == 0) {
            if (f.node->polygon == pr) {
                found = true;
                break;
            }
            f.left_first = poly_compare(f.node->polygon.nonnull(), p, yd) == 1;
        }
        if (f.stage == 2) {
            path.pop_back();
            continue;
        }
        const bool go_left = (f.stage == 0) == f.left_first;
        ++f.stage;
        const MvRef child = go_left ? f.node->left : f.node->right;
        if (child) path.push_back({child, 0, false});
    }
    if (!found) return tree;

    // Rewrite the path from the root, copying what is shared.
    MvRef root = tree;
    PathWriter w{&root};
    for (std::size_t i = 0; i + 1 < path.size(); ++i) w.own(path[i + 1].node == (*w.slot)->left);
    const MvRef n = *w.slot;
    if (!n->left) {
        w.unlink(n->right);
    } else if (!n->right) {
        w.unlink(n->left);
    } else {
        mv_coin *= 503u;
        const bool from_right = (mv_coin >> 31) != 0;
        const MvRef keep = w.own(!from_right);
        // Down to the nearest polygon on the chosen side, which moves up.
        if (from_right) {
            while ((*w.slot)->left) w.own(true);
        } else {
            while ((*w.slot)->right) w.own(false);
        }
        const MvRef m = *w.slot;
        keep->polygon = m->polygon;
        w.unlink(from_right ? m->right : m->left);
    }
    return root;
}

void mv_dispose(MvRef tree) {
    if (!tree) return;
    stack_.push_back(tree);
    while (!stack_.empty()) {
        const MvRef n = stack_.back();
        stack_.pop_back();
        if (--n->refs > 0) continue;
        if (n->left) stack_.push_back(n->left);
        if (n->right) stack_.push_back(n->right);
        free_node(n);
    }
}

#include "spantab.h"

#include <cassert>
#include <utility>

unsigned char* cell_detail::base = nullptr;

namespace {

// The table's records refer to each other by 32-bit references; the code
// below keeps them as references, so that nothing converts to a pointer and
// back on the way.
using NodeRef = Ref<st_node>;
using LinkRef = Ref<st_link>;
using SpanRef = Ref<Span>;

double key(LinkRef l, double y) { return span_x(l->span, y); }

// Both kinds of child keep their parent in their first field.  The forms
// with the level as a parameter serve callers that know it, so that they do
// not test it again.
template <bool Lowest>
void set_parent_as(NodeRef n, Ref<void> child) {
    if constexpr (Lowest) child.cast<st_link>()->parent = n;
    else child.cast<st_node>()->parent = n;
}

void set_parent(NodeRef n, Ref<void> child) {
    if (n->lowest) set_parent_as<true>(n, child);
    else set_parent_as<false>(n, child);
}

// Recomputes the separators and the last leaf of n from its children.  On
// the lowest level a child is its own last leaf (a missing child gives the
// null reference either way).  Above it a node has two or three children
// whenever its separators are recomputed, so the last leaf is that of its
// third child or else of its second, chosen without a branch.
template <bool Lowest>
void fix_separators_as(NodeRef n) {
    const Ref<void>* c = n->child;
    if constexpr (Lowest) {
        // The last present child, by masks (null is offset 0).
        const std::uint32_t o1 = c[0].offset(), o2 = c[1].offset(), o3 = c[2].offset();
        const std::uint32_t upto2 = o2 | (o1 & (0u - static_cast<std::uint32_t>(o2 == 0)));
        n->last1 = LinkRef::from_offset(o1);
        n->last2 = LinkRef::from_offset(o2);
        n->last = LinkRef::from_offset(o3 | (upto2 & (0u - static_cast<std::uint32_t>(o3 == 0))));
    } else {
        assert(c[0] && c[1]);
        const Ref<void> final = c[2] ? c[2] : c[1];
        n->last1 = c[0].cast<st_node>()->last;
        n->last2 = c[1].cast<st_node>()->last;
        n->last = final.cast<st_node>()->last;
    }
}

void fix_separators(NodeRef n) {
    if (n->lowest) fix_separators_as<true>(n);
    else fix_separators_as<false>(n);
}

int index_in(NodeRef n, Ref<void> child) {
    for (int i = 0; i < 3; ++i)
        if (n->child[i] == child) return i;
    return -1;
}

// The last leaf of n has changed: the ancestors refer to it through the
// separator of the child they reach n by, and through their own last leaf
// when that child is their last one.  Siblings are not looked at.
void propagate_last(NodeRef n) {
    const LinkRef l = n->last;
    for (NodeRef p = n->parent; p; n = p, p = p->parent) {
        const int i = index_in(p, n.cast<void>());
        const bool last_child = i == 2 || !p->child[i + 1];
        if (i == 0) p->last1 = l;
        else if (i == 1) p->last2 = l;
        if (!last_child || p->last == l) return;
        p->last = l;
    }
}

// Separators of n recomputed from its children after its children changed,
// and on the path to the root as far as its last leaf is concerned.
template <bool Lowest>
void fix_path_as(NodeRef n) {
    const LinkRef old = n->last;
    fix_separators_as<Lowest>(n);
    if (n->last != old) propagate_last(n);
}

void fix_path(NodeRef n) {
    if (!n) return;
    if (n->lowest) fix_path_as<true>(n);
    else fix_path_as<false>(n);
}

// Puts child into n at position pos (at most its number of children); n may
// end with four children, which are returned through the fourth slot (null
// otherwise: the slots past the last child are null).
template <bool Lowest>
void place(NodeRef n, int pos, Ref<void> child, Ref<void>& fourth) {
    Ref<void>* c = n->child;
    fourth = c[2];
    switch (pos) {
    case 0:
        c[2] = c[1];
        c[1] = c[0];
        c[0] = child;
        break;
    case 1:
        c[2] = c[1];
        c[1] = child;
        break;
    case 2:
        c[2] = child;
        break;
    default:
        fourth = child;
        break;
    }
    set_parent_as<Lowest>(n, child);
}

NodeRef new_node(spans& t) { return NodeRef::to(t.nodes.take_zeroed()); }

// Adds child at position pos of n, a node on the given level.  True when n
// had to split and the new sibling goes on to n's parent: n, pos and child
// are then the parent, the sibling's position there and the sibling.
template <bool Lowest>
bool add_at(spans& t, NodeRef& n, int& pos, Ref<void>& child) {
    Ref<void> fourth{};
    place<Lowest>(n, pos, child, fourth);
    if (!fourth) {
        fix_path_as<Lowest>(n);
        return false;
    }
    // Four children: n keeps the first two, a new sibling takes the rest.
    NodeRef sib = new_node(t);
    sib->lowest = Lowest ? 1 : 0;
    sib->child[0] = n->child[2];
    sib->child[1] = fourth;
    set_parent_as<Lowest>(sib, sib->child[0]);
    set_parent_as<Lowest>(sib, sib->child[1]);
    n->child[2] = nullptr;
    fix_separators_as<Lowest>(n);
    fix_separators_as<Lowest>(sib);
    NodeRef parent = n->parent;
    if (!parent) {
        NodeRef root = new_node(t);
        root->child[0] = n.cast<void>();
        root->child[1] = sib.cast<void>();
        n->parent = root;
        sib->parent = root;
        fix_separators_as<false>(root);
        t.root = root;
        ++t.height;
        return false;
    }
    pos = index_in(parent, n.cast<void>()) + 1;
    child = sib.cast<void>();
    n = parent;
    return true;
}

// Adds leaf child at position pos of the lowest node n, splitting nodes of
// four children upwards.
void add_child(spans& t, NodeRef n, int pos, Ref<void> child) {
    assert(n->lowest);
    if (!add_at<true>(t, n, pos, child)) return;
    while (add_at<false>(t, n, pos, child)) {
    }
}

// The spans of two leaves become neighbours in the list.
void link_after(LinkRef at, LinkRef l) {
    const SpanRef a = at->span;
    const SpanRef s = l->span;
    s->prev = a;
    s->next = a->next;
    if (a->next) a->next->prev = s;
    a->next = s;
}

void link_before(LinkRef at, LinkRef l) {
    const SpanRef a = at->span;
    const SpanRef s = l->span;
    s->next = a;
    s->prev = a->prev;
    if (a->prev) a->prev->next = s;
    a->prev = s;
}

LinkRef new_link(spans& t, Span* s) {
    const LinkRef l = LinkRef::to(t.links.take_zeroed());
    l->span = SpanRef::to(s);
    s->link = l;
    s->prev = nullptr;
    s->next = nullptr;
    return l;
}

void make_single_root(spans& t, LinkRef l) {
    NodeRef root = new_node(t);
    root->lowest = 1;
    root->child[0] = l.cast<void>();
    root->last1 = l;
    root->last = l;
    l->parent = root;
    t.root = root;
    t.height = 1;
}

}  // namespace

void ST_swap_apart(Span* a, Span* b) {
    if (a == b) return;
    const SpanRef ra = SpanRef::to(a), rb = SpanRef::to(b);
    // b the left neighbour of a: the exchange of neighbours, taken the
    // other way round.
    if (b->next == ra) {
        ST_swap(b, a);
        return;
    }
    const LinkRef la = a->link;
    const LinkRef lb = b->link;
    la->span = rb;
    lb->span = ra;
    a->link = lb;
    b->link = la;
    // The list: each span takes the other's neighbours.
    std::swap(a->prev, b->prev);
    std::swap(a->next, b->next);
    for (const SpanRef s : {ra, rb}) {
        if (s->prev) s->prev->next = s;
        if (s->next) s->next->prev = s;
    }
}

void ST_init(spans& t) {
    ST_reset(t);
}

void ST_reset(spans& t) {
    t.nodes.release();
    t.spanarea.release();
    t.links.release();
    t.root = nullptr;
    t.height = 0;
    t.count = 0;
}

Span* Span_alloc(spans& t) { return t.spanarea.take_zeroed(); }

void Span_free(spans& t, Span* s) { t.spanarea.give(s); }

Span* ST_first(const spans& t) {
    if (!t.root) return nullptr;
    NodeRef n = t.root;
    while (!n->lowest) n = n->child[0].cast<st_node>();
    return n->child[0].cast<st_link>()->span;
}

Span* ST_fetch(const spans& t, double x, double y) {
    if (t.count == 0) return nullptr;
    NodeRef n = t.root;
    if (t.count == 1) return n->child[0].cast<st_link>()->span;
    for (;;) {
        int c;
        if (key(n->last1, y) - x >= 0) c = 0;
        else if (!n->child[2] || key(n->last2, y) - x >= 0) c = 1;
        else c = 2;
        if (n->lowest) return n->child[c].cast<st_link>()->span;
        n = n->child[c].cast<st_node>();
    }
}

void ST_insert(spans& t, double x, double y, Span* s) {
    const LinkRef l = new_link(t, s);
    if (t.count == 0) {
        make_single_root(t, l);
        t.count = 1;
        return;
    }
    if (t.count == 1) {
        const NodeRef root = t.root;
        const LinkRef old = root->child[0].cast<st_link>();
        if (key(old, y) - x <= 0) {
            root->child[1] = l.cast<void>();
            link_after(old, l);
        } else {
            root->child[0] = l.cast<void>();
            root->child[1] = old.cast<void>();
            link_before(old, l);
        }
        l->parent = root;
        fix_separators(root);
        t.count = 2;
        return;
    }
    NodeRef n = t.root;
    int c;
    for (;;) {
        // Both separators' keys are read at once (every node here has at
        // least two children), so that their spans are fetched side by side.
        // The children are fetched meanwhile, while the comparison that
        // chooses one of them waits for the spans (a missing third child
        // gives the area's base address, which is harmless to prefetch).
        __builtin_prefetch(cell_detail::base + n->child[0].offset());
        __builtin_prefetch(cell_detail::base + n->child[1].offset());
        __builtin_prefetch(cell_detail::base + n->child[2].offset());
        const double k1 = key(n->last1, y) - x;
        const double k2 = key(n->last2, y) - x;
        if (k1 > 0) c = 0;
        else if (!n->child[2] || k2 > 0) c = 1;
        else c = 2;
        if (n->lowest) break;
        n = n->child[c].cast<st_node>();
    }
    const LinkRef at = n->child[c].cast<st_link>();
    if (key(at, y) - x <= 0) {
        link_after(at, l);
        add_child(t, n, c + 1, l.cast<void>());
    } else {
        link_before(at, l);
        add_child(t, n, c, l.cast<void>());
    }
    ++t.count;
    // Move the span into order among its neighbours.
    for (;;) {
        while (s->next && span_x(s->next, y) < x) ST_swap(s, s->next);
        if (s->prev && span_x(s->prev, y) > x) ST_swap(s, s->prev);
        else break;
    }
}

void ST_insert_after(spans& t, Span* after, Span* s) {
    const LinkRef at = after->link;
    const LinkRef l = new_link(t, s);
    link_after(at, l);
    const NodeRef n = at->parent;
    add_child(t, n, index_in(n, at.cast<void>()) + 1, l.cast<void>());
    ++t.count;
}

void ST_delete(spans& t, Span* s) {
    const LinkRef l = s->link;
    if (t.count == 0 || !l) return;
    const NodeRef root = t.root;
    if (t.count == 1) {
        if (root->child[0] != l.cast<void>()) return;
        t.links.give(l);
        t.spanarea.give(s);
        t.nodes.give(root);
        t.root = nullptr;
        t.height = 0;
        t.count = 0;
        return;
    }
    if (t.count == 2) {
        if (root->child[0] == l.cast<void>()) {
            root->child[0] = root->child[1];
        } else if (root->child[1] != l.cast<void>()) {
            return;
        }
        root->child[1] = nullptr;
        fix_separators(root);
    }
    // Unlink from the leaf list.
    if (s->prev) s->prev->next = s->next;
    if (s->next) s->next->prev = s->prev;
    if (t.count == 2) {
        t.count = 1;
        t.links.give(l);
        t.spanarea.give(s);
        return;
    }

    NodeRef n = l->parent;
    Ref<void> gone = l.cast<void>();
    for (;;) {
        // Remove `gone` from n: the children after it move up one place
        // (selected without branching on where it was).
        {
            Ref<void>* c = n->child;
            const std::uint32_t o0 = c[0].offset(), o1 = c[1].offset(), o2 = c[2].offset();
            const std::uint32_t g = gone.offset();
            const std::uint32_t at0 = 0u - static_cast<std::uint32_t>(o0 == g);         // all ones when first
            const std::uint32_t at01 = at0 | (0u - static_cast<std::uint32_t>(o1 == g));  // when first or second
            c[0] = Ref<void>::from_offset((o1 & at0) | (o0 & ~at0));
            c[1] = Ref<void>::from_offset((o2 & at01) | (o1 & ~at01));
            c[2] = nullptr;
        }
        if (n->child[1] || (n == t.root && n->lowest)) break;
        const NodeRef parent = n->parent;
        if (!parent) {
            // A root left with a single inner child: that child is the root.
            const NodeRef only = n->child[0].cast<st_node>();
            only->parent = nullptr;
            t.root = only;
            --t.height;
            t.nodes.give(n);
            n = nullptr;
            break;
        }
        // n has one child: borrow from an adjacent sibling with three, or
        // merge into a sibling.
        const int pi = index_in(parent, n.cast<void>());
        const NodeRef left = pi > 0 ? parent->child[pi - 1].cast<st_node>() : NodeRef{};
        const NodeRef right = pi < 2 ? parent->child[pi + 1].cast<st_node>() : NodeRef{};
        if (left && left->child[2]) {
            n->child[1] = n->child[0];
            n->child[0] = left->child[2];
            left->child[2] = nullptr;
            set_parent(n, n->child[0]);
            fix_separators(left);
            fix_separators(n);
            n = parent;
            break;
        }
        if (right && right->child[2]) {
            n->child[1] = right->child[0];
            right->child[0] = right->child[1];
            right->child[1] = right->child[2];
            right->child[2] = nullptr;
            set_parent(n, n->child[1]);
            fix_separators(right);
            fix_separators(n);
            n = parent;
            break;
        }
        const Ref<void> only = n->child[0];
        if (left) {
            left->child[2] = only;
            set_parent(left, only);
            fix_separators(left);
        } else {
            right->child[2] = right->child[1];
            right->child[1] = right->child[0];
            right->child[0] = only;
            set_parent(right, only);
            fix_separators(right);
        }
        t.nodes.give(n);
        gone = n.cast<void>();
        n = parent;
    }
    fix_path(n);
    --t.count;
    t.links.give(l);
    t.spanarea.give(s);
}

Span* ST_find_visible(Span* s) {
    if (s == nullptr) return nullptr;
    for (SpanRef r = SpanRef::to(s); r; r = r->prev)
        if ((r->flags & (SPAN_VISIBLE | SPAN_LINE)) == SPAN_VISIBLE) return r.nonnull();
    return nullptr;
}

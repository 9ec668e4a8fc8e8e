#include "spantab.h"

#include <utility>

namespace {

double key(const st_link* l, double y) { return span_x(l->span, y); }

int nchildren(const st_node* n) { return n->child[2] ? 3 : (n->child[1] ? 2 : 1); }

void set_parent(st_node* n, void* child) {
    if (n->lowest) static_cast<st_link*>(child)->parent = n;
    else static_cast<st_node*>(child)->parent = n;
}

// Last leaf of the subtree under child c of n.
st_link* last_under(const st_node* n, int c) {
    const void* p = n->child[c];
    if (n->lowest) return static_cast<st_link*>(const_cast<void*>(p));
    return static_cast<const st_node*>(p)->last;
}

// Recomputes the separators and the last leaf of n from its children;
// true when any of them changed.
bool fix_separators(st_node* n) {
    st_link* l1 = n->child[0] ? last_under(n, 0) : nullptr;
    st_link* l2 = n->child[1] ? last_under(n, 1) : nullptr;
    st_link* l = n->child[2] ? last_under(n, 2) : (l2 ? l2 : l1);
    const bool changed = (l1 != n->last1) | (l2 != n->last2) | (l != n->last);
    n->last1 = l1;
    n->last2 = l2;
    n->last = l;
    return changed;
}

int index_in(const st_node* n, const void* child) {
    for (int i = 0; i < 3; ++i)
        if (n->child[i] == child) return i;
    return -1;
}

// The last leaf of n has changed: the ancestors refer to it through the
// separator of the child they reach n by, and through their own last leaf
// when that child is their last one.  Siblings are not looked at.
void propagate_last(st_node* n) {
    st_link* l = n->last;
    for (st_node* p = n->parent; p != nullptr; n = p, p = p->parent) {
        const int i = index_in(p, n);
        const bool last_child = i == 2 || p->child[i + 1] == nullptr;
        if (i == 0) p->last1 = l;
        else if (i == 1) p->last2 = l;
        if (!last_child || p->last == l) return;
        p->last = l;
    }
}

// Separators of n recomputed from its children after its children changed,
// and on the path to the root as far as its last leaf is concerned.
void fix_path(st_node* n) {
    if (n == nullptr) return;
    const st_link* old = n->last;
    fix_separators(n);
    if (n->last != old) propagate_last(n);
}

// Puts child into n at position pos; n may end with four children, which are
// returned through the fourth slot.
void place(st_node* n, int pos, void* child, void*& fourth) {
    void* kids[4] = {n->child[0], n->child[1], n->child[2], nullptr};
    int k = nchildren(n);
    for (int i = k; i > pos; --i) kids[i] = kids[i - 1];
    kids[pos] = child;
    n->child[0] = kids[0];
    n->child[1] = kids[1];
    n->child[2] = kids[2];
    fourth = kids[3];
    set_parent(n, child);
}

// Adds child at position pos of n, splitting nodes of four children upwards.
void add_child(spans& t, st_node* n, int pos, void* child) {
    for (;;) {
        void* fourth = nullptr;
        place(n, pos, child, fourth);
        if (fourth == nullptr) {
            fix_path(n);
            return;
        }
        // Four children: n keeps the first two, a new sibling takes the rest.
        st_node* sib = t.nodes.take_zeroed();
        sib->lowest = n->lowest;
        sib->child[0] = n->child[2];
        sib->child[1] = fourth;
        set_parent(sib, sib->child[0]);
        set_parent(sib, sib->child[1]);
        n->child[2] = nullptr;
        fix_separators(n);
        fix_separators(sib);
        st_node* parent = n->parent;
        if (parent == nullptr) {
            st_node* root = t.nodes.take_zeroed();
            root->child[0] = n;
            root->child[1] = sib;
            n->parent = root;
            sib->parent = root;
            fix_separators(root);
            t.root = root;
            ++t.height;
            return;
        }
        pos = index_in(parent, n) + 1;
        child = sib;
        n = parent;
    }
}

// The spans of two leaves become neighbours in the list.
void link_after(st_link* at, st_link* l) {
    Span* a = at->span;
    Span* s = l->span;
    s->prev = a;
    s->next = a->next;
    if (a->next) a->next->prev = s;
    a->next = s;
}

void link_before(st_link* at, st_link* l) {
    Span* a = at->span;
    Span* s = l->span;
    s->next = a;
    s->prev = a->prev;
    if (a->prev) a->prev->next = s;
    a->prev = s;
}

st_link* new_link(spans& t, Span* s) {
    st_link* l = t.links.take_zeroed();
    l->span = s;
    s->link = l;
    s->prev = s->next = nullptr;
    return l;
}

void make_single_root(spans& t, st_link* l) {
    st_node* root = t.nodes.take_zeroed();
    root->lowest = 1;
    root->child[0] = l;
    root->last1 = l;
    root->last = l;
    l->parent = root;
    t.root = root;
    t.height = 1;
}

}  // namespace

void ST_swap(Span* a, Span* b) {
    if (a == b) return;
    st_link* la = a->link;
    st_link* lb = b->link;
    la->span = b;
    lb->span = a;
    a->link = lb;
    b->link = la;
    // The list: each span takes the other's neighbours.
    if (a->next == b || b->next == a) {
        Span* l = a->next == b ? a : b;  // the left one of the pair
        Span* r = l == a ? b : a;
        Span* before = l->prev;
        Span* after = r->next;
        if (before) before->next = r;
        if (after) after->prev = l;
        r->prev = before;
        r->next = l;
        l->prev = r;
        l->next = after;
    } else {
        std::swap(a->prev, b->prev);
        std::swap(a->next, b->next);
        for (Span* s : {a, b}) {
            if (s->prev) s->prev->next = s;
            if (s->next) s->next->prev = s;
        }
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
    if (t.root == nullptr) return nullptr;
    const st_node* n = t.root;
    while (!n->lowest) n = static_cast<const st_node*>(n->child[0]);
    return static_cast<st_link*>(n->child[0])->span;
}

Span* ST_fetch(const spans& t, double x, double y) {
    if (t.count == 0) return nullptr;
    const st_node* n = t.root;
    if (t.count == 1) return static_cast<st_link*>(n->child[0])->span;
    for (;;) {
        int c;
        if (key(n->last1, y) - x >= 0) c = 0;
        else if (n->child[2] == nullptr || key(n->last2, y) - x >= 0) c = 1;
        else c = 2;
        if (n->lowest) return static_cast<st_link*>(n->child[c])->span;
        n = static_cast<const st_node*>(n->child[c]);
    }
}

void ST_insert(spans& t, double x, double y, Span* s) {
    st_link* l = new_link(t, s);
    if (t.count == 0) {
        make_single_root(t, l);
        t.count = 1;
        return;
    }
    if (t.count == 1) {
        st_node* root = t.root;
        st_link* old = static_cast<st_link*>(root->child[0]);
        if (key(old, y) - x <= 0) {
            root->child[1] = l;
            link_after(old, l);
        } else {
            root->child[0] = l;
            root->child[1] = old;
            link_before(old, l);
        }
        l->parent = root;
        fix_separators(root);
        t.count = 2;
        return;
    }
    st_node* n = t.root;
    int c;
    for (;;) {
        // Both separators' keys are read at once (every node here has at
        // least two children), so that their spans are fetched side by side.
        const double k1 = key(n->last1, y) - x;
        const double k2 = key(n->last2, y) - x;
        if (k1 > 0) c = 0;
        else if (n->child[2] == nullptr || k2 > 0) c = 1;
        else c = 2;
        if (n->lowest) break;
        n = static_cast<st_node*>(n->child[c]);
    }
    st_link* at = static_cast<st_link*>(n->child[c]);
    if (key(at, y) - x <= 0) {
        link_after(at, l);
        add_child(t, n, c + 1, l);
    } else {
        link_before(at, l);
        add_child(t, n, c, l);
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
    st_link* at = after->link;
    st_link* l = new_link(t, s);
    link_after(at, l);
    st_node* n = at->parent;
    add_child(t, n, index_in(n, at) + 1, l);
    ++t.count;
}

void ST_delete(spans& t, Span* s) {
    st_link* l = s->link;
    if (t.count == 0 || l == nullptr) return;
    st_node* root = t.root;
    if (t.count == 1) {
        if (root->child[0] != l) return;
        t.links.give(l);
        t.spanarea.give(s);
        t.nodes.give(root);
        t.root = nullptr;
        t.height = 0;
        t.count = 0;
        return;
    }
    if (t.count == 2) {
        if (root->child[0] == l) {
            root->child[0] = root->child[1];
        } else if (root->child[1] != l) {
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

    st_node* n = l->parent;
    void* gone = l;
    for (;;) {
        // Remove `gone` from n.
        int i = index_in(n, gone);
        for (int k = i; k < 2; ++k) n->child[k] = n->child[k + 1];
        n->child[2] = nullptr;
        if (n->child[1] != nullptr || (n == t.root && n->lowest)) break;
        st_node* parent = n->parent;
        if (parent == nullptr) {
            // A root left with a single inner child: that child is the root.
            st_node* only = static_cast<st_node*>(n->child[0]);
            only->parent = nullptr;
            t.root = only;
            --t.height;
            t.nodes.give(n);
            n = nullptr;
            break;
        }
        // n has one child: borrow from an adjacent sibling with three, or
        // merge into a sibling.
        int pi = index_in(parent, n);
        st_node* left = pi > 0 ? static_cast<st_node*>(parent->child[pi - 1]) : nullptr;
        st_node* right = pi < 2 && parent->child[pi + 1] ? static_cast<st_node*>(parent->child[pi + 1]) : nullptr;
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
        void* only = n->child[0];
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
        gone = n;
        n = parent;
    }
    fix_path(n);
    --t.count;
    t.links.give(l);
    t.spanarea.give(s);
}

Span* ST_find_visible(Span* s) {
    while (s != nullptr) {
        if ((s->flags & SPAN_VISIBLE) && !(s->flags & SPAN_LINE)) return s;
        s = s->prev;
    }
    return nullptr;
}

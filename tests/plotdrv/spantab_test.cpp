#include "spantab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the table against the expected left-to-right sequence of spans:
// span list both ways, link fields, parents, separators equal to the last
// leaf under each child, 2 or 3 children per node, all leaves at the
// table's height.  Returns the first fault found, or "".
struct Checker {
    const spans& t;
    std::vector<st_link*> leaves;
    std::string fault;

    int walk(const st_node* n, const st_node* parent, int depth) {
        if (n->parent != parent) fault = "node parent";
        int k = n->child[2] ? 3 : n->child[1] ? 2 : 1;
        if (k == 1 && !(n == t.root && n->lowest && t.count == 1)) fault = "node with one child";
        if (n->child[1] == nullptr && n->child[2] != nullptr) fault = "gap in children";
        st_link* last[3] = {};
        int leafdepth = -1;
        for (int i = 0; i < k; ++i) {
            if (n->lowest) {
                auto* l = static_cast<st_link*>(n->child[i]);
                if (l->parent != n) fault = "leaf parent";
                leaves.push_back(l);
                last[i] = l;
                leafdepth = depth + 1;
            } else {
                int d = walk(static_cast<const st_node*>(n->child[i]), n, depth + 1);
                if (leafdepth != -1 && d != leafdepth) fault = "uneven depth";
                leafdepth = d;
                last[i] = leaves.back();
            }
        }
        if (n->last1 != last[0]) fault = "separator 1";
        if (k >= 2 && n->last2 != last[1]) fault = "separator 2";
        if (n->last != last[k - 1]) fault = "last leaf";
        return leafdepth;
    }

    std::string check(const std::vector<Span*>& expect) {
        if (t.count != static_cast<int>(expect.size())) return "count";
        if (expect.empty()) return t.root == nullptr && t.height == 0 ? "" : "empty table keeps a root";
        if (walk(t.root, nullptr, 0) != t.height) fault = "height";
        if (!fault.empty()) return fault;
        if (leaves.size() != expect.size()) return "leaf count";
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            if (leaves[i]->span != expect[i]) return "order at " + std::to_string(i);
            if (expect[i]->link != leaves[i]) return "span link";
            if (expect[i]->prev != (i ? expect[i - 1] : nullptr)) return "prev link";
            if (expect[i]->next != (i + 1 < expect.size() ? expect[i + 1] : nullptr)) return "next link";
        }
        if (ST_first(t) != expect.front()) return "first";
        return "";
    }
};

std::string check(const spans& t, const std::vector<Span*>& expect) { return Checker{t, {}, {}}.check(expect); }

Span* vertical(spans& t, double x) {
    Span* s = Span_alloc(t);
    s->intercept = x;
    return s;
}

// The reference: spans sorted by key, a new span after all equal keys.
void ref_insert(std::vector<Span*>& ref, Span* s, double y) {
    auto at = std::upper_bound(ref.begin(), ref.end(), span_x(s, y),
                               [y](double x, const Span* r) { return x < span_x(r, y); });
    ref.insert(at, s);
}

Span* ref_fetch(const std::vector<Span*>& ref, double x, double y) {
    for (Span* s : ref)
        if (span_x(s, y) - x >= 0) return s;
    return ref.empty() ? nullptr : ref.back();
}

TEST(SpanTable, RandomInsertsAndDeletesMatchSortedReference) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> coin(0, 99), keys(0, seed == 1 ? 8 : 5000);
        spans t;
        ST_init(t);
        std::vector<Span*> ref;
        const double y = 0.25;
        for (int op = 0; op < 6000; ++op) {
            // Grow to a few hundred spans, shrink to empty, grow again.
            const int phase = (op / 1500) % 2;
            const bool insert = ref.empty() || coin(rng) < (phase == 0 ? 70 : 30);
            if (!insert && ref.size() >= 2 && coin(rng) < 25) {
                // Two spans exchange places, mostly neighbours as in the
                // sweep; their keys are exchanged too, so that the table
                // stays in order for the searches.
                std::size_t i = rng() % ref.size(), j = i + 1;
                if (j == ref.size() || coin(rng) < 30) j = rng() % ref.size();
                ST_swap(ref[i], ref[j]);
                std::swap(ref[i]->slope, ref[j]->slope);
                std::swap(ref[i]->intercept, ref[j]->intercept);
                std::swap(ref[i], ref[j]);
            } else if (insert) {
                Span* s = Span_alloc(t);
                s->slope = (coin(rng) - 50) * 0.01;
                s->intercept = keys(rng) - s->slope * y;
                if (coin(rng) < 10 && !ref.empty()) {
                    // Straight after a chosen span, at an equal key.
                    std::size_t i = rng() % ref.size();
                    s->slope = ref[i]->slope;
                    s->intercept = ref[i]->intercept;
                    ST_insert_after(t, ref[i], s);
                    ref.insert(ref.begin() + i + 1, s);
                } else {
                    ST_insert(t, span_x(s, y), y, s);
                    ref_insert(ref, s, y);
                }
            } else {
                std::size_t i = rng() % ref.size();
                ST_delete(t, ref[i]);
                ref.erase(ref.begin() + i);
            }
            std::string fault = check(t, ref);
            ASSERT_EQ(fault, "") << "seed " << seed << " op " << op;
            if (op % 7 == 0) {
                double x = keys(rng) - 0.5;
                ASSERT_EQ(ST_fetch(t, x, y), ref_fetch(ref, x, y)) << "fetch " << x;
            }
        }
        ST_reset(t);
    }
}

TEST(SpanTable, EqualKeysGoRightAndFetchClampsAtTheEnds) {
    spans t;
    ST_init(t);
    EXPECT_EQ(ST_fetch(t, 0, 0), nullptr);
    Span* a = vertical(t, 1.0);
    Span* b = vertical(t, 1.0);
    Span* c = vertical(t, 1.0);
    Span* d = vertical(t, 0.5);
    ST_insert(t, 1.0, 0, a);
    EXPECT_EQ(ST_fetch(t, 9, 0), a);
    ST_insert(t, 1.0, 0, b);
    ST_insert(t, 1.0, 0, c);
    ST_insert(t, 0.5, 0, d);
    EXPECT_EQ(check(t, {d, a, b, c}), "");
    EXPECT_EQ(ST_fetch(t, 5.0, 0), c);    // beyond every key: the rightmost
    EXPECT_EQ(ST_fetch(t, -5.0, 0), d);   // below every key: the leftmost
    EXPECT_EQ(ST_fetch(t, 0.75, 0), a);
    ST_reset(t);
}

TEST(SpanTable, DeletingDownToEmpty) {
    spans t;
    ST_init(t);
    Span* s[3];
    for (int i = 0; i < 3; ++i) ST_insert(t, i, 0, s[i] = vertical(t, i));
    ST_delete(t, s[0]);
    EXPECT_EQ(check(t, {s[1], s[2]}), "");
    EXPECT_EQ(ST_fetch(t, -1, 0), s[1]);
    EXPECT_EQ(ST_left(s[1]), nullptr);
    ST_delete(t, s[2]);
    EXPECT_EQ(check(t, {s[1]}), "");
    EXPECT_EQ(ST_right(s[1]), nullptr);
    EXPECT_EQ(ST_fetch(t, 7, 0), s[1]);
    // A second single-span table is unaffected by deleting a foreign span.
    spans other;
    ST_init(other);
    Span* f = vertical(other, 0);
    ST_insert(other, 0, 0, f);
    ST_delete(t, f);
    EXPECT_EQ(check(t, {s[1]}), "");
    ST_delete(t, s[1]);
    EXPECT_EQ(check(t, {}), "");
    EXPECT_EQ(t.root, nullptr);
    ST_reset(other);
    ST_reset(t);
}

TEST(SpanTable, FindVisibleSkipsLinesAndHiddenEdges) {
    spans t;
    ST_init(t);
    Span* s[4];
    const int flags[4] = {SPAN_VISIBLE, SPAN_VISIBLE | SPAN_LINE, 0, SPAN_VISIBLE | SPAN_LINE};
    for (int i = 0; i < 4; ++i) {
        s[i] = vertical(t, i);
        s[i]->flags = flags[i];
        ST_insert(t, i, 0, s[i]);
    }
    EXPECT_EQ(ST_find_visible(s[3]), s[0]);
    EXPECT_EQ(ST_find_visible(s[0]), s[0]);
    EXPECT_EQ(ST_find_visible(nullptr), nullptr);
    s[0]->flags = 0;
    EXPECT_EQ(ST_find_visible(s[3]), nullptr);
    ST_reset(t);
}


// Spans are carved from arena blocks, one cache line each, and the table
// links them by 32-bit references: over several blocks every cell must be
// aligned and distinct, a reference must give back its pointer (and null
// stay null), and a freed cell must be the next one handed out.
TEST(SpanTable, CellsStayAlignedAndReferencesRoundTripAcrossBlocks) {
    spans t;
    ST_init(t);
    for (int round = 0; round < 2; ++round) {
        std::vector<Span*> cells;
        for (int i = 0; i < 1000; ++i) cells.push_back(Span_alloc(t));
        std::vector<Span*> sorted = cells;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(sorted[i]) % 64, 0u) << i;
            if (i > 0) {
                ASSERT_GE(reinterpret_cast<char*>(sorted[i]) - reinterpret_cast<char*>(sorted[i - 1]), 64);
            }
        }
        for (Span* c : cells) {
            Ref<Span> r;
            r = c;
            ASSERT_TRUE(r);
            ASSERT_EQ(r.get(), c);
            ASSERT_TRUE(r == c);
            c->next = r;
            ASSERT_EQ(static_cast<Span*>(c->next), c);
            r = nullptr;
            ASSERT_FALSE(r);
            ASSERT_EQ(r.get(), nullptr);
        }
        Span_free(t, cells[500]);
        Span_free(t, cells[7]);
        EXPECT_EQ(Span_alloc(t), cells[7]);
        EXPECT_EQ(Span_alloc(t), cells[500]);
        ST_reset(t);
    }
}

}  // namespace

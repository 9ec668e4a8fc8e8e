#include "eventq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Events carry 8-byte aligned data pointers: a name becomes one.
void* tag(char c) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(c) << 3); }
char untag(const sweep_event* e) { return static_cast<char>(reinterpret_cast<std::uintptr_t>(e->data) >> 3); }

// Runs a script against a fresh queue: "a1" inserts event a at y = 1,
// "." takes the next event (appending its name to the result), and an
// insert after "." happens while that event is being handled.  At the end
// the queue is drained.
std::string run(const std::vector<std::string>& script) {
    event_queue q;
    eventq_init(q);
    std::string popped;
    for (const std::string& step : script) {
        if (step == ".") {
            sweep_event* e = eventq_next(q);
            popped += e ? untag(e) : '-';
        } else {
            eventq_insert(q, 0.0, std::stod(step.substr(1)), EV_VERTEX, tag(step[0]), nullptr);
        }
    }
    while (sweep_event* e = eventq_next(q)) popped += untag(e);
    eventq_reset(q);
    return popped;
}

TEST(EventQueue, PopOrderTable) {
    struct Case {
        std::vector<std::string> script;
        const char* order;
    };
    const Case cases[] = {
        {{"a3", "b1", "c2"}, "bca"},
        // Equal keys rising: each new event passes its equal parent.
        {{"a1", "b1", "c1"}, "cab"},
        {{"a2", "b1", "c2", "d1"}, "dbac"},
        // An insert while a is handled takes a's slot and sinks past b.
        {{"a1", "b2", ".", "c2"}, "abc"},
        // The only event handled: the insert replaces it.
        {{"a1", ".", "b1", "."}, "ab"},
        {{"a1", ".", "b0"}, "ab"},
        // Two inserts during one handling: the second rises normally.
        {{"a1", "b5", ".", "c4", "d4"}, "adcb"},
        {{".", "a1"}, "-a"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& s : c.script) label += s + " ";
        EXPECT_EQ(run(c.script), c.order) << label;
    }
}

// The heap compares integer keys: their order must be the order of the
// doubles, equal keys for equal y (-0 and +0 too), across signs, zeros,
// subnormals and infinities.
TEST(EventQueue, IntegerKeysOrderAsTheirDoubles) {
    const double inf = std::numeric_limits<double>::infinity();
    const double sub = std::numeric_limits<double>::denorm_min();
    const double ys[] = {-inf, -1e300, -2.0, -1.0 - 1e-15, -1.0, -1e-300, -sub, 0.0,
                         sub,  1e-300, 1.0,  1.0 + 2e-16,  2e-10, 1e6,    1e300, inf};
    for (double a : ys)
        for (double b : ys) {
            EXPECT_EQ(order_key(a) < order_key(b), a < b) << a << " " << b;
            EXPECT_EQ(order_key(a) == order_key(b), a == b) << a << " " << b;
        }
    EXPECT_EQ(order_key(-0.0), order_key(0.0));
    EXPECT_LT(order_key(-0.0), order_key(sub));
    EXPECT_GT(order_key(-0.0), order_key(-sub));
}

TEST(EventQueue, EmptyQueueSetsLazyFlag) {
    event_queue q;
    eventq_init(q);
    EXPECT_EQ(eventq_next(q), nullptr);
    EXPECT_EQ(q.lazy_pop, 1);
    EXPECT_EQ(eventq_next(q), nullptr);
    EXPECT_EQ(q.count, 0);
    eventq_insert(q, 1.0, 2.0, EV_POINT, tag('p'), nullptr);
    EXPECT_EQ(q.count, 1);
    sweep_event* e = eventq_next(q);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->data, tag('p'));
    EXPECT_EQ(e->y, 2.0);
    EXPECT_EQ(e->type, EV_POINT);
    EXPECT_EQ(e->span, nullptr);
    EXPECT_EQ(eventq_fetch(q), e);
    eventq_reset(q);
}

// A crossing keeps its point and both spans; every other event its type,
// data and y.  Crossing records are reused once handed out.
TEST(EventQueue, EventsComeBackWithTheirFields) {
    event_queue q;
    eventq_init(q);
    Span* l = static_cast<Span*>(tag('l'));
    Span* r = static_cast<Span*>(tag('r'));
    eventq_insert(q, 0.25, -0.5, EV_INTERSECT, l, r);
    eventq_insert(q, 9.0, -0.75, EV_LINE_END, tag('e'), nullptr);
    eventq_insert(q, 0.0, -0.0, EV_TEXT, tag('t'), nullptr);
    sweep_event* e = eventq_next(q);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, EV_LINE_END);
    EXPECT_EQ(e->data, tag('e'));
    EXPECT_EQ(e->y, -0.75);
    e = eventq_next(q);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, EV_INTERSECT);
    EXPECT_EQ(e->x, 0.25);
    EXPECT_EQ(e->y, -0.5);
    EXPECT_EQ(e->data, l);
    EXPECT_EQ(e->span, r);
    EXPECT_EQ(eventq_fetch(q), e);
    EXPECT_EQ(e->x, 0.25);
    // The record handed back is taken again by the next crossing.
    eventq_insert(q, 1.0, 1.0, EV_INTERSECT, r, l);
    EXPECT_EQ(q.eventarea.carved(), 1u);
    e = eventq_next(q);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, EV_TEXT);
    EXPECT_EQ(e->data, tag('t'));
    e = eventq_next(q);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, EV_INTERSECT);
    EXPECT_EQ(e->data, r);
    EXPECT_EQ(e->span, l);
    EXPECT_EQ(eventq_next(q), nullptr);
    eventq_reset(q);
}

TEST(EventQueue, GrowsWhenOneSentinelSlotIsLeft) {
    event_queue q;
    eventq_init(q);
    for (int i = 0; i < kEventQueueInitialCapacity - 1; ++i)
        eventq_insert(q, 0, 5000.0 - i, EV_VERTEX, nullptr, nullptr);
    EXPECT_EQ(q.capacity, kEventQueueInitialCapacity);
    EXPECT_TRUE(is_sentinel(q, q.heap[q.count]));
    eventq_insert(q, 0, -1.0, EV_VERTEX, nullptr, nullptr);
    EXPECT_EQ(q.capacity, 2 * kEventQueueInitialCapacity);
    for (int i = q.count; i < q.capacity; ++i) ASSERT_TRUE(is_sentinel(q, q.heap[i]));
    double last = -2;
    int n = 0;
    while (sweep_event* e = eventq_next(q)) {
        EXPECT_LE(last, e->y);
        last = e->y;
        ++n;
    }
    EXPECT_EQ(n, kEventQueueInitialCapacity);
    eventq_reset(q);
}

// A sweep-like workload: events handled in order, each handling inserting
// a few events below it.  The queue must hand them out in non-decreasing y,
// every event exactly once, and reuse the records of handled crossings.
TEST(EventQueue, RandomSweepKeepsOrderAndLosesNothing) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> step(0, 20), fan(0, 3);
    event_queue q;
    eventq_init(q);
    long inserted = 0, handled = 0;
    int peak = 0;
    for (int i = 0; i < 200; ++i, ++inserted) eventq_insert(q, 0, step(rng), EV_INTERSECT, nullptr, nullptr);
    double last = -1;
    while (sweep_event* e = eventq_next(q)) {
        ASSERT_LE(last, e->y);
        last = e->y;
        ++handled;
        peak = std::max(peak, q.count);
        const double y = e->y;
        if (inserted < 20000)
            for (int k = fan(rng); k > 0; --k, ++inserted)
                eventq_insert(q, 0, y + step(rng) * 0.5, EV_INTERSECT, nullptr, nullptr);
    }
    EXPECT_EQ(handled, inserted);
    // Records are reused: no more are made than were ever live at once.
    EXPECT_LE(q.eventarea.carved(), static_cast<std::size_t>(peak) + 4);
    eventq_reset(q);
}

// The placement rules written out literally on a plain array: a sift down
// from the root that stops above the first greater child, a sift up that
// stops below the first smaller parent, the last event moved to the root on
// a pop, the handed-out root replaced by the first insert during its
// handling.  The queue must hand out the very same events in the very same
// order, however many keys are equal.
struct LiteralHeap {
    struct Slot {
        double y;
        int id;
    };
    std::vector<Slot> a;
    bool lazy = false;
    static constexpr double kTop = 1e300;  // stands in for the sentinel

    double y_at(std::size_t i) const { return i < a.size() ? a[i].y : kTop; }
    void sink(Slot e) {
        std::size_t hole = 0, child = 1;
        while (child < a.size()) {
            if (y_at(child) > y_at(child + 1)) ++child;
            if (e.y < a[child].y) break;
            a[hole] = a[child];
            hole = child;
            child = 2 * child + 1;
        }
        a[hole] = e;
    }
    void insert(Slot e) {
        if (lazy && !a.empty()) {
            lazy = false;
            sink(e);
            return;
        }
        lazy = false;
        a.push_back(e);
        std::size_t i = a.size() - 1;
        while (i > 0) {
            const std::size_t parent = (i - 1) / 2;
            if (e.y > a[parent].y) break;
            a[i] = a[parent];
            i = parent;
        }
        a[i] = e;
    }
    int next() {
        if (lazy && !a.empty()) {
            const Slot last = a.back();
            a.pop_back();
            if (!a.empty()) sink(last);
        }
        lazy = true;
        return a.empty() ? -1 : a[0].id;
    }
};

TEST(EventQueue, HandsOutTheOrderOfTheLiteralRulesAmongEqualKeys) {
    for (int seed = 0; seed < 40; ++seed) {
        std::mt19937 rng(seed);
        // Few distinct keys, so that most comparisons meet equal ones; some
        // runs grow past the first capacity.
        std::uniform_int_distribution<int> step(0, 1 + seed % 4), fan(0, seed % 2 ? 3 : 5);
        event_queue q;
        eventq_init(q);
        LiteralHeap ref;
        std::vector<std::uintptr_t> handed, expected;
        int id = 1;
        auto insert = [&](double y) {
            eventq_insert(q, 0, y, EV_VERTEX, reinterpret_cast<void*>(static_cast<std::uintptr_t>(id) << 3), nullptr);
            ref.insert({y, id});
            ++id;
        };
        for (int i = 0; i < 50 + seed * 60; ++i) insert(step(rng));
        for (;;) {
            sweep_event* e = eventq_next(q);
            const int r = ref.next();
            expected.push_back(static_cast<std::uintptr_t>(r < 0 ? 0 : r));
            handed.push_back(e ? reinterpret_cast<std::uintptr_t>(e->data) >> 3 : 0);
            if (e == nullptr || r < 0) break;
            const double y = e->y;
            if (id < 8000)
                for (int k = fan(rng); k > 0; --k) insert(y + step(rng));
        }
        EXPECT_EQ(handed, expected) << "seed " << seed;
        eventq_reset(q);
    }
}

}  // namespace

// The event queue of the hidden-surface sweep: a binary min-heap of events
// keyed by y alone.  Among events with equal y the order is whatever the
// exact placement rules below produce; the sweep relies on that order being
// the same for the same sequence of operations, so no other key is compared.
//
// The root handed out by eventq_next stays in the heap while its event is
// handled (lazy pop): the first event inserted meanwhile takes its slot and
// sinks, saving one sift of the last element.
#pragma once

#include <cstdint>
#include <bit>
#include <cstdlib>

#include "cellarea.h"

struct Span;

enum SweepEventType : int {
    EV_POLYGON = 0,
    EV_VERTEX = 1,
    EV_LINE_START = 2,
    EV_LINE_END = 3,
    EV_POINT = 4,
    EV_INTERSECT = 5,
    EV_TEXT = 6,
};

struct sweep_event {
    double x;
    double y;     // the key of the queue
    void* data;   // the primitive of a start event, else the Span concerned
    Span* span;   // the right-hand Span of an intersection, else null
    int type;     // SweepEventType
};

// A heap slot keeps the event's key beside it, so that sifting compares
// keys without reaching into the event records.  The key is y mapped to an
// integer of the same order (see order_key): an integer comparison is
// quicker than a floating-point one on the sift's chain of dependent steps.
struct event_slot {
    std::int64_t key;
    sweep_event* event;
};

// The integer whose order among such integers is the order of y among
// doubles: equal for equal y (-0 and +0 included), smaller for a smaller y.
// y is never NaN.
constexpr std::int64_t order_key(double y) {
    const auto bits = std::bit_cast<std::int64_t>(y + 0.0);  // -0 becomes +0
    // Negative doubles order backwards by their bits: flip all but the sign.
    return bits >= 0 ? bits : bits ^ INT64_MAX;
}

struct event_queue {
    event_queue() = default;
    event_queue(const event_queue&) = delete;
    event_queue& operator=(const event_queue&) = delete;
    ~event_queue() { release_heap(); }

    // The slot array starts 16 bytes into a 64-byte line, so that the two
    // children of a slot share a cache line (and so do the four
    // grandchildren).
    static event_slot* allocate_heap(int capacity) {
        constexpr std::size_t kLine = 64;
        const std::size_t bytes = (static_cast<std::size_t>(capacity) + 4) * sizeof(event_slot);
        void* raw = std::aligned_alloc(kLine, (bytes + kLine - 1) / kLine * kLine);
        return raw == nullptr ? nullptr : static_cast<event_slot*>(raw) + 1;
    }
    void release_heap() {
        if (heap != nullptr) std::free(heap - 1);
        heap = nullptr;
    }

    event_slot* heap = nullptr;
    int capacity = 0;
    int count = 0;
    // Fills every slot at or beyond count, so the right child of any node
    // can always be read.  Its key is +infinity, above every finite y.
    sweep_event sentinel{};
    int lazy_pop = 0;
    CellArea<sweep_event> eventarea{"event"};
};

constexpr int kEventQueueInitialCapacity = 2046;

void eventq_init(event_queue& q);
void eventq_insert(event_queue& q, double x, double y, int type, void* data, Span* span);
// Completes the previous pop, then hands out the root (it stays in place
// until the next call) or null when the queue is empty.
sweep_event* eventq_next(event_queue& q);
sweep_event* eventq_fetch(const event_queue& q);
// Gives a handled event record back for reuse.
inline void eventq_recycle(event_queue& q, sweep_event* e) { q.eventarea.give(e); }
void eventq_reset(event_queue& q);

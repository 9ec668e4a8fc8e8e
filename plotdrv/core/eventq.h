// The event queue of the hidden-surface sweep: a binary min-heap of events
// keyed by y alone.  Among events with equal y the order is whatever the
// exact placement rules below produce; the sweep relies on that order being
// the same for the same sequence of operations, so no other key is compared.
//
// The root handed out by eventq_next stays in the heap while its event is
// handled (lazy pop): the first event inserted meanwhile takes its slot and
// sinks, saving one sift of the last element.  The event handed out is a
// copy kept in the queue, valid until the next eventq_next or eventq_fetch.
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

// An event as the sweep handles it.  Only a crossing keeps x and the right
// span: every other event takes its point from its primitive (the first
// vertex of a start event, the end vertex of a vertex or line end event), so
// it needs no record of its own and x stays 0.
struct sweep_event {
    double x;
    double y;     // the key of the queue
    void* data;   // the primitive of a start event, else the Span concerned
    Span* span;   // the right-hand Span of an intersection, else null
    int type;     // SweepEventType
};

// What a crossing waits in the queue with.
struct crossing {
    double x, y;
    Span* left;
    Span* right;
};

// A heap slot keeps the event's key beside it, so that sifting compares
// keys without reaching into any record.  The key is y mapped to an integer
// of the same order (see order_key): an integer comparison is quicker than a
// floating-point one on the sift's chain of dependent steps.  The item is
// the event's data pointer (a crossing's record for an intersection) with
// the event type in its three low bits: every record is 8-byte aligned.
struct event_slot {
    std::int64_t key;
    std::uintptr_t item;
};

constexpr std::uintptr_t kItemType = 7;
inline int item_type(std::uintptr_t item) { return static_cast<int>(item & kItemType); }
inline void* item_pointer(std::uintptr_t item) { return reinterpret_cast<void*>(item & ~kItemType); }

// The integer whose order among such integers is the order of y among
// doubles: equal for equal y (-0 and +0 included), smaller for a smaller y.
// y is never NaN.
constexpr std::int64_t order_key(double y) {
    const auto bits = std::bit_cast<std::int64_t>(y + 0.0);  // -0 becomes +0
    // Negative doubles order backwards by their bits: flip all but the sign.
    return bits >= 0 ? bits : bits ^ INT64_MAX;
}

// The y of a key (a y of -0 comes back as +0).
constexpr double key_y(std::int64_t key) { return std::bit_cast<double>(key >= 0 ? key : key ^ INT64_MAX); }

struct event_queue {
    event_queue() = default;
    event_queue(const event_queue&) = delete;
    event_queue& operator=(const event_queue&) = delete;
    ~event_queue() { release_heap(); }

    // Slots of a heap of this capacity: the sifts read keys ahead, up to two
    // slots past the capacity.
    static constexpr int slots_for(int capacity) { return capacity + 2; }
    // The slot array starts 16 bytes into a 64-byte line, so that the two
    // children of a slot share a cache line (and so do the four
    // grandchildren).
    static event_slot* allocate_heap(int capacity) {
        constexpr std::size_t kLine = 64;
        const std::size_t bytes = (static_cast<std::size_t>(slots_for(capacity)) + 1) * sizeof(event_slot);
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
    // The event handed out last, decoded from its slot.
    sweep_event current{};
    // Records of the crossings waiting in the queue.  A crossing's record
    // goes back as soon as it is handed out (its fields are copied into
    // `current`), so the next crossing reuses it while it is still cached.
    CellArea<crossing> eventarea{"event"};
};

constexpr int kEventQueueInitialCapacity = 2046;

void eventq_init(event_queue& q);
void eventq_insert(event_queue& q, double x, double y, int type, void* data, Span* span);
// Completes the previous pop, then hands out the root (it stays in place
// until the next call) or null when the queue is empty.
sweep_event* eventq_next(event_queue& q);
// The root event without any change (decoded into the queue's current
// event), or null when the queue is empty.
sweep_event* eventq_fetch(event_queue& q);
// Whether a slot holds the sentinel.
inline bool is_sentinel(const event_queue& q, const event_slot& s) {
    return item_pointer(s.item) == &q.sentinel;
}
void eventq_reset(event_queue& q);

#include "eventq.h"

#include <cstdlib>
#include <limits>

#include "errors.h"

namespace {

// Puts e into the hole at the root and lets it sink: it stops above the
// first child whose y exceeds its own, so an equal y lets it pass.
void sink_from_root(event_queue& q, event_slot e) {
    int hole = 0;
    int child = 1;
    while (child < q.count) {
        // The smaller child, chosen without a branch (the choice is a coin
        // toss that a predictor cannot learn).
        child += q.heap[child].y > q.heap[child + 1].y;
        if (e.y < q.heap[child].y) break;
        q.heap[hole] = q.heap[child];
        hole = child;
        child = 2 * child + 1;
    }
    q.heap[hole] = e;
}

event_slot sentinel_slot(event_queue& q) { return {q.sentinel.y, &q.sentinel}; }

void grow(event_queue& q) {
    const int cap = q.capacity * 2;
    void* p = std::realloc(q.heap, static_cast<std::size_t>(cap) * sizeof(event_slot));
    if (p == nullptr) userror("Error in nyra-eventq_insert:realloc - out of memory");
    q.heap = static_cast<event_slot*>(p);
    for (int i = q.capacity; i < cap; ++i) q.heap[i] = sentinel_slot(q);
    q.capacity = cap;
}

}  // namespace

void eventq_init(event_queue& q) {
    q.capacity = kEventQueueInitialCapacity;
    q.sentinel = sweep_event{0.0, std::numeric_limits<double>::infinity(), nullptr, nullptr, 0};
    std::free(q.heap);
    q.heap = static_cast<event_slot*>(std::malloc(static_cast<std::size_t>(q.capacity) * sizeof(event_slot)));
    if (q.heap == nullptr) {
        q.capacity = 0;
        userror("Error in nyra-malloc - out of memory");
    }
    q.count = 0;
    for (int i = 0; i < q.capacity; ++i) q.heap[i] = sentinel_slot(q);
    q.eventarea.release();
    q.lazy_pop = 0;
}

void eventq_insert(event_queue& q, double x, double y, int type, void* data, Span* span) {
    sweep_event* e = q.eventarea.take();
    *e = sweep_event{x, y, data, span, type};
    if (q.lazy_pop && q.count > 0) {
        // The event handed out last is still at the root: the new one takes
        // its slot.
        q.lazy_pop = 0;
        sink_from_root(q, {y, e});
        return;
    }
    q.lazy_pop = 0;
    if (q.count == q.capacity - 1) grow(q);
    int i = q.count++;
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (y > q.heap[parent].y) break;
        q.heap[i] = q.heap[parent];
        i = parent;
    }
    q.heap[i] = {y, e};
}

sweep_event* eventq_next(event_queue& q) {
    if (q.lazy_pop && q.count > 0) {
        --q.count;
        const event_slot last = q.heap[q.count];
        q.heap[q.count] = sentinel_slot(q);
        if (q.count > 0) sink_from_root(q, last);
        else q.heap[0] = sentinel_slot(q);
    }
    q.lazy_pop = 1;
    return q.count >= 1 ? q.heap[0].event : nullptr;
}

sweep_event* eventq_fetch(const event_queue& q) { return q.count == 0 ? nullptr : q.heap[0].event; }

void eventq_reset(event_queue& q) {
    q.eventarea.release();
    std::free(q.heap);
    q.heap = nullptr;
    q.capacity = 0;
    q.count = 0;
    q.lazy_pop = 0;
}

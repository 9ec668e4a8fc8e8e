#include "eventq.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "errors.h"

namespace {

// Both sinks below follow the path of smaller children down from the root
// (the right child only when its key is strictly smaller), which is a chain
// of dependent steps: each level's choice gives the next level's address.
// To keep memory off that chain, each level also reads the keys of its four
// grandchildren (one cache line: the slots start 16 bytes into a line), so
// the next level chooses between keys already at hand, without a branch.
// Children on the last level have no grandchildren to read: their level is
// finished without reading ahead.  The read-ahead reaches at most the slot
// after the last event, which is the sentinel, plus two: the array has that
// room, filled with the sentinel too.

// Puts e into the hole at the root and lets it sink: it stops above the
// first child whose y exceeds its own, so an equal y lets it pass.  Used for
// an event inserted while the root is handled.
void sink_from_root(event_queue& q, event_slot e) {
    event_slot* const heap = q.heap;
    const std::size_t n = static_cast<std::size_t>(q.count);
    std::size_t hole = 0;
    std::size_t child = 1;
    if (child < n) {
        std::int64_t left = heap[1].key, right = heap[2].key;
        for (;;) {
            const std::size_t next = 2 * child + 1;
            const std::size_t go_right = left > right;
            if (next >= n) {
                if (!(e.key < (go_right ? right : left))) {
                    child += go_right;
                    heap[hole] = heap[child];
                    hole = child;
                }
                break;
            }
            const event_slot* g = heap + next;
            const std::int64_t g0 = g[0].key, g1 = g[1].key, g2 = g[2].key, g3 = g[3].key;
            if (e.key < (go_right ? right : left)) break;
            child += go_right;
            heap[hole] = heap[child];
            hole = child;
            child = 2 * child + 1;
            // The chosen child's children: g2, g3 when it is the right one.
            const std::int64_t m = -static_cast<std::int64_t>(go_right);
            left = g0 ^ ((g0 ^ g2) & m);
            right = g1 ^ ((g1 ^ g3) & m);
        }
    }
    heap[hole] = e;
}

// The same placement for the last event moved to the root, which usually
// belongs near the bottom: the hole first runs down the path of smaller
// children to the bottom, then e rises back while the event above it has a
// greater y.  Keys never decrease along that path, so e ends exactly where
// sinking from the root would leave it (below every equal key), with one
// comparison fewer per level.  Here only the choices are needed: both
// grandchild pairs are compared ahead and the next choice is picked from
// the two.
void sink_last_from_root(event_queue& q, event_slot e) {
    event_slot* const heap = q.heap;
    const std::size_t n = static_cast<std::size_t>(q.count);
    std::size_t hole = 0;
    std::size_t child = 1;
    if (child < n) {
        std::size_t go_right = heap[1].key > heap[2].key;
        for (;;) {
            const std::size_t next = 2 * child + 1;
            if (next >= n) {
                child += go_right;
                heap[hole] = heap[child];
                hole = child;
                break;
            }
            const event_slot* g = heap + next;
            const std::size_t under_left = g[0].key > g[1].key, under_right = g[2].key > g[3].key;
            child += go_right;
            heap[hole] = heap[child];
            hole = child;
            child = 2 * child + 1;
            go_right = under_left ^ ((under_left ^ under_right) & -go_right);
        }
    }
    while (hole > 0) {
        const std::size_t parent = (hole - 1) / 2;
        if (heap[parent].key <= e.key) break;
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = e;
}

constexpr std::int64_t kSentinelKey = order_key(std::numeric_limits<double>::infinity());

event_slot sentinel_slot(event_queue& q) { return {kSentinelKey, reinterpret_cast<std::uintptr_t>(&q.sentinel)}; }

// Decodes the root slot into the queue's current event.
sweep_event* decode_root(event_queue& q) {
    const event_slot& root = q.heap[0];
    const int type = item_type(root.item);
    if (type == EV_INTERSECT) {
        const auto* c = static_cast<const crossing*>(item_pointer(root.item));
        q.current = sweep_event{c->x, c->y, c->left, c->right, EV_INTERSECT};
    } else {
        q.current = sweep_event{0.0, key_y(root.key), item_pointer(root.item), nullptr, type};
    }
    return &q.current;
}

void grow(event_queue& q) {
    const int cap = q.capacity * 2;
    event_slot* p = event_queue::allocate_heap(cap);
    if (p == nullptr) userror("Error in nyra-eventq_insert:realloc - out of memory");
    std::memcpy(p, q.heap, static_cast<std::size_t>(q.capacity) * sizeof(event_slot));
    q.release_heap();
    q.heap = p;
    for (int i = q.capacity; i < event_queue::slots_for(cap); ++i) q.heap[i] = sentinel_slot(q);
    q.capacity = cap;
}

}  // namespace

void eventq_init(event_queue& q) {
    q.capacity = kEventQueueInitialCapacity;
    q.sentinel = sweep_event{0.0, std::numeric_limits<double>::infinity(), nullptr, nullptr, 0};
    q.release_heap();
    q.heap = event_queue::allocate_heap(q.capacity);
    if (q.heap == nullptr) {
        q.capacity = 0;
        userror("Error in nyra-malloc - out of memory");
    }
    q.count = 0;
    for (int i = 0; i < event_queue::slots_for(q.capacity); ++i) q.heap[i] = sentinel_slot(q);
    q.eventarea.release();
    q.lazy_pop = 0;
}

void eventq_insert(event_queue& q, double x, double y, int type, void* data, Span* span) {
    std::uintptr_t e;
    if (type == EV_INTERSECT) {
        crossing* c = q.eventarea.take();
        *c = crossing{x, y, static_cast<Span*>(data), span};
        e = reinterpret_cast<std::uintptr_t>(c) | static_cast<std::uintptr_t>(type);
    } else {
        e = reinterpret_cast<std::uintptr_t>(data) | static_cast<std::uintptr_t>(type);
    }
    const std::int64_t key = order_key(y);
    if (q.lazy_pop && q.count > 0) {
        // The event handed out last is still at the root: the new one takes
        // its slot.
        q.lazy_pop = 0;
        sink_from_root(q, {key, e});
        return;
    }
    q.lazy_pop = 0;
    if (q.count == q.capacity - 1) grow(q);
    event_slot* const heap = q.heap;
    std::size_t i = static_cast<std::size_t>(q.count++);
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (key > heap[parent].key) break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = {key, e};
}

sweep_event* eventq_next(event_queue& q) {
    if (q.lazy_pop && q.count > 0) {
        --q.count;
        const event_slot last = q.heap[q.count];
        q.heap[q.count] = sentinel_slot(q);
        if (q.count > 0) sink_last_from_root(q, last);
        else q.heap[0] = sentinel_slot(q);
    }
    q.lazy_pop = 1;
    if (q.count < 1) return nullptr;
    // The next event to be handled is one of the root's children or one
    // inserted meanwhile: start fetching the children's records now.
    __builtin_prefetch(item_pointer(q.heap[1].item));
    __builtin_prefetch(item_pointer(q.heap[2].item));
    sweep_event* e = decode_root(q);
    // The root stays in its slot until the next insert or pop, but its
    // crossing record is not read again.
    if (e->type == EV_INTERSECT) q.eventarea.give(static_cast<crossing*>(item_pointer(q.heap[0].item)));
    return e;
}

sweep_event* eventq_fetch(event_queue& q) {
    if (q.count == 0) return nullptr;
    // The root handed out last has been decoded already (and its crossing
    // record given back).
    return q.lazy_pop ? &q.current : decode_root(q);
}

void eventq_reset(event_queue& q) {
    q.eventarea.release();
    q.release_heap();
    q.capacity = 0;
    q.count = 0;
    q.lazy_pop = 0;
}

/*
 * Places the records of a scene in its Area and sets them up empty, for the scene builder to fill
 * in and link. Vertices, lines and polygons are reached through 32-bit references, so they go
 * through record_bytes, which also sets the base those references count from. The other records
 * are linked by plain pointers and take their bytes directly. Nothing is released singly.
 */
#include "scene.h"

#include <cstdint>
#include <new>

#include "driver.h"

namespace {
// `count` null vertex pointers placed at `at`.
scene_vertex** pointer_array(unsigned char* at, int count) {
    auto** v = reinterpret_cast<scene_vertex**>(at);
    for (int i = 0; i < count; ++i) new (v + i) scene_vertex*(nullptr);
    return v;
}

// Rounds up to a multiple of 8: 20 becomes 24, and 24 stays 24.
constexpr std::size_t round8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// Storage for a record that others reference by offset: the references'
// base is the arena's, whose first request has been served by now.
void* record_bytes(Area* area, std::size_t bytes) {
    void* p = area_bytes(area, bytes);
    cell_detail::base = arena_detail::base;
    return p;
}
}  // namespace

scene* new_scene(Area* area) { return new (area_bytes(area, sizeof(scene))) scene{}; }

scene_vertex* new_vertex(Area* area, double x, double y, double z) {
    return new (record_bytes(area, sizeof(scene_vertex))) scene_vertex{x, y, z};
}

scene_point* new_point(Area* area) {
    return new (area_bytes(area, sizeof(scene_point))) scene_point{};
}

scene_line* new_line(Area* area) { return new (record_bytes(area, sizeof(scene_line))) scene_line{}; }

scene_text* new_text(Area* area) { return new (area_bytes(area, sizeof(scene_text))) scene_text{}; }

scene_polygon* new_polygon(Area* area, int room) {
    static_assert(sizeof(scene_polygon) % alignof(Ref<scene_vertex>) == 0);
    // Record and references come from one request, because scene_polygon::v() expects the
    // references directly behind the record.
    auto* raw = static_cast<unsigned char*>(record_bytes(
        area, sizeof(scene_polygon) + static_cast<std::size_t>(room) * sizeof(Ref<scene_vertex>)));
    auto* p = new (raw) scene_polygon{};
    auto* v = reinterpret_cast<Ref<scene_vertex>*>(raw + sizeof(scene_polygon));
    for (int i = 0; i < room; ++i) new (v + i) Ref<scene_vertex>{}; // null
    p->n = room;
    return p;
}

vertex_list* new_vertex_list(Area* area, scene* sc, int count) {
    // The rounding keeps the pointer array behind the record on an 8-byte boundary.
    const std::size_t head = round8(sizeof(vertex_list));
    auto* raw = static_cast<unsigned char*>(
        area_bytes(area, head + static_cast<std::size_t>(count) * sizeof(scene_vertex*)));
    auto* list = new (raw) vertex_list{};
    list->count = count;
    list->v = pointer_array(raw + head, count);
    if (sc->vtail == nullptr)
        sc->vhead = list;
    else
        sc->vtail->next = list;
    sc->vtail = list;
    return list;
}

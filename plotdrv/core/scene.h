// Scene records: what the scene builder makes of one frame of a plot.  Every
// record is taken from the scene Area (zeroed, doubles 8-byte aligned), so a
// field nobody sets is 0.  Vertices are transformed in place by the view
// transforms; the visibility sweep reads and extends lines and polygons.
//
// The scene Area lies in the arena, so lines and polygons, of which a
// surface has hundreds of thousands, link to each other, to their vertices
// and to the sweep's spans through 32-bit references (Ref): the records are
// smaller by a third, and the sweep, which visits each several times in an
// order unlike that of their storage, reads fewer cache lines.
#pragma once

#include <cstdint>

#include "cellarea.h"
#include "device.h"

struct Area;
struct Span;  // an edge cut by the sweep line, owned by the visibility sweep

struct scene_vertex {
    double x, y, z;
};

// One array of vertex pointers in a scene's chain; a null entry is an
// undefined vertex.  Every vertex of a frame lies in exactly one array.
struct vertex_list {
    std::int32_t count;
    vertex_list* next;
    scene_vertex** v;  // count entries, stored right after the record
};

struct scene_point {
    scene_vertex* v;
    scene_point* next;
    Colour colour;
};

// The sweep takes a line's depths from its two vertices when it compares
// it with a polygon, so that the records of a surface's many lines stay
// small.  Aligned to 8 bytes as every record the sweep queues (its event
// queue keeps the event type in a record address's three low bits).
struct alignas(8) scene_line {
    Ref<scene_vertex> v1;
    Ref<scene_vertex> v2;
    Ref<Span> span;  // written by the sweep
    Ref<scene_line> next;
    Colour colour;
};
static_assert(sizeof(scene_line) == 24);

// The 32-bit fields come last, so that the record has no padding.  Its
// vertices follow it in the same storage: n references (fewer than were
// made room for once the clipper or the sweep has dropped some).  The
// sweep reaches the right boundary edge through the left one (right_edge).
struct scene_polygon {
    double a, b, c;     // plane: depth at (x, y) is a x + b y + c (sweep)
    double zmin, zmax;  // depth range of the vertices (sweep)
    Ref<scene_polygon> next;
    Ref<Span> left;   // left boundary edge while the sweep crosses the polygon, else null
    std::int32_t n;     // vertex count
    Colour colour;

    Ref<scene_vertex>* v() { return reinterpret_cast<Ref<scene_vertex>*>(this + 1); }
    const Ref<scene_vertex>* v() const { return reinterpret_cast<const Ref<scene_vertex>*>(this + 1); }
};
static_assert(sizeof(scene_polygon) == 56 && alignof(scene_polygon) == 8);

struct scene_text {
    scene_vertex* v;
    scene_text* next;
    std::uint16_t align;  // ALIGNLEFT | ALIGNRIGHT | ALIGNBELOW | ALIGNABOVE
    std::uint16_t font;   // index into the plot's font table, 0 the device default
    const char* text;
    Colour colour;
};

struct scene {
    scene* next;  // frame order
    std::int32_t npoints, nlines, npolygons, ntexts;
    vertex_list* vhead;
    vertex_list* vtail;
    scene_text* texts;
    scene_point* points;
    scene_line* lines;
    scene_polygon* polygons;
};

// Records from the scene Area, zeroed.
scene* new_scene(Area* area);
scene_vertex* new_vertex(Area* area, double x, double y, double z);
scene_point* new_point(Area* area);
scene_line* new_line(Area* area);
scene_text* new_text(Area* area);
// A polygon with room for `room` vertices (null references); its count n is
// set to room.
scene_polygon* new_polygon(Area* area, int room);
// A vertex array of `count` null entries, appended to the scene's chain.
vertex_list* new_vertex_list(Area* area, scene* sc, int count);

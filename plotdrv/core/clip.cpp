/*
 * Cuts vertices, lines and polygons against up to six planes, working from the signed distance of
 * a vertex to each plane, where negative means outside. The box, the polygon in progress and the
 * list of created vertices all sit in the one file-level state, so only one frame and one polygon
 * can be in hand at a time. clip_init loads the box and opens the list, the clip calls add to it,
 * and clip_end turns it into the scene's array and gives its area back.
 */
#include "clip.h"

#include <algorithm>
#include <vector>

#include "area.h"
#include "driver.h"
#include "plotrec.h"

namespace {
constexpr int kPlanes = 6;

struct Created {
    scene_vertex* v;
    Created* next;
};

// The first and last vertex that reached this plane, with their distances. A null first marks a
// plane that nothing has reached yet.
struct PlaneState {
    scene_vertex* first;
    double dfirst;
    scene_vertex* last;
    double dlast;
};

struct ClipState {
    bool active = false;
    int first_plane = 2;
    double xmin, ymin, zmin, xmax, ymax, zmax;
    Area* list_area = nullptr;  // "clip-list": the created-vertex list
    Created* created = nullptr;
    int ncreated = 0;
    // The polygon being clipped.
    Area* area = nullptr;
    PlaneState plane[kPlanes];
    std::vector<scene_vertex*> out;
    bool made_vertex = false;
} st;

double distance(const scene_vertex* p, int plane) {
    switch (plane) {
    case 0: return p->z - st.zmin;
    case 1: return st.zmax - p->z;
    case 2: return p->x - st.xmin;
    case 3: return st.xmax - p->x;
    case 4: return p->y - st.ymin;
    default: return st.ymax - p->y;
    }
}

// Bit i is set when p is outside plane i; a vertex exactly on a plane counts as inside. With
// first_plane at 2, d[0] and d[1] are left unset.
int outcode(const scene_vertex* p, double d[kPlanes]) {
    int code = 0;
    for (int i = st.first_plane; i < kPlanes; ++i) {
        d[i] = distance(p, i);
        if (d[i] < 0) code |= 1 << i;
    }
    return code;
}

scene_vertex* created_vertex(Area* area, double x, double y, double z) {
    scene_vertex* v = new_vertex(area, x, y, z);
    auto* node = new (area_bytes(st.list_area, sizeof(Created))) Created{v, st.created};
    st.created = node;
    ++st.ncreated;
    return v;
}

// The point a + t (b - a), remembered as a created vertex.
scene_vertex* between(const scene_vertex* a, const scene_vertex* b, double t) {
    return created_vertex(st.area, a->x + t * (b->x - a->x), a->y + t * (b->y - a->y),
                          a->z + t * (b->z - a->z));
}

// A zero d is no crossing, but a zero dother is, so an edge that touches the plane is cut in one
// direction only.
bool crosses(double d, double dother) { return (d > 0 && dother <= 0) || (d < 0 && dother >= 0); }

// Passes one vertex through plane i and hands what survives to plane i + 1, so the outline needs
// no buffer between planes. The cut goes on before p itself, which keeps the outline in order.
void feed(scene_vertex* p, int i) {
    if (i == kPlanes) {
        st.out.push_back(p);
        return;
    }
    PlaneState& ps = st.plane[i];
    const double d = distance(p, i);
    if (ps.first == nullptr) {
        ps.first = p;
        ps.dfirst = d;
    } else if (crosses(d, ps.dlast)) {
        // With d = -1 and dlast = 3, t is -1 / -4 = 0.25, a quarter of the way from p back to the
        // previous vertex.
        scene_vertex* cut = between(p, ps.last, d / (d - ps.dlast));
        st.made_vertex = true;
        feed(cut, i + 1);
    }
    ps.last = p;
    ps.dlast = d;
    if (d >= 0) feed(p, i + 1);
}
}  // namespace

void clip_init(PlotData* plot) {
    st.active = plot->view != nullptr;
    st.first_plane = plot->dimension == 3 ? 0 : 2;
    if (!st.active) return;
    st.xmin = plot->view[0];
    st.ymin = plot->view[1];
    st.zmin = plot->view[2];
    st.xmax = plot->view[3];
    st.ymax = plot->view[4];
    st.zmax = plot->view[5];
    st.list_area = take_area(0, "clip-list");
    st.created = nullptr;
    st.ncreated = 0;
}

scene_vertex* clip_vertex(scene_vertex* v) {
    if (!st.active) return v;
    double d[kPlanes];
    return outcode(v, d) == 0 ? v : nullptr;
}

scene_line* clip_line(scene_line* line, Area* area) {
    if (!st.active) return line;
    double d1[kPlanes], d2[kPlanes];
    const int a = outcode(line->v1, d1), b = outcode(line->v2, d2);
    if (a & b) return nullptr;
    if ((a | b) == 0) return line;
    double tin = 0, tout = 1;
    for (int i = st.first_plane; i < kPlanes; ++i) {
        if (((a | b) & (1 << i)) == 0) continue;
        // The two distances differ here: a shared outside bit has already returned, so exactly one
        // end is negative. With d1 = -1 and d2 = 3 the line enters at t = 0.25.
        const double t = d1[i] / (d1[i] - d2[i]);
        if (d1[i] < 0)
            tin = std::max(tin, t);
        else
            tout = std::min(tout, t);
    }
    if (tout <= tin) return nullptr;
    st.area = area;
    const scene_vertex* p1 = line->v1;
    const scene_vertex* p2 = line->v2;
    scene_vertex* n1 = a != 0 ? between(p1, p2, tin) : line->v1;
    scene_vertex* n2 = b != 0 ? between(p1, p2, tout) : line->v2;
    line->v1 = n1;
    line->v2 = n2;
    return line;
}

scene_polygon* clip_polygon(scene_polygon* poly, Area* area) {
    if (!st.active) return poly;
    st.area = area;
    for (PlaneState& ps : st.plane) ps = {};
    st.out.clear();
    st.made_vertex = false;
    for (int i = 0; i < poly->n; ++i) feed(poly->v()[i], st.first_plane);
    // Closes the outline at each plane with the edge from last to first. The order must ascend,
    // because a closing cut at plane i can change the last vertex of the planes after it.
    for (int i = st.first_plane; i < kPlanes; ++i) {
        PlaneState& ps = st.plane[i];
        if (ps.first == nullptr) break;
        if (crosses(ps.dfirst, ps.dlast)) {
            scene_vertex* cut = between(ps.first, ps.last, ps.dfirst / (ps.dfirst - ps.dlast));
            st.made_vertex = true;
            feed(cut, i + 1);
        }
    }
    if (st.out.empty()) return nullptr;
    // Without a cut no vertex was dropped either, so the polygon is already right.
    if (!st.made_vertex) return poly;
    const int count = static_cast<int>(st.out.size());
    if (count > poly->n) {  // n is still the room it was made with
        scene_polygon* bigger = new_polygon(area, count);
        bigger->colour = poly->colour;
        poly = bigger;
    }
    poly->n = count;
    std::copy(st.out.begin(), st.out.end(), poly->v());
    return poly;
}

void clip_end(PlotData*, scene* sc, Area* area) {
    if (!st.active) return;
    vertex_list* list = new_vertex_list(area, sc, st.ncreated);
    int i = 0;
    // Only the pointers move into the array, which must happen before the area holding the list
    // nodes is given back.
    for (Created* c = st.created; c != nullptr; c = c->next) list->v[i++] = c->v;
    give_area(st.list_area);
    st.list_area = nullptr;
    st.created = nullptr;
    st.ncreated = 0;
}

// The plot structure parser: a PLOT or PLOT3D structure from the kernel
// becomes the plot records, which go to a driver.
#include "plot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "output.h"
#include "plotlink.h"
#include "plotparse.h"
#include "printsettings.h"
#include "safefile.h"
#include "settings.h"

namespace {

// The bounding box of the defined points seen so far.
struct BoxAcc {
    // While this is false the zeros in b are not an extent, so callers test it before they use the
    // box and leave the object out.
    bool any = false;
    // Lowest and highest value per axis in pairs: x at 0 and 1, y at 2 and 3, z at 4 and 5.
    double b[6] = {};

    // The first point sets both ends on each axis, since comparing with the initial zeros would
    // pull the box to the origin. Adding (5,2,0) and then (7,1,0) gives {5,7,1,2,0,0}.
    void add(double x, double y, double z) {
        const double p[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            if (!any || p[i] < b[2 * i]) b[2 * i] = p[i];
            if (!any || p[i] > b[2 * i + 1]) b[2 * i + 1] = p[i];
        }
        // Set after the loop, so that all three axes of the first point are taken unconditionally.
        any = true;
    }
    // A null vertex stands for an undefined point: it keeps its place in the caller's list but
    // does not widen the box.
    void add(const PlotVertex* v) {
        if (v != nullptr) add(v->x, v->y, v->z);
    }
};

// A new object of the type with the box, appended to the plot's last frame.
PlotObject* new_object(PlotData* plot, std::int32_t type, const BoxAcc& box) {
    auto* o = plot_new<PlotObject>(plot->area);
    o->type = type;
    std::memcpy(o->box, box.b, sizeof o->box);
    // The object joins the frame before its data pointer is set, so the caller fills in data next
    // and handles the options last.
    plot_append_object(plot, o);
    return o;
}

// Arguments first .. last of the call are the object's options.
void object_options(PlotData* plot, PlotObject* o, DAG args, Word first, std::int64_t n) {
    // A first beyond the last argument means no options, and the loop does not run. The count n is
    // passed through to the option handler: points for POINTS, pieces for CURVES and POLYGONS,
    // values for GRID, 1 for TEXT.
    for (Word i = first; i <= plot_nargs(args); ++i)
        plot_object_options(plot, o, plot_arg(args, i), static_cast<int>(n));
}

// The name FAIL marks an undefined point or value, which is kept as a gap instead of being
// refused.
bool is_fail(const Word* d) { return spelled(d, "FAIL"); }

// The vertices of the pointer list, copied into the plot's area.
PlotVertex** area_vertices(PlotData* plot, const std::vector<PlotVertex*>& vs) {
    if (vs.empty()) return nullptr;
    // The caller's vector is gone when its handler returns, so the pointers move to an array that
    // lasts as long as the area. The vertices themselves are not duplicated.
    auto** a = plot_array<PlotVertex*>(plot->area, static_cast<std::int64_t>(vs.size()));
    std::copy(vs.begin(), vs.end(), a);
    return a;
}

// ------------------------------------------------------------ objects

void plot_obj_points(PlotData* plot, DAG args) {
    const Word nargs = plot_nargs(args);
    // Counts the leading arguments that are points; the first argument that is neither a list nor
    // FAIL starts the options. With two lists, a FAIL and a COLOUR call, n is 3 and the options
    // begin at argument 4.
    Word n = 0;
    while (n < nargs && (has_type(plot_arg(args, n + 1), LIST) || is_fail(plot_arg(args, n + 1)))) ++n;
    std::vector<PlotVertex*> vs;
    BoxAcc box;
    for (Word i = 1; i <= n; ++i) {
        vs.push_back(plot_val_vertex(plot, plot_arg(args, i)));
        box.add(vs.back());
    }
    // With no defined point there is no box to give the object, so nothing is appended and its
    // options are not looked at either.
    if (!box.any) return;
    PlotObject* o = new_object(plot, PLOT_POINTS, box);
    auto* d = plot_new<PlotPointsData>(plot->area);
    // Undefined points are counted too, because their null entries remain in the vertex array.
    d->n = static_cast<std::int32_t>(n);
    d->vertices = area_vertices(plot, vs);
    o->data.points = d;
    object_options(plot, o, args, n + 1, n);
}

// CURVES and POLYGONS: each leading list argument is one piece.
void pieces_object(PlotData* plot, DAG args, std::int32_t type) {
    const Word nargs = plot_nargs(args);
    // Here a bare FAIL ends the run of pieces; an undefined point has to stand inside one of the
    // lists.
    Word k = 0;
    while (k < nargs && has_type(plot_arg(args, k + 1), LIST)) ++k;
    std::vector<PlotVertex*> vs;
    vs.reserve(500);
    // The vertices of all pieces go into one flat list, and counts remembers how many belong to
    // each piece so that it can be divided again below.
    std::vector<std::int32_t> counts;
    BoxAcc box;
    for (Word i = 1; i <= k; ++i) {
        DAG items = plot_list_items(plot_arg(args, i));
        const Word c = plot_nargs(items);
        for (Word j = 1; j <= c; ++j) {
            vs.push_back(plot_val_vertex(plot, plot_arg(items, j)));
            box.add(vs.back());
        }
        counts.push_back(static_cast<std::int32_t>(c));
    }
    if (!box.any) return;
    PlotObject* o = new_object(plot, type, box);
    auto* d = plot_new<PlotCurvesData>(plot->area);
    d->n = static_cast<std::int32_t>(vs.size());
    d->k = static_cast<std::int32_t>(k);
    d->vertices = area_vertices(plot, vs);
    // Runs on across the pieces, since the indices refer to the shared vertex array. Pieces of 3
    // and 2 vertices get the indices 0, 1, 2 and 3, 4.
    std::int32_t next_index = 0;
    // The tail of the piece list; linking behind it keeps the pieces in argument order.
    PlotPiece* last = nullptr;
    for (std::int32_t c : counts) {
        auto* piece = plot_new<PlotPiece>(plot->area);
        piece->count = c;
        // An empty piece still gets its record, with count 0, so that the list has k entries; it
        // just gets no index array.
        if (c > 0) piece->indices = plot_array<std::int32_t>(plot->area, c);
        for (std::int32_t j = 0; j < c; ++j) piece->indices[j] = next_index++;
        (last == nullptr ? d->pieces : last->next) = piece;
        last = piece;
    }
    o->data.curves = d;
    // The count given to the options is the number of pieces, not of vertices.
    object_options(plot, o, args, k + 1, k);
}

void plot_obj_curves(PlotData* plot, DAG args) { pieces_object(plot, args, PLOT_CURVES); }
void plot_obj_polygons(PlotData* plot, DAG args) { pieces_object(plot, args, PLOT_POLYGONS); }

void plot_obj_mesh(PlotData* plot, DAG args) {
    // A MESH without arguments is dropped quietly, while an empty list as its argument is refused
    // below.
    if (plot_nargs(args) == 0) return;
    // The code after a call of bad goes on to use the values just refused, so it depends on
    // plot_fail not returning.
    auto bad = [] { plot_fail("Error in nyra-plot: MESH must be a list of lists of vertices\n"); };
    DAG rows = plot_list_items(plot_arg(args, 1));
    if (rows == nullptr || plot_nargs(rows) == 0) bad();
    // The first row fixes the row length ny that the other rows must match.
    DAG first = plot_list_items(plot_arg(rows, 1));
    if (first == nullptr || plot_nargs(first) == 0) bad();
    const Word nx = plot_nargs(rows);
    const Word ny = plot_nargs(first);
    std::vector<PlotVertex*> vs;
    BoxAcc box;
    for (Word i = 1; i <= nx; ++i) {
        DAG row = plot_list_items(plot_arg(rows, i));
        // The vertices are stored row after row without row lengths, so unequal rows would shift
        // everything after them. Vertex (i, j), counted from 1, is at (i - 1) * ny + (j - 1): with
        // ny = 4, vertex (2, 3) is at index 6.
        if (row == nullptr || plot_nargs(row) != ny) bad();
        for (Word j = 1; j <= ny; ++j) {
            vs.push_back(plot_val_vertex(plot, plot_arg(row, j)));
            box.add(vs.back());
        }
    }
    if (!box.any) return;
    PlotObject* o = new_object(plot, PLOT_MESH, box);
    auto* d = plot_new<PlotMeshData>(plot->area);
    d->nx = static_cast<std::int32_t>(nx);
    d->ny = static_cast<std::int32_t>(ny);
    d->vertices = area_vertices(plot, vs);
    o->data.mesh = d;
    // The first operand is widened so that the product is formed in 64 bits.
    object_options(plot, o, args, 2, std::int64_t{nx} * ny);
}

// The numeric ends of a range, or false.
bool range_ends(const Word* r, double* low, double* high) {
    // The type and length are tested before fields 1 and 2 are read. On a false return low and
    // high are left unset, so the caller must not use them.
    if (!has_type(r, RANGE) || length_of(r) < 3 || !plot_is_numeric(fld(r, 1)) || !plot_is_numeric(fld(r, 2)))
        return false;
    *low = plot_numeric(fld(r, 1));
    *high = plot_numeric(fld(r, 2));
    return true;
}

void plot_obj_grid(PlotData* plot, DAG args) {
    if (plot_nargs(args) == 0) return;
    auto bad = [] {
        plot_fail("%s%s", "Error in nyra-plot:", " GRID must have two ranges and a list of list of values\n");
    };
    // The x range is a to b and the y range c to d. They have values only once both range_ends
    // calls succeed; the test below stops at the first failure.
    double a, b, c, d;
    if (plot_nargs(args) < 3 || !range_ends(plot_arg(args, 1), &a, &b) || !range_ends(plot_arg(args, 2), &c, &d))
        bad();
    DAG rows = plot_list_items(plot_arg(args, 3));
    if (rows == nullptr || plot_nargs(rows) == 0) bad();
    DAG first = plot_list_items(plot_arg(rows, 1));
    if (first == nullptr || plot_nargs(first) == 0) bad();
    const Word nx = plot_nargs(rows);
    const Word ny = plot_nargs(first);
    // Runs parallel to values: 1 for a number, 0 for a FAIL whose value slot holds a 0.0 filler.
    // The filler keeps the positions regular and must not be read as data.
    std::vector<unsigned char> defined;
    std::vector<double> values;
    for (Word i = 1; i <= nx; ++i) {
        DAG row = plot_list_items(plot_arg(rows, i));
        if (row == nullptr || plot_nargs(row) != ny) bad();
        for (Word j = 1; j <= ny; ++j) {
            DAG v = plot_arg(row, j);
            if (plot_is_numeric(v)) {
                defined.push_back(1);
                values.push_back(plot_numeric(v));
            } else if (is_fail(v)) {
                defined.push_back(0);
                values.push_back(0.0);
            } else {
                bad();
            }
        }
    }
    // Equal ends pass; bounding_box widens an axis that stays flat.
    if (a > b || c > d) plot_fail("Error in nyra-plot: Invalid order on ranges in GRID\n");
    // Collects the extent of the defined values only, so the fillers cannot stretch it. The a and
    // c passed along are placeholders, as the x and y ends are overwritten from the ranges below.
    // Ranges 0..1 and 2..3 with the values 5, FAIL, 7 give {0,0,2,2,5,7} here and {0,1,2,3,5,7} in
    // the end.
    BoxAcc zs;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (defined[i]) zs.add(a, c, values[i]);
    if (!zs.any) return;
    BoxAcc box = zs;
    box.b[0] = a;
    box.b[1] = b;
    box.b[2] = c;
    box.b[3] = d;
    PlotObject* o = new_object(plot, PLOT_GRID, box);
    auto* g = plot_new<PlotGridData>(plot->area);
    g->nx = static_cast<std::int32_t>(nx);
    g->ny = static_cast<std::int32_t>(ny);
    const auto n = static_cast<std::int64_t>(values.size());
    g->defined = plot_array<unsigned char>(plot->area, n);
    g->values = plot_array<double>(plot->area, n);
    std::copy(defined.begin(), defined.end(), g->defined);
    std::copy(values.begin(), values.end(), g->values);
    o->data.grid = g;
    object_options(plot, o, args, 4, n);
}

void plot_obj_isosurface(PlotData* plot, DAG args) {
    auto bad = [] { plot_fail("Error in nyra-plot: ISOSURFACE must be a list of lists of lists of vertices\n"); };
    // A non-empty list's elements, or the refusal.
    auto items_of = [&](const Word* d) {
        DAG items = plot_list_items(d);
        if (items == nullptr || plot_nargs(items) == 0) bad();
        return items;
    };
    // Unlike MESH and GRID, an ISOSURFACE without arguments is an error.
    if (plot_nargs(args) == 0) bad();
    // The first entry at each level fixes nx, ny and nz; the loops below hold every plane and line
    // to these sizes.
    DAG level1 = items_of(plot_arg(args, 1));
    DAG level2 = items_of(plot_arg(level1, 1));
    DAG level3 = items_of(plot_arg(level2, 1));
    const Word nx = plot_nargs(level1);
    const Word ny = plot_nargs(level2);
    const Word nz = plot_nargs(level3);
    std::vector<PlotVertex*> vs;
    std::vector<double> values;
    BoxAcc box;
    // A value of exactly 0 sets both flags, which is how a surface that only touches zero counts.
    // The values 1, 2, 3 set just above and the object is dropped; 0, 2 set both and it is kept.
    // If every point is undefined both stay false, so the same test covers the empty box.
    bool below = false;
    bool above = false;
    for (Word i = 1; i <= nx; ++i) {
        DAG plane = items_of(plot_arg(level1, i));
        if (plot_nargs(plane) != ny) bad();
        for (Word j = 1; j <= ny; ++j) {
            DAG line = items_of(plot_arg(plane, j));
            if (plot_nargs(line) != nz) bad();
            for (Word k = 1; k <= nz; ++k) {
                DAG point = plot_arg(line, k);
                if (is_fail(point)) {
                    // The undefined point still takes a slot in both arrays, so point (i, j, k)
                    // stays at ((i - 1) * ny + (j - 1)) * nz + (k - 1).
                    vs.push_back(nullptr);
                    values.push_back(0.0);
                    continue;
                }
                DAG xyzv = plot_list_items(point);
                if (xyzv == nullptr || plot_nargs(xyzv) != 4) bad();
                // Tested before the numeric check, so a point whose value is FAIL is undefined and
                // its three coordinates are not examined.
                if (is_fail(plot_arg(xyzv, 4))) {
                    vs.push_back(nullptr);
                    values.push_back(0.0);
                    continue;
                }
                double p[4];
                for (Word e = 1; e <= 4; ++e) {
                    DAG v = plot_arg(xyzv, e);
                    if (!plot_is_numeric(v)) bad();
                    p[e - 1] = plot_numeric(v);
                }
                auto* v = plot_new<PlotVertex>(plot->area);
                *v = {p[0], p[1], p[2]};
                vs.push_back(v);
                values.push_back(p[3]);
                // The box covers the position alone; the fourth component is the function value
                // and goes only into values and the two flags.
                box.add(v);
                below = below || p[3] <= 0.0;
                above = above || p[3] >= 0.0;
            }
        }
    }
    // Only a surface that the zero level crosses or touches is drawn.
    if (!below || !above) return;
    PlotObject* o = new_object(plot, PLOT_ISOSURFACE, box);
    auto* s = plot_new<PlotIsoData>(plot->area);
    s->nx = static_cast<std::int32_t>(nx);
    s->ny = static_cast<std::int32_t>(ny);
    s->nz = static_cast<std::int32_t>(nz);
    const auto n = static_cast<std::int64_t>(values.size());
    s->values = plot_array<double>(plot->area, n);
    std::copy(values.begin(), values.end(), s->values);
    s->vertices = area_vertices(plot, vs);
    o->data.iso = s;
    object_options(plot, o, args, 2, n);
}

void plot_obj_text(PlotData* plot, DAG args) {
    if (plot_nargs(args) < 2 || !has_type(plot_arg(args, 1), LIST) || !has_type(plot_arg(args, 2), NAME))
        plot_fail("Error in nyra-plot: TEXT takes a location and a NAME\n");
    PlotVertex* at = plot_val_vertex(plot, plot_arg(args, 1));
    // A text at an undefined point has nowhere to go: it is left out, as
    // objects without a defined point are.
    if (at == nullptr) return;
    BoxAcc box;
    // One point makes a box that is flat on all axes; if the text is the plot's only object,
    // bounding_box gives it some width.
    box.add(at);
    PlotObject* o = new_object(plot, PLOT_TEXT, box);
    auto* t = plot_new<PlotTextData>(plot->area);
    const std::string text = plot_name(plot_arg(args, 2));
    t->text = plot_text(plot->area, text.data(), static_cast<std::int64_t>(text.size()));
    t->anchor = at;
    // Alignment names may follow the text. The loop stops at the first argument that is not a
    // name, or at a name it does not know, and i is then the first option.
    Word i = 3;
    for (; i <= plot_nargs(args) && has_type(plot_arg(args, i), NAME); ++i) {
        DAG a = plot_arg(args, i);
        // Above and below exclude each other, as do left and right, but the two pairs are
        // independent. Each branch clears its own pair before setting its bit, so the last name of
        // a pair wins: ALIGNABOVE, ALIGNLEFT, ALIGNBELOW ends as below and left.
        if (spelled(a, "ALIGNABOVE"))
            t->align = (t->align & ~(ALIGNBELOW | ALIGNABOVE)) | ALIGNABOVE;
        else if (spelled(a, "ALIGNBELOW"))
            t->align = (t->align & ~(ALIGNBELOW | ALIGNABOVE)) | ALIGNBELOW;
        else if (spelled(a, "ALIGNLEFT"))
            t->align = (t->align & ~(ALIGNLEFT | ALIGNRIGHT)) | ALIGNLEFT;
        else if (spelled(a, "ALIGNRIGHT"))
            t->align = (t->align & ~(ALIGNLEFT | ALIGNRIGHT)) | ALIGNRIGHT;
        else
            break;
    }
    o->data.text = t;
    object_options(plot, o, args, i, 1);
}

// A plot of its own area; the area is freed however the plot ends.
struct PlotArea {
    Area area;
    PlotArea() { initarea(&area, AREA_ALIGN8, "plot"); }
    ~PlotArea() { freearea(&area); }
    // A copy would free the same area a second time in its destructor.
    PlotArea(const PlotArea&) = delete;
    PlotArea& operator=(const PlotArea&) = delete;
};

void build_plot(PlotData* plot, DAG args) {
    const Word n = plot_nargs(args);
    for (Word i = 1; i <= n; ++i) {
        DAG element = plot_arg(args, i);
        if (!plot_is_call(element)) plot_fail("ERROR in nyra-plot: invalid structure ");
        // The string must stay in scope while head is used, as head points into it.
        const std::string spelling = plot_call_head(element);
        const char* head = spelling.c_str();
        // Options are looked up before objects, so a name found in both tables would be taken as
        // an option.
        if (PlotHandler option = plot_lookup(handlers, head)) {
            option(plot, plot_call_args(element));
            continue;
        }
        PlotHandler object = plot_lookup(frame_handlers, head);
        if (object == nullptr) plot_fail("ERROR in nyra-plot: unknown element %s\n", head);
        // Refuses an object that comes after ANIMATE; plot_opt_animate refuses one that comes
        // before it. Options may stand on either side.
        if (plotstate.animate_seen) plot_fail("%s,%s", "ERROR in nyra-plot:", "invalid structure outside ANIMATE");
        object(plot, plot_call_args(element));
    }
}

// The plot's box over every object of every frame, widened where flat and
// then by the margins.
void bounding_box(PlotData* plot) {
    double* b = plot->box;
    // Starts from a real box instead of zeros, which requires an object in the first frame; plot
    // makes sure of that before calling. Later frames may be empty.
    std::memcpy(b, plot->first_frame->first->box, sizeof plot->box);
    for (PlotFrame* f = plot->first_frame; f != nullptr; f = f->next)
        for (PlotObject* o = f->first; o != nullptr; o = o->next)
            for (int axis = 0; axis < 3; ++axis) {
                if (o->box[2 * axis] < b[2 * axis]) b[2 * axis] = o->box[2 * axis];
                if (o->box[2 * axis + 1] > b[2 * axis + 1]) b[2 * axis + 1] = o->box[2 * axis + 1];
            }
    for (int axis = 0; axis < 3; ++axis) {
        // References into plot->box, so the changes below are stored directly.
        double& low = b[2 * axis];
        double& high = b[2 * axis + 1];
        // A flat axis has no width to take a margin from, so it is opened by 1 each way first:
        // 5..5 becomes 4..6, and then 3.96..6.0408 with the margins.
        if (low == high) {
            low -= 1.0;
            high += 1.0;
        }
        // The lower margin is taken first and enters the upper one: 0..10 becomes -0.2..10.204.
        low -= 0.02 * (high - low);
        high += 0.02 * (high - low);  // with the lowered minimum
    }
    // Bit 0 is x, bit 1 is y and bit 2 is z. An axis whose bit is set shows the whole widened box;
    // the others keep the view they already have.
    for (int axis = 0; axis < 3; ++axis)
        if (plotstate.view_default & (1 << axis)) {
            // The layouts differ: box holds pairs per axis, while view holds the three lows
            // followed by the three highs.
            plot->view[axis] = b[2 * axis];
            plot->view[axis + 3] = b[2 * axis + 1];
        }
}

}  // namespace

// The object names accepted both at the top level and inside ANIMATE. The null entry marks the
// end, so new entries go before it.
const PlotHandlerEntry frame_handlers[] = {
    {"CURVES", plot_obj_curves},   {"FUNCTION", plot_ignore}, {"GRID", plot_obj_grid},
    {"ISOSURFACE", plot_obj_isosurface}, {"MESH", plot_obj_mesh},   {"POINTS", plot_obj_points},
    {"POLYGONS", plot_obj_polygons}, {"TEXT", plot_obj_text},     {nullptr, nullptr},
};

// Returns null for an undefined point, which callers must expect, and aborts the plot for a
// malformed one. The vertex belongs to the plot's area.
PlotVertex* plot_val_vertex(PlotData* plot, DAG value) {
    if (!has_type(value, LIST)) {
        if (is_fail(value)) return nullptr;
        plot_fail("Error in nyra-plot: Non-numeric vertex definition\n");
    }
    DAG items = plot_list_items(value);
    const Word components = plot->dimension == 3 ? 3 : 2;
    if (plot_nargs(items) != components)
        plot_fail(components == 3 ? "Error in nyra-plot: vertex requires three components\n"
                                  : "Error in nyra-plot: vertex requires two components\n");
    // A point with a FAIL component is undefined; any other component that
    // is not a number makes the definition invalid.
    double p[3] = {0.0, 0.0, 0.0};
    // All components are examined before deciding, so a FAIL anywhere outweighs another bad
    // component: [x, FAIL] is undefined, while [x, 2] with a symbolic x is an error.
    bool numeric = true;
    bool undefined = false;
    for (Word i = 1; i <= components; ++i) {
        DAG e = plot_arg(items, i);
        if (plot_is_numeric(e)) {
            p[i - 1] = plot_numeric(e);
        } else {
            numeric = false;
            undefined = undefined || is_fail(e);
        }
    }
    if (!numeric) {
        if (undefined) return nullptr;
        plot_fail("Error in nyra-plot: Non-numeric vertex definition\n");
    }
    auto* v = plot_new<PlotVertex>(plot->area);
    *v = {p[0], p[1], p[2]};
    return v;
}

void plot_opt_animate(PlotData* plot, DAG args) {
    if (plotstate.animate_seen) plot_fail("At most one ANIMATE structure per plot");
    plotstate.animate_seen = true;
    const Word n = plot_nargs(args);
    plot->frame_count = static_cast<std::int32_t>(n);
    // No frame has been appended yet, so the last frame is still the initial one, and an object in
    // it was given before ANIMATE.
    if (plot->last_frame->first != nullptr) plot_fail("Plots containing ANIMATE cannot contain other objects");
    for (Word i = 1; i <= n; ++i) {
        // The first frame already exists, so n lists need n - 1 new ones. The frame has to be
        // appended before its objects are handled, because they go to the last frame.
        if (i > 1) plot_append_frame(plot, plot->area);
        DAG objects = plot_list_items(plot_arg(args, i));
        if (objects == nullptr) plot_fail("ANIMATE must contain lists of objects");
        for (Word j = 1; j <= plot_nargs(objects); ++j) {
            DAG element = plot_arg(objects, j);
            if (!plot_is_call(element)) plot_fail("ERROR in nyra-plot: invalid structure ");
            const std::string spelling = plot_call_head(element);
            const char* head = spelling.c_str();
            // Only the object table is searched here, so a name that build_plot would take as an
            // option, or a nested ANIMATE, is an unknown element.
            PlotHandler object = plot_lookup(frame_handlers, head);
            if (object == nullptr) plot_fail("ERROR in nyra-plot: unknown element %s in ANIMATE\n", head);
            object(plot, plot_call_args(element));
        }
    }
}

void plot(DAG arguments, int dimension) {
    // Declared outside the try block, so the area is freed after a normal end, the early return
    // for an empty plot and a PlotAbort alike. Everything reachable from the plot record goes with
    // it.
    PlotArea storage;
    Area* area = &storage.area;
    try {
        // Clears what the previous plot left behind; a stale animate_seen would make this plot
        // refuse its objects.
        plotstate = PlotState{};
        auto* p = plot_new<PlotData>(area);
        p->area = area;
        p->dimension = dimension;
        p->orientation = plot_new<PlotOrientation>(area);
        p->axes = plot_new<PlotAxes>(area);
        // These settings are defaults and must be in place before build_plot, whose option
        // handlers run after them.
        p->axes->style = dimension == 3 ? 1 : 4;
        p->style = dimension == 3 ? 1 : 2;
        p->gridstyle = 2;
        p->linestyle = 1;
        p->colour = plot_new<PlotColour>(area);
        p->colour->kind = dimension == 3 ? COLOUR_XYZSHADING : COLOUR_NONE;
        // One empty frame exists from the start, so that objects outside an ANIMATE have a frame
        // to go to.
        p->first_frame = p->last_frame = plot_new<PlotFrame>(area);
        p->frame_count = 1;

        build_plot(p, arguments);

        // Drops leading empty frames, so that bounding_box finds an object to start from: three
        // frames with the first two empty become one. At least one frame is left, and if that is
        // empty too the plot is reported as empty. An ANIMATE without lists sets the count to 0,
        // skips this loop and ends the same way.
        while (p->frame_count > 1 && p->first_frame->first == nullptr) {
            p->first_frame = p->first_frame->next;
            p->first_frame->prev = nullptr;
            --p->frame_count;
        }
        if (p->first_frame->first == nullptr) {
            Printf1("Warning in nyra-plot: empty plot\n");
            return;
        }
        bounding_box(p);

        // A device that cannot be drawn on leaves the plot output untouched.
        plot_check_device(plotdev);
        // Descriptor 2, standard error, serves for the "terminal" setting. It was not opened here,
        // so closeflag stays 0 for it.
        int outfd = 2;
        int closeflag = 0;
        if (std::strcmp(plotout, "terminal") != 0) {
            // The driver inherits this descriptor; no other program does.
            // The open does not wait: a FIFO that nobody reads fails at once
            // instead of holding the worksheet.
            outfd = open_nonblocking(plotout, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666);
            if (outfd < 0) plot_fail("Error in nyra-plot: Could not open file (%s)\n", plotout);
            closeflag = 1;
        }
        // The plot record lives in storage, so it is valid for the driver only until this function
        // returns.
        open_device(plotdev, preplot, postplot, plotopts, outfd, dimension, p, closeflag, plotout, scrheight,
                    scrwidth);
    } catch (const PlotAbort&) {
    }
}

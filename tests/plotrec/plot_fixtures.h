// Plot records built by hand, as the plot structure parser would build them,
// for the tests of the plot stream.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "plotrec.h"

// Every record hangs off the caller's area and the builder keeps only two pointers, so the plot
// outlives the builder and lasts until that area is freed. Members that count or link, such as
// font, light and new_frame, start from fields the constructor leaves unset, so they rely on
// plot_new handing out zeroed records.
struct PlotBuilder {
    Area* area;
    PlotData* plot;

    PlotBuilder(Area* a, int dimension) : area(a) {
        plot = plot_new<PlotData>(area);
        plot->area = area;
        plot->dimension = dimension;
        plot->orientation = plot_new<PlotOrientation>(area);
        plot->axes = plot_new<PlotAxes>(area);
        plot->axes->style = dimension == 3 ? 1 : 4;
        plot->style = dimension == 3 ? 1 : 2;
        plot->colour = colour(dimension == 3 ? COLOUR_XYZSHADING : COLOUR_NONE, {});
        // The single empty frame is both ends of the frame list, so objects can be added at once,
        // without a call to new_frame.
        plot->first_frame = plot->last_frame = plot_new<PlotFrame>(area);
        plot->frame_count = 1;
    }

    // The length is passed along with the bytes, so control bytes in the string need no special
    // care here.
    char* text(const std::string& s) { return plot_text(area, s.data(), static_cast<std::int64_t>(s.size())); }

    PlotVertex* v(double x, double y, double z = 0.0) {
        auto* p = plot_new<PlotVertex>(area);
        *p = {x, y, z};
        return p;
    }

    PlotColour* colour(std::int32_t kind, std::initializer_list<double> values) {
        auto* c = plot_new<PlotColour>(area);
        c->kind = kind;
        c->count = static_cast<std::int32_t>(values.size());
        // An empty list, as the constructor passes for COLOUR_NONE, leaves values unset and count
        // 0; {0.25, 0.75} gives count 2 and an array of two.
        if (c->count > 0) {
            c->values = plot_array<double>(area, c->count);
            std::copy(values.begin(), values.end(), c->values);
        }
        return c;
    }

    // The count is stored as given and not checked against the lists. TICKS_COUNT with 5 needs no
    // arrays, while TICKS_POSITIONS with 3 must come with three positions, and labelled ticks with
    // one label per position.
    TickSpec* ticks(std::int32_t kind, std::int32_t count, std::initializer_list<double> at = {},
                    std::initializer_list<const char*> labels = {}) {
        auto* t = plot_new<TickSpec>(area);
        t->kind = kind;
        t->count = count;
        if (at.size() > 0) {
            t->values = plot_array<double>(area, static_cast<std::int64_t>(at.size()));
            std::copy(at.begin(), at.end(), t->values);
        }
        if (labels.size() > 0) {
            t->labels = plot_array<char*>(area, static_cast<std::int64_t>(labels.size()));
            int i = 0;
            for (const char* l : labels) t->labels[i++] = text(l);
        }
        return t;
    }

    // Pushes onto the head of the list, so the last light added is the first one sent. Lights
    // added with a1 of 3, 2, 1 are linked 1, 2, 3.
    void light(double a1, double a2, double r, double g, double b) {
        auto* l = plot_new<PlotLight>(area);
        *l = {plot->lights, a1, a2, r, g, b};
        plot->lights = l;
    }

    void font(const char* family, const char* style, int size) {
        // The font array has no spare room: each call allocates one that is an entry longer and
        // copies the old pointers over. The replaced array stays in the area until that is freed.
        auto** grown = plot_array<PlotFont*>(area, plot->font_count + 1);
        for (int i = 0; i < plot->font_count; ++i) grown[i] = plot->fonts[i];
        auto* f = plot_new<PlotFont>(area);
        f->family = text(family);
        f->style = text(style);
        f->size = size;
        // The old count is the new font's index and is raised in the same step: the first font
        // goes to index 0 and leaves a count of 1.
        grown[plot->font_count++] = f;
        plot->fonts = grown;
    }

    void new_frame() {
        plot_append_frame(plot, area);
        // The count is kept by hand next to the list. The reader reads as many frames as the count
        // announces, so the two must change together.
        ++plot->frame_count;
    }

    // The box lists minimum and maximum for x, y and z in turn, and must not hold more values than
    // o->box. The object joins the plot at once, so call order is stream order, and the caller
    // still has to fill in data before the plot is sent.
    PlotObject* object(std::int32_t type, std::initializer_list<double> box) {
        auto* o = plot_new<PlotObject>(area);
        o->type = type;
        std::copy(box.begin(), box.end(), o->box);
        plot_append_object(plot, o);
        return o;
    }

    // Only pointers are copied, so the vertices stay shared with the caller. A null entry is kept
    // and stands for an undefined vertex, as in mesh_plot.
    PlotVertex** vertices(std::initializer_list<PlotVertex*> vs) {
        auto** a = plot_array<PlotVertex*>(area, static_cast<std::int64_t>(vs.size()));
        std::copy(vs.begin(), vs.end(), a);
        return a;
    }

    PlotObject* points(std::initializer_list<double> box, std::initializer_list<PlotVertex*> vs) {
        PlotObject* o = object(PLOT_POINTS, box);
        o->data.points = plot_new<PlotPointsData>(area);
        o->data.points->n = static_cast<std::int32_t>(vs.size());
        o->data.points->vertices = vertices(vs);
        return o;
    }

    // Curves (or polygons) from lists of vertices, one piece per list.
    PlotObject* curves(std::int32_t type, std::initializer_list<double> box,
                       std::initializer_list<std::initializer_list<PlotVertex*>> pieces) {
        PlotObject* o = object(type, box);
        auto* c = plot_new<PlotCurvesData>(area);
        // All pieces index one common vertex array, whose length is known only after the last
        // piece. Pieces of 3 and 2 vertices get the indices 0, 1, 2 and 3, 4, with n = 5 and k =
        // 2.
        std::vector<PlotVertex*> all;
        PlotPiece* last = nullptr;
        for (auto& piece : pieces) {
            auto* p = plot_new<PlotPiece>(area);
            p->count = static_cast<std::int32_t>(piece.size());
            p->indices = plot_array<std::int32_t>(area, p->count);
            int i = 0;
            for (PlotVertex* v : piece) {
                // The size before the push is the index this vertex is about to get, so this line
                // must come before push_back.
                p->indices[i++] = static_cast<std::int32_t>(all.size());
                all.push_back(v);
            }
            (last == nullptr ? c->pieces : last->next) = p;
            last = p;
            ++c->k;
        }
        c->n = static_cast<std::int32_t>(all.size());
        c->vertices = plot_array<PlotVertex*>(area, c->n);
        std::copy(all.begin(), all.end(), c->vertices);
        o->data.curves = c;
        return o;
    }
};

// The init record a plot leaves with in these tests.
struct InitFields {
    const char* device = "x11";
    std::vector<unsigned char> preplot;  // the bytes, without their count
    // An empty text arrives at the reader as a null pointer, not as "".
    const char* options = "";
    const char* output = "terminal";
    int height = 25;
    int width = 79;
};

// Throwing leaves write_plot at the first failed write, where a callback that returned would let
// it carry on sending.
inline void fail_throw(const char* message) { throw std::runtime_error(message); }

// Writes the init record and the plot to descriptor fd and flushes.
inline void write_plot(int fd, const PlotData* plot, const InitFields& init = {}) {
    // The pipe buffer gets an area of its own, so freeing it at the end leaves the plot's records
    // alone.
    Area area;
    initarea(&area, AREA_ALIGN8, "buffer");
    PipeBuffer* b = buffer_open(fd, 'w', &area, fail_throw);
    // The first byte is the count, because the bytes themselves may be zero: {7, 0, 255} becomes
    // 3, 7, 0, 255. At most kPlotBytesCount bytes fit after it.
    unsigned char pre[kPlotBytesCount + 1] = {};
    pre[0] = static_cast<unsigned char>(init.preplot.size());
    std::copy(init.preplot.begin(), init.preplot.end(), pre + 1);
    // The init record must go first, as the reader takes it before the plot. It also carries the
    // dimension, which plot_recv leaves at 0 in the plot it returns.
    send_init(b, init.device, pre, nullptr, init.options, plot->dimension, init.output, init.height,
              init.width);
    plot_send(b, plot);
    // Until now only full blocks of 1024 bytes have gone out; without the flush the last partial
    // block would never reach the reader. The descriptor stays open for the caller to close.
    buffer_flush(b);
    freearea(&area);
}

// ---- the four fixtures of the stream tests

// POINTS([1, 2], [3, 2]) in 2-D, with the bounding box its margins give.
inline PlotData* points_plot(Area* area) {
    PlotBuilder p(area, 2);
    // For x the lower margin is 2% of the width 2, giving 1 - 0.04 = 0.96, and the upper one 2% of
    // the widened 2.04, giving 3 + 0.0408. The flat y and z ranges are first opened by 1 on both
    // sides, so z runs from -1.04 to 1.0408.
    const double box[6] = {0.96, 3.0408, 0.96, 3.0408, -1.04, 1.0408};
    std::copy(box, box + 6, p.plot->box);
    p.points({1, 3, 2, 2, 0, 0}, {p.v(1, 2), p.v(3, 2)});
    return p.plot;
}

// Two curves and a text with plot and object options.
inline PlotData* curves_plot(Area* area) {
    PlotBuilder p(area, 2);
    PlotData* d = p.plot;
    const double box[6] = {-0.08, 4.08, -0.08, 4.08, -1.04, 1.0408};
    std::copy(box, box + 6, d->box);
    d->view = plot_array<double>(area, 6);
    const double view[6] = {0, 0, 0, 4, 4, 0};
    std::copy(view, view + 6, d->view);
    d->style = 6;
    d->title = p.text("Curves");
    d->axes->style = 2;
    d->axes->xlabel = p.text("time");
    d->axes->xticks = p.ticks(TICKS_POSITIONS, 3, {0, 1, 2});
    d->axes->ylabel = p.text("dist");
    d->axes->yticks = p.ticks(TICKS_LABELLED, 2, {1, 2}, {"a", "b"});
    // Ticks for z are set although the plot is 2-D: they travel all the same, and the round trip
    // test reads their count back.
    d->axes->zticks = p.ticks(TICKS_COUNT, 5);
    d->colour = p.colour(COLOUR_RGB, {1, 0, 0});
    d->symbol = 3;
    d->thickness = 2;
    d->linestyle = 3;
    d->default_font = 1;
    d->title_font = 2;
    d->tick_font = 1;
    p.font("helvetica", "", 10);
    p.font("times", "bold", 14);
    // Added before the text, so it is the frame's first object and the text is its successor. Its
    // last vertex, (4, 4), has index 4 in the common array.
    PlotObject* c = p.curves(PLOT_CURVES, {0, 4, 0, 4, 0, 0},
                             {{p.v(0, 0), p.v(1, 1), p.v(2, 0)}, {p.v(3, 3), p.v(4, 4)}});
    c->colour = p.colour(COLOUR_HUE, {0.25, 0.75});
    c->style = 5;
    c->linestyle = 2;
    c->thickness = 1;
    c->font = 2;
    c->contour_given = 1;
    c->contour_plane = 0.5;
    PlotObject* t = p.object(PLOT_TEXT, {1, 1, 1, 1, 0, 0});
    t->data.text = plot_new<PlotTextData>(area);
    t->data.text->text = p.text("peak");
    t->data.text->align = ALIGNLEFT | ALIGNABOVE;
    t->data.text->anchor = p.v(1, 1);
    return d;
}

// A 3-D GRID of 2 x 3 values with one undefined, lights and orientation.
inline PlotData* grid_plot(Area* area) {
    PlotBuilder p(area, 3);
    PlotData* d = p.plot;
    const double box[6] = {-0.02, 1.0196, -0.04, 2.0392, 0.9, 6.102};
    std::copy(box, box + 6, d->box);
    *d->orientation = {60, 30, 2, 1, 1};
    d->contours = p.ticks(TICKS_COUNT, 8);
    // The ambient light is a record of its own outside the lights list, so it does not count in
    // the order of the lights.
    d->ambient = plot_new<PlotLight>(area);
    d->ambient->red = d->ambient->green = d->ambient->blue = 0.5;
    p.light(30, 40, 0, 1, 0);  // pushed on the head: sent second
    p.light(10, 20, 1, 0, 0);
    d->lightmodel = 1;
    d->gridstyle = 1;
    PlotObject* o = p.object(PLOT_GRID, {0, 1, 0, 2, 1, 6});
    auto* g = plot_new<PlotGridData>(area);
    g->nx = 2;
    g->ny = 3;
    // Both arrays hold nx * ny = 6 entries and share one index.
    g->defined = plot_array<unsigned char>(area, 6);
    g->values = plot_array<double>(area, 6);
    const double values[6] = {1, 2, 3, 4, 0, 6};
    for (int i = 0; i < 6; ++i) {
        // Entry 4 is the undefined one. Its value 0 is only a filler, which is why the object's z
        // range above is 1 to 6 and leaves 0 out.
        g->defined[i] = i == 4 ? 0 : 1;
        g->values[i] = values[i];
    }
    o->data.grid = g;
    return d;
}

// A MESH with an undefined vertex in the first frame and an ISOSURFACE in
// the second.
inline PlotData* mesh_plot(Area* area) {
    PlotBuilder p(area, 3);
    PlotData* d = p.plot;
    const double box[6] = {-0.02, 1.0196, -0.02, 1.0196, -0.02, 1.0196};
    std::copy(box, box + 6, d->box);
    PlotObject* m = p.object(PLOT_MESH, {0, 1, 0, 1, 0, 1});
    m->data.mesh = plot_new<PlotMeshData>(area);
    m->data.mesh->nx = 2;
    m->data.mesh->ny = 2;
    // nx * ny = 4 entries with y running fastest, so the null stands at x = 1, y = 1. It must
    // still be null after the trip.
    m->data.mesh->vertices = p.vertices({p.v(0, 0, 0), p.v(0, 1, 1), p.v(1, 0, 1), nullptr});
    m->gridstyle = 1;
    // Must come between the two objects, since an object goes into the newest frame.
    p.new_frame();
    PlotObject* s = p.object(PLOT_ISOSURFACE, {0, 0, 0, 0, 0, 1});
    s->data.iso = plot_new<PlotIsoData>(area);
    s->data.iso->nx = 1;
    s->data.iso->ny = 1;
    s->data.iso->nz = 2;
    // One vertex and one value for each of the nx * ny * nz = 2 points. The polygon set is left
    // unset and is null on the reader's side too.
    s->data.iso->vertices = p.vertices({p.v(0, 0, 0), p.v(0, 0, 1)});
    s->data.iso->values = plot_array<double>(area, 2);
    s->data.iso->values[0] = -1;
    s->data.iso->values[1] = 1;
    return d;
}

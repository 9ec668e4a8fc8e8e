// Until the visibility sweep exists, a 3-D frame with polygons is drawn without
// hidden-line removal: every primitive as it stands, except the polygons that
// only hide (they are never drawn themselves).
#include "hidden.h"

#include "pipeline.h"

void hidden(scene* sc, PlotData*, plot_device* dev) {
    current_device = dev;
    constexpr int kMaxVertices = 128;
    double xs[kMaxVertices], ys[kMaxVertices];
    for (scene_polygon* p = sc->polygons; p != nullptr; p = p->next) {
        if (p->colour & COLOUR_HIDDEN) continue;
        const int n = p->n < kMaxVertices ? p->n : kMaxVertices;
        for (int i = 0; i < n; ++i) {
            xs[i] = p->v[i]->x;
            ys[i] = p->v[i]->y;
        }
        Out_poly(n, xs, ys, p->colour);
    }
    for (scene_line* l = sc->lines; l != nullptr; l = l->next)
        Out_line(l->v1->x, l->v1->y, l->v2->x, l->v2->y, l->colour);
    for (scene_point* p = sc->points; p != nullptr; p = p->next) Out_point(p->v->x, p->v->y, p->colour);
    for (scene_text* t = sc->texts; t != nullptr; t = t->next)
        Out_text(t->v->x, t->v->y, t->text, t->align, t->colour, t->font);
}

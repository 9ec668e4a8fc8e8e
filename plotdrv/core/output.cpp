// Direct output of a scene, the output operations of the visibility sweep, the
// output buffering layer and the point-symbol drawer.
#include <cmath>
#include <cstring>
#include <new>

#include "area.h"
#include "driver.h"
#include "pipeline.h"

// The Out_ functions below call through this pointer without a test, so it must be set before the
// first of them runs.
plot_device* current_device = nullptr;

void dumpscene(plot_device* dev, scene* sc) {
    constexpr int kMaxVertices = 128;  // a longer polygon is drawn with its first 128
    double xs[kMaxVertices], ys[kMaxVertices];
    // No sorting takes place and z is not used: each list is drawn in its own order, and what
    // comes later lands on top of what came before. Lines therefore stay visible on filled
    // polygons, and texts come last.
    for (scene_polygon* p = sc->polygons; p != nullptr; p = p->next) {
        const int n = p->n < kMaxVertices ? p->n : kMaxVertices;
        for (int i = 0; i < n; ++i) {
            xs[i] = p->v()[i]->x;
            ys[i] = p->v()[i]->y;
        }
        dev->polygon(dev, n, xs, ys, p->colour);
    }
    for (scene_line* l = sc->lines; l != nullptr; l = l->next)
        dev->line(dev, l->v1->x, l->v1->y, l->v2->x, l->v2->y, l->colour);
    for (scene_point* p = sc->points; p != nullptr; p = p->next)
        dev->point(dev, p->v->x, p->v->y, p->colour);
    for (scene_text* t = sc->texts; t != nullptr; t = t->next)
        dev->text(dev, t->v->x, t->v->y, t->text, t->align, t->colour, t->font);
}

void Out_poly(int n, const double* x, const double* y, Colour colour) {
    current_device->polygon(current_device, n, x, y, colour);
}

void Out_line(double x1, double y1, double x2, double y2, Colour colour) {
    // Both differences must be small: from (0.5, 0.5) to (0.5, 0.500000001) is dropped, while a
    // step of 3e-9 in x alone is still drawn.
    if (std::fabs(x1 - x2) <= 2e-9 && std::fabs(y1 - y2) <= 2e-9) return;
    current_device->line(current_device, x1, y1, x2, y2, colour);
}

void Out_point(double x, double y, Colour colour) {
    current_device->point(current_device, x, y, colour);
}

void Out_text(double x, double y, const char* text, int align, Colour colour, int font) {
    current_device->text(current_device, x, y, text, align, colour, font);
}

// ---- output buffering ----

struct buffered_entry {
    // One record serves all six kinds; the fields a kind does not use stay zero. Entries and the
    // copies they point to lie in the buffering area and go with it, so none is freed singly.
    buffered_entry* next;
    double x1, y1, x2, y2;
    Colour colour;
    int n;             // polygons: vertex count
    double* xs;        // polygons: copies of the coordinates
    double* ys;
    const char* text;  // texts: a copy
    int align, font;
};

namespace {
using B = output_buffering;

// Appends a blank entry to the list of its kind, which keeps the calls of one kind in the order
// they were made. The order between different kinds is lost.
buffered_entry* record(plot_device* dev, int kind) {
    B& b = dev->buffering;
    // The braces zero every field, whatever the area's bytes held before; next must be null for
    // the replay loops to end.
    auto* e = new (area_bytes(b.area, sizeof(buffered_entry))) buffered_entry{};
    if (b.tail[kind] == nullptr)
        b.head[kind] = e;
    else
        b.tail[kind]->next = e;
    b.tail[kind] = e;
    return e;
}

void record_point(plot_device* dev, double x, double y, Colour colour) {
    buffered_entry* e = record(dev, B::POINTS);
    e->x1 = x;
    e->y1 = y;
    e->colour = colour;
}

void record_segment(plot_device* dev, int kind, double x1, double y1, double x2, double y2,
                    Colour colour) {
    buffered_entry* e = record(dev, kind);
    e->x1 = x1;
    e->y1 = y1;
    e->x2 = x2;
    e->y2 = y2;
    e->colour = colour;
}

void record_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour c) {
    record_segment(dev, B::LINES, x1, y1, x2, y2, c);
}

void record_axis_line(plot_device* dev, double x1, double y1, double x2, double y2, Colour c) {
    record_segment(dev, B::AXIS_LINES, x1, y1, x2, y2, c);
}

void record_string(plot_device* dev, int kind, double x, double y, const char* text, int align,
                   Colour colour, int font) {
    if (text == nullptr || text[0] == '\0') return;  // an empty text is never replayed
    const std::size_t len = std::strlen(text);
    // The text is copied with its terminator, because the caller may change or free its own string
    // before the replay.
    auto* copy = static_cast<char*>(area_bytes(dev->buffering.area, len + 1));
    std::memcpy(copy, text, len + 1);
    buffered_entry* e = record(dev, kind);
    e->x1 = x;
    e->y1 = y;
    e->text = copy;
    // Keeps the low 16 bits, the width these two have in a scene_text; 0x10002 would become 2.
    e->align = align & 0xFFFF;
    e->colour = colour;
    e->font = font & 0xFFFF;
}

void record_text(plot_device* dev, double x, double y, const char* text, int align, Colour c,
                 int font) {
    record_string(dev, B::TEXTS, x, y, text, align, c, font);
}

void record_axis_text(plot_device* dev, double x, double y, const char* text, int align,
                      Colour c, int font) {
    record_string(dev, B::AXIS_TEXTS, x, y, text, align, c, font);
}

// Stands in for the device's polygon operation and copies the coordinates. Keeping the caller's
// pointers would not do: dumpscene fills the same two arrays anew for every polygon, so all
// entries would show the last one.
void record_polygon(plot_device* dev, int n, const double* x, const double* y, Colour colour) {
    // A negative count converted to size_t would ask for an enormous block.
    if (n < 0) n = 0;
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(double);
    auto* xs = static_cast<double*>(area_bytes(dev->buffering.area, bytes));
    auto* ys = static_cast<double*>(area_bytes(dev->buffering.area, bytes));
    if (n > 0) {
        std::memcpy(xs, x, bytes);
        std::memcpy(ys, y, bytes);
    }
    buffered_entry* e = record(dev, B::POLYGONS);
    e->n = n;
    e->colour = colour;
    e->xs = xs;
    e->ys = ys;
}
}  // namespace

// Saves the device's own operations and puts the recorders in their slots. Each start needs its
// bufferend before the next one, otherwise the recorders would be saved as if they were the
// device's operations.
void bufferstart(plot_device* dev, int flags) {
    B& b = dev->buffering;
    b.area = take_area(AREA_ALIGN8 | AREA_NOZERO, "buffering");
    for (int k = 0; k < B::KINDS; ++k) b.head[k] = b.tail[k] = nullptr;
    if (flags & BUFFER_LINES) {
        b.line = dev->line;
        b.axis_line = dev->axis_line;
        dev->line = record_line;
        dev->axis_line = record_axis_line;
    }
    if (flags & BUFFER_TEXTS) {
        b.text = dev->text;
        b.axis_text = dev->axis_text;
        dev->text = record_text;
        dev->axis_text = record_axis_text;
    }
    if (flags & BUFFER_POINTS) {
        b.point = dev->point;
        dev->point = record_point;
    }
    if (flags & BUFFER_POLYGONS) {
        b.polygon = dev->polygon;
        dev->polygon = record_polygon;
    }
    // Kept for bufferend, which may restore only the slots that were saved here.
    b.flags = flags;
}

// Puts the device's operations back, replays the recorded calls through them and gives the storage
// back.
void bufferend(plot_device* dev) {
    B& b = dev->buffering;
    // A null area means no buffering is open, so a second call in a row does nothing.
    if (b.area == nullptr) return;
    // The slots are restored before the replay, which calls through them. With record_line still
    // in place, the loop over the lines would append a new entry for each one it reads and never
    // reach the end.
    if (b.flags & BUFFER_LINES) {
        dev->line = b.line;
        dev->axis_line = b.axis_line;
    }
    if (b.flags & BUFFER_TEXTS) {
        dev->text = b.text;
        dev->axis_text = b.axis_text;
    }
    if (b.flags & BUFFER_POINTS) dev->point = b.point;
    if (b.flags & BUFFER_POLYGONS) dev->polygon = b.polygon;
    // Kinds that were not recorded have empty lists, so these loops need no look at the flags.
    for (buffered_entry* e = b.head[B::POLYGONS]; e != nullptr; e = e->next)
        dev->polygon(dev, e->n, e->xs, e->ys, e->colour);
    for (buffered_entry* e = b.head[B::LINES]; e != nullptr; e = e->next)
        dev->line(dev, e->x1, e->y1, e->x2, e->y2, e->colour);
    for (buffered_entry* e = b.head[B::POINTS]; e != nullptr; e = e->next)
        dev->point(dev, e->x1, e->y1, e->colour);
    for (buffered_entry* e = b.head[B::TEXTS]; e != nullptr; e = e->next)
        dev->text(dev, e->x1, e->y1, e->text, e->align, e->colour, e->font);
    for (buffered_entry* e = b.head[B::AXIS_LINES]; e != nullptr; e = e->next)
        dev->axis_line(dev, e->x1, e->y1, e->x2, e->y2, e->colour);
    for (buffered_entry* e = b.head[B::AXIS_TEXTS]; e != nullptr; e = e->next)
        dev->axis_text(dev, e->x1, e->y1, e->text, e->align, e->colour, e->font);
    // Only now, since the entries, coordinates and texts just replayed all lie in this area.
    give_area(b.area);
    b.area = nullptr;
    b.flags = 0;
    for (int k = 0; k < B::KINDS; ++k) b.head[k] = b.tail[k] = nullptr;
}

// ---- point symbols ----

void drawshape(plot_device* dev, double x, double y, Colour colour) {
    // Half the width of a symbol: the circle's radius, half the side of the box, half of each
    // stroke of the cross.
    constexpr double s = 0.008;
    // Only the colour itself is taken over from the point's word; the symbol number in it gives
    // way to line bits.
    const Colour c = (colour & COLOUR_BITS) | line_bits(0, 1);
    // Goes through the device's slot, so while lines are being buffered the symbols are recorded
    // with them.
    auto seg = [&](double x1, double y1, double x2, double y2) { dev->line(dev, x1, y1, x2, y2, c); };
    switch (colour_symbol(colour)) {
    case SYMBOL_CIRCLE: {
        // 0.707 is about the square root of one half, which puts the diagonal corners on the
        // circle: d is 0.005656 for a radius of 0.008.
        const double d = 0.707 * s;
        // An octagon starting at the top; the ninth point repeats the first, so eight segments
        // close it.
        const double px[9] = {x, x + d, x + s, x + d, x, x - d, x - s, x - d, x};
        const double py[9] = {y + s, y + d, y, y - d, y - s, y - d, y, y + d, y + s};
        for (int i = 0; i < 8; ++i) seg(px[i], py[i], px[i + 1], py[i + 1]);
        break;
    }
    case SYMBOL_CROSS:
        seg(x + s, y, x - s, y);
        seg(x, y + s, x, y - s);
        break;
    case SYMBOL_BOX:
        seg(x + s, y + s, x + s, y - s);
        seg(x + s, y - s, x - s, y - s);
        seg(x - s, y - s, x - s, y + s);
        seg(x - s, y + s, x + s, y + s);
        break;
    default:  // DEFAULT, DIAMOND, POINT and above: a diamond
        seg(x, y + s, x + s, y);
        seg(x + s, y, x, y - s);
        seg(x, y - s, x - s, y);
        seg(x - s, y, x, y + s);
        break;
    }
}

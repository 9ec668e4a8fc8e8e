/*
 * Turns a position or an explicit colour record into a colour word. colour_proc stores the plot's
 * origin, ranges and dark flag in a file-level state and picks one of the colour functions; the
 * shading functions then scale positions through tx, ty and tz. Since that state is shared,
 * colour_proc has to run before the function it selects, and again when the plot or the dark flag
 * changes.
 */
#include "colour.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "plotrec.h"

namespace {
struct ColourState {
    double xmin = 0, ymin = 0, zmin = 0;
    double xr = 1, yr = 1, zr = 1;
    int dark = 0;
} state;

// Keeps the sign of t: 2.25 gives 0.25 and -2.25 gives -0.25.
double frac(double t) { return t - std::trunc(t); }

Colour rgb(int r, int g, int b) {
    return static_cast<Colour>(r) << 16 | static_cast<Colour>(g) << 8 | static_cast<Colour>(b);
}

double tx(double x) { return (x - state.xmin) / state.xr; }
double ty(double y) { return (y - state.ymin) / state.yr; }
double tz(double z) { return (z - state.zmin) / state.zr; }

// The entry of `rec` for element `index` of `width` values: the first when the
// record holds one colour, else that element's; an index beyond the record
// cycles through its colours.
const double* entry(const PlotColour* rec, int index, int width) {
    // Whole colours only: 7 values of width 3 make 2 colours and the last value is ignored. Index
    // 5 then takes colour 5 % 2 = 1, which starts at values + 3.
    const int colours = rec->count / width;
    if (colours <= 1 || index < 0) return rec->values;
    return rec->values + static_cast<long>(index % colours) * width;
}
}  // namespace

int trunc_int(double v) {
    // The cast is undefined for values an int cannot hold, so those are settled before it is
    // reached.
    if (!std::isfinite(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

void colour_proc(PlotData* plot, const PlotColour* rec, int dark, colour_fn* fn) {
    const PlotRegion r = plot_region(plot);
    state.xmin = r.xmin;
    state.ymin = r.ymin;
    state.zmin = r.zmin;
    state.xr = r.xmax - r.xmin;
    state.yr = r.ymax - r.ymin;
    state.zr = r.zmax - r.zmin;
    // A flat axis would make tx, ty or tz divide by zero, so each range is raised to a tiny share
    // of the mean. Ranges 3, 0 and 0 have mean 1, and the two flat ones become 1e-7. When the mean
    // is zero, 1 stands in for it.
    double mean = (state.xr + state.yr + state.zr) / 3;
    if (mean == 0.0) mean = 1.0;
    const double floor = mean * 1e-7;
    for (double* r : {&state.xr, &state.yr, &state.zr})
        if (*r < floor) *r = floor;
    state.dark = dark;

    switch (rec != nullptr ? rec->kind : 0) {
    case COLOUR_XYZSHADING: *fn = colour_xyzshading; break;
    case COLOUR_XYSHADING: *fn = colour_xyshading; break;
    case COLOUR_ZSHADING: *fn = colour_zshading; break;
    case COLOUR_ZHUE: *fn = colour_zhue; break;
    case COLOUR_ZGREYSCALE: *fn = colour_zgreyscale; break;
    // Explicit colours need their values; a record that holds too few is drawn
    // in the default colours.
    case COLOUR_RGB: *fn = rec->count >= 3 ? colour_rgb : colour_default; break;
    case COLOUR_HUE: *fn = rec->count >= 1 ? colour_hue : colour_default; break;
    default: *fn = colour_default; break;
    }
}

Colour colour_xyzshading(PlotData*, scene*, const PlotColour*, double x, double y, double z, int,
                         int) {
    // Each channel runs from 75 at the low end of its axis to 255 at the high end. The mask keeps
    // a position outside the range from spilling into the neighbouring channel; it wraps instead,
    // so 273 becomes 17.
    return rgb(trunc_int(75 + 180 * tx(x)) & 255, trunc_int(75 + 180 * ty(y)) & 255,
               trunc_int(75 + 180 * tz(z)) & 255);
}

Colour colour_xyshading(PlotData*, scene*, const PlotColour*, double x, double y, double, int,
                        int) {
    return rgb(220, trunc_int(75 + 180 * tx(x)) & 255, trunc_int(25 + 210 * ty(y)) & 255);
}

Colour colour_zshading(PlotData*, scene*, const PlotColour*, double, double, double z, int, int) {
    // Red rises from 95 to 255 while blue falls from 255 to 35.
    return rgb(trunc_int(95 + 160 * tz(z)) & 255, 0, trunc_int(255 - 220 * tz(z)) & 255);
}

Colour colour_zhue(PlotData*, scene*, const PlotColour*, double, double, double z, int, int) {
    const double t = tz(z);
    // The fraction makes the scale repeat: t = 0 and t = 1 both give hue 310, and t = 0.5 gives
    // 155.
    return hsv_to_rgb((1 - (std::isfinite(t) ? frac(t) : 0.0)) * 310, 0.9, 1.0);
}

Colour colour_zgreyscale(PlotData*, scene*, const PlotColour*, double, double, double z, int,
                         int) {
    const double t = tz(z);
    // Runs from 75 up to just under 255 and then starts again; a t that is not finite gives 75.
    const int g = std::min(255, trunc_int((std::isfinite(t) ? frac(t) : 0.0) * 180 + 75));
    return rgb(g, g, g);
}

Colour colour_rgb(PlotData*, scene*, const PlotColour* rec, double, double, double, int index,
                  int) {
    // Reads three values without a check, relying on colour_proc to choose this function only for
    // records with at least three.
    const double* v = entry(rec, index, 3);
    return rgb(trunc_int(255 * v[0]), trunc_int(255 * v[1]), trunc_int(255 * v[2]));
}

Colour colour_hue(PlotData*, scene*, const PlotColour* rec, double, double, double, int index,
                  int) {
    return hsv_to_rgb(entry(rec, index, 1)[0] * 360, 0.9, 1.0);
}

Colour colour_default(PlotData*, scene*, const PlotColour*, double, double, double, int,
                      int kind) {
    // Polygons are white whatever the dark flag says; other kinds are white when it is set and
    // black when not.
    if (kind == 2) return 0xFFFFFF;
    return state.dark ? 0xFFFFFF : 0;
}

Colour hsv_to_rgb(double hue, double s, double v) {
    if (hue < 0) hue += 360;
    const double h = hue / 60;
    // i is the 60-degree sector and f the position within it. Hue 155 with s = 0.9 and v = 1 gives
    // i = 2 and f about 0.583, so P = 25, T = 159, V = 255 and the result is (25, 255, 159).
    const int i = trunc_int(h);
    const double f = h - i;
    const int P = trunc_int(255 * v * (1 - s));
    const int Q = trunc_int(255 * v * (1 - s * f));
    const int T = trunc_int(255 * v * (1 - s * (1 - f)));
    const int V = trunc_int(255 * v);
    switch (i) {
    case 0: return rgb(V, T, P);
    case 1: return rgb(Q, V, P);
    case 2: return rgb(P, V, T);
    case 3: return rgb(P, Q, V);
    case 4: return rgb(T, P, V);
    default: return rgb(V, P, Q);
    }
}

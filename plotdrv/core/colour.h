// Colour functions: the colour of a primitive from its object's colour record
// and its representative position.
#pragma once

#include "device.h"

struct PlotData;
struct PlotColour;
struct scene;

// kind: 0 point, 1 line, 2 polygon, 3 text.  index: the sample, curve or
// polygon whose explicit colour applies.  Returns 0xRRGGBB.
using colour_fn = Colour (*)(PlotData* plot, scene* sc, const PlotColour* rec, double x,
                             double y, double z, int index, int kind);

// Sets the colour state (the plot's ranges and the dark flag) and selects the
// function for the record's type.
void colour_proc(PlotData* plot, const PlotColour* rec, int dark, colour_fn* fn);

Colour colour_xyzshading(PlotData*, scene*, const PlotColour*, double x, double y, double z, int, int);
Colour colour_xyshading(PlotData*, scene*, const PlotColour*, double x, double y, double z, int, int);
Colour colour_zshading(PlotData*, scene*, const PlotColour*, double x, double y, double z, int, int);
Colour colour_zhue(PlotData*, scene*, const PlotColour*, double x, double y, double z, int, int);
Colour colour_zgreyscale(PlotData*, scene*, const PlotColour*, double x, double y, double z, int, int);
Colour colour_rgb(PlotData*, scene*, const PlotColour* rec, double, double, double, int index, int);
Colour colour_hue(PlotData*, scene*, const PlotColour* rec, double, double, double, int index, int);
Colour colour_default(PlotData*, scene*, const PlotColour*, double, double, double, int, int kind);

Colour hsv_to_rgb(double hue, double s, double v);

// Conversion toward zero that is defined for every double: values that are not
// finite give 0, values beyond the int range the nearest end of it.
int trunc_int(double v);

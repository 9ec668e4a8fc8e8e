// Axes drawn over each frame, and the tick positions and labels they share
// with the contour levels of the scene builder.
#pragma once

struct Area;
struct PlotData;
struct TickSpec;
struct plot_device;
struct Matrix4;
struct Transform2;

// Tick positions with their labels (a null label is a tick without one).
struct axes_def {
    int kind;
    int count;
    double* positions;
    char** labels;
};

// First tick and step for about n ticks from lo to hi.
void tick_step(double lo, double hi, int n, double* first, double* step);

// The ticks for lo .. hi: those the tick record asks for when given, else about `count`
// chosen ones (every fifth labelled when `minor` is set).  Null when the count
// is 0.
axes_def* buildaxesdef(Area* area, double lo, double hi, int count, const TickSpec* spec,
                       int minor);

void drawaxes3d(plot_device* dev, PlotData* plot, const Matrix4& v);
void drawaxes2d(plot_device* dev, PlotData* plot, const Transform2& t);

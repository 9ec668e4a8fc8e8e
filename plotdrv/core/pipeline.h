// The frame pipeline: a back end draws a whole plot with one call of generic3d
// or generic2d, which build, transform, light and draw every frame through the
// device's operations.
#pragma once

#include "device.h"
#include "scene.h"

struct Area;
struct PlotData;

void generic3d(Area* area, plot_device* dev, PlotData* plot);
void generic2d(Area* area, plot_device* dev, PlotData* plot);

// Draws one scene as it stands: polygons, lines, points, texts.
void dumpscene(plot_device* dev, scene* sc);

// The device the visibility sweep draws through; set by `hidden` for its frame.
extern plot_device* current_device;

// Output through the current device.  Out_line drops a segment whose ends lie
// within 2e-9 of each other in both x and y.
void Out_poly(int n, const double* x, const double* y, Colour colour);
void Out_line(double x1, double y1, double x2, double y2, Colour colour);
void Out_point(double x, double y, Colour colour);
void Out_text(double x, double y, const char* text, int align, Colour colour, int font);

// Output buffering: from bufferstart to bufferend the kinds named by flags
// (1 lines and axis lines, 2 points, 4 texts and axis texts, 8 polygons) are
// recorded; bufferend replays them in the order polygons, lines, points, texts,
// axis lines, axis texts.
enum : int { BUFFER_LINES = 1, BUFFER_POINTS = 2, BUFFER_TEXTS = 4, BUFFER_POLYGONS = 8 };
void bufferstart(plot_device* dev, int flags);
void bufferend(plot_device* dev);

// Draws the point symbol the colour word names as line segments.
void drawshape(plot_device* dev, double x, double y, Colour colour);

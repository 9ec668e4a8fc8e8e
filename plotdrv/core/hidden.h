// The place where the visibility sweep joins the frame pipeline: generic3d hands
// every 3-D frame that holds polygons to `hidden`, which removes what is hidden
// and draws the rest through Out_poly, Out_line, Out_point and Out_text.
#pragma once

struct scene;
struct PlotData;
struct plot_device;

void hidden(scene* sc, PlotData* plot, plot_device* dev);

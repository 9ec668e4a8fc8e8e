// Clipping against the plot's VIEW box, in data coordinates, frame by frame.
// A plot without a VIEW box is not clipped.  2-D plots are clipped in x and y
// only.  Vertices that cutting creates are collected and handed to the scene
// as one vertex array by clip_end.
#pragma once

#include "scene.h"

struct PlotData;

void clip_init(PlotData* plot);
// The vertex when it lies inside (or clipping is off), else null.
scene_vertex* clip_vertex(scene_vertex* v);
// Null when nothing of the line lies inside, else the line, whose ends may
// have been replaced by new vertices from `area`.
scene_line* clip_line(scene_line* line, Area* area);
// Null when nothing remains; the polygon itself when it lies inside or its
// clipped outline fits; else a new polygon from `area` holding the outline.
scene_polygon* clip_polygon(scene_polygon* poly, Area* area);
void clip_end(PlotData* plot, scene* sc, Area* area);

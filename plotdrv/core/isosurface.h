// Isosurfaces: the polygons where a function sampled on a 3-D lattice is zero.
#pragma once

struct PlotData;
struct PlotObject;

// Builds the polygon set of an ISOSURFACE object (six tetrahedra per lattice
// cell, at most one triangle or quadrilateral each) in the plot's Area and
// stores it in the object's data.
void build_isosurface(PlotData* plot, PlotObject* obj);

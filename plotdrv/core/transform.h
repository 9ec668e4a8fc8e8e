// View transforms (plot coordinates to the core's normalised output space) and
// the shading of 3-D polygons by the plot's lights.
#pragma once

#include "scene.h"

struct PlotData;
struct plot_device;

// Row-vector convention: (x, y, z, 1) . m; translations sit in the last row.
// m[0][3] is not part of the product: it holds the perspective distance, 0 for none.
struct Matrix4 {
    double m[4][4];
};

// x' = (x + xshift) / xdiv, y' = (y + yshift) / ydiv.
struct Transform2 {
    double xshift, yshift, xdiv, ydiv;
};

void matrix_scale(Matrix4& t, double sx, double sy, double sz);
void matrix_translate(Matrix4& t, double tx, double ty, double tz);
void matrix_flip_z(Matrix4& t);
void matrix_rotate_y(Matrix4& t, double a);
void matrix_rotate_z(Matrix4& t, double a);
// r := p . q; r may be p or q.
void matrix_multiply(const Matrix4& p, const Matrix4& q, Matrix4& r);

// Fills v from the plot's box, orientation and scaling and announces the
// picture's extent with the device's set-window operation.
void buildtrans3d(plot_device* dev, PlotData* plot, Matrix4& v);
void transform3d(const Matrix4& v, double p[3]);
void mapscene3d(scene* scenes, const Matrix4& v);

void buildtrans2d(plot_device* dev, PlotData* plot, Transform2& t);
void transform2d(const Transform2& t, double p[2]);
void mapscene2d(scene* scenes, const Transform2& t);

// Recolours the polygons of every scene by the plot's light model.
void lighting(PlotData* plot, scene* scenes);

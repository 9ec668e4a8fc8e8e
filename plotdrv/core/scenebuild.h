// The scene builder: the decoded plot becomes one scene per frame, every
// primitive clipped to the VIEW box and carrying its final colour word.
#pragma once

#include "scene.h"

struct PlotData;

// Plot styles (object types are those of the plot records).
enum : int { STYLE_HIDDEN = 1, STYLE_PATCH = 2, STYLE_PATCHNOGRID = 3, STYLE_PATCHCONTOUR = 4,
             STYLE_POINT = 5, STYLE_LINE = 6, STYLE_CONTOUR = 7 };
enum : int { GRID_TRIANGULAR = 1, GRID_RECTANGULAR = 2 };

// The first scene (frame order), or null when the plot has no frames.  `dark`
// is 1 when the device's background is black.
scene* buildscene(PlotData* plot, Area* area, int dark);

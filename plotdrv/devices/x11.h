// The X11 back end: the plot drawn in a window of its own.
#pragma once

#include "device.h"

void x11plot(const char* device, const unsigned char* preplot, const unsigned char* postplot,
            const char* options, int outfd, int dimension, PlotData* plot, const char* output,
            int screenheight, int screenwidth);

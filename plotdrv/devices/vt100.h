// The VT100 back end: a page of text with special graphics scan lines.
#pragma once

#include "device.h"

void vt100plot(const char* device, const unsigned char* preplot, const unsigned char* postplot,
            const char* options, int outfd, int dimension, PlotData* plot, const char* output,
            int screenheight, int screenwidth);

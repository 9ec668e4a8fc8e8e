// The Tektronix back end: vectors and filled panels for a colour terminal.
#pragma once

#include "device.h"

void ctekplot(const char* device, const unsigned char* preplot, const unsigned char* postplot,
            const char* options, int outfd, int dimension, PlotData* plot, const char* output,
            int screenheight, int screenwidth);

// The ReGIS back end: ReGIS graphics commands for a terminal.
#pragma once

#include "device.h"

void regisplot(const char* device, const unsigned char* preplot, const unsigned char* postplot,
            const char* options, int outfd, int dimension, PlotData* plot, const char* output,
            int screenheight, int screenwidth);

// The LN03 back end: Tektronix 4014 vectors for the printer's emulation.
#pragma once

#include "device.h"

void ln03plot(const char* device, const unsigned char* preplot, const unsigned char* postplot,
            const char* options, int outfd, int dimension, PlotData* plot, const char* output,
            int screenheight, int screenwidth);

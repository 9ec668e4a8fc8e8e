// The Unix plot back end: a plot(5) byte stream on the output descriptor.
#pragma once

#include "device.h"

void upplot(const char* device, const unsigned char* preplot, const unsigned char* postplot,
            const char* options, int outfd, int dimension, PlotData* plot, const char* output,
            int screenheight, int screenwidth);

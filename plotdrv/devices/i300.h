// The imPRESS back end: an imPRESS document for a laser printer.
#pragma once

#include "device.h"

void i300plot(const char* device, const unsigned char* preplot, const unsigned char* postplot,
            const char* options, int outfd, int dimension, PlotData* plot, const char* output,
            int screenheight, int screenwidth);

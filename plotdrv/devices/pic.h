// The pic back end: a troff pic picture on the output descriptor.
#pragma once

#include "device.h"

void picplot(const char* device, const unsigned char* preplot, const unsigned char* postplot,
             const char* options, int outfd, int dimension, PlotData* plot, const char* output,
             int screenheight, int screenwidth);

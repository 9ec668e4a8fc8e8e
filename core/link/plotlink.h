// The plot driver link: a plot is drawn by a back end of this program, or by
// a driver program "oplot" + device word, started for that one plot with two
// pipes (the records to its standard input, its reply from its standard
// output) and the output descriptor as its one argument.
#pragma once

#include "plotrec.h"

// An in-process back end: device word, pre- and post-plot strings, plot
// options, output descriptor, dimension, plot, output name, screen height
// and width.
using PlotBackEnd = void (*)(const char* device, const unsigned char* preplot, const unsigned char* postplot,
                             const char* options, int outfd, int dimension, PlotData* plot, const char* outname,
                             int height, int width);
struct PlotDriverEntry {
    const char* device;
    PlotBackEnd entry;
};
// The program's in-process back ends, ended by {null, null}.  The worksheet
// program has none: every plot goes to a driver program.
extern const PlotDriverEntry* drivers;

constexpr int kPlotChildren = 128;   // driver processes remembered for reaping
constexpr int kPlotDeviceMax = 506;  // longest device word: "oplot" + word fits 512 bytes

// Refuses (with its message, dropping the plot) a device word that is neither
// an in-process back end nor a plain word of letters, digits and underscores
// that fits the driver's program name.
void plot_check_device(const char* device);

// Draws the plot on the device.  The output descriptor is closed on every
// path when closeflag is 1.  Failures to start the driver print their message
// and drop the plot; failures of the pipes unwind the request (userror).
void open_device(const char* device, const unsigned char* preplot, const unsigned char* postplot,
                 const char* options, int outfd, int dimension, PlotData* plot, int closeflag,
                 const char* outname, int height, int width);

// The conversation with a started driver: the records out, the reply in, and
// both descriptors closed.
void plot_external(const char* device, const unsigned char* preplot, const unsigned char* postplot,
                   const char* options, PlotData* plot, int replyfd, int recordfd, const char* outname,
                   int height, int width);

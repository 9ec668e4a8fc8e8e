// The driver program: reads the init record and the plot record from standard
// input, hands them to its back end, answers with one reply on standard output,
// and exits.  Also the driver's memory areas.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device.h"

struct Area;
struct PlotData;

// The area from which every other Area record of the driver is taken.
extern Area Areaarea;

// An Area record from Areaarea, set up with the flags and name.
Area* take_area(std::uint32_t flags, const char* name);
// Empties the area and gives its record back to Areaarea.
void give_area(Area* area);
// `bytes` of storage from the area, 8-byte aligned (zeroed unless the area's
// flags say otherwise).
void* area_bytes(Area* area, std::size_t bytes);

// The whole driver program for the back ends in `table`.  Returns the exit status.
int driver_main(int argc, char** argv, const driver_entry* table);

// Runs the back end of the device word in the driver's table.
void open_device(const char* device, const unsigned char* preplot, const unsigned char* postplot,
                 const char* options, int outfd, int dimension, PlotData* plot, int closeflag,
                 const char* output, int screenheight, int screenwidth);

// Sends the done reply; only the first call of a process does anything.
void disconnect(PlotData* plot);

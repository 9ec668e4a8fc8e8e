// The plot road of the worksheet program: a PLOT (2-D) or PLOT3D (3-D)
// request becomes plot records that a driver program draws.
#pragma once

#include "dag.h"

// Builds the plot from the structure's argument sequence and hands it to the
// driver of the plot device setting.  Errors in the structure print their
// message into the current output and drop the plot; a failure of the pipes
// to the driver unwinds the request through userror.
void plot(DAG arguments, int dimension);

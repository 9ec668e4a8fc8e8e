// Until the visibility sweep exists, a 3-D frame with polygons is drawn whole,
// without hidden-line removal.
#include "hidden.h"

#include "pipeline.h"

void hidden(scene* sc, PlotData*, plot_device* dev) {
    current_device = dev;
    dumpscene(dev, sc);
}

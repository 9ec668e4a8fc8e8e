// The frame pipeline: build the scenes, transform them, light them (3-D), and
// draw each frame with its axes between the device's begin and end of frame.
#include "pipeline.h"

#include "axes.h"
#include "hidden.h"
#include "plotrec.h"
#include "scenebuild.h"
#include "transform.h"

void generic3d(Area* area, plot_device* dev, PlotData* plot) {
    Matrix4 v;
    buildtrans3d(dev, plot, v);
    scene* scenes = buildscene(plot, area, dev->background == 0 ? 1 : 0);
    mapscene3d(scenes, v);
    lighting(plot, scenes);
    for (scene* sc = scenes; sc != nullptr; sc = sc->next) {
        dev->begin_frame(dev, sc);
        if (sc->npolygons > 0)
            hidden(sc, plot, dev);
        else
            dumpscene(dev, sc);
        drawaxes3d(dev, plot, v);
        dev->end_frame(dev, sc->next != nullptr ? 1 : 0);
    }
}

void generic2d(Area* area, plot_device* dev, PlotData* plot) {
    Transform2 t;
    buildtrans2d(dev, plot, t);
    scene* scenes = buildscene(plot, area, dev->background == 0 ? 1 : 0);
    mapscene2d(scenes, t);
    for (scene* sc = scenes; sc != nullptr; sc = sc->next) {
        dev->begin_frame(dev, sc);
        dumpscene(dev, sc);
        drawaxes2d(dev, plot, t);
        dev->end_frame(dev, sc->next != nullptr ? 1 : 0);
    }
}

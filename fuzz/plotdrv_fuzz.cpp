// Arbitrary bytes as the plot stream of a driver, drawn by the rendering core
// on a device that draws nothing: every plot the reader accepts is built,
// transformed, lit, clipped and given axes, or refused with the system's error.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "area.h"
#include "driver.h"
#include "errors.h"
#include "pipeline.h"
#include "plotrec.h"

namespace {

struct Refused {};
void refuse(const char*) { throw Refused{}; }

plot_device null_device() {
    plot_device d;
    d.point = [](plot_device*, double, double, Colour) {};
    d.line = [](plot_device*, double, double, double, double, Colour) {};
    d.polygon = [](plot_device*, int, const double*, const double*, Colour) {};
    d.text = [](plot_device*, double, double, const char*, int, Colour, int) {};
    d.axis_line = d.line;
    d.axis_text = d.text;
    d.set_window = [](plot_device*, double, double, double, double) {};
    d.begin_frame = [](plot_device*, scene*) {};
    d.end_frame = [](plot_device*, int) {};
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("plotdrv_fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    Area* misc = take_area(AREA_ALIGN8, "plot-misc");
    Area* scenes = take_area(AREA_ALIGN8, "fuzz device");
    try {
        PipeBuffer* in = buffer_open(fd, 'r', misc, refuse);
        PlotInit init;
        recv_init(in, misc, &init);
        if (PlotData* plot = plot_recv(in, misc)) {
            plot->dimension = init.dimension;
            plot_device dev = null_device();
            dev.background = init.width & 1 ? 0 : 0xFFFFFF;
            if (plot->dimension == 3)
                generic3d(scenes, &dev, plot);
            else
                generic2d(scenes, &dev, plot);
        }
    } catch (const Refused&) {
    } catch (const UserError&) {
    }
    give_area(scenes);
    give_area(misc);
    return 0;
}

// Driver programs for the tests of the plot link, one behaviour each:
//   record  reads the plot and writes what it got into the output
//           descriptor (one line of fields, then its open descriptors),
//           then replies done
//   refuse  reads the plot and replies the driver's error
//   long    reads the plot and replies an error text of 600 bytes
//   early   ends at once, reading nothing
//   silent  reads nothing, replies done and ends
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plotrec.h"

namespace {

[[noreturn]] void fail(const char* message) {
    std::fprintf(stderr, "test driver: %s\n", message);
    _exit(2);
}

std::string open_descriptors() {
    std::string list;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return "?";
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
        list += std::string(list.empty() ? "" : " ") + e->d_name;
    }
    closedir(d);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = DRIVER_MODE;
    if (mode == "early") return 0;
    Area area;
    initarea(&area, AREA_ALIGN8, "plot");
    PipeBuffer* out = buffer_open(1, 'w', &area, fail);
    if (mode == "silent") {
        plot_reply_done(out);
        return 0;
    }
    PipeBuffer* in = buffer_open(0, 'r', &area, fail);
    PlotInit init;
    recv_init(in, &area, &init);
    PlotData* plot = plot_recv(in, &area);
    if (mode == "refuse") {
        plot_reply_error(out, "Error in device driver: plot terminated");
    } else if (mode == "long") {
        plot_reply_error(out, std::string(600, 'L').c_str());
    } else {
        const int outfd = argc > 1 ? std::atoi(argv[1]) : -1;
        int objects = 0;
        for (PlotFrame* f = plot->first_frame; f != nullptr; f = f->next)
            for (PlotObject* o = f->first; o != nullptr; o = o->next) ++objects;
        char line[1024];
        std::snprintf(line, sizeof line,
                      "argv %s %s device %s dimension %d output %s options %s size %dx%d frames %d objects %d "
                      "box %.17g %.17g %.17g %.17g\nfds %s\n",
                      argv[0], argc > 1 ? argv[1] : "-", init.device != nullptr ? init.device : "-",
                      init.dimension, init.output != nullptr ? init.output : "-",
                      init.options != nullptr ? init.options : "-", init.height, init.width, plot->frame_count,
                      objects, plot->box[0], plot->box[1], plot->box[2], plot->box[3],
                      open_descriptors().c_str());
        if (write(outfd, line, std::strlen(line)) < 0) fail("cannot write the output");
        plot_reply_done(out);
    }
    freearea(&area);
    return 0;
}

// Arbitrary bytes as the plot stream a driver reads (the init record and the
// plot record) and as the reply the worksheet reads: each must be read or
// refused through the error callback, within the bounds of what it holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "plotrec.h"

namespace {

struct Refused {};
void refuse(const char*) { throw Refused{}; }

// Walks what the reader built, so that every pointer it left is touched.
double touch(const PlotData* plot) {
    double sum = 0;
    for (const PlotFrame* f = plot->first_frame; f != nullptr; f = f->next)
        for (const PlotObject* o = f->first; o != nullptr; o = o->next) {
            sum += o->box[0] + o->type;
            if (o->type == PLOT_CURVES || o->type == PLOT_POLYGONS) {
                const PlotCurvesData* c = o->data.curves;
                for (const PlotPiece* p = c->pieces; p != nullptr; p = p->next)
                    for (std::int32_t i = 0; i < p->count; ++i)
                        if (PlotVertex* v = c->vertices[p->indices[i]]) sum += v->x;
            }
        }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("plotrec_fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    Area area;
    initarea(&area, AREA_ALIGN8, "plot");
    try {
        PipeBuffer* in = buffer_open(fd, 'r', &area, refuse);
        PlotInit init;
        recv_init(in, &area, &init);
        if (PlotData* plot = plot_recv(in, &area)) {
            volatile double sum = touch(plot);
            (void)sum;
        }
    } catch (const Refused&) {
    }
    // The same bytes as a driver's reply.
    try {
        if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
        PipeBuffer* in = buffer_open(fd, 'r', &area, refuse);
        char text[kPlotReplyText + 1];
        plot_recv_reply(in, text, sizeof text);
    } catch (const Refused&) {
    }
    freearea(&area);
    return 0;
}

// Arbitrary bytes as a kernel DAG message, taken as the argument sequence of
// a PLOT (odd sizes: PLOT3D) structure: the structure parser must build the
// plot records or refuse the structure with its message, whatever the DAG's
// shape.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dag.h"
#include "kernel.h"
#include "plot.h"
#include "plotlink.h"
#include "settings.h"
#include "stream.h"
#include "support/stream_messages.h"

namespace {

// Walks what reached the back end, so that every pointer the parser left is
// touched.
void touch(const char*, const unsigned char*, const unsigned char*, const char*, int, int, PlotData* plot,
           const char*, int, int) {
    volatile double sum = plot->box[0];
    for (const PlotFrame* f = plot->first_frame; f != nullptr; f = f->next)
        for (const PlotObject* o = f->first; o != nullptr; o = o->next) {
            sum = sum + o->box[1];
            if (o->type == PLOT_CURVES || o->type == PLOT_POLYGONS)
                for (const PlotPiece* p = o->data.curves->pieces; p != nullptr; p = p->next)
                    for (std::int32_t i = 0; i < p->count; ++i)
                        if (const PlotVertex* v = o->data.curves->vertices[p->indices[i]]) sum = sum + v->x;
        }
}

const PlotDriverEntry kTouch[] = {{"touch", touch}, {nullptr, nullptr}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemFile in;
    static const bool ready = [] {
        init_interface_areas();
        emptyputtab();
        resettables();
        make_constants();
        drivers = kTouch;
        plotdev = "touch";
        plotout = "terminal";
        return true;
    }();
    (void)ready;
    in.clear();
    if (pwrite(in.fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    freearea(&dagarea);
    try {
        if (DAG d = in.read_message()) {
            DAG args = has_type(d, EXPSEQ) ? d : New2(EXPSEQ, d);
            printdirect = 1;  // messages go to the (absent) worksheet
            plot(args, size % 2 == 1 ? 3 : 2);
            printdirect = 0;
        }
    } catch (const UserError&) {
        printdirect = 0;
    }
    closeread(in.fd);
    return 0;
}

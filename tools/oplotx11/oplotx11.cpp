// oplotx11: the driver program of the default plot device "x11".  It reads
// the init record and the plot record the worksheet sends and answers that
// the plot is done; it draws nothing.
//
//   oplotx11 OUTPUT-DESCRIPTOR
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plotrec.h"

namespace {

Area area;
PipeBuffer* reply = nullptr;

// A failure ends the plot with the error reply (when the reply pipe is open
// already) and exit status 1.
[[noreturn]] void fail(const char* message) {
    std::fprintf(stderr, "oplotx11: %s", message);
    if (message[0] != '\0' && message[std::strlen(message) - 1] != '\n') std::fputc('\n', stderr);
    if (reply != nullptr && !reply->failed) {
        reply->error = [](const char*) { _exit(1); };
        plot_reply_error(reply, "Error in device driver: plot terminated");
    }
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long outfd = argc == 2 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 2 || end == argv[1] || *end != '\0' || outfd < 0) {
        std::fprintf(stderr, "usage: oplotx11 OUTPUT-DESCRIPTOR\n");
        return 1;
    }
    initarea(&area, AREA_ALIGN8, "plot");
    reply = buffer_open(1, 'w', &area, [](const char* m) { fail(m); });
    PipeBuffer* in = buffer_open(0, 'r', &area, [](const char* m) { fail(m); });
    PlotInit init;
    recv_init(in, &area, &init);
    PlotData* plot = plot_recv(in, &area);
    plot->dimension = init.dimension;
    plot_reply_done(reply);
    freearea(&area);
    return 0;
}

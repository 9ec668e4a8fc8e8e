// The worksheet program without a window, for the tests of the kernel link:
// printed text goes to standard output, the kernel-death notice to standard
// error, and nobody types.
#include <sys/select.h>

#include <cstdio>

#include "kernel.h"
#include "textio.h"
#include "wsservices.h"

int main(int argc, char** argv) {
    wsservices.initio = [](int*, char**) { initfiles(); };
    wsservices.DoOneEvent = [] {
        timeval pause{0, 99999};
        select(0, nullptr, nullptr, nullptr, &pause);
    };
    wsservices.output_printline = [](const char* text, int length) {
        std::fwrite(text, 1, static_cast<std::size_t>(length), stdout);
    };
    wsservices.demand_text_flush = [] { std::fflush(stdout); };
    wsservices.kernel_obituary = [](int again) {
        if (!DeadKernelFlag || again) std::fputs("kernel-death notice\n", stderr);
        DeadKernelFlag = true;
    };
    wsservices.exiting_nyra = [] { std::fputs("exiting\n", stderr); };
    xnyra_main(argc, argv);
}

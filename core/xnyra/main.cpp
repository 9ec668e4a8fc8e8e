// The worksheet program's entry.  Until the window is built in, the program
// runs without a display: typed input is read from standard input line by
// line, printed output goes to standard output and the kernel-death notice
// to standard error.
#include <sys/select.h>

#include <cstdio>
#include <cstring>

#include "kernel.h"
#include "textio.h"
#include "wsservices.h"

namespace {

const char* const kDeathNotice =
    "The Orvek Computation Engine is no longer\nexecuting.  No further computations are\n"
    "possible in this session.\n";

bool input_ended = false;

// Waits for one line of typed input and hands it over as a statement text.
void read_typed_line() {
    if (!input_ended) {
        char line[4096];
        if (std::fgets(line, sizeof line, stdin) != nullptr) {
            input_text_to_Orvek(line, std::strlen(line), 0);
            return;
        }
        input_ended = true;
    }
    timeval pause{0, 99999};  // nothing will come: wait without spinning
    select(0, nullptr, nullptr, nullptr, &pause);
}

}  // namespace

int main(int argc, char** argv) {
    wsservices.initio = [](int*, char**) { initfiles(); };
    wsservices.DoOneEvent = read_typed_line;
    wsservices.output_printline = [](const char* text, int length) {
        std::fwrite(text, 1, static_cast<std::size_t>(length), stdout);
    };
    wsservices.output_flush = [] { std::fflush(stdout); };
    wsservices.demand_text_flush = [] { std::fflush(stdout); };
    wsservices.input_create = [](int, const char* prompt, int) {
        std::fputs(prompt, stdout);
        std::fflush(stdout);
    };
    wsservices.kernel_obituary = [](int again) {
        if (!DeadKernelFlag || again) std::fputs(kDeathNotice, stderr);
        DeadKernelFlag = true;
    };
    wsservices.printfile = [](const char* path) {
        std::FILE* f = std::fopen(path, "r");
        if (f == nullptr) return 0;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) std::fwrite(buffer, 1, n, stdout);
        std::fclose(f);
        std::fflush(stdout);
        return 1;
    };
    xnyra_main(argc, argv);
}

// The driver program: one plot per process.  Every failure of a run (a refusal
// of the back end, a failed pipe read, memory exhaustion) unwinds here and
// ends in the one error exit, which answers 'E' with a fixed message.
#include "driver.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "area.h"
#include "arena.h"
#include "errors.h"
#include "output.h"
#include "plotrec.h"

namespace {
const driver_entry* drivers = nullptr;
int havedisconnected = 0;
int output_descriptor = -1;

constexpr const char* kErrorReply = "Error in device driver: plot terminated";
constexpr const char* kTermination = "Orvekplot ERROR termination\n";

// The pipe buffers report failures through this; it unwinds the plot.
[[noreturn]] void pipe_error(const char* message) { userror(message); }

// The driver shows each failure on standard error twice: through the
// engine's text output, which a driver sends to standard error, and directly.
void show_failure(const char* message) {
    iprintf("%s", message);
    std::fprintf(stderr, "%s", message);
    std::fflush(stderr);
}

void write_stderr(void*, const char* text, std::size_t length) { std::fwrite(text, 1, length, stderr); }

// The descriptor named by the program's argument, read as "%d" would: an
// optional sign and leading digits; -1 when there is none or it does not fit.
int descriptor_argument(int argc, char** argv) {
    if (argc < 2) return -1;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || errno != 0 || v < INT_MIN || v > INT_MAX) return -1;
    return static_cast<int>(v);
}

// The driver's memory: chunks of 511 words (a link word and 510 data words),
// requests above 255 words in blocks of their own, taken straight from the
// arena without the interface's memory counting.
Word* driver_getmem(std::size_t n) {
    Word* p = arena_alloc(n);
    if (p == nullptr) userror("user interface is out of memory");
    return p;
}

void use_driver_areas() {
    // A large plot fills tens of megabytes of the arena within a second.
    arena_prefer_huge_pages();
    areastorage.chunk_words = 511;
    areastorage.big_request = 255;
    areastorage.get = driver_getmem;
    areastorage.give_back = arena_free;
    Areaarea.used = areastorage.chunk_words;  // no chunk open
}

void error_exit(Area* misc) {
    try {
        PipeBuffer* out = buffer_open(1, 'w', misc, pipe_error);
        plot_reply_error(out, kErrorReply);
    } catch (const UserError& e) {
        show_failure(e.what());  // the reply is lost; the exit goes on
    }
    give_area(misc);
    // The termination line goes out before the output descriptor is closed:
    // a plot drawn on the terminal has standard error as its output.
    std::fputs(kTermination, stderr);
    std::fflush(stderr);
    if (output_descriptor >= 0) close(output_descriptor);
}
}  // namespace

void disconnect(PlotData*) {
    if (havedisconnected != 0) return;
    havedisconnected = 1;
    Area* area = take_area(0, "plot-disconnect");
    PipeBuffer* out = buffer_open(1, 'w', area, pipe_error);
    plot_reply_done(out);
    give_area(area);
}

void open_device(const char* device, const unsigned char* preplot, const unsigned char* postplot,
                 const char* options, int outfd, int dimension, PlotData* plot, int closeflag,
                 const char* output, int screenheight, int screenwidth) {
    const char* word = device != nullptr ? device : "";
    for (const driver_entry* d = drivers; d != nullptr && d->word != nullptr; ++d) {
        if (std::strcmp(d->word, word) != 0) continue;
        d->entry(device, preplot, postplot, options, outfd, dimension, plot, output, screenheight,
                 screenwidth);
        if (closeflag == 1 && outfd >= 0) {
            close(outfd);
            output_descriptor = -1;
        }
        return;
    }
    // The plot was meant for another device: its own driver draws it.
    userror(std::string("Error in nyra-open_device: this driver does not draw on device ") +
            word + "\n");
}

int driver_main(int argc, char** argv, const driver_entry* table) {
    drivers = table;
    use_driver_areas();
    textoutput.write = write_stderr;
    textoutput.flush = [](void*) { std::fflush(stderr); };
    output_descriptor = descriptor_argument(argc, argv);
    Area* misc = take_area(AREA_ALIGN8, "plot-misc");
    try {
        PipeBuffer* in = buffer_open(0, 'r', misc, pipe_error);
        PlotInit init;
        recv_init(in, misc, &init);
        PlotData* plot = plot_recv(in, misc);
        plot->dimension = init.dimension;
        buffer_close(in);
        open_device(init.device, init.preplot, init.postplot, init.options, output_descriptor,
                    init.dimension, plot, 1, init.output, init.height, init.width);
        return 0;
    } catch (const UserError& e) {
        show_failure(e.what());
    } catch (const std::bad_alloc&) {
        show_failure("user interface is out of memory");
    }
    error_exit(misc);
    return 1;
}

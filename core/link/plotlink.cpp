#include "plotlink.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "errors.h"
#include "output.h"
#include "plotparse.h"
#include "selfdir.h"

namespace {

const PlotDriverEntry kNoDrivers[] = {{nullptr, nullptr}};

// Driver processes not yet reaped; 0 is a free slot.  The SIGCHLD handler
// reads and frees slots, so the program fills them with SIGCHLD blocked.
volatile sig_atomic_t children[kPlotChildren];

// Reaps every remembered driver that has ended.  Only the remembered process
// ids are waited for, so the kernel process and any other child of the
// program keep their own status for whoever waits for them.
void reap_children() {
    for (volatile sig_atomic_t& slot : children) {
        const pid_t pid = slot;
        if (pid <= 0) continue;
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) slot = 0;
    }
}

void on_child_end(int) {
    const int saved = errno;
    reap_children();
    errno = saved;
}

// Finished drivers are reaped as they end (so none lingers as a zombie),
// without ignoring SIGCHLD, which would take their status from every other
// wait of the program.
void install_reaper() {
    static bool installed = false;
    if (installed) return;
    struct sigaction sa {};
    sa.sa_handler = on_child_end;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
    installed = true;
}

// SIGCHLD held off while the child table changes.
struct ChildSignalBlock {
    sigset_t before;
    ChildSignalBlock() {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGCHLD);
        sigprocmask(SIG_BLOCK, &s, &before);
    }
    ~ChildSignalBlock() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    ChildSignalBlock(const ChildSignalBlock&) = delete;
    ChildSignalBlock& operator=(const ChildSignalBlock&) = delete;
};

// A descriptor closed when its owner goes, unless released.
struct OwnedFd {
    int fd;
    explicit OwnedFd(int d = -1) : fd(d) {}
    ~OwnedFd() { reset(); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    void reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int release() {
        const int d = fd;
        fd = -1;
        return d;
    }
};

// A plain word of letters, digits and underscores that fits the program name.
bool valid_device(const char* device) {
    const std::size_t n = std::strlen(device);
    if (n == 0 || n > kPlotDeviceMax) return false;
    for (const char* p = device; *p != '\0'; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Makes fd the descriptor `target`, inherited across exec.
void move_to(int fd, int target) {
    if (fd == target) {
        fcntl(fd, F_SETFD, 0);
        return;
    }
    dup2(fd, target);
    close(fd);
}

void child_perror(const char* message) { std::perror(message); }

// The child: the driver program, or the refusing driver when it cannot be
// run.  A driver not on PATH is looked for beside the running program, where
// an installation puts the drivers with it.  It never returns into the
// worksheet's code.
[[noreturn]] void run_driver(const char* name, const char* beside, int outfd, int closeflag, const int a[2],
                             const int b[2], const sigset_t& mask) {
    try {
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        close(a[0]);
        close(b[1]);
        move_to(b[0], 0);
        move_to(a[1], 1);
        // The driver inherits 0, 1, 2 and the output descriptor, nothing else.
        if (closeflag) fcntl(outfd, F_SETFD, 0);
        if (outfd > 3) close_range(3, static_cast<unsigned>(outfd) - 1, 0);
        close_range(static_cast<unsigned>(outfd < 3 ? 3 : outfd + 1), ~0U, 0);
        char argument[16];
        std::snprintf(argument, sizeof argument, "%d", outfd);
        execlp(name, name, argument, static_cast<char*>(nullptr));
        if (beside[0] != '\0') execl(beside, name, argument, static_cast<char*>(nullptr));

        // Not found: read the whole plot, so that the worksheet is never left
        // blocked writing it, and answer the error reply.
        if (closeflag) close(outfd);
        std::fprintf(stderr, "Error in nyra-open_device: Plot driver (%s) not found in PATH\n", name);
        Area area;
        initarea(&area, 0, "buffer");
        PipeBuffer* in = buffer_open(0, 'r', &area, child_perror);
        PlotInit init;
        recv_init(in, &area, &init);
        plot_recv(in, &area);
        buffer_close(in);
        PipeBuffer* out = buffer_open(1, 'w', &area, child_perror);
        plot_reply_error(out, "plot driver not found");
    } catch (...) {
    }
    _exit(1);
}

}  // namespace

const PlotDriverEntry* drivers = kNoDrivers;

namespace {

const PlotDriverEntry* back_end(const char* device) {
    for (const PlotDriverEntry* d = drivers; d->device != nullptr; ++d)
        if (std::strcmp(d->device, device) == 0) return d;
    return nullptr;
}

}  // namespace

void plot_check_device(const char* device) {
    if (back_end(device) == nullptr && !valid_device(device))
        plot_fail("Error in nyra-open_device: the plot device must be a word of at most %d letters, digits "
                  "and underscores\n",
                  kPlotDeviceMax);
}

void open_device(const char* device, const unsigned char* preplot, const unsigned char* postplot,
                 const char* options, int outfd, int dimension, PlotData* plot, int closeflag,
                 const char* outname, int height, int width) {
    OwnedFd output(closeflag ? outfd : -1);
    if (const PlotDriverEntry* d = back_end(device)) {
        d->entry(device, preplot, postplot, options, outfd, dimension, plot, outname, height, width);
        return;
    }
    plot_check_device(device);

    install_reaper();
    {
        ChildSignalBlock hold;
        reap_children();
    }

    int a[2];
    int b[2];
    if (pipe2(a, O_CLOEXEC) != 0) plot_fail("Error in nyra-open_device: Could not open pipe\n");
    OwnedFd a_read(a[0]), a_write(a[1]);
    if (pipe2(b, O_CLOEXEC) != 0) plot_fail("Error in nyra-open_device: Could not open pipe\n");
    OwnedFd b_read(b[0]), b_write(b[1]);

    char name[512];
    std::snprintf(name, sizeof name, "oplot%s", device);
    const std::string dir = program_dir();
    const std::string beside = dir.empty() ? std::string() : dir + "/" + name;
    {
        // A driver that ends at once is reaped only after it is remembered.
        ChildSignalBlock hold;
        const pid_t pid = fork();
        if (pid < 0) plot_fail("Error in nyra-open_device: Could not fork process\n");
        if (pid == 0) run_driver(name, beside.c_str(), outfd, closeflag, a, b, hold.before);
        for (volatile sig_atomic_t& slot : children)
            if (slot == 0) {
                slot = pid;
                break;
            }
    }
    a_write.reset();
    b_read.reset();
    output.reset();  // the driver holds its own copy
    plot_external(device, preplot, postplot, options, plot, a_read.release(), b_write.release(), outname, height,
                  width);
}

void plot_external(const char* device, const unsigned char* preplot, const unsigned char* postplot,
                   const char* options, PlotData* plot, int replyfd, int recordfd, const char* outname,
                   int height, int width) {
    OwnedFd reply(replyfd), record(recordfd);
    const PipeErrorFn fail = [](const char* message) { userror(message); };
    PipeBuffer* in = buffer_open(replyfd, 'r', plot->area, fail);
    PipeBuffer* out = buffer_open(recordfd, 'w', plot->area, fail);
    send_init(out, device, preplot, postplot, options, plot->dimension, outname, height, width);
    plot_send(out, plot);
    buffer_flush(out);
    char text[kPlotReplyText + 1];
    if (plot_recv_reply(in, text, sizeof text)) iprintf("Error in nyra-plot: %s\n", text);
    buffer_close(in);
    buffer_close(out);
}

#include "kernel.h"

#include <endian.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "area.h"
#include "dispatch.h"
#include "errors.h"
#include "lexer.h"
#include "lineprint.h"
#include "settings.h"
#include "stream.h"
#include "textio.h"
#include "wsservices.h"

int readdesc = -1;
int writedesc = -1;
pid_t kernelpid = 0;
bool kernel_pipe_ended = false;

namespace {

constexpr int kMaxKernelWords = 17;

// The read and the write side of the kernel pipes have a buffer each, so a
// reply never overwrites words the kernel may have sent ahead of it.
Word pipe_in[kBufferWords];
Word pipe_out[kBufferWords];

// One chunk of a kernel text message and a terminating zero word.
Word textbuffer[kTextChunkWords + 1];


void kernel_gone() {
    kernel_pipe_ended = true;
    wsservices.kernel_obituary(0);
}

void write_word(std::int32_t w) {
    Word wire = htobe32(static_cast<Word>(w));
    writewords(writedesc, &wire, 1);
}

// The top-level recovery point prints the error as one line, wherever
// formatted output goes at that moment.  An error while printing it is
// dropped: the recovery point must not fail itself.
void print_error(const char* text) {
    try {
        prpart(text);
        mendline();
    } catch (const UserError&) {
    }
}

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr, "Usage: %s -k \"...\" [X-options]\n", program);
    std::fprintf(stderr, "   or: %s read write kpid\n", program);
    std::exit(1);
}

// A decimal number of digits only, within [low, high]; false otherwise.
bool parse_decimal(const char* text, long low, long high, long* out) {
    if (*text == '\0' || std::strlen(text) > 10) return false;
    long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

bool open_descriptor(long d) { return fcntl(static_cast<int>(d), F_GETFD) != -1; }

void wait_for_kernel(int d);

// The -k form: the kernel command is split at blanks, tabs and newlines and
// run from PATH with "-p" and "R,W", its ends of the two pipes.
void start_kernel(const char* program, const char* command) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = command;; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\0') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*p == '\0') break;
        } else {
            word += *p;
        }
    }
    if (words.empty()) {
        std::fprintf(stderr, "%s: kernel specification required after -k.\n", program);
        std::exit(1);
    }
    if (words.size() > kMaxKernelWords) {
        std::fprintf(stderr, "%s: kernel command has more than %d words\n", program, kMaxKernelWords);
        std::exit(1);
    }
    int a[2];
    int b[2];
    if (pipe(a) != 0) {
        std::fprintf(stderr, "%s: could not create pipes\n", program);
        std::exit(1);
    }
    if (pipe(b) != 0 || a[0] >= kMaxDescriptors || a[1] >= kMaxDescriptors || b[0] >= kMaxDescriptors ||
        b[1] >= kMaxDescriptors) {
        std::fprintf(stderr, "%s: could not create pipes\n", program);
        std::exit(1);
    }
    char descriptors[32];
    std::snprintf(descriptors, sizeof descriptors, "%d,%d", b[0], a[1]);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    char dash_p[] = "-p";
    argv.push_back(dash_p);
    argv.push_back(descriptors);
    argv.push_back(nullptr);

    std::fflush(nullptr);
    kernelpid = fork();
    if (kernelpid < 0) {
        std::fprintf(stderr, "%s: could not fork\n", program);
        std::exit(1);
    }
    if (kernelpid == 0) {
        close(b[1]);
        close(a[0]);
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "%s: could not spawn kernel\n", program);
        _exit(1);
    }
    close(a[1]);
    close(b[0]);
    readdesc = a[0];
    writedesc = b[1];
}

}  // namespace

int xnyra_main(int argc, char** argv) {
    // A write to a kernel that has gone must fail with EPIPE, not kill us.
    signal(SIGPIPE, SIG_IGN);

    // An internal error is also printed wherever formatted output goes.
    notimpl_hook = [](const char* text) {
        try {
            iprintf("Nyra assertion error: %s\n", text);
        } catch (const UserError&) {
        }
    };

    init_interface_areas();
    emptyputtab();
    resettables();
    // The attach form's descriptors must have been open when the program
    // started: once the display is open, one of them may be its connection.
    std::uint32_t open_at_start = 0;
    for (int d = 0; d < kMaxDescriptors; ++d)
        if (open_descriptor(d)) open_at_start |= std::uint32_t{1} << d;
    wsservices.initio(&argc, argv);

    const char* program = argv[0];
    if (argc > 1 && std::strncmp(argv[1], "-k", 2) == 0) {
        const char* command = argv[1] + 2;
        if (*command == '\0') {
            if (argc < 3) {
                std::fprintf(stderr, "%s: kernel specification required after -k.\n", program);
                std::exit(1);
            }
            command = argv[2];
        }
        start_kernel(program, command);
    } else {
        if (argc < 4) usage(program);
        long r = 0;
        long w = 0;
        long pid = 0;
        // The kernel's process id is signalled: 0 or -1 would reach a whole
        // process group, so only a real process (above 1) is accepted.
        if (!parse_decimal(argv[1], 0, kMaxDescriptors - 1, &r) ||
            !parse_decimal(argv[2], 0, kMaxDescriptors - 1, &w) ||
            !parse_decimal(argv[3], 2, 0x7fffffff, &pid) || !(open_at_start >> r & 1) ||
            !(open_at_start >> w & 1))
            usage(program);
        readdesc = static_cast<int>(r);
        writedesc = static_cast<int>(w);
        kernelpid = static_cast<pid_t>(pid);
    }
    openwrite(writedesc, pipe_out);

    make_constants();
    currch = '\n';

    for (;;) {
        try {
            iswitch();
        } catch (const UserError& e) {
            print_error(e.what());
        }
    }
}

void iswitch() {
    // The pipe's buffer is set up once: words that arrived with a message
    // whose serving unwound are the next messages, still to be read.
    static const bool buffered = (openread(readdesc, pipe_in), true);
    (void)buffered;
    for (;;) {
        if (kernel_pipe_ended) {
            // Nothing more can come from the kernel: serve the window only.
            timeval pause{0, 99999};
            select(0, nullptr, nullptr, nullptr, &pause);
            wsservices.DoAllEvents();
            continue;
        }
        if (!bufferempty(readdesc)) {
            // Messages already read in (behind one whose serving unwound)
            // come first: the pipe would not show them as readable.
            processdags();
            wsservices.DoAllEvents();
            continue;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(readdesc, &readable);
        timeval timeout{0, 99999};
        int n = select(readdesc + 1, &readable, nullptr, nullptr, &timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            userror("pipe failure " + std::to_string(errno));
        }
        if (n == 0) {
            wsservices.DoAllEvents();
            continue;
        }
        if (n != 1 || !FD_ISSET(readdesc, &readable)) userror("internal failure waiting for pipe");
        do {
            processdags();
            wsservices.DoAllEvents();
        } while (!kernel_pipe_ended && !bufferempty(readdesc));
    }
}

void processdags() {
    DAG request = Mrecvfrom();
    if (request == null) return;
    wsservices.DoAllEvents();
    DAG reply = nyra(request);
    Msendto(reply != nullptr ? reply : null);
}

namespace {

// Reads the rest of a text message, passing each chunk to iprintf.  A chunk
// that cannot be printed (a writeto file that failed) does not stop the
// reading: the whole message is taken from the pipe, then the error unwinds.
DAG receive_text(std::size_t remaining) {
    printdirect = 1;
    std::exception_ptr failure;
    auto attempt = [&failure](auto step) {
        if (failure) return;
        try {
            step();
        } catch (const UserError&) {
            failure = std::current_exception();
        }
    };
    while (remaining > 0) {
        // Read in chunks of at most kTextChunkWords: however long the message
        // claims to be, nothing more than one chunk is held at a time.
        std::size_t want = remaining < kTextChunkWords ? remaining : kTextChunkWords;
        std::size_t got = readwords(readdesc, textbuffer, want);
        textbuffer[got] = 0;
        attempt([] { iprintf("%s", reinterpret_cast<const char*>(textbuffer)); });
        if (got < want) {
            // The pipe ended inside the message: the kernel is gone.
            attempt([] { iflush(); });
            if (failure) std::rethrow_exception(failure);
            printdirect = 0;
            kernel_gone();
            return null;
        }
        remaining -= got;
    }
    // A text message whose successor has already arrived leaves the flush
    // to it: a flood of lines is shown in batches, not redrawn and scrolled
    // once per line.  Anything else still sees the text flushed.
    Word next = 0;
    if (!peekword(readdesc, &next) || static_cast<std::int32_t>(be32toh(next)) <= 0)
        attempt([] { iflush(); });
    if (failure) std::rethrow_exception(failure);
    printdirect = 0;
    return null;
}

DAG receive() {
    Word first = 0;
    if (readwords(readdesc, &first, 1) != 1) {
        kernel_gone();
        return null;
    }
    const auto kind = static_cast<std::int32_t>(be32toh(first));
    if (kind == -1) {
        printdirect = 1;
        iflush();
        printdirect = 0;
        return null;
    }
    if (kind > 0) return receive_text(static_cast<std::size_t>(kind));
    if (kind < -1) {
        // No such message: what came with the word is passed over too.
        discardinput(readdesc);
        return null;
    }
    getreaddesc = readdesc;
    emptyputtab();
    displac = kFirstPosition - 1;
    Word header = 0;
    if (Mgetws(&header, 1) != 1) return null;
    try {
        return get(header);
    } catch (const IOFailure&) {
        throw;
    } catch (const UserError&) {
        // The rest of a malformed message would be read as the next
        // messages: what of it has arrived is dropped before the error is
        // reported, so that the next request is read from its start.
        discardinput(readdesc);
        throw;
    }
}

// Waits for the kernel pipe before a read finds it empty, serving X events
// meanwhile: a message that stops half-way leaves the window working (it
// redraws, Exit and Interrupt work).  Events are not served from inside an
// event served here.
int kernel_wait_depth = 0;

void wait_for_kernel(int d) {
    if (d != readdesc) return;
    for (;;) {
        const int x = kernel_wait_depth == 0 ? wsservices.display_fd() : -1;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(d, &readable);
        if (x >= 0 && x < FD_SETSIZE) FD_SET(x, &readable);
        timeval timeout{0, 99999};
        const int n = select(std::max(d, x) + 1, &readable, nullptr, nullptr, &timeout);
        if (n < 0 && errno != EINTR) return;  // the read itself reports the failure
        if (n > 0 && FD_ISSET(d, &readable)) return;
        if (kernel_wait_depth > 0) continue;
        ++kernel_wait_depth;
        try {
            wsservices.DoAllEvents();
        } catch (...) {
            --kernel_wait_depth;
            throw;
        }
        --kernel_wait_depth;
    }
}

}  // namespace

namespace {
const bool kernel_wait_installed = [] {
    readwait_hook = wait_for_kernel;
    return true;
}();
}  // namespace

DAG Mrecvfrom() {
    if (kernel_pipe_ended) return null;
    try {
        return receive();
    } catch (const IOFailure& e) {
        if (e.fd != readdesc) throw;
        // A pipe that cannot be read ends the link as its end does: the
        // notice once, then only the window is served.
        printdirect = 0;
        kernel_gone();
        return null;
    }
}

namespace {

// Writes one message with `body` and flushes it; false when the kernel has
// gone (before or while writing).
template <class Body>
bool send_message(Body body) {
    if (kernel_pipe_ended) return false;
    try {
        body();
        flushwrite(writedesc);
        return true;
    } catch (const BrokenPipe&) {
        kernel_gone();
        return false;
    }
}

}  // namespace

void Msendto(DAG d) {
    send_message([d] {
        write_word(0);
        putwritedesc = writedesc;
        emptyputtab();
        displac = kFirstPosition;
        put(d, 1);
    });
}

int Msendprint(const char* text) {
    const std::size_t length = std::strlen(text);
    std::vector<Word> words(length / 4 + 1, 0);
    std::memcpy(words.data(), text, length);
    const bool sent = send_message([&words] {
        write_word(static_cast<std::int32_t>(words.size()));
        writewords(writedesc, words.data(), words.size());
    });
    if (sent) Mrecvfrom();  // the kernel answers every text message
    return 1;
}

int Msendflush() {
    if (send_message([] { write_word(-1); })) Mrecvfrom();
    return 1;
}

void gen_interrupt() {
    if (kernelpid > 1) kill(kernelpid, SIGINT);
    intr_flag = 1;
}

void Exit(int status) {
    wsservices.exiting_nyra();
    if (kernelpid > 1) {
        kill(kernelpid, SIGTERM);
        // Wait at most five seconds in all, looking every few milliseconds,
        // so that a kernel which ends at once costs no more than that.  A
        // kernel we started is reaped here, so that a dead one is not taken
        // for a live one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            waitpid(kernelpid, nullptr, WNOHANG);
            if (kill(kernelpid, 0) != 0) break;
            if (std::chrono::steady_clock::now() >= deadline) break;
            const timespec pause{0, 2'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    std::exit(status);
}

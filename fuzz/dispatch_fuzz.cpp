// Kernel requests served by the link layer without a window.  The fuzz bytes
// become the kernel pipe: either raw words in the three message framings, or
// messages built from a small grammar of request shapes (every request the
// dispatcher knows, with fields of wrong types, wrong lengths, empty
// sequences, huge integers, deep nesting and shared nodes), written with the
// word stream as the kernel writes them.  Each request is read, served and
// replied to as the main loop does; errors unwind to the same recovery point.
//
// The target stays inside a scratch folder of its own: it works there, no
// name the kernel sends holds a "/" (so every file a request names is one
// of the folder's), plots are drawn by an
// in-process back end (no driver is started), replies go to /dev/null, and
// typed input comes from the fuzz bytes (when it runs out, the run ends, as
// the program would wait for the user there).
#include <dirent.h>
#include <endian.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "area.h"
#include "dag.h"
#include "dispatch.h"
#include "errors.h"
#include "kernel.h"
#include "lexer.h"
#include "lineprint.h"
#include "plotlink.h"
#include "plotrec.h"
#include "printsettings.h"
#include "settings.h"
#include "stream.h"
#include "textio.h"
#include "wsservices.h"

namespace {

// ------------------------------------------------------------ environment

// Typed input has run out: the program would wait for the user here.
struct NoMoreInput {};

std::deque<std::string> typed;
std::string scratch;
int pipe_fd = -1;   // the kernel's messages
int build_fd = -1;  // where the structured messages are written first
Word pipe_words[kBufferWords];
Word reply_words[kBufferWords];
Word build_words[kBufferWords];

// The back end every plot goes to: the records a driver would read are
// written and read back, so that the plot road is taken to its end.
int plot_fd = -1;
void record_plot(const char* device, const unsigned char* pre, const unsigned char* post, const char* options,
                 int, int, PlotData* plot, const char* outname, int height, int width) {
    if (ftruncate(plot_fd, 0) != 0 || lseek(plot_fd, 0, SEEK_SET) != 0) std::abort();
    const PipeErrorFn fail = [](const char* message) { userror(message); };
    PipeBuffer* out = buffer_open(plot_fd, 'w', plot->area, fail);
    send_init(out, device, pre, post, options, plot->dimension, outname, height, width);
    plot_send(out, plot);
    buffer_flush(out);
    buffer_close(out);
    if (lseek(plot_fd, 0, SEEK_SET) != 0) std::abort();
    PipeBuffer* in = buffer_open(plot_fd, 'r', plot->area, fail);
    PlotInit init;
    recv_init(in, plot->area, &init);
    if (plot_recv(in, plot->area) == nullptr) std::abort();
    buffer_close(in);
}
char device_word[kPlotDeviceMax + 8];
PlotDriverEntry back_ends[] = {{device_word, record_plot}, {nullptr, nullptr}};

// The settings as the program starts, restored before every input.
struct Settings {
    int quiet, echo_, height, brk, warn, prt;
    const char *dev, *out, *prompt_, *opts;
    std::uint8_t pre[kPlotBytesMax + 1], post[kPlotBytesMax + 1];
    PrintSettings print;
    int breaklines;
};
Settings initial;

Settings take_settings() {
    Settings s{optquiet, echo, scrheight, errorbreak, optWarn, prtflag, plotdev, plotout, prompt, plotopts,
               {}, {}, printsettings, BreakLongLines};
    std::memcpy(s.pre, preplot, sizeof s.pre);
    std::memcpy(s.post, postplot, sizeof s.post);
    return s;
}

void restore_settings(const Settings& s) {
    optquiet = s.quiet;
    echo = s.echo_;
    scrheight = s.height;
    errorbreak = s.brk;
    optWarn = s.warn;
    prtflag = s.prt;
    plotdev = s.dev;
    plotout = s.out;
    prompt = s.prompt_;
    plotopts = s.opts;
    std::memcpy(preplot, s.pre, sizeof preplot);
    std::memcpy(postplot, s.post, sizeof postplot);
    printsettings = s.print;
    BreakLongLines = s.breaklines;
}

void remove_scratch_files() {
    DIR* dir = opendir(".");
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) unlink(e->d_name);
    closedir(dir);
}

void setup() {
    signal(SIGPIPE, SIG_IGN);
    char dir[] = "/tmp/dispatch_fuzz.XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
    scratch = dir;
    // libFuzzer writes crash files relative to the working folder, so
    // without -artifact_prefix they land here.
    std::fprintf(stderr, "dispatch_fuzz: working in %s\n", dir);
    std::atexit([] {
        remove_scratch_files();
        if (chdir("/") == 0) rmdir(scratch.c_str());
    });
    // Nothing is ever looked for on PATH; should anything be, it finds the
    // empty scratch folder.
    setenv("PATH", dir, 1);

    notimpl_hook = [](const char* text) {
        try {
            iprintf("Nyra assertion error: %s\n", text);
        } catch (const UserError&) {
        }
    };
    wsservices.DoOneEvent = [] {
        if (typed.empty()) throw NoMoreInput{};
        std::string line = typed.front();
        typed.pop_front();
        input_text_to_Orvek(line.data(), line.size(), 0);
    };
    wsservices.kernel_obituary = [](int) { DeadKernelFlag = true; };
    wsservices.printfile = [](const char* path) {
        std::FILE* f = std::fopen(path, "r");
        if (f == nullptr) return 0;
        std::fclose(f);
        return 1;
    };
    init_interface_areas();
    emptyputtab();
    resettables();
    make_constants();
    initfiles();
    currch = '\n';

    pipe_fd = memfd_create("dispatch_pipe", 0);
    build_fd = memfd_create("dispatch_build", 0);
    plot_fd = memfd_create("dispatch_plot", 0);
    writedesc = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (pipe_fd < 0 || build_fd < 0 || plot_fd < 0 || writedesc < 0) std::abort();
    openwrite(writedesc, reply_words);
    drivers = back_ends;
    initial = take_settings();
}

// Back to the state of a fresh start between inputs.
void reset() {
    restore_settings(initial);
    Wclose();
    while (RLnum > 0) {
        std::fclose(RLfdescr[RLnum - 1]);
        RLfdescr[RLnum - 1] = nullptr;
        RLfilename[RLnum - 1][0] = '\0';
        --RLnum;
    }
    while (r_unit0 > 0) closeinput();
    InputHead = InputTail = nullptr;
    typed.clear();
    printdirect = 0;
    procprint = 0;
    intr_flag = 0;
    DeadKernelFlag = false;
    kernel_pipe_ended = false;
    remove_scratch_files();
    preparestorage();
}

// ------------------------------------------------------------ fuzz bytes

struct Bytes {
    const std::uint8_t* p;
    std::size_t n;
    bool empty() const { return n == 0; }
    std::uint8_t u8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::uint32_t u16() { return u8() | std::uint32_t{u8()} << 8; }
    std::uint32_t u32() { return u16() | u16() << 16; }
    std::string text(std::size_t most) {
        std::size_t k = u8() % (most + 1);
        if (k > n) k = n;
        std::string s(reinterpret_cast<const char*>(p), k);
        p += k;
        n -= k;
        return s;
    }
};

// ------------------------------------------------------------ request shapes

const char* const kWords[] = {
    // request heads and statement words
    "writeto", "appendto", "readline", "setuserinterface", "getuserinterface", "lprint", "printf", "print",
    "PLOT", "PLOT3D", "TEXT", "status", "terminal", "true", "false", "help",
    // settings
    "prettyprint", "quiet", "echo", "screenwidth", "screenheight", "indentamount", "labelwidth", "plotdevice",
    "plotoutput", "prompt", "plotoptions", "labelling", "labeling", "verboseproc", "errorbreak", "warnlevel",
    "preplot", "postplot", "endcolon", "nyra", "wordsize",
    // files in the scratch folder
    "f", "g", "h.q", "k.q", ".", "..", "",
    // plot structure and options
    "CURVES", "POINTS", "POLYGONS", "MESH", "GRID", "ISOSURFACE", "ANIMATE", "STYLE", "COLOUR", "COLOR", "RGB",
    "HUE", "AXESSTYLE", "AXESTICKS", "AXESLABELS", "VIEW", "TITLE", "FONT", "SYMBOL", "THICKNESS", "LINESTYLE",
    "SCALING", "PROJECTION", "ORIENTATION", "LIGHT", "LIGHTMODEL", "AMBIENTLIGHT", "SHADING", "GRIDSTYLE",
    "CONTOURS", "PATCH", "HIDDEN", "NONE", "BOX", "FRAME", "NORMAL", "CONSTRAINED", "UNCONSTRAINED", "DEFAULT",
    "LINE", "POINT", "PATCHNOGRID", "PATCHCONTOUR", "CONTOUR", "ZHUE", "ZGREYSCALE", "XYSHADING", "XYZSHADING",
    "RECTANGULAR", "TRIANGULAR", "USER", "LIGHT_1", "TIMES", "COURIER", "HELVETICA", "ROMAN", "BOLD", "ITALIC",
    "ALIGNABOVE", "ALIGNBELOW", "ALIGNLEFT", "ALIGNRIGHT", "CIRCLE", "CROSS", "DIAMOND", "FAIL", "x11", "char",
    // printf formats
    "%d", "%s", "%a", "%c", "%e %f %g", "%5.2f|%-8s|%x", "%*d", "%%", "%n", "%.1000d", "%99999999d", "%l", "%",
    "%-+ #0d", "%#o %#x %#X", "%+.3e %G", "%5c|%-3c", "%.2s %10.4s", "%p %i %u", "%ld %hd", "% d% i", "%05.1f",
    "%1000.1000f", "%.0e", "%#.0f", "%+ s", "%s %s %s %s",
};
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

// Builds request DAGs from fuzz bytes.  Every node is one the word stream
// can carry; the kernel's side writes them.
class Builder {
public:
    explicit Builder(Bytes& b) : in(b) {}

    DAG request() {
        switch (in.u8() % 12) {
        case 0: return New1(PARSEREQ);
        case 1: return wrap(New1(PARSEREQ));
        case 2: return named("status", value(1));
        case 3: return wrap(request_call());
        case 4: {
            DAG r = New2(READ, word());
            return r;
        }
        case 5: {
            DAG names = sequence(2);
            if (length_of(names) > 1) setfld(names, length_of(names) - 1, word());
            return New2(SAVE, names);
        }
        case 6: return debug_event();
        case 7: return value(0);
        default: return request_call();
        }
    }

private:
    Bytes& in;
    std::vector<DAG> pool;  // nodes built so far, for sharing

    DAG keep(DAG d) {
        if (pool.size() < 256) pool.push_back(d);
        return d;
    }

    DAG wrap(DAG d) {
        DAG s = Newl2(2, EXPSEQ);
        setfld(s, 1, d);
        return s;
    }

    // A NAME of its own (not interned), with a value when one is given.
    DAG named(const std::string& text, DAG value) {
        DAG n = Newl2(static_cast<Word>(text.size() / 4 + 3), NAME);
        std::memcpy(name_text(n), text.data(), text.size());
        if (value != nullptr) setfld(n, 1, value);
        return n;
    }

    DAG word() {
        const std::uint8_t k = in.u8();
        if (k < 200) return named(kWords[k % kWordCount], nullptr);
        if (k < 230) {
            std::string s = in.text(40);
            for (char& c : s)
                if (c == '\0' || c == '/') c = '_';
            return named(s, nullptr);
        }
        if (k < 240) return named(std::string(1000 + in.u16() % 3000, 'a'), nullptr);
        return named(kWords[in.u8() % kWordCount], value(3));
    }

    DAG integer() {
        switch (in.u8() % 6) {
        case 0: return Newint(static_cast<std::int32_t>(in.u32()));
        case 1: {
            // Many digit words, each any word at all.
            const Word n = 1 + in.u16() % 400;
            DAG d = Newl2(n + 1, in.u8() & 1 ? INTNEG : INTPOS);
            for (Word i = 1; i <= n; ++i) d[i] = in.u8() & 1 ? in.u32() : in.u8() % 10000;
            return d;
        }
        case 2: {
            DAG d = Newl2(2, INTPOS);
            d[1] = in.u32();
            return d;
        }
        default: return Newint(static_cast<std::int8_t>(in.u8()));
        }
    }

    DAG number() {
        switch (in.u8() % 4) {
        case 0: return New3(FLOAT, integer(), integer());
        case 1: return New3(RATIONAL, integer(), integer());
        default: return integer();
        }
    }

    DAG sequence(int depth) {
        Word n = in.u8() % 6;
        if (n == 5) n = in.u16() % 600;
        DAG s = Newl2(n + 1, EXPSEQ);
        for (Word i = 1; i <= n; ++i) setfld(s, i, value(depth + 1));
        return s;
    }

    // A vertex as plot objects hold it: a list of mostly two or three numbers.
    DAG vertex() {
        static const Word kComponents[] = {2, 3, 2, 3, 2, 3, 0, 4};
        const Word k = kComponents[in.u8() % 8];
        DAG p = Newl2(k + 1, EXPSEQ);
        for (Word j = 1; j <= k; ++j) setfld(p, j, in.u8() < 240 ? number() : named("FAIL", nullptr));
        return New2(LIST, p);
    }

    // A list of vertices, or of rows of numbers (a GRID's values).
    DAG points() {
        const Word n = in.u8() % 12;
        const bool rows = in.u8() % 4 == 0;
        const Word width = 1 + in.u8() % 4;
        DAG s = Newl2(n + 1, EXPSEQ);
        for (Word i = 1; i <= n; ++i) {
            if (!rows) {
                setfld(s, i, vertex());
                continue;
            }
            DAG row = Newl2(width + 1, EXPSEQ);
            for (Word j = 1; j <= width; ++j) setfld(row, j, number());
            setfld(s, i, New2(LIST, row));
        }
        return New2(LIST, s);
    }

    // One element of a plot structure: an object or an option, with
    // arguments of the kinds they take.
    DAG plot_element(int depth) {
        static const char* const kHeads[] = {
            "CURVES", "POINTS", "POLYGONS", "MESH", "GRID", "ISOSURFACE", "TEXT", "ANIMATE", "AMBIENTLIGHT",
            "AXESLABELS", "AXESSTYLE", "AXESTICKS", "COLOUR", "CONTOURS", "CONTOURPLANE", "FONT", "GRIDSTYLE",
            "LIGHT", "LIGHTMODEL", "LINESTYLE", "PROJECTION", "SCALING", "STYLE", "SYMBOL", "THICKNESS",
            "TITLE", "VIEW", "ORIENTATION", "FUNCTION", "RGB", "HUE"};
        const std::uint8_t h = in.u8();
        DAG head = h < 240 ? named(kHeads[h % (sizeof kHeads / sizeof kHeads[0])], nullptr) : word();
        const Word n = in.u8() % 6;
        DAG args = Newl2(n + 1, EXPSEQ);
        for (Word i = 1; i <= n; ++i) {
            DAG a;
            switch (in.u8() % 8) {
            case 0: case 1: a = points(); break;
            case 2: a = number(); break;
            case 3: a = New3(RANGE, number(), number()); break;
            case 4: a = depth < 4 ? plot_element(depth + 1) : word(); break;
            case 5: {
                // A list of elements (the frames of ANIMATE).
                const Word k = in.u8() % 4;
                DAG items = Newl2(k + 1, EXPSEQ);
                for (Word j = 1; j <= k; ++j) setfld(items, j, depth < 4 ? plot_element(depth + 1) : word());
                a = New2(LIST, items);
                break;
            }
            case 6: a = word(); break;
            default: a = value(depth + 2); break;
            }
            setfld(args, i, a);
        }
        return New3(FUNCTION, head, args);
    }

    // Any node kind whose fields are all nodes, of any accepted length.
    DAG any_node(int depth) {
        static const Word kinds[] = {TABLEREF, CATENATE, POWER, PROD, SUM, FUNCTION, UNEVAL, EQUATION,
                                     INEQUAT, LESSEQ, LESSTHAN, AND, NOT, OR, EXPSEQ, LIST, PROC, RANGE,
                                     SET, TABLE, ASSIGN, FOR, IF, READ, SAVE, STATSEQ, ENDINPUT, DEBUGREQ};
        const Word type = kinds[in.u8() % (sizeof kinds / sizeof kinds[0])];
        const Word code = type >> 17;
        Word len = in.u8() % 9;
        while (!stream_length_ok(code, len)) ++len;
        DAG d = Newl2(len, type);
        for (Word i = 1; i < len; ++i) setfld(d, i, value(depth + 1));
        return d;
    }

    DAG value(int depth) {
        if (depth > 12) return in.u8() & 1 ? word() : integer();
        const std::uint8_t k = in.u8();
        switch (k % 20) {
        case 0: case 1: return keep(number());
        case 2: case 3: return keep(word());
        case 4: return keep(sequence(depth));
        case 5: return keep(New2(LIST, sequence(depth)));
        case 6: return keep(New2(SET, sequence(depth)));
        case 7: case 8: return keep(New3(FUNCTION, word(), sequence(depth)));
        case 9: return keep(New3(EQUATION, word(), value(depth + 1)));
        case 10: return keep(New3(RANGE, value(depth + 1), value(depth + 1)));
        case 11: return keep(points());
        case 12: return pool.empty() ? integer() : pool[in.u8() % pool.size()];
        case 13: {
            // Deep nesting of one kind of node.
            const Word levels = 1 + in.u16() % 20000;
            const std::uint8_t kind = in.u8() % 4;
            DAG d = word();
            for (Word i = 0; i < levels; ++i) {
                switch (kind) {
                case 0: d = New2(LIST, wrap(d)); break;
                case 1: d = New3(FUNCTION, named("f", nullptr), wrap(d)); break;
                case 2: d = New3(POWER, d, Newint(2)); break;
                default: d = wrap(d); break;
                }
            }
            return keep(d);
        }
        case 14: {
            // Sums and products: pairs of a term and its coefficient.
            const Word pairs = in.u8() % 5;
            DAG d = Newl2(2 * pairs + 1, in.u8() & 1 ? SUM : PROD);
            for (Word i = 0; i < pairs; ++i) {
                setfld(d, 2 * i + 1, value(depth + 1));
                setfld(d, 2 * i + 2, integer());
            }
            return keep(d);
        }
        case 15: {
            DAG d = Newl2(2, in.u8() & 1 ? LOCAL : PARAM);
            d[1] = in.u8() & 1 ? in.u32() : in.u8() % 8;
            return d;
        }
        case 16: return Newl2(1, EXPSEQ);
        default: return keep(any_node(depth));
        }
    }

    // Arguments for one request head: mostly the shapes it expects, with
    // wrong ones mixed in.
    DAG arguments(const char* head) {
        const std::uint8_t k = in.u8();
        if (k % 4 == 0) return sequence(1);
        if (std::strcmp(head, "setuserinterface") == 0) {
            DAG s = Newl2(3, EXPSEQ);
            setfld(s, 1, word());
            setfld(s, 2, k % 4 == 1 ? integer() : k % 4 == 2 ? word() : points());
            return s;
        }
        if (std::strcmp(head, "PLOT") == 0 || std::strcmp(head, "PLOT3D") == 0) {
            const Word n = 1 + in.u8() % 6;
            DAG s = Newl2(n + 1, EXPSEQ);
            for (Word i = 1; i <= n; ++i) setfld(s, i, plot_element(0));
            return s;
        }
        if (std::strcmp(head, "print") == 0 && k % 4 == 1) {
            static const char* const inner[] = {"getuserinterface", "setuserinterface", "TEXT"};
            return wrap(New3(FUNCTION, named(inner[in.u8() % 3], nullptr), arguments(inner[in.u8() % 3])));
        }
        DAG s = Newl2(2 + in.u8() % 3, EXPSEQ);
        setfld(s, 1, word());
        for (Word i = 2; i < length_of(s); ++i) setfld(s, i, value(1));
        return s;
    }

    DAG request_call() {
        static const char* const heads[] = {"writeto", "appendto", "readline", "setuserinterface",
                                            "getuserinterface", "lprint", "printf", "print", "PLOT",
                                            "PLOT3D", "TEXT"};
        const std::uint8_t k = in.u8();
        if (k >= 240) return New3(FUNCTION, word(), sequence(1));
        const char* head = heads[k % (sizeof heads / sizeof heads[0])];
        return New3(FUNCTION, named(head, nullptr), arguments(head));
    }

    DAG debug_event() {
        DAG d = Newl2(5, DEBUGREQ);
        const std::uint8_t k = in.u8();
        setfld(d, 1, k < 200 ? Newint(k % 12) : integer());
        if (k % 12 == 3 && in.u8() & 1) {
            // A type-error message.
            const Word n = 3 + in.u8() % 4;
            DAG m = Newl2(n + 1, EXPSEQ);
            setfld(m, 1, Newint(9117));
            for (Word i = 2; i <= n; ++i) setfld(m, i, i == 3 ? integer() : value(2));
            setfld(d, 3, m);
        }
        for (Word i = 2; i < 5; ++i)
            if (fld(d, i) == nullptr) setfld(d, i, value(1));
        return d;
    }
};

// The kernel's pipe from structured input: a sequence of messages, each
// led by its kind.
std::string structured(Bytes& in) {
    if (ftruncate(build_fd, 0) != 0 || lseek(build_fd, 0, SEEK_SET) != 0) std::abort();
    openwrite(build_fd, build_words);
    auto word = [](std::int32_t w) {
        Word wire = htobe32(static_cast<Word>(w));
        writewords(build_fd, &wire, 1);
    };
    for (int messages = 0; !in.empty() && messages < 64; ++messages) {
        switch (in.u8() % 8) {
        case 0: {
            std::string t = in.text(200);
            std::vector<Word> words(t.size() / 4 + 1, 0);
            std::memcpy(words.data(), t.data(), t.size());
            word(static_cast<std::int32_t>(words.size()));
            writewords(build_fd, words.data(), words.size());
            break;
        }
        case 1: word(-1); break;
        case 2: typed.push_back(in.text(120)); break;
        default: {
            Builder b(in);
            DAG d = b.request();
            word(0);
            putwritedesc = build_fd;
            emptyputtab();
            displac = kFirstPosition;
            putnamevals = 1;
            put(d, 1);
            putnamevals = 0;
            break;
        }
        }
    }
    flushwrite(build_fd);
    std::string bytes(static_cast<std::size_t>(lseek(build_fd, 0, SEEK_CUR)), '\0');
    if (pread(build_fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
    preparestorage();
    return bytes;
}

// ------------------------------------------------------------ serving

// One request read and served as the main loop does; false when the run is
// over (the pipe ended, a STOP, or the program would wait for typing).
bool serve_one() {
    try {
        DAG request = Mrecvfrom();
        if (kernel_pipe_ended) return false;
        if (request == null) return true;
        DAG r = has_type(request, EXPSEQ) && length_of(request) == 2 && fld(request, 1) != nullptr
                    ? fld(request, 1)
                    : request;
        if (has_type(r, STOP)) return false;
        std::strncpy(device_word, plotdev, sizeof device_word - 1);
        DAG reply = nyra(request);
        Msendto(reply != nullptr ? reply : null);
    } catch (const UserError& e) {
        try {
            prpart(e.what());
            mendline();
        } catch (const UserError&) {
        }
    } catch (const NoMoreInput&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (setup(), true);
    (void)ready;
    reset();
    Bytes in{data, size};
    std::string bytes;
    if (in.u8() & 1) {
        bytes = structured(in);
    } else {
        // Raw words, after a line of typed input.  No name in them holds a
        // "/", so every file a request names is in the scratch folder.
        typed.push_back(in.text(255));
        bytes.assign(reinterpret_cast<const char*>(in.p), in.n);
        std::replace(bytes.begin(), bytes.end(), '/', '_');
    }
    if (ftruncate(pipe_fd, 0) != 0 || pwrite(pipe_fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        lseek(pipe_fd, 0, SEEK_SET) != 0)
        std::abort();
    readdesc = pipe_fd;
    openread(readdesc, pipe_words);
    for (int served = 0; served < 256 && serve_one(); ++served) {
    }
    closeread(readdesc);
    return 0;
}

// okernel: a stand-in for the computation kernel, the far side of the
// worksheet program's two pipes.  It plays a script of actions and writes a
// transcript of what comes back, one line per event.
//
//   okernel [OPTIONS] [ARGS] -p R,W          started by `xnyra -k "okernel ..."`
//   okernel [OPTIONS] -- XNYRA-COMMAND...    starts the worksheet itself, in the
//                                            attach form (R W PID appended)
//
// Options: --script FILE (else standard input), --log FILE (else standard
// output), --timeout SECONDS (default 5), --echo (parse, print back, repeat;
// a PLOT or PLOT3D structure is sent to be plotted instead).
//
// Script actions, one a line, "#" starting a comment:
//   parse | send STATEMENT | result STATEMENT | text STRING | flush | status KILOBYTES SECONDS |
//   save FILE NAME STATEMENT | stop | raw HEXWORD... | wait SECONDS
// ("send" sends a minus sign in front of a number as the negative number,
// as the kernel would; "result" sends it in the shapes of a kernel result:
// products and sums as pairs, SERIES(...) calls as series, see kernelform.h.)
// ("raw" waits for a reply when its first word is 0, a DAG message.)
//
// Transcript lines: "reply " and the reply in one-line form, then "words "
// and its word stream as 8-digit hex words; "noreply" when no reply came in
// time; "text " and each text message (control characters and backslashes
// written as C escapes); "flush" for each flush message.  Every text or
// flush message from the worksheet is answered with a flush message.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <endian.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "area.h"
#include "dag.h"
#include "errors.h"
#include "lineprint.h"
#include "kernel.h"
#include "statement.h"
#include "kernelform.h"
#include "stream.h"
#include "textio.h"
#include "wsservices.h"

namespace {

constexpr std::size_t kMaxMessageWords = std::size_t{1} << 24;  // 64 MiB

int from_ws = -1;  // the worksheet's messages arrive here
int to_ws = -1;    // requests go out here
pid_t child = 0;   // the worksheet, when okernel started it
double timeout_seconds = 5.0;
std::FILE* transcript = stdout;
bool ws_ended = false;

Word out_buffer[kBufferWords];

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "okernel: %s\n", text.c_str());
    // A worksheet okernel started would go on serving with nobody at the
    // other end of its pipes: it ends too.
    if (child > 0) kill(child, SIGTERM);
    std::exit(2);
}

void log_line(const std::string& line) {
    std::fprintf(transcript, "%s\n", line.c_str());
    std::fflush(transcript);
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// ------------------------------------------------------------- input

// Bytes read from the worksheet and not yet consumed.
std::vector<unsigned char> inbuf;
std::size_t inpos = 0;

enum class Got { Word, Timeout, End };

// One wire word as a host value, waiting until the deadline.
Got read_word(double deadline, Word* out) {
    while (inbuf.size() - inpos < 4) {
        if (ws_ended) return Got::End;
        double left = deadline - now();
        if (left <= 0) return Got::Timeout;
        pollfd p{from_ws, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(std::ceil(left * 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        unsigned char chunk[4096];
        ssize_t n = read(from_ws, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ws_ended = true;
            return Got::End;
        }
        if (inpos > 0) {
            inbuf.erase(inbuf.begin(), inbuf.begin() + static_cast<std::ptrdiff_t>(inpos));
            inpos = 0;
        }
        inbuf.insert(inbuf.end(), chunk, chunk + n);
    }
    Word w;
    std::memcpy(&w, inbuf.data() + inpos, 4);
    inpos += 4;
    *out = be32toh(w);
    return Got::Word;
}

// ------------------------------------------------------------- output

void send_words(const std::vector<Word>& host_words) {
    std::vector<Word> wire;
    for (Word w : host_words) wire.push_back(htobe32(w));
    writewords(to_ws, wire.data(), wire.size());
    flushwrite(to_ws);
}

void send_dag(DAG d) {
    Word zero = 0;
    writewords(to_ws, &zero, 1);
    putwritedesc = to_ws;
    emptyputtab();
    displac = kFirstPosition;
    put(d, 1);
    flushwrite(to_ws);
}

void send_text(const std::string& text) {
    std::vector<Word> words(text.size() / 4 + 1, 0);
    std::memcpy(words.data(), text.data(), text.size());
    Word n = htobe32(static_cast<Word>(words.size()));
    writewords(to_ws, &n, 1);
    writewords(to_ws, words.data(), words.size());
    flushwrite(to_ws);
}

void send_flush() { send_words({0xffffffffu}); }

// ------------------------------------------------------------- DAG stream

// What field i of a node of type t and length L is on the stream.
enum class Step { Raw, Item, ItemOrZero };
Step step_of(Word type, Word length, Word i) {
    switch (type) {
    case INTPOS: case INTNEG: case LOCAL: case PARAM:
        return Step::Raw;
    case NAME:
        return i < length - 1 ? Step::Raw : Step::ItemOrZero;
    case SERIES:
        return i == 1 || i % 2 == 0 ? Step::Item : Step::Raw;
    case HASH: case HASHTAB:
        return Step::ItemOrZero;
    default:
        return Step::Item;
    }
}

enum class Read { Done, Timeout, End, Bad };

// Reads the words of one DAG from the stream, walking its structure with an
// explicit stack so that any depth is read without recursion.
Read read_dag_words(double deadline, std::vector<Word>* words) {
    struct Frame {
        Word type, length, next;
    };
    std::vector<Frame> stack;
    auto take = [&](Word* w) {
        Got g = read_word(deadline, w);
        if (g == Got::Word) words->push_back(*w);
        return g;
    };
    auto begin_item = [&](Word w) {
        if (w >= kFirstPosition) return true;  // a back-reference
        Word type = w & TYPEMASK;
        Word length = w & LENGTHMASK;
        Word code = type >> 17;
        if (code < 1 || code > 42 || length < 1) return false;
        stack.push_back({type, length, 1});
        return true;
    };
    Word w = 0;
    Got g = take(&w);
    if (g != Got::Word) return g == Got::Timeout ? Read::Timeout : Read::End;
    if (!begin_item(w)) return Read::Bad;
    while (!stack.empty()) {
        if (words->size() > kMaxMessageWords) return Read::Bad;
        Frame& f = stack.back();
        if (f.next >= f.length) {
            stack.pop_back();
            continue;
        }
        Step s = step_of(f.type, f.length, f.next++);
        g = take(&w);
        if (g != Got::Word) return g == Got::Timeout ? Read::Timeout : Read::End;
        if (s == Step::Raw || (s == Step::ItemOrZero && w == 0)) continue;
        if (!begin_item(w)) return Read::Bad;
    }
    return Read::Done;
}

// The DAG of the words, decoded by the library's own reader.
DAG decode(const std::vector<Word>& words) {
    int fd = memfd_create("okernel", 0);
    if (fd < 0 || fd >= kMaxDescriptors) fail("cannot make a decoding buffer");
    std::vector<Word> wire;
    for (Word w : words) wire.push_back(htobe32(w));
    if (write(fd, wire.data(), wire.size() * 4) != static_cast<ssize_t>(wire.size() * 4))
        fail("cannot fill the decoding buffer");
    lseek(fd, 0, SEEK_SET);
    static Word in_buffer[kBufferWords];
    openread(fd, in_buffer);
    getreaddesc = fd;
    emptyputtab();
    displac = kFirstPosition - 1;
    DAG d = nullptr;
    try {
        Word header = 0;
        if (Mgetws(&header, 1) == 1) d = get(header);
    } catch (const UserError&) {
        d = nullptr;
    }
    closeread(fd);
    close(fd);
    return d;
}

// The one-line form of a DAG, as the worksheet's printer writes it.
std::string printed;
std::string one_line(DAG d) {
    printed.clear();
    printdirect = 1;
    lineprint(d, 0);
    printdirect = 0;
    return printed;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 32 || c == 127) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\%03o", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// ------------------------------------------------------------- messages

enum class Msg { Dag, Text, Flush, Timeout, End, Bad };

// Reads one message; text and flush messages are logged and answered.
Msg read_message(double deadline, DAG* reply) {
    Word first = 0;
    Got g = read_word(deadline, &first);
    if (g == Got::Timeout) return Msg::Timeout;
    if (g == Got::End) return Msg::End;
    const auto kind = static_cast<std::int32_t>(first);
    if (kind == -1) {
        log_line("flush");
        send_flush();
        return Msg::Flush;
    }
    if (kind > 0) {
        if (static_cast<std::size_t>(kind) > kMaxMessageWords) return Msg::Bad;
        std::string text;
        bool ended = false;
        for (std::int32_t i = 0; i < kind; ++i) {
            Word w = 0;
            Got t = read_word(deadline, &w);
            if (t != Got::Word) return t == Got::Timeout ? Msg::Timeout : Msg::End;
            Word wire = htobe32(w);
            const auto* bytes = reinterpret_cast<const char*>(&wire);
            for (int k = 0; k < 4 && !ended; ++k) {
                if (bytes[k] == '\0')
                    ended = true;
                else
                    text += bytes[k];
            }
        }
        log_line("text " + escaped(text));
        send_flush();
        return Msg::Text;
    }
    if (kind != 0) return Msg::Bad;
    std::vector<Word> words;
    Read r = read_dag_words(deadline, &words);
    if (r == Read::Timeout) return Msg::Timeout;
    if (r == Read::End) return Msg::End;
    if (r == Read::Bad) return Msg::Bad;
    DAG d = decode(words);
    log_line("reply " + (d != nullptr ? one_line(d) : std::string("?")));
    std::string hex = "words";
    for (Word w : words) {
        char text[16];
        std::snprintf(text, sizeof text, " %08x", w);
        hex += text;
    }
    log_line(hex);
    *reply = d;
    return Msg::Dag;
}

// Waits for the reply to a request; null (and "noreply") when none came.
// The time-out starts again with every message that does come.
DAG await_reply() {
    for (;;) {
        DAG reply = nullptr;
        Msg m = read_message(now() + timeout_seconds, &reply);
        if (m == Msg::Dag) return reply != nullptr ? reply : null;
        if (m == Msg::Text || m == Msg::Flush) continue;
        if (m == Msg::Bad) fail("malformed message from the worksheet");
        log_line("noreply");
        return nullptr;
    }
}

// Serves whatever the worksheet sends for the given time.
void wait_for(double seconds) {
    const double deadline = now() + seconds;
    while (now() < deadline) {
        DAG reply = nullptr;
        Msg m = read_message(deadline, &reply);
        if (m == Msg::End) {
            struct timespec rest{};
            double left = deadline - now();
            if (left <= 0) break;
            rest.tv_sec = static_cast<time_t>(left);
            rest.tv_nsec = static_cast<long>((left - std::floor(left)) * 1e9);
            nanosleep(&rest, nullptr);
            break;
        }
        if (m == Msg::Bad) fail("malformed message from the worksheet");
    }
}

// ------------------------------------------------------------- actions

// A C-escaped string.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'e': out += '\033'; break;
        case 'x': {
            int v = 0;
            int k = 0;
            while (k < 2 && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
                char h = s[++i];
                v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                ++k;
            }
            out += static_cast<char>(v);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                int v = c - '0';
                for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k)
                    v = v * 8 + (s[++i] - '0');
                out += static_cast<char>(v);
            } else {
                out += c;
            }
        }
    }
    return out;
}

// A FLOAT from a decimal text such as 1.5 (mantissa 15, exponent -1).
DAG float_of(const std::string& text) {
    std::int64_t mantissa = 0;
    int exponent = 0;
    bool point = false;
    bool negative = false;
    for (char c : text) {
        if (c == '-' && mantissa == 0 && !point) negative = true;
        else if (c == '.') point = true;
        else if (c >= '0' && c <= '9' && mantissa < 100000000) {
            mantissa = mantissa * 10 + (c - '0');
            if (point) --exponent;
        } else if (c >= '0' && c <= '9') {
            if (!point) ++exponent;
        } else {
            fail("bad number: " + text);
        }
    }
    auto m = static_cast<std::int32_t>(negative ? -mantissa : mantissa);
    return New3(FLOAT, Newint(m), Newint(exponent));
}

long number_of(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0) fail("bad number: " + text);
    return v;
}

void stop_and_wait() {
    send_dag(New1(STOP));
    // The worksheet ends the conversation: wait for its end (or its SIGTERM).
    const double deadline = now() + timeout_seconds;
    while (!ws_ended && now() < deadline) {
        DAG reply = nullptr;
        if (read_message(deadline, &reply) == Msg::Bad) break;
    }
}

void run_action(const std::string& line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return;
    std::size_t end = line.find_first_of(" \t", start);
    std::string verb = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string rest;
    if (end != std::string::npos) {
        std::size_t r = line.find_first_not_of(" \t", end);
        if (r != std::string::npos) rest = line.substr(r);
    }
    preparestorage();
    if (verb == "parse") {
        send_dag(New1(PARSEREQ));
        await_reply();
    } else if (verb == "send" || verb == "result") {
        std::string error;
        DAG d = okernel_statement(rest, &error);
        if (d == nullptr) {
            std::fprintf(stderr, "okernel: %s: %s\n", verb.c_str(), error.c_str());
            return;
        }
        send_dag(verb == "send" ? fold_negative_literals(d) : kernel_form(d));
        await_reply();
    } else if (verb == "text") {
        send_text(unescape(rest));
    } else if (verb == "flush") {
        send_flush();
    } else if (verb == "status") {
        std::size_t blank = rest.find_first_of(" \t");
        if (blank == std::string::npos) fail("status needs KILOBYTES SECONDS");
        long kilobytes = number_of(rest.substr(0, blank));
        std::string seconds = rest.substr(rest.find_first_not_of(" \t", blank));
        DAG value = New4(EXPSEQ, Newint(0), Newint(static_cast<std::int32_t>(kilobytes * 256)),
                         float_of(seconds));
        DAG status = naminstall("status");
        setfld(status, 1, value);
        send_dag(status);
        await_reply();
    } else if (verb == "save") {
        // save FILE NAME STATEMENT: a save request of NAME, whose value is
        // the statement's DAG, into FILE; the kernel sends the value along.
        std::size_t a = rest.find_first_of(" \t");
        std::size_t b = a == std::string::npos ? a : rest.find_first_not_of(" \t", a);
        std::size_t c = b == std::string::npos ? b : rest.find_first_of(" \t", b);
        std::size_t d = c == std::string::npos ? c : rest.find_first_not_of(" \t", c);
        if (d == std::string::npos) fail("save needs FILE NAME STATEMENT");
        std::string error;
        DAG value = okernel_statement(rest.substr(d), &error);
        if (value == nullptr) fail("save: " + error);
        DAG name = naminstall(rest.substr(b, c - b).c_str());
        setfld(name, 1, value);
        DAG names = New3(EXPSEQ, name, naminstall(rest.substr(0, a).c_str()));
        putnamevals = 1;
        send_dag(New2(SAVE, names));
        putnamevals = 0;
        await_reply();
    } else if (verb == "stop") {
        stop_and_wait();
    } else if (verb == "raw") {
        std::vector<Word> words;
        std::size_t i = 0;
        while (i < rest.size()) {
            std::size_t j = rest.find_first_of(" \t", i);
            std::string hex = rest.substr(i, j == std::string::npos ? std::string::npos : j - i);
            char* stop = nullptr;
            unsigned long v = std::strtoul(hex.c_str(), &stop, 16);
            if (hex.empty() || *stop != '\0' || v > 0xffffffffUL) fail("bad hex word: " + hex);
            words.push_back(static_cast<Word>(v));
            if (j == std::string::npos) break;
            i = rest.find_first_not_of(" \t", j);
            if (i == std::string::npos) break;
        }
        if (words.empty()) return;
        send_words(words);
        if (words[0] == 0) await_reply();
    } else if (verb == "wait") {
        wait_for(std::strtod(rest.c_str(), nullptr));
    } else {
        fail("unknown action: " + verb);
    }
}

// A statement that is a PLOT or PLOT3D structure.
bool is_plot_structure(const Word* d) {
    return type_of(d) == FUNCTION && length_of(d) >= 2 && (spelled(fld(d, 1), "PLOT") || spelled(fld(d, 1), "PLOT3D"));
}

// The interactive loop of the demonstration.
void echo_loop() {
    for (;;) {
        preparestorage();
        send_dag(New1(PARSEREQ));
        DAG statement = await_reply();
        if (statement == nullptr) return;
        if (type_of(statement) == STOP) {
            stop_and_wait();
            return;
        }
        if (type_of(statement) == ENDINPUT) continue;
        if (is_plot_structure(statement))
            send_dag(fold_negative_literals(statement));  // plotted, as the kernel's plot() would
        else
            send_dag(New3(FUNCTION, naminstall("print"), New2(EXPSEQ, statement)));
        await_reply();
    }
}

bool parse_pair(const char* text, int* r, int* w) {
    char* end = nullptr;
    long a = std::strtol(text, &end, 10);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    long b = std::strtol(second, &end, 10);
    if (end == second || *end != '\0') return false;
    if (a < 0 || a >= kMaxDescriptors || b < 0 || b >= kMaxDescriptors) return false;
    *r = static_cast<int>(a);
    *w = static_cast<int>(b);
    return true;
}

void start_worksheet(char** command) {
    int a[2];  // okernel -> worksheet
    int b[2];  // worksheet -> okernel
    if (pipe(a) != 0 || pipe(b) != 0) fail("cannot make pipes");
    const pid_t self = getpid();
    std::fflush(nullptr);
    child = fork();
    if (child < 0) fail("cannot fork");
    if (child == 0) {
        close(a[1]);
        close(b[0]);
        std::vector<std::string> extra = {std::to_string(a[0]), std::to_string(b[1]), std::to_string(self)};
        std::vector<char*> argv;
        for (char** p = command; *p != nullptr; ++p) argv.push_back(*p);
        for (std::string& e : extra) argv.push_back(e.data());
        argv.push_back(nullptr);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "okernel: cannot run %s\n", argv[0]);
        _exit(127);
    }
    close(a[0]);
    close(b[1]);
    to_ws = a[1];
    from_ws = b[0];
}

// At the end of the script a worksheet okernel started is given the time-out
// to go after its pipes close, then ended.
void finish() {
    if (to_ws >= 0) close(to_ws);
    if (from_ws >= 0) close(from_ws);
    if (child <= 0) return;
    const double deadline = now() + timeout_seconds;
    while (now() < deadline) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(20000);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

// The library's state as the worksheet's own start-up leaves it, with the
// printers writing into `printed`.
void init_library() {
    init_interface_areas();
    emptyputtab();
    resettables();
    make_constants();
    BreakLongLines = 0;
    wsservices.output_printline = [](const char* text, int length) {
        printed.append(text, static_cast<std::size_t>(length));
    };
}

struct Options {
    const char* script = nullptr;
    const char* log = nullptr;
    bool echo_mode = false;
};

// Reads the options, then starts the worksheet (after "--") or takes the
// pipe pair of "-p R,W", and opens the transcript.
Options start_up(int argc, char** argv) {
    Options o;
    char** command = nullptr;
    int last = argc;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            command = argv + i + 1;
            last = i;
            break;
        }
        if (a == "--script" && i + 1 < argc) {
            o.script = argv[++i];
        } else if (a == "--log" && i + 1 < argc) {
            o.log = argv[++i];
        } else if (a == "--timeout" && i + 1 < argc) {
            timeout_seconds = std::strtod(argv[++i], nullptr);
            if (!(timeout_seconds > 0)) fail("bad time-out");
        } else if (a == "--echo") {
            o.echo_mode = true;
        }
    }
    if (command != nullptr) {
        if (*command == nullptr) fail("no worksheet command after --");
        start_worksheet(command);
    } else {
        int r = -1;
        int w = -1;
        if (last < 3 || std::strcmp(argv[last - 2], "-p") != 0 || !parse_pair(argv[last - 1], &r, &w))
            fail("usage: okernel [OPTIONS] [ARGS] -p R,W  or  okernel [OPTIONS] -- XNYRA-COMMAND...");
        from_ws = r;
        to_ws = w;
    }
    openwrite(to_ws, out_buffer);
    if (o.log != nullptr) {
        transcript = std::fopen(o.log, "w");
        if (transcript == nullptr) fail(std::string("cannot write ") + o.log);
    }
    return o;
}

// Runs the script's actions, one a line (the last one may lack its newline).
void run_script(const char* script) {
    std::FILE* in = stdin;
    if (script != nullptr) {
        in = std::fopen(script, "r");
        if (in == nullptr) fail(std::string("cannot read ") + script);
    }
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        run_action(line);
        line.clear();
    }
    if (!line.empty()) run_action(line);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    // The worksheet ends the kernel with SIGTERM when it stops.
    signal(SIGTERM, [](int) { _exit(0); });

    init_library();
    const Options options = start_up(argc, argv);
    try {
        if (options.echo_mode) {
            echo_loop();
        } else {
            run_script(options.script);
        }
    } catch (const UserError& e) {
        // A write to a worksheet that has gone ends the script.
        std::fprintf(stderr, "okernel: %s\n", e.what());
    }
    finish();
    return 0;
}

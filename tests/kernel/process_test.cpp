// The worksheet program as a process: its command line, its exit, and its
// behaviour when the kernel stops or goes away.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <endian.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Word = std::uint32_t;

const std::string kHost = std::string(NYRA_BIN_DIR) + "/../tests/kernel_host";
const std::string kOkernel = std::string(NYRA_BIN_DIR) + "/okernel";
const std::string kRecorder = std::string(NYRA_SOURCE_DIR) + "/tests/kernel/record_argv.sh";

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
    int err = -1;  // its standard error
};

// Starts a program with the given arguments; `keep` descriptors stay open in
// it, all others above 2 are closed.
Child start(const std::vector<std::string>& args, const std::vector<int>& keep = {},
            const std::vector<std::string>& env = {}) {
    int out[2];
    int err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        // A group of its own, so that a child that hangs is killed with
        // whatever it started (which holds the output pipes open too).
        setpgid(0, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        for (int fd = 3; fd < 64; ++fd) {
            bool kept = false;
            for (int k : keep) kept = kept || k == fd;
            if (!kept) close(fd);
        }
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    c.out = out[0];
    c.err = err[0];
    return c;
}

// Waits up to `seconds` for the child; its wait status, or -1 on time-out.
int wait_for(pid_t pid, double seconds) {
    const double deadline = now() + seconds;
    while (now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    return -1;
}

void end(Child& c) {
    kill(-c.pid, SIGKILL);
    waitpid(c.pid, nullptr, 0);
    close(c.out);
    close(c.err);
}

struct Finished {
    int status;
    std::string out, err;
};

Finished run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, double seconds = 10) {
    Child c = start(args, {}, env);
    int status = wait_for(c.pid, seconds);
    if (status == -1) {
        kill(-c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
    }
    Finished f{status, read_all(c.out), read_all(c.err)};
    close(c.out);
    close(c.err);
    return f;
}

// Reads from fd until `text` has come or the time is up; what came.
std::string await_text(int fd, const std::string& text, double seconds) {
    std::string got;
    const double deadline = now() + seconds;
    while (got.find(text) == std::string::npos && now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[256];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

bool exited_with(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

// CPU time (user + system) of a running process, in seconds.
double cpu_seconds(pid_t pid) {
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close_paren = stat.rfind(')');
    std::istringstream rest(stat.substr(close_paren + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    // Fields 14 and 15 of the file (utime, stime) are 11 and 12 after the name.
    double ticks = std::stod(fields[11]) + std::stod(fields[12]);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

TEST(Process, KernelSpecificationRequiredAfterK) {
    Finished f = run({kHost, "-k"});
    EXPECT_TRUE(exited_with(f.status, 1));
    EXPECT_EQ(f.err, kHost + ": kernel specification required after -k.\n");
}

TEST(Process, TooFewOrBadAttachArgumentsPrintTheUsage) {
    const std::string usage = "Usage: " + kHost + " -k \"...\" [X-options]\n   or: " + kHost + " read write kpid\n";
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"5", "6"},
        {"0", "1", "0"},      // would signal the whole process group
        {"0", "1", "-1"},     // would signal every process
        {"0", "1", "1"},
        {"0", "1", "12x"},
        {"0", "1", " 1234"},
        {"x", "1", "1234"},
        {"0", "99", "1234"},  // beyond the descriptor tables
        {"0", "17", "1234"},  // not an open descriptor
    };
    for (const auto& extra : cases) {
        std::vector<std::string> args = {kHost};
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(extra.empty() ? std::string("no arguments") : extra.back());
        Finished f = run(args);
        EXPECT_TRUE(exited_with(f.status, 1));
        EXPECT_EQ(f.err, usage);
    }
}

TEST(Process, KernelIsRunWithItsWordsThenDashPAndTheDescriptors) {
    const std::string record = std::string(::testing::TempDir()) + "argv_" + std::to_string(getpid());
    const std::string env = "ARGV_RECORD=" + record;
    struct Row {
        std::vector<std::string> args;
        const char* recorded;
    };
    const Row rows[] = {
        {{"-k", kRecorder + " -x  -y"}, "-x\n-y\n-p\n"},
        {{"-k" + kRecorder}, "-p\n"},
        {{"-k", "\t" + kRecorder + "\n a\tb "}, "a\nb\n-p\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.recorded);
        std::remove(record.c_str());
        std::vector<std::string> args = {kHost};
        args.insert(args.end(), row.args.begin(), row.args.end());
        Child c = start(args, {}, {env});
        // The recorder exits at once: the program then tells of the
        // kernel's death and goes on.
        std::string text;
        for (int i = 0; i < 500 && (text.find(',') == std::string::npos || text.back() != '\n'); ++i) {
            usleep(10000);
            text = slurp(record);
        }
        end(c);
        ASSERT_GE(text.size(), std::strlen(row.recorded));
        EXPECT_EQ(text.substr(0, std::strlen(row.recorded)), row.recorded);
        EXPECT_TRUE(std::regex_match(text.substr(std::strlen(row.recorded)), std::regex("[0-9]+,[0-9]+\n")))
            << text;
    }
    std::remove(record.c_str());
}

TEST(Process, KernelCommandOfMoreThanSeventeenWordsIsRefused) {
    std::string command = kRecorder;
    for (int i = 0; i < 17; ++i) command += " w";
    Finished f = run({kHost, "-k", command});
    EXPECT_TRUE(exited_with(f.status, 1));
    EXPECT_NE(f.err.find("more than 17 words"), std::string::npos);
}

// The test plays the kernel: two pipes, and a process that stands for the
// kernel's process id.
class Attached : public ::testing::Test {
protected:
    int to_ws[2] = {-1, -1};
    int from_ws[2] = {-1, -1};
    pid_t kernel = -1;
    Child ws;
    bool kernel_ignores_term = false;

    void SetUp() override {
        // The stand-in is started before the pipes are made: a copy of an end
        // in it would keep that end open for as long as a busy machine leaves
        // the child unscheduled, and a test that closes an end would not see
        // it closed.
        kernel = fork();
        if (kernel == 0) {
            if (kernel_ignores_term) signal(SIGTERM, SIG_IGN);
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_EQ(pipe(to_ws), 0);
        ASSERT_EQ(pipe(from_ws), 0);
        ws = start({kHost, std::to_string(to_ws[0]), std::to_string(from_ws[1]), std::to_string(kernel)},
                   {to_ws[0], from_ws[1]});
        close(to_ws[0]);
        close(from_ws[1]);
    }

    void TearDown() override {
        if (kernel > 0) {
            kill(kernel, SIGKILL);
            waitpid(kernel, nullptr, 0);
        }
        if (to_ws[1] >= 0) close(to_ws[1]);
        close(from_ws[0]);
        if (ws.pid > 0) end(ws);
    }

    void send(std::initializer_list<Word> words) {
        for (Word w : words) {
            Word wire = htobe32(w);
            ASSERT_EQ(write(to_ws[1], &wire, 4), 4);
        }
    }
};

TEST_F(Attached, StopEndsTheKernelAndExitsZeroAsSoonAsItHasEnded) {
    int kernel_status = 0;
    std::thread reaper([&] { waitpid(kernel, &kernel_status, 0); });
    const double start_time = now();
    send({0x00000000, 0x00460001});  // a DAG message: STOP
    int status = wait_for(ws.pid, 6);
    const double took = now() - start_time;
    reaper.join();
    ws.pid = status == -1 ? ws.pid : -1;
    kernel = -1;
    EXPECT_TRUE(exited_with(status, 0));
    // The kernel dies of the signal at once, so the program must not sit out
    // a whole second before it looks again.
    EXPECT_LT(took, 0.5);
    EXPECT_TRUE(WIFSIGNALED(kernel_status) && WTERMSIG(kernel_status) == SIGTERM);
}

// A kernel that does not end on SIGTERM is waited for about five seconds;
// then the program exits all the same.
class StubbornKernel : public Attached {
protected:
    StubbornKernel() { kernel_ignores_term = true; }
};

TEST_F(StubbornKernel, StopGivesUpWaitingAfterAboutFiveSeconds) {
    const double start_time = now();
    send({0x00000000, 0x00460001});  // a DAG message: STOP
    int status = wait_for(ws.pid, 12);
    const double took = now() - start_time;
    ws.pid = status == -1 ? ws.pid : -1;
    EXPECT_TRUE(exited_with(status, 0));
    // Five seconds, and room for a loaded machine to end the process.
    EXPECT_GE(took, 4.5);
    EXPECT_LT(took, 8.0);
    EXPECT_EQ(waitpid(kernel, nullptr, WNOHANG), 0) << "the kernel was not left running";
    EXPECT_EQ(read_all(ws.err), "exiting\n");
}

TEST_F(Attached, EndOfThePipeShowsTheNoticeOnceWithoutSpinning) {
    close(to_ws[1]);
    to_ws[1] = -1;
    std::string err = await_text(ws.err, "kernel-death notice\n", 5);
    ASSERT_EQ(err, "kernel-death notice\n");
    const double cpu_before = cpu_seconds(ws.pid);
    usleep(1000000);
    const double cpu_used = cpu_seconds(ws.pid) - cpu_before;
    EXPECT_LT(cpu_used, 0.1) << "the program spins after the kernel's end";
    // Still alive and serving: it has not exited.
    int status = 0;
    EXPECT_EQ(waitpid(ws.pid, &status, WNOHANG), 0);
    kill(ws.pid, SIGKILL);
    waitpid(ws.pid, nullptr, 0);
    ws.pid = -1;
    EXPECT_EQ(read_all(ws.err), "") << "the notice came more than once";
}

TEST_F(Attached, KernelThatStopsReadingIsTakenForDead) {
    // The kernel closes its reading end: a reply fails with EPIPE, which
    // must neither kill the program nor be taken for an error to report.
    close(from_ws[0]);
    from_ws[0] = open("/dev/null", O_RDONLY);
    // getuserinterface(wordsize): FUNCTION(NAME, EXPSEQ(NAME)); the character
    // words of a NAME travel as bytes in order, then its value word.
    const Word fn = (12u << 17) | 3, arg = (21u << 17) | 2;
    std::vector<unsigned char> bytes;
    auto word = [&](Word w) {
        Word wire = htobe32(w);
        const auto* b = reinterpret_cast<const unsigned char*>(&wire);
        bytes.insert(bytes.end(), b, b + 4);
    };
    auto text = [&](const char* s, std::size_t words) {
        std::vector<unsigned char> t(words * 4, 0);
        std::memcpy(t.data(), s, std::strlen(s));
        bytes.insert(bytes.end(), t.begin(), t.end());
    };
    word(0);
    word(fn);
    word((5u << 17) | 7);  // NAME of 7 words: 5 character words
    text("getuserinterface", 5);
    word(0);
    word(arg);
    word((5u << 17) | 5);  // NAME of 5 words: 3 character words
    text("wordsize", 3);
    word(0);
    ASSERT_EQ(write(to_ws[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(await_text(ws.err, "kernel-death notice\n", 5), "kernel-death notice\n");
    int status = 0;
    EXPECT_EQ(waitpid(ws.pid, &status, WNOHANG), 0) << "the program died of the broken pipe";
    kill(ws.pid, SIGKILL);
    waitpid(ws.pid, nullptr, 0);
    ws.pid = -1;
    EXPECT_EQ(read_all(ws.err), "");
}

TEST(Okernel, ConversationThroughTheStandInKernel) {
    const std::string dir = std::string(::testing::TempDir()) + "okernel_" + std::to_string(getpid());
    const std::string script = dir + ".script";
    const std::string log = dir + ".log";
    {
        std::ofstream s(script);
        s << "# a request that cannot be decoded gets no reply\n"
             "raw 00000000 00aa0003\n"
             "status 1024 2.5\n"
             "text 1500 words follow\\n\n"
             "flush\n"
             "raw 00000000 002a0001\n"
             "stop\n";
    }
    // The undecodable request costs one whole time-out (no reply comes); the
    // time-out is long enough for a loaded machine to answer the others.
    Finished f = run({kOkernel, "--timeout", "6", "--script", script, "--log", log, "--", kHost}, {}, 40);
    EXPECT_TRUE(exited_with(f.status, 0)) << f.err;
    EXPECT_EQ(f.out.rfind("1500 words follow\n", 0), 0u) << f.out;
    std::vector<std::string> lines;
    std::istringstream in(slurp(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u) << slurp(log);
    // The failed request's message comes to the kernel as text (the line,
    // then its end), with a flush.
    EXPECT_EQ(lines[0].rfind("text bad DAG stream", 0), 0u);
    EXPECT_EQ(lines[1], "text \\n");
    EXPECT_EQ(lines[2], "flush");
    EXPECT_EQ(lines[3], "noreply");
    EXPECT_EQ(lines[4], "reply ");
    EXPECT_EQ(lines[5], "words 002a0001");
    // The empty sequence as a request is shown, and replied the empty sequence.
    EXPECT_EQ(lines[6], "reply ");
    EXPECT_EQ(lines[7], "words 002a0001");
    std::remove(script.c_str());
    std::remove(log.c_str());
}

TEST(Okernel, StartedByTheWorksheetWithDashK) {
    const std::string dir = std::string(::testing::TempDir()) + "okernel_k_" + std::to_string(getpid());
    const std::string script = dir + ".script";
    const std::string log = dir + ".log";
    {
        std::ofstream s(script);
        s << "raw 00000000 002a0001\nstop\n";
    }
    Finished f = run({kHost, "-k", kOkernel + " --script " + script + " --log " + log});
    EXPECT_TRUE(exited_with(f.status, 0)) << f.err;
    EXPECT_EQ(slurp(log), "reply \nwords 002a0001\n");
    std::remove(script.c_str());
    std::remove(log.c_str());
}

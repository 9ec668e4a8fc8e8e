// The terminal back ends that wait for the user: run on a pseudo-terminal of
// their own, oplotregis and oplotctek hold their closing bytes (and their
// reply) until two lines are typed there.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "backend_run.h"

using namespace backend_test;

namespace {

// True when `path` grows to hold `tail` at its end within the time.
bool ends_with_within(const std::string& path, const std::string& tail, int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 20) {
        const std::string s = driver_test::slurp(path);
        if (s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0)
            return true;
        usleep(20000);
    }
    return false;
}

struct Case {
    const char* device;
    std::string closing;  // the last bytes, written after the wait
};

TEST(TtyWait, TheTerminalBackEndsWaitForTwoLines) {
    Area area;
    initarea(&area, AREA_ALIGN8, "tty wait");
    const Case cases[] = {{"regis", "\x1b\\"}, {"ctek", "\n"}};
    for (const Case& c : cases) {
        InitFields init;
        init.device = c.device;
        const std::string dir = driver_test::scratch_dir();
        // Files of their own per device: the parent polls `out` before the child
        // has opened (and truncated) it, so a file left by the previous case
        // would pass for this one's picture.
        const std::string stem = dir + "/tty-" + c.device;
        const std::string in = stem + "-in", out = stem + "-out", reply = stem + "-reply";
        std::ofstream(in, std::ios::binary) << driver_test::stream_of(plots::symbols(&area), init);
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int fds[3] = {open(in.c_str(), O_RDONLY),
                                open(reply.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                                open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
            dup2(fds[0], 0);
            dup2(fds[1], 1);
            dup2(fds[2], 3);
            const std::string prog = program(c.device);
            execl(prog.c_str(), prog.c_str(), "3", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The picture is drawn, then the driver waits: no closing bytes yet.
        for (int waited = 0; waited < 5000 && driver_test::slurp(out).size() < 100; waited += 20)
            usleep(20000);
        EXPECT_GT(driver_test::slurp(out).size(), 100u) << c.device;
        EXPECT_FALSE(ends_with_within(out, c.closing, 400)) << c.device;
        EXPECT_EQ(driver_test::slurp(reply), "") << c.device;
        ASSERT_EQ(write(master, "first\n", 6), 6);
        EXPECT_FALSE(ends_with_within(out, c.closing, 200)) << c.device << ": one line was enough";
        ASSERT_EQ(write(master, "second\n", 7), 7);
        EXPECT_TRUE(ends_with_within(out, c.closing, 5000)) << c.device;
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(driver_test::slurp(reply), driver_test::kDone) << c.device;
        close(master);
    }
    freearea(&area);
}

}  // namespace

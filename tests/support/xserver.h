// A private X server for tests that open windows or fonts in-process: Xvfb
// on a free display number, its font path pinned to the misc and 75 dpi
// fonts so that metrics are the same everywhere.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Runs a suite's start-up from its tests' SetUp, the first time only.  Done
// in SetUpTestSuite, a failure would have googletest report the suite's tests
// as skipped, not failed.
inline void start_once(bool& started, void (*start)()) {
    if (started) return;
    started = true;
    start();
}

class PrivateXServer {
public:
    // Starts the server and returns its display name, or "" when it did not
    // come up (servers starting at the same moment race for a number, and a
    // loaded machine can be slow to answer, so several attempts are made,
    // further apart each time).  failure() then says what the last attempt's
    // server printed.
    std::string start(const char* screen) {
        for (int attempt = 0; attempt < 8; attempt++) {
            std::string name = try_start(screen);
            if (!name.empty()) return name;
            usleep(200000 * (attempt + 1));
        }
        return "";
    }

    const std::string& failure() const { return failure_; }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    std::string failure_;

    // The server's messages go to an unnamed file, read back when it fails.
    static int message_file() {
        char path[] = "/tmp/xvfb-messages-XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0) unlink(path);
        return fd;
    }

    void keep_messages(int fd, const char* what) {
        failure_ = what;
        if (fd < 0) return;
        char text[2048];
        off_t end = lseek(fd, 0, SEEK_END);
        off_t from = end > static_cast<off_t>(sizeof text) ? end - static_cast<off_t>(sizeof text) : 0;
        ssize_t n = pread(fd, text, sizeof text, from);
        if (n > 0) failure_ += "; the server said:\n" + std::string(text, static_cast<size_t>(n));
    }

    std::string try_start(const char* screen) {
        int fds[2];
        if (pipe(fds) != 0) {
            failure_ = std::string("pipe: ") + std::strerror(errno);
            return "";
        }
        int messages = message_file();
        pid_ = fork();
        if (pid_ < 0) {
            failure_ = std::string("fork: ") + std::strerror(errno);
            pid_ = 0;
            close(fds[0]);
            close(fds[1]);
            if (messages >= 0) close(messages);
            return "";
        }
        if (pid_ == 0) {
            // The server goes with the test, also when the test is killed.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(messages >= 0 ? messages : null, 2);
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-fp",
                   "/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its number and the newline after it in two
        // writes, and exits when the pipe is gone by the second: the pipe
        // stays open until the newline is in.
        char number[16] = {};
        size_t got = 0;
        while (got < sizeof number - 1 && !std::memchr(number, '\n', got)) {
            ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        close(fds[0]);
        const char* what = "the server gave no display number";
        if (std::memchr(number, '\n', got)) {
            // The display counts as up when our server still runs and answers
            // twice, 200 ms apart (-noreset: closing the probe must not make
            // the server reset while the test connects).
            std::string name = ":" + std::string(number, std::strcspn(number, "\n"));
            bool answers = true;
            for (int probe = 0; probe < 2 && answers; probe++) {
                if (probe) usleep(200000);
                Display* d = XOpenDisplay(name.c_str());
                answers = d && waitpid(pid_, nullptr, WNOHANG) == 0;
                if (d) XCloseDisplay(d);
            }
            if (answers) {
                if (messages >= 0) close(messages);
                return name;
            }
            what = "the server did not answer on its display";
        }
        stop();
        keep_messages(messages, what);
        if (messages >= 0) close(messages);
        return "";
    }
};

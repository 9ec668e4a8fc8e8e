// Plots drawn by driver programs started for each plot: the default device's
// driver, a device without a driver, drivers that refuse, answer at length,
// end early or read nothing, and what a driver inherits.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "plot_requests.h"

namespace {

std::set<std::string> open_descriptors() {
    std::set<std::string> fds;
    DIR* d = opendir("/proc/self/fd");
    const std::string own = std::to_string(dirfd(d));
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' && e->d_name != own) fds.insert(e->d_name);
    closedir(d);
    return fds;
}

// Children of this process that have ended and not been reaped.
int zombies() {
    int n = 0;
    DIR* d = opendir("/proc");
    const std::string me = std::to_string(getpid());
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the command may hold blanks.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (state == "Z" && ppid == me) ++n;
    }
    closedir(d);
    return n;
}

// A 2-D POINTS plot of n points; its records fill more than a pipe holds
// from n = 3000 (25 bytes a point).
DAG many_points(int n) {
    DAG args = Newl2(static_cast<Word>(n + 1), EXPSEQ);
    for (int i = 1; i <= n; ++i) setfld(args, i, New2(LIST, seq({Newint(i), Newint(2 * i)})));
    return call("PLOT", {New3(FUNCTION, name("POINTS"), args)});
}

const std::string kNoDisplay = "Error in nyra-plot: Error in device driver: plot terminated\n";

class PlotLink : public PlotRequests {
protected:
    static void SetUpTestSuite() {
        PlotRequests::SetUpTestSuite();
        // As the worksheet program does at start-up: a driver that has gone
        // makes a write fail instead of ending the program.
        signal(SIGPIPE, SIG_IGN);
        const std::string path = std::string(NYRA_BIN_DIR) + "/../tests/plotdrivers:" + NYRA_BIN_DIR;
        setenv("PATH", path.c_str(), 1);
        // The default device's driver draws on the display; without one it
        // answers with the driver's error reply.
        unsetenv("DISPLAY");
    }
    void SetUp() override {
        PlotRequests::SetUp();
        plotout = "terminal";
    }
    void TearDown() override {
        plotdev = "x11";
        PlotRequests::TearDown();
    }
};

TEST_F(PlotLink, DefaultDeviceDriverWithoutDisplayAnswersItsError) {
    plotdev = "x11";
    testing::internal::CaptureStderr();
    EXPECT_EQ(messages("PLOT(POINTS([1,2],[3,2]))"), kNoDisplay);
    EXPECT_EQ(messages("PLOT3D(GRID(0..1, 0..1, [[1,2],[3,4]]), TITLE(t))"), kNoDisplay);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("x11 device cannot open the display"),
              std::string::npos);
}

TEST_F(PlotLink, MissingDriverIsReported) {
    plotdev = "nosuch";
    testing::internal::CaptureStderr();
    EXPECT_EQ(messages("PLOT(POINTS([1,2],[3,2]))"), "Error in nyra-plot: plot driver not found\n");
    // A large plot too: the refusing driver reads all of it before it answers.
    EXPECT_EQ(messages(many_points(5000), false), "Error in nyra-plot: plot driver not found\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error in nyra-open_device: Plot driver (oplotnosuch) not found in PATH\n"
              "Error in nyra-open_device: Plot driver (oplotnosuch) not found in PATH\n");
}

TEST_F(PlotLink, DriverErrorRepliesAreShown) {
    plotdev = "refuse";
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "Error in nyra-plot: Error in device driver: plot terminated\n");
    // A reply text longer than its buffer is kept to 511 bytes.
    plotdev = "long";
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "Error in nyra-plot: " + std::string(511, 'L') + "\n");
}

TEST_F(PlotLink, DeviceWordMustBeAPlainWord) {
    const std::string longest(506, 'w');
    const std::string too_long(507, 'w');
    const char* const refusal =
        "Error in nyra-open_device: the plot device must be a word of at most 506 letters, digits and "
        "underscores\n";
    for (const char* device : {"a/b", "", "x11 -e", "../x11", too_long.c_str()}) {
        SCOPED_TRACE(device);
        plotdev = device;
        EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), refusal);
    }
    // The plot output file is not touched for a refused device.
    const std::string path = temp_path("refused_device");
    spit(path, "kept");
    plotout = path.c_str();
    plotdev = "a/b";
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), refusal);
    EXPECT_EQ(slurp(path), "kept");
    std::remove(path.c_str());
    plotout = "terminal";
    plotdev = longest.c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "Error in nyra-plot: plot driver not found\n");
    testing::internal::GetCapturedStderr();
}

// The driver gets the output descriptor as its one argument, the init
// record's fields, and no descriptor of the worksheet but 0, 1, 2 and the
// output.
TEST_F(PlotLink, WhatTheDriverInherits) {
    plotdev = "record";
    const int stray = open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(stray, 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(messages("PLOT(POINTS([1,2],[3,2]))"), "");
    const std::string on_terminal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(on_terminal,
              "argv oplotrecord 2 device record dimension 2 output terminal options - size 25x79 frames 1 objects 1 "
              "box 0.95999999999999996 3.0407999999999999 0.95999999999999996 3.0407999999999999\nfds 0 1 2\n");

    const std::string path = temp_path("driver_output");
    plotout = path.c_str();
    EXPECT_EQ(messages("PLOT3D(POINTS([1,2,3]))"), "");
    const std::string in_file = slurp(path);
    const std::string fd = in_file.substr(std::string("argv oplotrecord ").size(), in_file.find(' ', 17) - 17);
    EXPECT_EQ(in_file.substr(0, in_file.find(" box")),
              "argv oplotrecord " + fd + " device record dimension 3 output " + path +
                  " options - size 25x79 frames 1 objects 1");
    EXPECT_EQ(in_file.substr(in_file.find("\nfds ")), "\nfds 0 1 2 " + fd + "\n");
    std::remove(path.c_str());
    close(stray);
}

TEST_F(PlotLink, DriverThatEndsEarlyFailsTheRequestOnly) {
    plotdev = "early";
    // The plot does not fit the pipe: writing it finds the reader gone.
    EXPECT_EQ(pipe_failure(many_points(5000), false), "write failed");
    // A small one may fit before the driver ends; then the reply is missing.
    const std::string small = pipe_failure(request("PLOT(POINTS([1,2]))"));
    EXPECT_TRUE(small == "write failed" || small == "buffer_read: read failed\n") << small;
    // A driver that answers without reading gets a small plot drawn.
    plotdev = "silent";
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "");
    EXPECT_EQ(pipe_failure(many_points(5000), false), "write failed");
    // The worksheet goes on.
    plotdev = "record";
    testing::internal::CaptureStderr();
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "");
    testing::internal::GetCapturedStderr();
}

// After many plots, good and failing, the worksheet holds the descriptors it
// held before, every driver has been reaped, and the program's own waits for
// other children still work.
TEST_F(PlotLink, HundredPlotsLeaveNothingBehind) {
    const std::set<std::string> before = open_descriptors();
    const std::string path = temp_path("hundred");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) {
        switch (i % 6) {
        case 0: plotdev = "x11"; EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), kNoDisplay); break;
        case 1: plotdev = "nosuch"; EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "Error in nyra-plot: plot driver not found\n"); break;
        case 2: plotdev = "refuse"; EXPECT_NE(messages("PLOT(POINTS([1,2]))"), ""); break;
        case 3: plotdev = "early"; EXPECT_NE(pipe_failure(many_points(3000), false), "<no failure>"); break;
        case 4: plotdev = "x11"; EXPECT_NE(messages("PLOT(POINTS([1,a]))"), ""); break;
        case 5:
            plotdev = "record";
            plotout = path.c_str();
            EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "");
            plotout = "terminal";
            break;
        }
        preparestorage();
    }
    testing::internal::GetCapturedStderr();
    std::remove(path.c_str());
    EXPECT_EQ(open_descriptors(), before);
    int left = zombies();
    for (int wait = 0; wait < 100 && left > 0; ++wait) {
        usleep(20000);
        left = zombies();
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(std::system("exit 3"), 3 << 8);  // SIGCHLD is not left ignored
}

}  // namespace

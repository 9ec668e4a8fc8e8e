// Runs a driver program on a plot stream: the stream is its standard input,
// the output file its descriptor argument; the reply, standard error and the
// output file come back.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plotrec.h"
#include "plotrec/plot_fixtures.h"

namespace driver_test {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A private directory for the program's files, removed when the program ends.
inline std::string scratch_dir() {
    struct Scratch {
        std::string path;
        Scratch() {
            char tmpl[] = "/tmp/plotdrv-test-XXXXXX";
            if (const char* d = mkdtemp(tmpl)) path = d;
        }
        ~Scratch() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static Scratch dir;
    return dir.path;
}

// The bytes write_plot sends for a plot.
inline std::string stream_of(const PlotData* plot, const InitFields& init = {}) {
    const std::string path = scratch_dir() + "/stream";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    write_plot(fd, plot, init);
    close(fd);
    return slurp(path);
}

struct DriverRun {
    std::string reply;   // standard output
    std::string errors;  // standard error
    std::string output;  // what the driver drew
    int status = -1;
};

// Runs the driver with the stream on standard input and the output file on
// descriptor 3.  `argument` is the program's one argument (the output
// descriptor); null gives it none.
inline DriverRun run_driver(const std::string& program, const std::string& stream,
                            const char* argument = "3") {
    const std::string dir = scratch_dir();
    const std::string in = dir + "/in", out = dir + "/reply", err = dir + "/err",
                      drawn = dir + "/drawn";
    {
        std::ofstream f(in, std::ios::binary);
        f << stream;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int i = open(in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int d = open(drawn.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        dup2(d, 3);
        for (int fd : {i, o, e, d})
            if (fd > 3) close(fd);
        if (argument != nullptr)
            execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
        else
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    DriverRun r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.reply = slurp(out);
    r.errors = slurp(err);
    r.output = slurp(drawn);
    return r;
}

inline const std::string kDone = std::string("\x00\x00\x00\x01\x20", 5);
inline const std::string kErrorReply =
    std::string("\x00\x00\x00\x2c" "E\x00\x00\x00\x27", 9) + "Error in device driver: plot terminated";

}  // namespace driver_test

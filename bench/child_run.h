// Running a program as a child of a benchmark: its wall time, its processor
// time and its peak resident size, read from wait4.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    double wall = 0;      // seconds from fork to the child's end
    double cpu = 0;       // processor seconds, user and system
    long peak_kib = 0;    // the child's peak resident size
    bool ok = false;      // exited with status 0
};

// Runs argv with standard input from `in` (/dev/null when empty), standard
// output to `out`, standard error and descriptor 3 on /dev/null.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int i = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_WRONLY);
        dup2(i, 0);
        dup2(o, 1);
        dup2(null, 2);
        dup2(null, 3);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    ChildRun r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = use.ru_utime.tv_sec + use.ru_utime.tv_usec * 1e-6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec * 1e-6;
    r.peak_kib = use.ru_maxrss;
    r.ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

}  // namespace bench

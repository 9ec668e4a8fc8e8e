// Small helpers for tests that check output with outside programs: the
// standard output of a shell command (with its exit status appended when it
// fails, or beside it) and the whole contents of a file or a stream.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// Everything left to read from a stream.
inline std::string read_all(std::FILE* f) {
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

// A shell command's standard output and its status as pclose gives it (-1
// when the command could not be started).
struct CommandResult {
    std::string out;
    int status = -1;
};
inline CommandResult run_command(const std::string& command) {
    CommandResult r;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    r.out = read_all(p);
    r.status = pclose(p);
    return r;
}

inline std::string run(const std::string& command) {
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return {};
    std::string out = read_all(p);
    const int status = pclose(p);
    if (status != 0) out += "\nEXIT STATUS " + std::to_string(status);
    return out;
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport

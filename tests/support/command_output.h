// Small helpers for tests that check output with outside programs: the
// standard output of a shell command (with its exit status appended when it
// fails) and the whole contents of a file.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string run(const std::string& command) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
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

/*
 * Reads the process's executable link and cuts it at the last slash.
 */
#include "selfdir.h"

#include <unistd.h>

std::string program_dir() {
    char path[4096];
    // readlink writes no terminator, so one byte stays free for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    const std::string exe(path);
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash);
}

// Scratch space for tests of file handling: a folder of its own removed with
// its files when the scope ends, and a limit on the size of the files this
// process writes.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder named `prefix` and six random characters.
struct ScratchFolder {
    std::string path;
    explicit ScratchFolder(const std::string& prefix) {
        std::string templ = prefix + "XXXXXX";
        if (mkdtemp(templ.data()) == nullptr) std::abort();
        path = templ;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        for (const std::string& name : names()) unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // The names of the files in it, in the order the folder lists them.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        DIR* d = opendir(path.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        closedir(d);
        return out;
    }
};

// Limits the size of every file this process writes (SIGXFSZ ignored, so a
// write beyond it fails with EFBIG) until the scope ends.
struct SizeLimit {
    rlimit old{};
    explicit SizeLimit(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit r = old;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;
    ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

}  // namespace testsupport

// Shared set-up of the lister's tests: a fresh storage manager and start-up
// tables for every test, and fatal errors turned into exceptions so that a
// refused input can be checked without ending the test program.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive.h"
#include "qread.h"
#include "runtime.h"

struct ListerFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ListerTest : public ::testing::Test {
protected:
    void SetUp() override {
        arena_init();
        lister::fatal_hook = [](const std::string& cause) { throw ListerFatal(cause); };
        lister::cache_reset();
        lister::storage_reset();
        lister::make_nametab();
        lister::initialize(libpath());
        lister::initialize_once();
    }
    void TearDown() override {
        lister::cache_reset();
        lister::fatal_hook = nullptr;
    }
    virtual const char* libpath() const { return "/usr/local/orvek/lib"; }

public:
    // A private directory for the test's files, removed afterwards.
    const std::string& dir() {
        if (dir_.empty()) {
            char tmpl[] = "/tmp/qlist-test-XXXXXX";
            dir_ = mkdtemp(tmpl);
        }
        return dir_;
    }
    ~ListerTest() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

private:
    std::string dir_;
};

using Bytes = std::vector<unsigned char>;

inline void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The words as big-endian bytes.
inline Bytes be_words(std::initializer_list<std::uint32_t> words) {
    Bytes out;
    for (std::uint32_t w : words)
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(w >> s));
    return out;
}

// Reads a .q file (plain or archive member) as the lister does: the
// sequence of its DAGs, or nullptr when its first word is not the magic.
inline DAG read_qfile(const std::string& path) {
    const int fd = lister::allocread(path.c_str());
    // Closed also when the read ends in a (thrown) fatal error.
    struct Done {
        int fd;
        ~Done() {
            lister::closeread(fd);
            lister::deallocread(fd);
            lister::swapflag = 0;
        }
    } done{fd};
    lister::openread(fd);
    lister::getreaddesc = fd;
    lister::start_file();
    return lister::read_magic() ? lister::read_all() : nullptr;
}

// The cause of the fatal error that `statement` ends in ("" when none).
#define FATAL_CAUSE(statement)                         \
    ([&]() -> std::string {                            \
        try {                                          \
            statement;                                 \
        } catch (const ListerFatal& e) {               \
            return e.what();                           \
        }                                              \
        return "";                                     \
    }())

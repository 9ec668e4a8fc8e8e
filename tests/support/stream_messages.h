// One DAG as one word-stream message over a descriptor, and a file in memory
// to carry such messages: what the stream's tests, benchmarks and fuzz
// target share.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "dag.h"
#include "stream.h"

// The buffers of the descriptors written and read.
inline Word wbuf[kBufferWords], rbuf[kBufferWords];

// put of d (with the top flag) as one message, written to fd.
inline void put_message(int fd, const Word* d) {
    openwrite(fd, wbuf);
    putwritedesc = fd;
    emptyputtab();
    displac = kFirstPosition;
    put(d, 1);
    closewrite(fd);
}

// get of one message read from fd; nullptr when fd has no word to read.
inline DAG get_message(int fd) {
    openread(fd, rbuf);
    getreaddesc = fd;
    emptyputtab();
    displac = kFirstPosition - 1;
    Word w;
    if (Mgetws(&w, 1) != 1) return nullptr;
    return get(w);
}

// A file in memory, for streams too large for a pipe; its descriptor can be
// buffered and is closed with it.
struct MemFile {
    int fd = memfd_create("memfile", 0);
    MemFile() {
        if (fd < 0 || fd >= kMaxDescriptors) std::abort();
    }
    ~MemFile() { close(fd); }

    // Forgets everything written.
    void clear() const {
        if (ftruncate(fd, 0) != 0) std::abort();
    }
    // d as one message from the start of the file, over what was there.
    void write_message(const Word* d) const {
        lseek(fd, 0, SEEK_SET);
        put_message(fd, d);
    }
    // The message at the start of the file; nullptr when the file is empty.
    DAG read_message() const {
        lseek(fd, 0, SEEK_SET);
        return get_message(fd);
    }
    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> out(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
        if (pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) std::abort();
        return out;
    }
};

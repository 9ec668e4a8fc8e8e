// put then get of generated DAGs through a memory-backed file, in
// nanoseconds per node, beside a plain memcpy of the same bytes.
//
//   bench_stream [largest]   sizes 10^4, 10^5, 10^6 up to `largest` nodes
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dag.h"
#include "stream.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Wide sums: a sequence of SUMs of 100 distinct terms each.
DAG wide_sums(std::size_t nodes) {
    const std::size_t per = 100;
    const std::size_t sums = std::max<std::size_t>(1, nodes / (2 * per + 1));
    DAG seq = Newl2(static_cast<Word>(sums + 1), EXPSEQ);
    std::int32_t v = 0;
    for (std::size_t s = 0; s < sums; ++s) {
        DAG sum = Newl2(static_cast<Word>(2 * per + 1), SUM);
        for (std::size_t k = 0; k < per; ++k) {
            setfld(sum, static_cast<Word>(2 * k + 1), Newint(++v));
            setfld(sum, static_cast<Word>(2 * k + 2), Newint(v % 9 + 1));
        }
        setfld(seq, static_cast<Word>(s + 1), sum);
    }
    return seq;
}

// Deep nesting: x^2^2^...: each level a POWER whose exponent is one shared 2.
DAG deep_chain(std::size_t nodes) {
    DAG two = Newint(2);
    DAG d = naminstall("x");
    for (std::size_t i = 2; i < nodes; ++i) d = New3(POWER, d, two);
    return d;
}

// Heavy sharing: each product refers to the one before and to a random
// earlier one, so most items are back-references.
DAG shared_products(std::size_t nodes) {
    std::vector<DAG> made;
    made.reserve(nodes);
    made.push_back(naminstall("x"));
    made.push_back(naminstall("y"));
    std::uint32_t seed = 12345;
    while (made.size() < nodes) {
        seed = seed * 1103515245u + 12345u;
        DAG earlier = made[(seed >> 8) % made.size()];
        made.push_back(New3(PROD, made.back(), earlier));
    }
    return made.back();
}

struct MemFile {
    int fd = memfd_create("bench_stream", 0);
    ~MemFile() { close(fd); }
};

Word wbuf[kBufferWords], rbuf[kBufferWords];

std::vector<unsigned char> file_bytes(int fd) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return bytes;
}

// Writes from the start of the file; the same DAG gives the same length, so
// a repeated encoding overwrites the pages of the one before.
void encode(int fd, DAG d) {
    lseek(fd, 0, SEEK_SET);
    openwrite(fd, wbuf);
    putwritedesc = fd;
    emptyputtab();
    displac = kFirstPosition;
    put(d, 1);
    closewrite(fd);
}

DAG decode(int fd) {
    lseek(fd, 0, SEEK_SET);
    openread(fd, rbuf);
    getreaddesc = fd;
    emptyputtab();
    displac = kFirstPosition - 1;
    Word w;
    if (Mgetws(&w, 1) != 1) std::abort();
    return get(w);
}

// Returns put+get nanoseconds per node.
double run(const char* shape, DAG (*make)(std::size_t), std::size_t nodes) {
    freearea(&dagarea);
    resettables();
    DAG d = make(nodes);
    MemFile file;

    // Each side is timed as the best of three runs, so that first-touch page
    // faults of the file and of the areas do not count.
    double tput = 1e9, tget = 1e9;
    DAG back = nullptr;
    for (int rep = 0; rep < 3; ++rep) {
        auto t0 = Clock::now();
        encode(file.fd, d);
        tput = std::min(tput, seconds_since(t0));
        t0 = Clock::now();
        back = decode(file.fd);
        tget = std::min(tget, seconds_since(t0));
    }
    std::vector<unsigned char> bytes = file_bytes(file.fd);

    MemFile again;
    encode(again.fd, back);
    if (file_bytes(again.fd) != bytes) {
        std::fprintf(stderr, "%s %zu: the decoded DAG does not encode to the same bytes\n", shape,
                     nodes);
        std::exit(1);
    }

    // The best of a few copies, so that a cold first copy does not count.
    std::vector<unsigned char> copy(bytes.size());
    double tcopy = 1e9;
    for (int rep = 0; rep < 5; ++rep) {
        auto t0 = Clock::now();
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        tcopy = std::min(tcopy, seconds_since(t0));
        if (copy != bytes) std::abort();
    }

    const double n = static_cast<double>(nodes);
    const double total = (tput + tget) * 1e9 / n;
    const double mem = tcopy * 1e9 / n;
    std::printf(
        "%-8s %8zu nodes %10zu bytes  put %7.1f  get %7.1f  put+get %7.1f ns/node"
        "  memcpy %6.3f ns/node  ratio %7.0f\n",
        shape, nodes, bytes.size(), tput * 1e9 / n, tget * 1e9 / n, total, mem,
        mem > 0 ? total / mem : 0.0);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    struct Shape {
        const char* name;
        DAG (*make)(std::size_t);
    } shapes[] = {{"wide", wide_sums}, {"deep", deep_chain}, {"shared", shared_products}};
    for (const Shape& s : shapes) {
        double first = 0, last = 0;
        std::size_t lastn = 0;
        for (std::size_t n = 10000; n <= largest; n *= 10) {
            last = run(s.name, s.make, n);
            if (first == 0) first = last;
            lastn = n;
        }
        // Linear cost keeps the time per node flat as the DAG grows.
        if (lastn > 10000)
            std::printf("%-8s per-node cost at %zu nodes is %.2f times that at 10000\n", s.name,
                        lastn, last / first);
    }
    return 0;
}

// put then get of generated DAGs through a memory-backed file, in
// nanoseconds per node, beside a plain memcpy of the same bytes.
//
//   bench_stream [largest]   sizes 10^4, 10^5, 10^6 up to `largest` nodes
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dag.h"
#include "dag_shapes.h"
#include "support/stream_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Returns put+get nanoseconds per node.
double run(const char* shape, DAG (*make)(std::size_t), std::size_t nodes) {
    freearea(&dagarea);
    resettables();
    DAG d = make(nodes);
    MemFile file;

    // Each side is timed as the best of three runs, so that first-touch page
    // faults of the file and of the areas do not count.  The same DAG gives
    // the same length, so each encoding overwrites the pages of the one before.
    double tput = 1e9, tget = 1e9;
    DAG back = nullptr;
    for (int rep = 0; rep < 3; ++rep) {
        auto t0 = Clock::now();
        file.write_message(d);
        tput = std::min(tput, seconds_since(t0));
        t0 = Clock::now();
        back = file.read_message();
        tget = std::min(tget, seconds_since(t0));
        if (back == nullptr) std::abort();
    }
    std::vector<unsigned char> bytes = file.bytes();

    MemFile again;
    again.write_message(back);
    if (again.bytes() != bytes) {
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
    for (const DagShape& s : dag_shapes) {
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

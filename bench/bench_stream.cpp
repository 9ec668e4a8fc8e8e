// put then get of generated DAGs through a memory-backed file, beside two
// references measured in the same run: the loops as they were before they
// were restructured (stream_before.h, the same bytes), and a plain memcpy of
// the bytes.
//
//   bench_stream [largest [runs [shape]]]
//     sizes 10^4, 10^5, 10^6 up to `largest` nodes (default 10^6); each
//     figure the best of `runs` runs (default 5), ours and the peer's taken
//     in turn; only the shape named (wide, deep, shared) when one is given.
//
// The DAG written lives in an area of its own, and the "DAG" area is emptied
// before each get, as at every request of the program: get builds into
// storage it has used before rather than into pages the process touches for
// the first time.
//
// The issue that asked for this work measured put+get at 32 to 66 ns per word
// over these shapes and sizes; the summary prints our figures against those.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dag.h"
#include "dag_shapes.h"
#include "stream_before.h"
#include "support/stream_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kIssueLowest = 32, kIssueHighest = 66;  // ns per word, put+get

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

int runs = 5;
Area source;

struct Figures {
    double ours_per_word = 0;  // put+get, ns
    double speedup = 0;        // the peer's time over ours
};

// The bytes of the file's first message, which the peer wrote.
std::vector<unsigned char> bytes_of(const MemFile& f, std::size_t n) {
    std::vector<unsigned char> out(n);
    if (pread(f.fd, out.data(), n, 0) != static_cast<ssize_t>(n)) std::abort();
    return out;
}

void empty_dag_area() {
    freearea(&dagarea);
    resettables();
}

Figures run(const char* shape, DAG (*make)(std::size_t), std::size_t nodes) {
    freearea(&source);
    empty_dag_area();
    DAG d = CopyDAG(make(nodes), &source);
    empty_dag_area();
    MemFile file, peerfile;

    double tput = 1e9, tget = 1e9, bput = 1e9, bget = 1e9;
    DAG back = nullptr;
    for (int rep = 0; rep < runs; ++rep) {
        auto t0 = Clock::now();
        before::put_message(peerfile.fd, d);
        bput = std::min(bput, seconds_since(t0));
        empty_dag_area();
        t0 = Clock::now();
        if (before::get_message(peerfile.fd) == nullptr) std::abort();
        bget = std::min(bget, seconds_since(t0));

        t0 = Clock::now();
        file.write_message(d);
        tput = std::min(tput, seconds_since(t0));
        empty_dag_area();
        t0 = Clock::now();
        back = file.read_message();
        tget = std::min(tget, seconds_since(t0));
        if (back == nullptr) std::abort();
    }
    std::vector<unsigned char> bytes = file.bytes();
    if (bytes_of(peerfile, bytes.size()) != bytes) {
        std::fprintf(stderr, "%s %zu: the peer wrote other bytes\n", shape, nodes);
        std::exit(1);
    }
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
    const double words = static_cast<double>(bytes.size() / 4);
    const double ours = tput + tget, peer = bput + bget;
    Figures f{ours * 1e9 / words, peer / ours};
    std::printf(
        "%-7s %8zu nodes %8.0f words  put %5.1f get %5.1f put+get %5.1f ns/node %5.2f ns/word"
        "  before %6.1f ns/node: %4.1f times faster (put %4.1f, get %4.1f)  memcpy ratio %5.0f\n",
        shape, nodes, words, tput * 1e9 / n, tget * 1e9 / n, ours * 1e9 / n, f.ours_per_word,
        peer * 1e9 / n, f.speedup, bput / tput, bget / tget, tcopy > 0 ? ours / tcopy : 0.0);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    if (argc > 2) runs = std::max(1, std::atoi(argv[2]));
    const char* only = argc > 3 ? argv[3] : nullptr;
    initarea(&source, 0, "stream source");
    double least = 1e9, slowest = 0, fastest = 1e9;
    for (const DagShape& s : dag_shapes) {
        if (only != nullptr && std::strcmp(only, s.name) != 0) continue;
        double first = 0, last = 0;
        std::size_t lastn = 0;
        for (std::size_t n = 10000; n <= largest; n *= 10) {
            const Figures f = run(s.name, s.make, n);
            last = f.ours_per_word;
            if (first == 0) first = last;
            lastn = n;
            least = std::min(least, f.speedup);
            slowest = std::max(slowest, f.ours_per_word);
            fastest = std::min(fastest, f.ours_per_word);
        }
        // Linear cost keeps the time per word flat as the DAG grows.
        if (lastn > 10000)
            std::printf("%-7s cost per word at %zu nodes is %.2f times that at 10000\n", s.name,
                        lastn, last / first);
    }
    if (slowest > 0) {
        std::printf("least speed-up over the loops before, in this run: %.1f times\n", least);
        std::printf(
            "put+get %.2f to %.2f ns per word; the issue's figures were %.0f to %.0f ns per word:"
            " %.1f to %.1f times faster\n",
            fastest, slowest, kIssueLowest, kIssueHighest, kIssueLowest / slowest,
            kIssueHighest / fastest);
    }
    return 0;
}

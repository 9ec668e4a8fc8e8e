// WriteDAG then ReadDAG of generated DAGs through an in-memory worksheet
// text stream, beside the word stream's put then get of the same DAG in the
// same run, in nanoseconds per node.
//
//   bench_dagtext [largest]   sizes 10^4, 10^5, 10^6 up to `largest` nodes
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dag.h"
#include "dag_shapes.h"
#include "dagtext.h"
#include "support/stream_messages.h"
#include "wsservices.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ---- the text stream in memory

std::string text;
// Index of the next character the reader gets; run sets it back to 0 before ReadDAG, while
// WriteDAG only appends to text.
std::size_t text_at;

void use_memory_stream() {
    wsservices.sf_puts = [](const char* t) { text += t; };
    // The cast keeps bytes of 128 and above positive, so that none of them is taken for the -1
    // that marks the end.
    wsservices.sf_getc_s = []() -> int {
        return text_at < text.size() ? static_cast<unsigned char>(text[text_at++]) : -1;
    };
    // The character handed back is ignored: stepping the index back makes the next read deliver it
    // again from text.
    wsservices.sf_ungetc = [](int) { --text_at; };
}

Area textarea;

void run(const char* shape, DAG (*make)(std::size_t), std::size_t nodes) {
    freearea(&dagarea);
    freearea(&textarea);
    resettables();
    DAG d = make(nodes);

    text.clear();
    auto t0 = Clock::now();
    WriteDAG(d, nullptr);
    const double twrite = seconds_since(t0);
    // Copied outside the timed spans, and before text is cleared for the second write that is
    // compared with it.
    const std::string written = text;

    text_at = 0;
    t0 = Clock::now();
    DAG back = ReadDAG(nullptr, &textarea);
    const double tread = seconds_since(t0);
    if (back == READDAG_FAILED) {
        std::fprintf(stderr, "%s %zu: ReadDAG refused the written text\n", shape, nodes);
        std::exit(1);
    }
    // The round trip is checked by writing the DAG read back and comparing texts, which needs no
    // walk over two DAGs.
    text.clear();
    WriteDAG(back, nullptr);
    if (text != written) {
        std::fprintf(stderr, "%s %zu: the text read back does not write the same\n", shape, nodes);
        std::exit(1);
    }

    MemFile file;
    t0 = Clock::now();
    file.write_message(d);
    const double tput = seconds_since(t0);
    t0 = Clock::now();
    if (file.read_message() == nullptr) std::abort();
    const double tget = seconds_since(t0);

    const double n = static_cast<double>(nodes);
    // Seconds for both directions to nanoseconds per node: 0.002 s in all for 10000 nodes gives
    // 200.
    const double textns = (twrite + tread) * 1e9 / n;
    const double wordns = (tput + tget) * 1e9 / n;
    std::printf("%-7s %8zu nodes %9zu chars  write %6.1f  read %6.1f  | put %6.1f  get %6.1f"
                "  ns/node  text/words %5.2f\n",
                shape, nodes, written.size(), twrite * 1e9 / n, tread * 1e9 / n,
                tput * 1e9 / n, tget * 1e9 / n, wordns > 0 ? textns / wordns : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    use_memory_stream();
    // Sizes grow tenfold and stop at the last one not above largest: 500000 runs 10000 and 100000,
    // and anything below 10000 runs nothing.
    for (const DagShape& s : dag_shapes)
        for (std::size_t n = 10000; n <= largest; n *= 10) run(s.name, s.make, n);
    return 0;
}

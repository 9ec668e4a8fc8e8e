// Listing .q files of 10^4, 10^5 and 10^6 nodes with the qlist program,
// against cat of a file of the listing's size (what writing the output
// costs) measured in the same run.
//
// Usage: bench_qlist [largest node count]   (default 1000000)
// The file holds assignments of sums of powers with numeric coefficients,
// every 50th a procedure; the names of the bases are shared through
// back-references.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qwrite.h"
#include "runtime.h"

namespace {

using lister::make_node;

// Running count for the current file size: it ends the loop in main that builds records and
// divides the time per node, so code that builds a node without these helpers must add to it
// itself.
std::size_t nodes = 0;

DAG node(Word type, std::initializer_list<Fld> fields) {
    ++nodes;
    return make_node(type, fields);
}

// The sign goes into the node type and the magnitude into its field: -500 becomes INTNEG with 500,
// and zero is INTPOS. The negation needs v above INT32_MIN; callers here stay within -500 to 503.
DAG integer(std::int32_t v) {
    ++nodes;
    return make_node(v < 0 ? INTNEG : INTPOS, {static_cast<Word>(v < 0 ? -v : v)});
}

DAG name(const std::string& text) {
    ++nodes;
    return lister::naminstall(text.c_str());
}

DAG seq(std::initializer_list<Fld> items) { return node(EXPSEQ, items); }

// One saved name: a sum of five powers, or a small procedure.
DAG record(std::size_t k, DAG x, DAG y) {
    DAG n = name("v" + std::to_string(k));
    DAG value;
    // The first procedure comes at k = 49. It adds 21 to the count, its name included, against 17
    // for a sum.
    if (k % 50 == 49) {
        DAG body = node(STATSEQ, {node(ASSIGN, {node(LOCAL, {1}), node(SUM, {node(POWER, {node(PARAM, {1}), integer(2)}),
                                                                            integer(1), integer(3), integer(1)})}),
                                  node(LOCAL, {1})});
        value = node(PROC, {seq({name("n")}), seq({name("s")}), seq({}), seq({}), body, seq({}), seq({})});
    } else {
        std::vector<Fld> terms;
        for (int t = 0; t < 5; ++t) {
            // Bases alternate y, x, y, x, y and reuse the two nodes passed in, so they are not
            // counted again. For k = 100 the exponents run from 3 to 7 and the coefficients from
            // -400 to -396.
            terms.emplace_back(node(POWER, {t % 2 ? x : y, integer(static_cast<std::int32_t>(k % 97) + t)}));
            terms.emplace_back(integer(static_cast<std::int32_t>(k % 1000) - 500 + t));
        }
        value = make_node(SUM, {terms[0], terms[1], terms[2], terms[3], terms[4], terms[5], terms[6], terms[7],
                                terms[8], terms[9]});
        // The sum was built by make_node directly, so it is counted here.
        ++nodes;
    }
    n[1] = dagref(value);
    return n;
}

// Wall time of the whole command, shell start-up included; a non-zero status ends the benchmark.
double run(const std::string& command) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const std::string bin = std::filesystem::path(argv[0]).parent_path().string();
    // Without a directory in argv[0], qlist is looked for in the current directory.
    const std::string qlist = (bin.empty() ? std::string(".") : bin) + "/qlist";
    char tmpl[] = "/tmp/bench-qlist-XXXXXX";
    const std::string dir = mkdtemp(tmpl);

    arena_init();
    std::printf("%10s %10s %12s %10s %10s %8s %10s\n", "nodes", "file KB", "listing KB", "qlist s", "cat s",
                "ratio", "ns/node");
    double first_per_node = 0, last_per_node = 0;
    for (std::size_t size = 10000; size <= largest; size *= 10) {
        // Each size starts from reset storage, so x and y are made again below.
        lister::storage_reset();
        lister::make_nametab();
        lister::initialize("/nonexistent");
        nodes = 0;
        DAG x = name("x"), y = name("y");
        std::vector<DAG> names;
        // The count is tested before each record, so it can pass size by up to 20; the table
        // prints the real count.
        for (std::size_t k = 0; nodes < size; ++k) names.push_back(record(k, x, y));
        const std::string q = dir + "/f.q", out = dir + "/f.txt", copy = dir + "/copy.txt";
        lister::save_names(q.c_str(), names.data(), names.size());

        // The best of three runs of each.
        double tq = 1e9, tc = 1e9;
        for (int r = 0; r < 3; ++r) {
            tq = std::min(tq, run(qlist + " " + q + " > " + out));
            // Copies the listing just written, so qlist must run first.
            tc = std::min(tc, run("cat " + out + " > " + copy));
        }
        const double per_node = tq / static_cast<double>(nodes) * 1e9;
        // Zero marks "not set yet", which keeps the smallest size as the base.
        if (first_per_node == 0) first_per_node = per_node;
        last_per_node = per_node;
        std::printf("%10zu %10ju %12ju %10.3f %10.3f %8.1f %10.0f\n", nodes,
                    static_cast<std::uintmax_t>(std::filesystem::file_size(q) / 1024),
                    static_cast<std::uintmax_t>(std::filesystem::file_size(out) / 1024), tq, tc, tq / tc, per_node);
    }
    // Near 1 when time grows linearly with nodes.
    std::printf("time per node, largest file / 10^4 nodes: %.2f\n", last_per_node / first_per_node);
    std::filesystem::remove_all(dir);
    return 0;
}

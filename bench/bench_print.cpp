// Printing of results in one line (prettyprint 0) against the character
// formatter with labels (prettyprint 1), in the same run:
//
//   x[0] = x,  x[k+1] = x[k] + x[k]*y
//
// shares every x[k] twice, so the DAG has 3k + 1 nodes while its expanded
// text doubles with every k.  The one-line printer writes that text out; the
// formatter labels the shared parts and must stay near-linear in the DAG.
// Then the character formatting of one result more than 10,000 rows tall,
// and of results with many distinct nodes, 10^4 and 10^5 of them: calls
// nested inside each other and one call with that many arguments.  Their
// times per node must stay about the same.
//
//   bench_print [largest k [largest n]]   k = 10 .. largest (default 25),
//                                         n = 10^4 .. largest (default 10^5)
#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>

#include "area.h"
#include "dag.h"
#include "format.h"
#include "kernel.h"
#include "settings.h"
#include "textio.h"
#include "wsservices.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

long long out_bytes = 0;
long long out_lines = 0;

void count_output(const char* text, int length) {
    out_bytes += length;
    out_lines += std::count(text, text + length, '\n');
}

DAG shared_sum(int k) {
    DAG x = naminstall("x");
    DAG y = naminstall("y");
    DAG one = Newint(1);
    for (int i = 0; i < k; ++i) x = New5(SUM, x, one, New5(PROD, x, one, y, one), one);
    return x;
}

// A sum of n terms c*x<i>; at screen width 79 it breaks into about n / 8
// rows, each followed by an empty row.
DAG tall_sum(int n) {
    DAG s = Newl2(static_cast<Word>(2 * n + 1), SUM);
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "x%d", i + 1);
        setfld(s, static_cast<Word>(2 * i + 1), naminstall(name));
        setfld(s, static_cast<Word>(2 * i + 2), Newint(i % 5 == 4 ? -(i + 1) : i + 1));
    }
    return s;
}

DAG call(const char* f, std::initializer_list<DAG> args) {
    DAG seq = Newl2(static_cast<Word>(args.size() + 1), EXPSEQ);
    Word i = 1;
    for (DAG a : args) setfld(seq, i++, a);
    return New3(FUNCTION, naminstall(f), seq);
}

// f(f(...f(x)...)), n calls deep.
DAG nested_calls(int n) {
    DAG d = naminstall("x");
    for (int i = 0; i < n; ++i) d = call("f", {d});
    return d;
}

// f(g(1), g(2), ..., g(n)).
DAG wide_call(int n) {
    DAG seq = Newl2(static_cast<Word>(n + 1), EXPSEQ);
    for (int i = 0; i < n; ++i) setfld(seq, static_cast<Word>(i + 1), call("g", {Newint(i + 1)}));
    return New3(FUNCTION, naminstall("f"), seq);
}

struct Run {
    double seconds;
    long long bytes, lines;
};

Run print_once(DAG d, int mode) {
    pprint = mode;
    out_bytes = out_lines = 0;
    const auto t0 = Clock::now();
    prt(d, 0);
    return {seconds_since(t0), out_bytes, out_lines};
}

}  // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::clamp(std::atoi(argv[1]), 10, 30) : 25;
    const int largest_n = argc > 2 ? std::clamp(std::atoi(argv[2]), 10000, 1000000) : 100000;
    init_interface_areas();
    resettables();
    make_constants();
    printdirect = 1;
    w_unit = nullptr;
    scrwidth = 79;
    labelling = 1;
    wsservices.output_printline = count_output;

    std::printf("%3s %8s %14s %10s %12s %10s %8s\n", "k", "nodes", "pp0 bytes", "pp0 s", "pp1 bytes",
                "pp1 s", "pp1/pp0");
    for (int k = 10; k <= largest; ++k) {
        freearea(&dagarea);
        resettables();
        DAG d = shared_sum(k);
        const Run one = print_once(d, 0);
        const Run two = print_once(d, 1);
        std::printf("%3d %8d %14lld %10.4f %12lld %10.6f %8.4f\n", k, 3 * k + 1, one.bytes, one.seconds,
                    two.bytes, two.seconds, two.seconds / std::max(one.seconds, 1e-9));
        std::fflush(stdout);
    }

    for (int n : {30000, 60000}) {
        freearea(&dagarea);
        resettables();
        const Run tall = print_once(tall_sum(n), 1);
        std::printf("tall sum of %d terms: %lld rows, %lld bytes, %.4f s (%.2f us per row)\n", n, tall.lines,
                    tall.bytes, tall.seconds, 1e6 * tall.seconds / std::max<long long>(tall.lines, 1));
    }

    struct Shape {
        const char* name;
        DAG (*make)(int);
    };
    for (const Shape& shape : {Shape{"nested calls", nested_calls}, Shape{"wide call", wide_call}}) {
        double first = 0;
        for (int n = 10000; n <= largest_n; n *= 10) {
            freearea(&dagarea);
            resettables();
            const Run r = print_once(shape.make(n), 1);
            if (n == 10000) first = r.seconds;
            std::printf("%s, %d: %lld rows, %lld bytes, %.4f s (%.3f us per node, %.1f times the 10^4 time)\n",
                        shape.name, n, r.lines, r.bytes, r.seconds, 1e6 * r.seconds / n,
                        r.seconds / std::max(first, 1e-9));
            std::fflush(stdout);
        }
    }
    return 0;
}

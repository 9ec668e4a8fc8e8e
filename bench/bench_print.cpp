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
// times per node must stay about the same.  Then power towers, powers of
// powers, calls in calls, lists in lists and calls of two arguments nested
// in the first, of depth 250 up to 4,000, whose time per level
// must stay flat, and the sum, product and integral signs, limits,
// matrices and derivatives nested in their own bounds and operands, of depth
// 150 up to 2,400 (five of them also with labelling off); and sums of distinct products and lists of distinct names
// of 10^4 nodes up to the largest n, whose time per node must stay about the
// same (all beside prettyprint 0 on the same result); then the memory that
// printing a result of ten times the largest n nodes takes beyond the DAG
// itself, at prettyprint 0 and 1.
//
//   bench_print [largest k [largest n]]   k = 10 .. largest (default 25),
//                                         n = 10^4 .. largest (default 10^5)
//   bench_print --profile tower|powers|calls|lists|pairs|bounds|lowerbounds|equations|prodbounds|intupper|
//                         intlower|limits|lowervars|prodvars|powvars|sharedvars|sharedupper|sharedints|
//                         powsummands|intpowers|produppervars|intcalls|intuppercalls|sumsummands|intsums|
//                         limitdiffs|diffs|diffcalls|matrices|
//                         products|names|call|shared|sums n [unlabelled]
//                                         one shape once, for a profiler
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "area.h"
#include "dag.h"
#include "dag_shapes.h"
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

// The name x<i>: the distinct names the shapes below are built of.
DAG xname(long i) {
    char name[24];
    std::snprintf(name, sizeof name, "x%ld", i);
    return naminstall(name);
}

// A sum of n terms c*x<i>; at screen width 79 it breaks into about n / 8
// rows, each followed by an empty row.
DAG tall_sum(int n) {
    DAG s = Newl2(static_cast<Word>(2 * n + 1), SUM);
    for (int i = 0; i < n; ++i) {
        setfld(s, static_cast<Word>(2 * i + 1), xname(i + 1));
        setfld(s, static_cast<Word>(2 * i + 2), Newint(i % 5 == 4 ? -(i + 1) : i + 1));
    }
    return s;
}

DAG call_args(std::initializer_list<DAG> args) {
    DAG seq = Newl2(static_cast<Word>(args.size() + 1), EXPSEQ);
    Word i = 1;
    for (DAG a : args) setfld(seq, i++, a);
    return seq;
}

DAG call(const char* f, std::initializer_list<DAG> args) {
    return New3(FUNCTION, naminstall(f), call_args(args));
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

// x1^(x2^(...^xn)): a power tower n levels deep over distinct names.
DAG tower(int n) {
    DAG d = xname(n);
    for (int i = n - 1; i >= 1; --i) d = New3(POWER, xname(i), d);
    return d;
}

// [[...[[x0, x1], x2]...], xn]: lists of two elements, the first the list
// below; each level ends on a row of its own, so the picture is about as
// tall as it is deep.
DAG lists_in_lists(int n) {
    DAG d = xname(0);
    for (int i = 1; i <= n; ++i) d = New2(LIST, call_args({d, xname(i)}));
    return d;
}

// f(f(...f(x0, x1)..., x(n-1)), xn): calls of two arguments, the first the
// call below.
DAG pair_calls(int n) {
    DAG d = xname(0);
    for (int i = 1; i <= n; ++i) d = call("f", {d, xname(i)});
    return d;
}

// sum(x, i = 1 .. sum(x, i = 1 .. ...)): sums in the upper bound of sums.
DAG sums_in_bounds(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i)
        d = call("sum", {naminstall("x"), New3(EQUATION, naminstall("i"), New3(RANGE, Newint(1), d))});
    return d;
}

// The special layouts with the result below in a bound or operand that
// makes the layout give up once it grows too wide, n levels deep:
// sum(x, i = d .. n), sum(x, i = d), product(x, i = 1 .. d),
// int(x, x = 0 .. d), int(x, x = d .. 1), limit(x, x = d), diff(d, x<i>)
// and MATRIX([[d, x<i>]]).
DAG sums_in_lower_bounds(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i)
        d = call("sum", {naminstall("x"), New3(EQUATION, naminstall("i"), New3(RANGE, d, naminstall("n")))});
    return d;
}

DAG sums_in_equations(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i) d = call("sum", {naminstall("x"), New3(EQUATION, naminstall("i"), d)});
    return d;
}

DAG products_in_bounds(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i)
        d = call("product", {naminstall("x"), New3(EQUATION, naminstall("i"), New3(RANGE, Newint(1), d))});
    return d;
}

DAG integrals_in_upper_limits(int n) {
    DAG d = naminstall("b");
    for (int i = 0; i < n; ++i)
        d = call("int", {naminstall("x"), New3(EQUATION, naminstall("x"), New3(RANGE, Newint(0), d))});
    return d;
}

DAG integrals_in_lower_limits(int n) {
    DAG d = naminstall("a");
    for (int i = 0; i < n; ++i)
        d = call("int", {naminstall("x"), New3(EQUATION, naminstall("x"), New3(RANGE, d, Newint(1)))});
    return d;
}

// The same with a summation variable or an integrand that is a call:
// sum(x, g(i) = d .. n), product(x, i[1] = d .. n), int(g(x), x = d .. 1),
// int(g(x), x = 0 .. d).
DAG sums_in_lower_bounds_call_variable(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i)
        d = call("sum", {naminstall("x"), New3(EQUATION, call("g", {naminstall("i")}), New3(RANGE, d, naminstall("n")))});
    return d;
}

DAG products_in_lower_bounds_indexed_variable(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i)
        d = call("product", {naminstall("x"), New3(EQUATION, New3(TABLEREF, naminstall("i"), call_args({Newint(1)})),
                                                    New3(RANGE, d, naminstall("n")))});
    return d;
}

// Variables that are not short rows, and a variable whose rows stop short
// of the width: sum(x, i^2 = d .. n), product(x, i[1] = 1 .. d).
DAG sums_in_lower_bounds_power_variable(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i)
        d = call("sum", {naminstall("x"), New3(EQUATION, New3(POWER, naminstall("i"), Newint(2)),
                                                New3(RANGE, d, naminstall("n")))});
    return d;
}

DAG sums_of_a_power_in_upper_bounds(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i)
        d = call("sum", {New3(POWER, naminstall("x"), Newint(2)), New3(EQUATION, naminstall("i"), New3(RANGE, Newint(1), d))});
    return d;
}

DAG integrals_of_a_power_in_lower_limits(int n) {
    DAG d = naminstall("a");
    for (int i = 0; i < n; ++i)
        d = call("int", {New3(POWER, naminstall("x"), Newint(2)), New3(EQUATION, naminstall("x"), New3(RANGE, d, Newint(1)))});
    return d;
}

// One variable node g(i) shared by every level: kept, its box copied.
DAG sums_in_lower_bounds_shared_variable(int n) {
    DAG d = naminstall("n");
    DAG v = call("g", {naminstall("i")});
    for (int i = 0; i < n; ++i) d = call("sum", {naminstall("x"), New3(EQUATION, v, New3(RANGE, d, naminstall("n")))});
    return d;
}

DAG products_in_upper_bounds_shared_variable(int n) {
    DAG d = naminstall("n");
    DAG v = call("g", {naminstall("i")});
    for (int i = 0; i < n; ++i) d = call("product", {naminstall("x"), New3(EQUATION, v, New3(RANGE, Newint(1), d))});
    return d;
}

DAG integrals_in_lower_limits_shared_integrand(int n) {
    DAG d = naminstall("a");
    DAG f = call("g", {naminstall("x")});
    for (int i = 0; i < n; ++i) d = call("int", {f, New3(EQUATION, naminstall("x"), New3(RANGE, d, Newint(1)))});
    return d;
}

DAG products_in_upper_bounds_indexed_variable(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i)
        d = call("product", {naminstall("x"), New3(EQUATION, New3(TABLEREF, naminstall("i"), call_args({Newint(1)})),
                                                    New3(RANGE, Newint(1), d))});
    return d;
}

DAG integrals_in_lower_limits_call_integrand(int n) {
    DAG d = naminstall("a");
    for (int i = 0; i < n; ++i)
        d = call("int", {call("g", {naminstall("x")}), New3(EQUATION, naminstall("x"), New3(RANGE, d, Newint(1)))});
    return d;
}

DAG integrals_in_upper_limits_call_integrand(int n) {
    DAG d = naminstall("b");
    for (int i = 0; i < n; ++i)
        d = call("int", {call("g", {naminstall("x")}), New3(EQUATION, naminstall("x"), New3(RANGE, Newint(0), d))});
    return d;
}

// Summands, integrands and functions that are not rows of names: a sum,
// a call with a layout of its own.
DAG sums_of_a_sum_in_upper_bounds(int n) {
    DAG d = naminstall("n");
    for (int i = 0; i < n; ++i)
        d = call("sum", {New5(SUM, naminstall("x"), Newint(1), naminstall("y"), Newint(1)),
                         New3(EQUATION, naminstall("i"), New3(RANGE, Newint(1), d))});
    return d;
}

DAG integrals_of_a_sum_in_lower_limits(int n) {
    DAG d = naminstall("a");
    for (int i = 0; i < n; ++i)
        d = call("int", {call("sum", {naminstall("k"), New3(EQUATION, naminstall("k"), New3(RANGE, Newint(1), naminstall("n")))}),
                         New3(EQUATION, naminstall("x"), New3(RANGE, d, Newint(1)))});
    return d;
}

DAG limits_of_a_derivative_in_points(int n) {
    DAG d = naminstall("a");
    for (int i = 0; i < n; ++i)
        d = call("limit", {call("diff", {naminstall("f"), naminstall("x")}), New3(EQUATION, naminstall("x"), d)});
    return d;
}

DAG limits_in_points(int n) {
    DAG d = naminstall("a");
    for (int i = 0; i < n; ++i) d = call("limit", {naminstall("x"), New3(EQUATION, naminstall("x"), d)});
    return d;
}

DAG derivatives(int n) {
    DAG d = naminstall("f");
    for (int i = 1; i <= n; ++i) d = call("diff", {d, xname(i)});
    return d;
}

// diff(diff(...), g(x<i>)) and diff(diff(...), x<i>) in turn: variables that
// are not names.
DAG derivatives_in_calls(int n) {
    DAG d = naminstall("f");
    for (int i = 1; i <= n; ++i) d = call("diff", {d, i % 2 ? call("g", {xname(i)}) : xname(i)});
    return d;
}

DAG matrices(int n) {
    DAG d = naminstall("x");
    for (int i = 1; i <= n; ++i) d = call("MATRIX", {New2(LIST, New2(LIST, call_args({d, xname(i)})))});
    return d;
}

// ((x^2)^3)^...: n levels of powers whose base is the power below.
DAG powers_of_powers(int n) {
    DAG d = naminstall("x");
    for (int i = 0; i < n; ++i) d = New3(POWER, d, Newint(i + 2));
    return d;
}

// [a1, a2, ..., an]: a list of about `nodes` distinct names.
DAG list_of_names(std::size_t nodes) {
    const std::size_t n = std::max<std::size_t>(1, nodes);
    DAG seq = Newl2(static_cast<Word>(n + 1), EXPSEQ);
    char name[24];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "a%zu", i + 1);
        setfld(seq, static_cast<Word>(i + 1), naminstall(name));
    }
    return New2(LIST, seq);
}

// Ten sums, each of about nodes / 40 products of two distinct names.
DAG sums_of_products(std::size_t nodes) {
    const std::size_t per = std::max<std::size_t>(1, nodes / 40);
    DAG seq = Newl2(11, EXPSEQ);
    DAG one = Newint(1);
    char a[24], b[24];
    for (Word s = 1; s <= 10; ++s) {
        DAG sum = Newl2(static_cast<Word>(2 * per + 1), SUM);
        for (std::size_t k = 0; k < per; ++k) {
            std::snprintf(a, sizeof a, "a%u_%zu", static_cast<unsigned>(s), k);
            std::snprintf(b, sizeof b, "b%zu", k);
            setfld(sum, static_cast<Word>(2 * k + 1), New5(PROD, naminstall(a), one, naminstall(b), one));
            setfld(sum, static_cast<Word>(2 * k + 2), one);
        }
        setfld(seq, s, sum);
    }
    return seq;
}

// The bytes of the DAG's own nodes, each shared node counted once.
long long dag_bytes(const Word* root) {
    std::unordered_set<const Word*> seen;
    std::vector<const Word*> todo{root};
    long long bytes = 0;
    while (!todo.empty()) {
        const Word* p = todo.back();
        todo.pop_back();
        if (p == nullptr || !seen.insert(p).second) continue;
        bytes += 4LL * length_of(p);
        const Word t = type_of(p);
        if (t == INTPOS || t == INTNEG || t == LOCAL || t == PARAM) continue;
        if (t == NAME) {
            todo.push_back(fld(p, 1));
            continue;
        }
        for (Word k = 1; k < length_of(p); ++k) todo.push_back(fld(p, k));
    }
    return bytes;
}

// The process's peak resident size in KB since the last reset_peak.
long peak_kb() {
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
        std::fclose(f);
        if (kb >= 0) return kb;
    }
    struct rusage use {};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

// Starts a new peak from the present resident size.
void reset_peak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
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

// The best of three prints: the first one also pays for touching fresh
// memory, and a loaded machine delays single runs.
Run print_best(DAG d, int mode) {
    Run best = print_once(d, mode);
    for (int i = 0; i < 2; ++i) {
        const Run r = print_once(d, mode);
        if (r.seconds < best.seconds) best = r;
    }
    return best;
}

// A nested shape: its name and the result of a given depth.
struct Nested {
    const char* name;
    DAG (*make)(int);
};

// Prints each shape at depths from `from` up to `deepest`, doubling: rows,
// time, the time per level against that at the first depth, and the time
// against prettyprint 0 on the same result (the reference of the same run).
void report_nested(std::initializer_list<Nested> shapes, int from, int deepest) {
    for (const Nested& shape : shapes) {
        double first = 0;
        for (int depth = from; depth <= deepest; depth *= 2) {
            freearea(&dagarea);
            resettables();
            DAG d = shape.make(depth);
            const Run zero = print_best(d, 0);
            const Run r = print_best(d, 1);
            const double per = 1e9 * r.seconds / depth;
            if (first == 0) first = per;
            std::printf("%s, depth %d: %lld rows, %.4f s, %.0f ns per level, %.2f times the per-level time at"
                        " depth %d; %.2f times prettyprint 0\n",
                        shape.name, depth, r.lines, r.seconds, per, per / first, from,
                        r.seconds / std::max(zero.seconds, 1e-9));
            std::fflush(stdout);
        }
    }
}

}  // namespace

// One shape printed at prettyprint 0 and then 1 in a fresh process: how far
// each raises the process's peak beyond what building the result took.
int memory_run(int shape, std::size_t nodes) {
    struct Shape {
        const char* name;
        DAG (*make)(std::size_t);
    };
    const Shape shapes[] = {{"wide sums", wide_sums},
                            {"ten sums of products", sums_of_products},
                            {"shared products", shared_products}};
    const Shape& s = shapes[std::clamp(shape, 0, 2)];
    DAG d = s.make(nodes);
    reset_peak();
    const long built = peak_kb();
    // The one-line printer writes a shared part out at every use: the
    // shared shape's text grows exponentially, so it is printed at
    // prettyprint 1 only.
    const bool oneline = shape != 2;
    if (oneline) print_once(d, 0);
    const long after0 = peak_kb() - built;
    reset_peak();
    const long before1 = peak_kb();
    const Run r = print_once(d, 1);
    const long after1 = peak_kb() - before1;
    const double dag = static_cast<double>(dag_bytes(d));  // measured last: its own set would raise the peak
    if (oneline)
        std::printf("memory, %s of %zu nodes (DAG %.1f MB): prettyprint 0 raises the peak by %.1f MB (%.2f times"
                    " the DAG), prettyprint 1 by %.1f MB (%.2f times the DAG) in %.2f s\n",
                    s.name, nodes, dag / 1e6, after0 / 1024.0, after0 * 1024.0 / dag, after1 / 1024.0,
                    after1 * 1024.0 / dag, r.seconds);
    else
        std::printf("memory, %s of %zu nodes (DAG %.1f MB): prettyprint 1 raises the peak by %.1f MB (%.2f times"
                    " the DAG) in %.2f s, %lld rows\n",
                    s.name, nodes, dag / 1e6, after1 / 1024.0, after1 * 1024.0 / dag, r.seconds, r.lines);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--memory") {
        init_interface_areas();
        resettables();
        make_constants();
        printdirect = 1;
        w_unit = nullptr;
        scrwidth = 79;
        labelling = 1;
        wsservices.output_printline = count_output;
        return memory_run(std::atoi(argv[2]), std::strtoull(argv[3], nullptr, 10));
    }
    if ((argc == 4 || (argc == 5 && std::string(argv[4]) == "unlabelled")) && std::string(argv[1]) == "--profile") {
        // One shape printed once at prettyprint 1, for a profiler; with
        // "unlabelled", with labelling off.
        init_interface_areas();
        resettables();
        make_constants();
        printdirect = 1;
        w_unit = nullptr;
        scrwidth = 79;
        labelling = argc == 5 ? 0 : 1;
        wsservices.output_printline = count_output;
        const std::string shape = argv[2];
        const int n = std::atoi(argv[3]);
        DAG d = shape == "tower" ? tower(n)
                : shape == "powers" ? powers_of_powers(n)
                : shape == "calls" ? nested_calls(n)
                : shape == "lists" ? lists_in_lists(n)
                : shape == "pairs" ? pair_calls(n)
                : shape == "bounds" ? sums_in_bounds(n)
                : shape == "lowerbounds" ? sums_in_lower_bounds(n)
                : shape == "equations" ? sums_in_equations(n)
                : shape == "prodbounds" ? products_in_bounds(n)
                : shape == "intupper" ? integrals_in_upper_limits(n)
                : shape == "intlower" ? integrals_in_lower_limits(n)
                : shape == "limits" ? limits_in_points(n)
                : shape == "lowervars" ? sums_in_lower_bounds_call_variable(n)
                : shape == "prodvars" ? products_in_lower_bounds_indexed_variable(n)
                : shape == "powvars" ? sums_in_lower_bounds_power_variable(n)
                : shape == "sharedvars" ? sums_in_lower_bounds_shared_variable(n)
                : shape == "sharedupper" ? products_in_upper_bounds_shared_variable(n)
                : shape == "sharedints" ? integrals_in_lower_limits_shared_integrand(n)
                : shape == "powsummands" ? sums_of_a_power_in_upper_bounds(n)
                : shape == "intpowers" ? integrals_of_a_power_in_lower_limits(n)
                : shape == "produppervars" ? products_in_upper_bounds_indexed_variable(n)
                : shape == "intcalls" ? integrals_in_lower_limits_call_integrand(n)
                : shape == "intuppercalls" ? integrals_in_upper_limits_call_integrand(n)
                : shape == "sumsummands" ? sums_of_a_sum_in_upper_bounds(n)
                : shape == "intsums" ? integrals_of_a_sum_in_lower_limits(n)
                : shape == "limitdiffs" ? limits_of_a_derivative_in_points(n)
                : shape == "diffs" ? derivatives(n)
                : shape == "diffcalls" ? derivatives_in_calls(n)
                : shape == "matrices" ? matrices(n)
                : shape == "products" ? sums_of_products(static_cast<std::size_t>(n))
                : shape == "names" ? list_of_names(static_cast<std::size_t>(n))
                : shape == "call" ? wide_call(n)
                : shape == "shared" ? shared_products(static_cast<std::size_t>(n))
                : wide_sums(static_cast<std::size_t>(n));
        const Run r = print_once(d, 1);
        std::printf("%s %d: %lld rows, %.4f s\n", shape.c_str(), n, r.lines, r.seconds);
        return 0;
    }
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

    // Nested results: the time per level must stay flat as the depth grows.
    report_nested({Nested{"power tower x1^(x2^(...))", tower},
                   Nested{"powers of powers ((x^2)^3)^...", powers_of_powers},
                   Nested{"calls in calls f(f(...))", nested_calls},
                   Nested{"lists in lists [[...[x0, x1]...], xn]", lists_in_lists},
                   Nested{"calls of two arguments f(f(...), xn)", pair_calls}},
                  250, largest_n >= 100000 ? 4000 : 1000);

    // Special layouts nested in their own bounds: from about 35 levels up
    // each gives up and prints its call in the plain form, which takes the
    // bounds over as they were laid out.  Past about 600 levels the plain
    // forms, three levels deeper a level than the layouts, reach the
    // nesting limit, and each level lays its bound out again to show it cut
    // where the limit cuts it.
    report_nested({Nested{"sums in upper bounds sum(x, i = 1 .. sum(...))", sums_in_bounds},
                   Nested{"sums in lower bounds sum(x, i = sum(...) .. n)", sums_in_lower_bounds},
                   Nested{"products in upper bounds", products_in_bounds},
                   Nested{"integrals in upper limits int(x, x = 0 .. int(...))", integrals_in_upper_limits},
                   Nested{"integrals in lower limits", integrals_in_lower_limits},
                   Nested{"limits in points limit(x, x = limit(...))", limits_in_points},
                   Nested{"sums with a call variable sum(x, g(i) = sum(...) .. n)", sums_in_lower_bounds_call_variable},
                   Nested{"integrals of a call int(g(x), x = int(...) .. 1)", integrals_in_lower_limits_call_integrand},
                   Nested{"sums of a power sum(x^2, i = 1 .. sum(...))", sums_of_a_power_in_upper_bounds},
                   Nested{"sums of a sum sum(x + y, i = 1 .. sum(...))", sums_of_a_sum_in_upper_bounds},
                   Nested{"integrals of a sum int(sum(k, k = 1 .. n), x = int(...) .. 1)", integrals_of_a_sum_in_lower_limits},
                   Nested{"limits of a derivative limit(diff(f, x), x = limit(...))", limits_of_a_derivative_in_points},
                   Nested{"products with an indexed variable product(x, i[1] = 1 .. product(...))",
                          products_in_upper_bounds_indexed_variable},
                   Nested{"matrices in matrices MATRIX([[MATRIX(...), xi]])", matrices},
                   Nested{"derivatives diff(diff(...), xi)", derivatives},
                   Nested{"derivatives in calls and names diff(diff(...), g(xi))", derivatives_in_calls}},
                  150, largest_n >= 100000 ? 2400 : 600);

    // The same with labelling off: every box on one line is kept in the
    // table and copied where it is the box laying its node out would give;
    // the levels go on to the nesting limit of the layouts rather than to
    // that of the label walk, so three times as many levels reach it.
    labelling = 0;
    report_nested({Nested{"sums in upper bounds without labels", sums_in_bounds},
                   Nested{"limits in points without labels", limits_in_points},
                   Nested{"sums with a call variable without labels", sums_in_lower_bounds_call_variable},
                   Nested{"sums with one variable for all without labels", sums_in_lower_bounds_shared_variable},
                   Nested{"integrals of a sum without labels", integrals_of_a_sum_in_lower_limits}},
                  150, largest_n >= 100000 ? 2400 : 600);
    labelling = 1;

    // Wide results of distinct nodes: the time per node must stay about the
    // same from 10^4 to the largest n.
    {
        struct Wide {
            const char* name;
            DAG (*make)(std::size_t);
        };
        for (const Wide& shape : {Wide{"ten sums of distinct products", sums_of_products},
                                  Wide{"list of distinct names", list_of_names}}) {
            double first = 0;
            for (std::size_t n = 10000; n <= static_cast<std::size_t>(largest_n); n *= 10) {
                freearea(&dagarea);
                resettables();
                DAG d = shape.make(n);
                const Run zero = print_best(d, 0);
                const Run r = print_best(d, 1);
                const double per = 1e9 * r.seconds / static_cast<double>(n);
                if (first == 0) first = per;
                std::printf("%s, %zu nodes: %lld rows, %.4f s, %.0f ns per node, %.2f times the per-node time at"
                            " 10^4; %.2f times prettyprint 0\n",
                            shape.name, n, r.lines, r.seconds, per, per / first,
                            r.seconds / std::max(zero.seconds, 1e-9));
                std::fflush(stdout);
            }
        }
    }

    // Memory: each shape is printed by a fresh run of this program, whose
    // peak resident size after building the result and after printing it
    // are compared with the DAG's own bytes.
    const std::size_t mem_nodes = static_cast<std::size_t>(largest_n) * 10;
    for (const char* shape : {"0", "1", "2"}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const std::string n = std::to_string(mem_nodes);
            execl("/proc/self/exe", "bench_print", "--memory", shape, n.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}

// oplotunix drawing an N x N GRID of sin(x) cos(y) exp(-(x^2+y^2)/8) over
// [-3, 3]^2 as a 3-D wireframe (LINE style) to /dev/null, and beside it, in
// the same run, gnuplot drawing the same grid as a wireframe surface into an
// SVG file.  Prints per N the best of three wall times, their ratio, the peak
// memory of each program, and the growth exponent of oplotunix's time in the
// number of samples.
//
//   bench_oplotunix [N ...]   sizes (default 50 100 200 400)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "plotdrv/driver_run.h"
#include "plotdrv/plots.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    long peak_kib = 0;
    bool ok = false;
};

// Runs argv with standard input from `in` and output to /dev/null: the wall
// time and the child's peak resident size.  `measure` runs in a launcher: this
// program started afresh, small, so that the child's peak is its own and not
// the pages of a large parent it was forked from.
Run measure(const std::vector<std::string>& argv, const std::string& in) {
    const bench::ChildRun c = bench::run_child(argv, in, "/dev/null");
    Run r;
    r.seconds = c.wall;
    r.peak_kib = c.peak_kib;
    r.ok = c.ok;
    return r;
}

std::string self_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The same through the launcher: `bench_oplotunix --measure IN PROGRAM ARGS...`.
Run run(const std::vector<std::string>& argv, const std::string& in) {
    const std::string result = driver_test::scratch_dir() + "/measured";
    std::string cmd = "'" + self_path() + "' --measure '" + in + "' '" + result + "'";
    for (const auto& a : argv) cmd += " '" + a + "'";
    Run r;
    if (std::system(cmd.c_str()) != 0) return r;
    std::ifstream f(result);
    int ok = 0;
    f >> r.seconds >> r.peak_kib >> ok;
    r.ok = ok == 1;
    return r;
}

Run best_of_three(const std::vector<std::string>& argv, const std::string& in) {
    Run best;
    for (int k = 0; k < 3; ++k) {
        Run r = run(argv, in);
        if (k == 0 || r.seconds < best.seconds) best = r;
        if (!r.ok) return r;
    }
    return best;
}

std::string self_dir() {
    const std::string path = self_path();
    return path.substr(0, path.rfind('/'));
}

// gnuplot's data file and script for the same N x N grid; returns the
// script's path.
std::string write_gnuplot_grid(const std::string& dir, int n) {
    const std::string data = dir + "/grid.dat", script = dir + "/grid.gp";
    std::ofstream d(data);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = -3 + 6.0 * i / (n - 1), y = -3 + 6.0 * j / (n - 1);
            d << x << ' ' << y << ' ' << plots::bump(x, y) << '\n';
        }
        d << '\n';
    }
    std::ofstream s(script);
    s << "set terminal svg size 800,600\nset output '" << dir << "/grid.svg'\n"
      << "set view 45,45\nunset key\nsplot '" << data << "' with lines\n";
    return script;
}

// The growth exponent of the time in the number of samples N^2, step by
// step (the smallest sizes are dominated by starting the program).
void print_growth(const std::vector<int>& sizes, const std::vector<std::pair<double, double>>& growth) {
    for (std::size_t i = 1; i < growth.size(); ++i) {
        const auto& a = growth[i - 1];
        const auto& b = growth[i];
        std::printf("growth exponent in N^2, N = %d to %d: %.2f\n", sizes[i - 1], sizes[i],
                    std::log(b.second / a.second) / std::log(b.first / a.first));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::string(argv[1]) == "--measure") {
        const Run r = measure(std::vector<std::string>(argv + 4, argv + argc), argv[2]);
        std::ofstream(argv[3]) << r.seconds << ' ' << r.peak_kib << ' ' << (r.ok ? 1 : 0) << '\n';
        return 0;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {50, 100, 200, 400};
    const std::string dir = driver_test::scratch_dir();
    const std::string driver = self_dir() + "/oplotunix";
    const bool have_gnuplot = std::system("command -v gnuplot >/dev/null 2>&1") == 0;
    if (!have_gnuplot) std::printf("gnuplot not found: no ratios (Debian package gnuplot-nox)\n");

    std::printf("%6s %10s %10s %8s %12s %12s\n", "N", "oplotunix", "gnuplot", "ratio", "peak KiB",
                "gnuplot KiB");
    std::vector<std::pair<double, double>> growth;  // samples, seconds
    for (int n : sizes) {
        Area area;
        initarea(&area, AREA_ALIGN8, "bench plot");
        InitFields init;
        init.device = "unix";
        const std::string stream = dir + "/stream";
        std::ofstream(stream, std::ios::binary) << driver_test::stream_of(plots::surface(&area, n, 6), init);
        freearea(&area);
        const Run ours = best_of_three({driver, "3"}, stream);
        if (!ours.ok) {
            std::printf("oplotunix failed at N = %d\n", n);
            return 1;
        }
        growth.emplace_back(static_cast<double>(n) * n, ours.seconds);

        Run theirs;
        if (have_gnuplot) theirs = best_of_three({"gnuplot", write_gnuplot_grid(dir, n)}, "/dev/null");
        if (have_gnuplot && theirs.ok)
            std::printf("%6d %9.4fs %9.4fs %8.3f %12ld %12ld\n", n, ours.seconds, theirs.seconds,
                        ours.seconds / theirs.seconds, ours.peak_kib, theirs.peak_kib);
        else
            std::printf("%6d %9.4fs %10s %8s %12ld %12s\n", n, ours.seconds, "-", "-", ours.peak_kib, "-");
    }
    print_growth(sizes, growth);
    return 0;
}

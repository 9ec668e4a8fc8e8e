// Hidden-surface benchmark: oplotunix draws an N x N GRID of
// sin(x) cos(y) exp(-(x^2+y^2)/8) over [-3,3]^2 in the HIDDEN style, view
// (45, 45), to /dev/null; gnuplot draws the same function on the same grid
// with `set hidden3d` as SVG to /dev/null in the same run.  Prints the
// processor time (user and system) of each, their ratio, the growth exponent
// of our time against the number of grid cells, and the peak memory of each
// process; then the hard cases.  Processor time rather than elapsed time, so
// that a machine shared with other work does not blur the comparison; the
// elapsed time of ours is printed beside it.  Each time is the best of
// three runs, ours and gnuplot's taken in turn.
//
//   bench_hidden [largest N] [largest N for gnuplot]
//   bench_hidden --stream CASE N FILE
//
// The second form only writes the input stream of one case at size N to
// FILE, for profiling `oplotunix 3 < FILE` by itself.  CASE is one of
// surface, square, folds, view0-0, view90-90, view0-90, sphere (N is then the
// number of lattice points per side).
//
// Defaults: 800 and 400 (gnuplot's time grows about as N^3.3: at 800 it runs
// for minutes).  Without gnuplot on the PATH only our times are printed.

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

struct Run {
    double seconds = 0;  // processor time, user and system
    double wall = 0;
    long peak_kb = 0;
    bool ok = false;
};

// Runs argv with stdin from `in` (or /dev/null), stdout to `out`: processor
// time, wall time and peak resident size.
Run run(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
    const bench::ChildRun c = bench::run_child(argv, in, out);
    Run r;
    r.wall = c.wall;
    r.seconds = c.cpu;
    r.peak_kb = c.peak_kib;
    r.ok = c.ok;
    return r;
}

std::string dir;
std::string oplot;

// Keeps in best the faster of it and run r, the rep-th run of its kind
// (the first is kept as it is); a failed run is kept, so that it shows.
void keep_best(Run& best, Run r, int rep) {
    if (rep == 0) {
        best = r;
        return;
    }
    r.ok = r.ok && best.ok;
    if (r.seconds < best.seconds || !r.ok) best = r;
}

Run run_ours(PlotData* plot) {
    const std::string stream = driver_test::stream_of(plot, InitFields{"unix", {}, "", "terminal", 25, 79});
    const std::string in = dir + "/bench-in";
    {
        std::ofstream f(in, std::ios::binary);
        f << stream;
    }
    Run r = run({oplot, "3"}, in, dir + "/bench-reply");
    r.ok = r.ok && driver_test::slurp(dir + "/bench-reply") == driver_test::kDone;
    return r;
}

Run run_gnuplot(int n, const std::string& function, double rot_x, double rot_z) {
    const std::string script = dir + "/bench.gp";
    {
        std::ofstream f(script);
        f << "set terminal svg size 800,600\n"
             "set output '/dev/null'\n"
             "set hidden3d\n"
          << "set samples " << n << "," << n << "\n"
          << "set isosamples " << n << "," << n << "\n"
          << "set view " << rot_x << "," << rot_z << "\n"
          << "unset key\n"
          << "splot [-3:3] [-3:3] " << function << " with lines\n";
    }
    return run({"gnuplot", script}, "", "/dev/null");
}

bool have_gnuplot() { return run({"gnuplot", "--version"}, "", "/dev/null").ok; }

Area plot_area;

// The area of one plot, emptied for each.
Area* fresh_area() {
    initarea(&plot_area, AREA_ALIGN8, "bench-plot");
    return &plot_area;
}

void give_area(Area* a) { freearea(a); }

PlotData* surface(Area* a, int n, double (*f)(double, double), double angle1, double angle2) {
    PlotBuilder p(a, 3);
    PlotObject* o = plots::grid(p, n, n, -3, 3, -3, 3, f);
    plots::set_box(p.plot, -3, 3, -3, 3, o->box[4], o->box[5]);
    p.plot->style = 1;  // HIDDEN
    p.plot->axes->style = 1;
    p.plot->colour = p.colour(COLOUR_NONE, {});
    p.plot->orientation->angle1 = angle1;
    p.plot->orientation->angle2 = angle2;
    return p.plot;
}

double folds(double x, double y) { return std::sin(8 * x) * std::cos(8 * y); }

// The hard cases, by name; null for an unknown name.
PlotData* hard_case(Area* a, const std::string& name, int n) {
    if (name == "surface") return surface(a, n, plots::bump, 45, 45);
    if (name == "folds") return surface(a, n, folds, 45, 45);
    if (name == "view0-0") return surface(a, n, plots::bump, 0, 0);
    if (name == "view90-90") return surface(a, n, plots::bump, 90, 90);
    if (name == "view0-90") return surface(a, n, plots::bump, 0, 90);
    if (name == "sphere") {
        PlotData* plot = plots::sphere(a, n);
        plot->style = 1;
        return plot;
    }
    if (name != "square") return nullptr;
    PlotData* plot = surface(a, n, plots::bump, 45, 45);
    // A large square above the middle of the surface, in front of it.
    PlotBuilder p{a, 3};
    p.plot = plot;
    p.object(PLOT_POLYGONS, {-2, 2, -2, 2, 1.5, 1.5});
    PlotObject* o = plot->last_frame->last;
    auto* c = plot_new<PlotCurvesData>(a);
    c->n = 4;
    c->k = 1;
    c->vertices = p.vertices({p.v(-2, -2, 1.5), p.v(2, -2, 1.5), p.v(2, 2, 1.5), p.v(-2, 2, 1.5)});
    c->pieces = plot_new<PlotPiece>(a);
    c->pieces->count = 4;
    c->pieces->indices = plot_array<std::int32_t>(a, 4);
    for (int i = 0; i < 4; ++i) c->pieces->indices[i] = i;
    o->data.curves = c;
    plot->box[5] = 1.5;
    return plot;
}

bool hard_ok = true;

void report_hard(const char* what, PlotData* plot) {
    Run r = run_ours(plot);
    hard_ok = hard_ok && r.ok;
    std::printf("%-44s %8.3f s (elapsed %.3f s) %8ld KiB %s\n", what, r.seconds, r.wall, r.peak_kb,
                r.ok ? "" : "FAILED");
}

// --stream CASE N FILE: writes the hard case's plot as the driver reads it.
int write_stream(const char* name, int n, const char* path) {
    Area* a = fresh_area();
    PlotData* plot = hard_case(a, name, n);
    if (plot == nullptr) {
        std::fprintf(stderr, "bench_hidden: no case %s\n", name);
        return 2;
    }
    std::ofstream f(path, std::ios::binary);
    f << driver_test::stream_of(plot, InitFields{"unix", {}, "", "terminal", 25, 79});
    give_area(a);
    return f ? 0 : 1;
}

// Least-squares slope of log time against log cells (from N = 200 up when
// there are enough sizes: start-up dominates the smallest).
void print_growth(const std::vector<double>& ns, const std::vector<double>& ts) {
    if (ns.size() < 2) return;
    const std::size_t from = ns.size() >= 4 ? 1 : 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double m = static_cast<double>(ns.size() - from);
    for (std::size_t i = from; i < ns.size(); ++i) {
        const double x = std::log(ns[i]), y = std::log(ts[i]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
    std::printf("growth: time ~ cells^%.2f (n log n over this range is about cells^1.1)\n", slope);
}

// The N x N grids up to `largest`, each beside gnuplot up to
// `gnuplot_largest`; false when a run of ours failed.
bool run_grids(int largest, int gnuplot_largest) {
    const bool gp = have_gnuplot();
    const char* fn = "sin(x)*cos(y)*exp(-(x**2+y**2)/8)";
    std::printf("N x N grid, HIDDEN, view (45, 45); gnuplot hidden3d, SVG to /dev/null\n");
    std::printf("%5s %10s %10s %10s %8s %10s %10s %12s\n", "N", "ours s", "elapsed", "gnuplot s", "ratio", "ours KiB",
                "gp KiB", "s/(n log n)");
    std::vector<int> sizes;
    for (int n : {100, 200, 300, 400, 800})
        if (n <= largest) sizes.push_back(n);
    if (sizes.empty()) sizes.push_back(largest);
    std::vector<double> ns, ts;
    bool all_ok = true;
    for (int n : sizes) {
        Area* a = fresh_area();
        PlotData* plot = surface(a, n, plots::bump, 45, 45);
        const bool with_gp = gp && n <= gnuplot_largest;
        // Ours and gnuplot's runs are taken in turn, so that both see the
        // same phases of a machine shared with other work.
        Run ours, g;
        for (int rep = 0; rep < 3; ++rep) {
            keep_best(ours, run_ours(plot), rep);
            if (with_gp) keep_best(g, run_gnuplot(n, fn, 45, 45), rep);
        }
        give_area(a);
        all_ok = all_ok && ours.ok;
        const double cells = 2.0 * (n - 1) * (n - 1);
        char gps[32] = "-", ratio[32] = "-", gpk[32] = "-";
        if (with_gp) {
            std::snprintf(gps, sizeof gps, "%.3f", g.seconds);
            std::snprintf(ratio, sizeof ratio, "%.1f", g.seconds / ours.seconds);
            std::snprintf(gpk, sizeof gpk, "%ld", g.peak_kb);
        }
        std::printf("%5d %10.3f %10.3f %10s %8s %10ld %10s %12.3e%s\n", n, ours.seconds, ours.wall, gps, ratio,
                    ours.peak_kb, gpk,
                    ours.seconds / (cells * std::log(cells)), ours.ok ? "" : "  FAILED");
        ns.push_back(cells);
        ts.push_back(ours.seconds);
    }
    print_growth(ns, ts);
    return all_ok;
}

// The hard cases, at N = 400 (or `largest` when smaller).
void run_hard_cases(int largest) {
    const int hard = largest >= 400 ? 400 : largest;
    std::printf("\nhard cases (N = %d)\n", hard);
    const int cells = largest >= 400 ? 41 : 11;  // 40^3 cells
    char sphere[64];
    std::snprintf(sphere, sizeof sphere, "isosurface of %d^3 cells (sphere)", cells - 1);
    const struct {
        const char* name;
        const char* what;
        int n;
    } cases[] = {
        {"square", "large polygon in front of the grid", hard},
        {"folds", "folds sin(8x) cos(8y)", hard},
        {"view0-0", "view (0, 0)", hard},
        {"view90-90", "view (90, 90)", hard},
        {"view0-90", "view (0, 90)", hard},
        {"sphere", sphere, cells},
    };
    for (const auto& c : cases) {
        Area* a = fresh_area();
        report_hard(c.what, hard_case(a, c.name, c.n));
        give_area(a);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--stream") return write_stream(argv[2], std::atoi(argv[3]), argv[4]);
    const int largest = argc > 1 ? std::atoi(argv[1]) : 800;
    const int gnuplot_largest = argc > 2 ? std::atoi(argv[2]) : 400;
    const std::string self = argv[0];
    oplot = self.substr(0, self.rfind('/') + 1) + "oplotunix";
    dir = driver_test::scratch_dir();
    const bool all_ok = run_grids(largest, gnuplot_largest);
    run_hard_cases(largest);
    return all_ok && hard_ok ? 0 : 1;
}

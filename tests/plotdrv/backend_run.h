// Running the device back ends' programs in tests: the plot fixture, small
// plots that put one primitive where a test wants it, and a run without a
// controlling terminal (the terminal back ends wait for the user at
// /dev/tty after a picture; without one they go straight on).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver_run.h"
#include "plots.h"

namespace backend_test {

using driver_test::DriverRun;

inline std::string program(const std::string& device) {
    return std::string(NYRA_BIN_DIR) + "/oplot" + device;
}

// As run_driver, in a session of its own: the driver has no controlling
// terminal.  The output file is descriptor 3.  With `peak_kib`, the driver's
// peak resident size comes back there.
inline DriverRun run_detached(const std::string& prog, const std::string& stream,
                              long* peak_kib = nullptr) {
    const std::string dir = driver_test::scratch_dir();
    const std::string in = dir + "/in", out = dir + "/reply", err = dir + "/err",
                      drawn = dir + "/drawn";
    std::ofstream(in, std::ios::binary) << stream;
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int fds[4] = {open(in.c_str(), O_RDONLY),
                            open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                            open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                            open(drawn.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int i = 0; i < 4; ++i) dup2(fds[i], i);
        for (int fd : fds)
            if (fd > 3) close(fd);
        execl(prog.c_str(), prog.c_str(), "3", static_cast<char*>(nullptr));
        _exit(127);
    }
    DriverRun r;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (peak_kib != nullptr) *peak_kib = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.reply = driver_test::slurp(out);
    r.errors = driver_test::slurp(err);
    r.output = driver_test::slurp(drawn);
    return r;
}

struct BackendPlot : ::testing::Test {
    Area area;
    InitFields init;
    std::string device;

    explicit BackendPlot(const char* word) : device(word) {
        initarea(&area, AREA_ALIGN8, "test plot");
        init.device = device.c_str();
    }
    ~BackendPlot() override { freearea(&area); }

    DriverRun run(const PlotData* plot) {
        return run_detached(program(device), driver_test::stream_of(plot, init));
    }
    // The bytes drawn for a plot that must succeed.
    std::string drawn(const PlotData* plot) {
        DriverRun r = run(plot);
        EXPECT_EQ(r.reply, driver_test::kDone) << r.errors;
        EXPECT_EQ(r.errors, "");
        return r.output;
    }
};

// An empty 2-D plot over the unit square without axes: the unit square maps
// onto the device's central part.
inline PlotBuilder unit_plot(Area* area) {
    PlotBuilder p(area, 2);
    plots::set_box(p.plot, 0, 1, 0, 1, -1, 1);
    p.plot->axes->style = 1;
    return p;
}

inline PlotObject* add_text(PlotBuilder& p, double x, double y, const std::string& text,
                            int align = 0) {
    PlotObject* t = p.object(PLOT_TEXT, {x, x, y, y, 0, 0});
    t->data.text = plot_new<PlotTextData>(p.area);
    t->data.text->text = p.text(text);
    t->data.text->align = align;
    t->data.text->anchor = p.v(x, y);
    return t;
}

// A polyline through the points, in one RGB colour.
inline PlotObject* add_curve(PlotBuilder& p, std::initializer_list<PlotVertex*> vs,
                             std::initializer_list<double> rgb = {0, 0, 0}) {
    PlotObject* o = p.curves(PLOT_CURVES, {0, 1, 0, 1, 0, 0}, {vs});
    o->colour = p.colour(COLOUR_RGB, rgb);
    o->style = 6;
    return o;
}

// Every kind of plot the tests draw on every device.
struct NamedPlot {
    const char* name;
    PlotData* plot;
};
inline std::vector<NamedPlot> sample_plots(Area* area) {
    return {{"curve_with_axes", plots::curve_with_axes(area)},
            {"symbols", plots::symbols(area)},
            {"wireframe", plots::surface(area, 20, 6)},
            {"contours", plots::contours(area, 20)},
            {"isosurface", plots::sphere(area, 8)}};
}

using Segment = std::array<int, 4>;

// Runs an outside converter (a command reading the file named last) on the
// bytes; its standard output comes back.
inline std::string convert(const std::string& command, const std::string& bytes, int* status) {
    const std::string dir = driver_test::scratch_dir();
    std::ofstream(dir + "/convert.in", std::ios::binary) << bytes;
    const int rc = std::system((command + " " + dir + "/convert.in > " + dir + "/convert.out 2>" +
                                dir + "/convert.err").c_str());
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return driver_test::slurp(dir + "/convert.out");
}

// Every segment a plotutils SVG draws (lines, and polylines and polygons taken
// apart), in its user units, sorted.
inline std::vector<Segment> svg_segments(const std::string& svg) {
    std::vector<Segment> segs;
    auto num = [](const std::string& s) { return static_cast<int>(std::lround(std::stod(s))); };
    static const std::regex line(R"re(<line x1="([-\d.]+)" y1="([-\d.]+)" x2="([-\d.]+)" y2="([-\d.]+)")re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), line), end; it != end; ++it)
        segs.push_back({num((*it)[1]), num((*it)[2]), num((*it)[3]), num((*it)[4])});
    static const std::regex poly(R"re(<(polyline|polygon) points="([^"]*)")re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), poly), end; it != end; ++it) {
        std::istringstream pts((*it)[2].str());
        std::vector<std::array<int, 2>> v;
        for (std::string pair; pts >> pair;) {
            const auto comma = pair.find(',');
            v.push_back({num(pair.substr(0, comma)), num(pair.substr(comma + 1))});
        }
        if ((*it)[1] == "polygon" && !v.empty()) v.push_back(v.front());
        for (std::size_t i = 1; i < v.size(); ++i)
            segs.push_back({v[i - 1][0], v[i - 1][1], v[i][0], v[i][1]});
    }
    std::sort(segs.begin(), segs.end());
    return segs;
}

}  // namespace backend_test

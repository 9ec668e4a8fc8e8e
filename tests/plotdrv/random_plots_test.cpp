// Seeded random plots through the Unix plot, pic, LN03 and Tektronix drivers:
// grids, curves, symbols and texts of random bytes, in random styles, views
// and extents (also one extent tiny beside the other).  Each driver answers
// done, writes the same bytes twice, keeps every coordinate on its space, and
// the outside readers (plotutils' plot and tek2plot, groff's pic) take the
// output without complaint.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <regex>

#include "backend_run.h"
#include "plot5.h"

using namespace backend_test;

namespace {

struct RandomPlot {
    std::mt19937 rng;
    PlotBuilder p;

    RandomPlot(Area* area, unsigned seed) : rng(seed), p(area, 2) { build(); }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

    // Up to 40 bytes of 1 .. 255, or a long plain text.
    std::string text() {
        std::string s;
        if (pick(0, 4) == 0) return std::string(static_cast<std::size_t>(pick(60, 120)), 'w');
        for (int n = pick(0, 40); n > 0; --n) s.push_back(static_cast<char>(pick(1, 255)));
        return s;
    }

    void build() {
        PlotData* d = p.plot;
        d->dimension = pick(2, 3);
        // The extents: ordinary, one tiny beside the other, or huge.
        const double extents[][2] = {{1, 1}, {0.002, 1e8}, {1e8, 0.002}, {1e12, 1e12}, {3, 0.5}};
        const auto& e = extents[pick(0, 4)];
        const double w = e[0], h = e[1], depth = real(0.5, 4);
        plots::set_box(d, 0, w, 0, h, 0, depth);
        auto x = [&] { return real(0, w); };
        auto y = [&] { return real(0, h); };
        for (int k = pick(1, 3); k > 0; --k) {
            switch (pick(0, 3)) {
            case 0: {
                const bool smooth = pick(0, 1) == 1;
                PlotObject* g = plots::grid(p, pick(1, 12), pick(1, 12), 0, w, 0, h, [&](double u, double v) {
                    return smooth ? depth * (0.5 + 0.4 * std::sin(6 * u / w) * std::cos(5 * v / h))
                                  : real(0, depth);
                });
                g->box[4] = 0;
                g->box[5] = depth;
                break;
            }
            case 1: {
                PlotObject* c = p.curves(PLOT_CURVES, {0, w, 0, h, 0, depth}, {{}});
                auto* data = c->data.curves;
                data->n = data->pieces->count = pick(1, 30);
                data->vertices = plot_array<PlotVertex*>(p.area, data->n);
                data->pieces->indices = plot_array<std::int32_t>(p.area, data->n);
                for (int i = 0; i < data->n; ++i) {
                    data->vertices[i] = p.v(x(), y(), real(0, depth));
                    data->pieces->indices[i] = i;
                }
                c->colour = p.colour(COLOUR_RGB, {real(0, 1), real(0, 1), real(0, 1)});
                break;
            }
            case 2:
                p.points({0, w, 0, h, 0, depth}, {p.v(x(), y(), real(0, depth)), p.v(x(), y(), real(0, depth))})
                    ->symbol = pick(0, 5);
                break;
            default: {
                const double ax = x(), ay = y(), az = d->dimension == 3 ? real(0, depth) : 0;
                PlotObject* t = p.object(PLOT_TEXT, {ax, ax, ay, ay, az, az});
                t->data.text = plot_new<PlotTextData>(p.area);
                t->data.text->text = p.text(text());
                t->data.text->align = pick(0, 15);
                t->data.text->anchor = p.v(ax, ay, az);
            }
            }
        }
        // HIDDEN in 2-D keeps its polygons, which these devices refuse.
        d->style = d->dimension == 2 ? pick(5, 7) : pick(0, 7);
        d->title = pick(0, 1) == 1 ? p.text(text()) : nullptr;
        d->axes->style = pick(1, 4);
        d->axes->xlabel = p.text(text());
        d->axes->ylabel = p.text(text());
        d->axes->zlabel = p.text(text());
        d->axes->xticks = p.ticks(TICKS_LABELLED, 2, {x(), x()}, {"a\x9d" "b", "\x1b[2J"});
        d->symbol = pick(0, 5);
        d->orientation->angle1 = pick(0, 1) == 1 ? 90.0 * pick(0, 4) : real(-180, 180);
        d->orientation->angle2 = real(-180, 180);
        d->orientation->scaling = pick(0, 1);
    }
};

// Every coordinate of every command, and the labels.
bool unix_on_space(const std::string& out, std::string* why) {
    for (const plot5::Command& c : plot5::decode(out)) {
        if (c.op == '?') return *why = "a byte that is no command", false;
        if (c.op == 's') continue;
        for (int v : c.xy)
            if (v < 0 || v > 4096) return *why = plot5::show(c), false;
    }
    return true;
}

bool pic_on_picture(const std::string& out, std::string* why) {
    static const std::regex at("(move|line) to (-?\\d+),(-?\\d+)");
    for (std::sregex_iterator it(out.begin(), out.end(), at), end; it != end; ++it) {
        const int x = std::stoi((*it)[2]), y = std::stoi((*it)[3]);
        if (x < -3 || x > 1803 || y < -3 || y > 1803) return *why = (*it)[0].str(), false;
    }
    return true;
}

std::string errors_of_convert() { return driver_test::slurp(driver_test::scratch_dir() + "/convert.err"); }

// What an outside reader says besides the lines it prints about what these
// devices do by design: libplot ignores the control bytes of Unix plot
// labels, and tek2plot the address the stream's last GS starts.
std::string complaints(std::string err) {
    for (const char* known : {"libplot: ignoring control character (e.g. CR or LF) in label\n",
                              "tek2plot: an incomplete point in the input is ignored\n"})
        for (std::size_t at; (at = err.find(known)) != std::string::npos;) err.erase(at, std::strlen(known));
    return err;
}

TEST(RandomPlots, EveryDriverDrawsThemOnItsSpaceTheSameTwiceAndTheReadersTakeThem) {
    static const std::regex panel("\x1bMP.\x1bLP[^\x1b]*\x1bLE"), colour("\x1bML[0-9]");
    for (unsigned seed = 1; seed <= 24; ++seed) {
        Area area;
        initarea(&area, AREA_ALIGN8, "random plot");
        RandomPlot r(&area, seed);
        for (const char* device : {"unix", "pic", "ln03", "ctek"}) {
            InitFields init;
            init.device = device;
            const std::string stream = driver_test::stream_of(r.p.plot, init);
            const DriverRun a = run_detached(program(device), stream);
            const std::string where = std::string(device) + " seed " + std::to_string(seed);
            ASSERT_EQ(a.reply, driver_test::kDone) << where << ": " << a.errors;
            EXPECT_EQ(a.errors, "") << where;
            EXPECT_EQ(run_detached(program(device), stream).output, a.output) << where;
            int status = -1;
            std::string why;
            const std::string d = device;
            if (d == "unix") {
                EXPECT_TRUE(unix_on_space(a.output, &why)) << where << ": " << why;
                convert("plot -T svg", a.output, &status);
            } else if (d == "pic") {
                EXPECT_TRUE(pic_on_picture(a.output, &why)) << where << ": " << why;
                convert("groff -p -Tps", a.output, &status);
            } else if (d == "ln03") {
                convert("tek2plot -T svg", a.output, &status);
            } else {
                convert("tek2plot -T svg",
                        std::regex_replace(std::regex_replace(a.output, panel, ""), colour, ""), &status);
            }
            EXPECT_EQ(status, 0) << where;
            EXPECT_EQ(complaints(errors_of_convert()), "") << where;
        }
        freearea(&area);
    }
}

}  // namespace

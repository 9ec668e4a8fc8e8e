// What GNU plotutils' plot(1) makes of a plot(5) stream, read back from its SVG:
// every segment drawn (lines, and polylines taken apart), every point and
// every text position, in plot(5) device units.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver_run.h"
#include "plot5.h"

namespace plotutils {

using Segment = std::array<int, 4>;

struct Drawing {
    int status = -1;  // plot(1)'s exit status
    std::vector<Segment> segments;
    std::vector<std::array<int, 2>> points;
    std::vector<std::array<int, 2>> texts;
};

inline int run(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Converts the stream with `plot -T svg`; with a name, also keeps a PNG of it
// among the test artefacts (build/tests/artefacts/<name>.png).
inline Drawing draw(const std::string& stream, const std::string& name = "") {
    const std::string dir = driver_test::scratch_dir();
    const std::string in = dir + "/plotutils.in", svg = dir + "/plotutils.svg";
    std::ofstream(in, std::ios::binary) << stream;
    Drawing d;
    d.status = run("plot -T svg " + in + " > " + svg + " 2>" + dir + "/plotutils.err");
    if (!name.empty()) {
        const std::string art = std::string(NYRA_BIN_DIR) + "/../tests/artefacts";
        run("mkdir -p " + art + " && plot -T png " + in + " > " + art + "/" + name + ".png");
    }
    const std::string text = driver_test::slurp(svg);
    auto num = [](const std::string& s) { return static_cast<int>(std::lround(std::stod(s))); };
    static const std::regex line(R"re(<line x1="([-\d.]+)" y1="([-\d.]+)" x2="([-\d.]+)" y2="([-\d.]+)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        d.segments.push_back({num((*it)[1]), num((*it)[2]), num((*it)[3]), num((*it)[4])});
    // Connected segments come back as polylines, closed ones as polygons.
    static const std::regex poly(R"re(<(polyline|polygon) points="([^"]*)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), poly), end; it != end; ++it) {
        std::istringstream pts((*it)[2].str());
        std::vector<std::array<int, 2>> v;
        std::string pair;
        while (pts >> pair) {
            const auto comma = pair.find(',');
            v.push_back({num(pair.substr(0, comma)), num(pair.substr(comma + 1))});
        }
        if ((*it)[1] == "polygon" && !v.empty()) v.push_back(v.front());
        for (std::size_t i = 1; i < v.size(); ++i)
            d.segments.push_back({v[i - 1][0], v[i - 1][1], v[i][0], v[i][1]});
    }
    static const std::regex circle(R"re(<circle cx="([-\d.]+)" cy="([-\d.]+)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), circle), end; it != end; ++it)
        d.points.push_back({num((*it)[1]), num((*it)[2])});
    static const std::regex label(R"re(<text transform="translate\(([-\d.]+),([-\d.]+)\))re");
    for (std::sregex_iterator it(text.begin(), text.end(), label), end; it != end; ++it)
        d.texts.push_back({num((*it)[1]), num((*it)[2])});
    for (auto* v : {&d.segments}) std::sort(v->begin(), v->end());
    std::sort(d.points.begin(), d.points.end());
    std::sort(d.texts.begin(), d.texts.end());
    return d;
}

// The same three lists as the back end wrote them, from the stream itself.
inline Drawing expected(const std::string& stream) {
    Drawing d;
    d.status = 0;
    int cx = 0, cy = 0;
    for (const plot5::Command& c : plot5::decode(stream)) {
        if (c.op == 'l') d.segments.push_back({c.xy[0], c.xy[1], c.xy[2], c.xy[3]});
        if (c.op == 'p') d.points.push_back({c.xy[0], c.xy[1]});
        if (c.op == 'm') cx = c.xy[0], cy = c.xy[1];
        if (c.op == 't') d.texts.push_back({cx, cy});
    }
    std::sort(d.segments.begin(), d.segments.end());
    std::sort(d.points.begin(), d.points.end());
    std::sort(d.texts.begin(), d.texts.end());
    return d;
}

}  // namespace plotutils

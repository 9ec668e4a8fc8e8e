// A plot_device that logs every primitive it is given, one line each, so that
// the rendering core is checked without a back end.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "device.h"

// Each callback writes its call as one line of text at the end of log, so a test can compare the
// calls and their order as plain strings. The lambdas capture nothing; they find their recorder
// through dev.state, which the constructor sets to this. A test hands dev to the code under test,
// then reads log or filters it with only(), while window holds the last rectangle set.
struct Recorder {
    plot_device dev;
    std::vector<std::string> log;
    double window[4] = {0, 0, 0, 0};

    explicit Recorder(Colour background = 0xFFFFFF) {
        dev.point = [](plot_device* d, double x, double y, Colour c) {
            self(d)->add("point %g %g %08x", x, y, c);
        };
        dev.line = [](plot_device* d, double x1, double y1, double x2, double y2, Colour c) {
            self(d)->add("line %g %g %g %g %08x", x1, y1, x2, y2, c);
        };
        dev.polygon = [](plot_device* d, int n, const double* x, const double* y, Colour c) {
            std::string s = "polygon " + std::to_string(n);
            // A %g value takes at most 13 characters, as in -1.23457e+308, so one vertex needs at
            // most 28 and fits. The line grows in s, so a polygon with many vertices is not cut at
            // the 512 bytes of add().
            char buf[64];
            for (int i = 0; i < n; ++i) {
                std::snprintf(buf, sizeof buf, " %g,%g", x[i], y[i]);
                s += buf;
            }
            std::snprintf(buf, sizeof buf, " %08x", c);
            self(d)->log.push_back(s + buf);
        };
        dev.text = [](plot_device* d, double x, double y, const char* t, int align, Colour c,
                      int font) { self(d)->add("text %g %g '%s' %d %08x %d", x, y, t, align, c, font); };
        dev.axis_line = [](plot_device* d, double x1, double y1, double x2, double y2, Colour c) {
            self(d)->add("axisline %g %g %g %g %08x", x1, y1, x2, y2, c);
        };
        dev.axis_text = [](plot_device* d, double x, double y, const char* t, int align,
                           Colour c, int font) {
            self(d)->add("axistext %g %g '%s' %d %08x %d", x, y, t, align, c, font);
        };
        dev.set_window = [](plot_device* d, double x0, double x1, double y0, double y1) {
            Recorder* r = self(d);
            r->window[0] = x0;
            r->window[1] = x1;
            r->window[2] = y0;
            r->window[3] = y1;
            r->add("window %g %g %g %g", x0, x1, y0, y1);
        };
        dev.begin_frame = [](plot_device* d, scene*) { self(d)->add("begin"); };
        dev.end_frame = [](plot_device* d, int more) { self(d)->add("end %d", more); };
        dev.background = background;
        dev.state = this;
    }
    // A copy's dev.state would still point at the source, and its callbacks would log there.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    static Recorder* self(plot_device* d) { return static_cast<Recorder*>(d->state); }

    // The implicit this is argument 1, so the format is argument 2.
    __attribute__((format(printf, 2, 3))) void add(const char* fmt, ...) {
        char buf[512];
        va_list args;
        va_start(args, fmt);
        // Lines beyond 511 characters are cut but stay terminated.
        std::vsnprintf(buf, sizeof buf, fmt, args);
        va_end(args);
        log.emplace_back(buf);
    }

    // The lines of the log that start with `kind`.
    std::vector<std::string> only(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& s : log)
            if (s == kind || s.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(s);
        return out;
    }
};

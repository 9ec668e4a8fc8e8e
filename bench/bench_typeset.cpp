// The typesetter's cost on large results, beside the character formatter
// (prettyprint 1) on the same DAGs in the same run.  Each shape is timed at
// two sizes; the ratio of the larger time to the
// smaller ("x"), about the size ratio when the cost is linear.  Times are split into layout,
// line breaking (for a 600-pixel window) and drawing every line into a
// pixmap, with the X mathematics fonts on a private X server.  The size
// ratio of the two runs is about ten for every shape but "shared", whose
// printed size doubles with k (k = 12 and 15: eight times):
//
//   integer      one integer of n digits
//   list         a list of n names x<i>
//   matrix       matrix([[...], ...]) of n x n integers (the plain call layout)
//   MATRIX       MATRIX([[...], ...]) of n x n integers (the matrix layout:
//                too wide for the window, one bracketed row per line)
//   fractions    a sum of n terms (i+1)/(i+2) x<i>/y
//   integrals    n nested definite integrals int(... int(f, x = 0..1) ..., x = 0..1)
//   shared       x[0] = x, x[k+1] = f(x[k], x[k]): k nested shared calls,
//                2^k calls when printed (without labels, so that the
//                typesetter lays each shared call out once and the line
//                breaker and the renderer walk the whole printed form)
//   shared sum   the printer benchmark's x[k+1] = x[k] + x[k]*y
//
//   bench_typeset [scale]     sizes are divided by scale (default 1)
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "area.h"
#include "dag.h"
#include "format.h"
#include "kernel.h"
#include "layout.h"
#include "printsettings.h"
#include "support/xserver.h"
#include "textio.h"
#include "wsservices.h"
#include "xdevice.h"
#include "xrender.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

long long out_bytes = 0;
void count_output(const char*, int length) { out_bytes += length; }

DAG digits(int n) {
    const int words = (n + 3) / 4;
    DAG d = Newl2(static_cast<Word>(words + 1), INTPOS);
    for (int i = 1; i <= words; ++i) d[i] = static_cast<Word>((i * 7919) % 10000);
    if (d[words] == 0) d[words] = 1;
    return d;
}

DAG seq_of(int n, DAG (*elem)(int)) {
    DAG s = Newl2(static_cast<Word>(n + 1), EXPSEQ);
    for (int i = 0; i < n; ++i) setfld(s, static_cast<Word>(i + 1), elem(i));
    return s;
}

DAG name_i(int i) { return naminstall(("x" + std::to_string(i)).c_str()); }
DAG list_of(int n) { return New2(LIST, seq_of(n, name_i)); }

int matrix_n = 0;
DAG int_i(int i) { return Newint(i * 37 % 1000); }
DAG row_i(int) { return New2(LIST, seq_of(matrix_n, int_i)); }
DAG matrix(int n) {
    matrix_n = n;
    return New3(FUNCTION, naminstall("matrix"), New2(EXPSEQ, New2(LIST, seq_of(n, row_i))));
}

DAG big_matrix(int n) {
    matrix_n = n;
    return New3(FUNCTION, naminstall("MATRIX"), New2(EXPSEQ, New2(LIST, seq_of(n, row_i))));
}

DAG fraction_sum(int n) {
    DAG s = Newl2(static_cast<Word>(2 * n + 1), SUM);
    DAG y = naminstall("y");
    for (int i = 0; i < n; ++i) {
        setfld(s, static_cast<Word>(2 * i + 1), New5(PROD, name_i(i), Newint(1), y, Newint(-1)));
        setfld(s, static_cast<Word>(2 * i + 2), New3(RATIONAL, Newint(i + 1), Newint(i + 2)));
    }
    return s;
}

DAG nested_integrals(int n) {
    DAG d = New3(FUNCTION, naminstall("f"), New2(EXPSEQ, naminstall("x")));
    DAG spec = New3(EQUATION, naminstall("x"), New3(RANGE, Newint(0), Newint(1)));
    for (int i = 0; i < n; ++i) d = New3(FUNCTION, naminstall("int"), New3(EXPSEQ, d, spec));
    return d;
}

DAG shared_calls(int k) {
    DAG x = naminstall("x");
    for (int i = 0; i < k; ++i) x = New3(FUNCTION, naminstall("f"), New3(EXPSEQ, x, x));
    return x;
}

DAG shared_sum(int k) {
    DAG x = naminstall("x");
    DAG y = naminstall("y");
    DAG one = Newint(1);
    for (int i = 0; i < k; ++i) x = New5(SUM, x, one, New5(PROD, x, one, y, one), one);
    return x;
}

struct Times {
    double layout = 0, lbreak = 0, draw = 0, chars = 0;
    int lines = 0;
    bool typeset = false;
};

Display* dpy = nullptr;
Pixmap canvas = 0;
GC gc = nullptr;

Times measure(DAG d) {
    Times t;
    Area area;
    initarea(&area, 0, "BENCH");
    CurrentArea = &area;
    auto t0 = Clock::now();
    XppResult* r = xpp_layout(0, d);
    t.layout = since(t0);
    if (r != nullptr) {
        t.typeset = true;
        t0 = Clock::now();
        line_break(r);
        t.lbreak = since(t0);
        t.lines = r->nlines;
        t0 = Clock::now();
        RenderGC = gc;
        for (int i = 0; i < r->nlines; ++i) {
            const LineBlock* l = r->lines[i];
            MinX = std::int64_t{l->rootx} + l->minx;
            MaxX = std::int64_t{l->rootx} + l->maxx;
            RenderOfsX = MinX - l->indent;
            xRenderExpr(l->root, canvas, l->rootx, l->rooty - l->miny);
        }
        XSync(dpy, False);
        t.draw = since(t0);
        std::free(r);
    }
    CurrentArea = nullptr;
    freearea(&area);
    freearea(&boxarea);
    freearea(&stringarea);
    freearea(&symbolarea);

    pprint = 1;
    out_bytes = 0;
    t0 = Clock::now();
    prt(d, 0);
    t.chars = since(t0);
    return t;
}

void report(const char* shape, int small, int large, DAG (*make)(int), int labels = 1) {
    labelling = labels;
    Times a, b;
    for (int pass = 0; pass < 2; ++pass) {
        freearea(&dagarea);
        resettables();
        (pass == 0 ? a : b) = measure(make(pass == 0 ? small : large));
    }
    auto ratio = [](double x, double y) { return y / std::max(x, 1e-6); };
    if (!a.typeset) {
        std::printf("%-10s %7d %7d  declined in %.4f / %.4f s (x %.1f); characters %.4f / %.4f s (x %.1f)\n",
                    shape, small, large, a.layout, b.layout, ratio(a.layout, b.layout), a.chars, b.chars,
                    ratio(a.chars, b.chars));
        return;
    }
    std::printf("%-10s %7d %7d  lines %5d  layout %.4f s (x %4.1f)  break %.4f s (x %4.1f)  "
                "draw %.4f s (x %4.1f)  characters %.4f s (x %4.1f, %.1f times the typesetter)\n",
                shape, small, large, b.lines, b.layout, ratio(a.layout, b.layout), b.lbreak,
                ratio(a.lbreak, b.lbreak), b.draw, ratio(a.draw, b.draw), b.chars, ratio(a.chars, b.chars),
                b.chars / std::max(b.layout + b.lbreak + b.draw, 1e-6));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int scale = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 100) : 1;
    init_interface_areas();
    resettables();
    make_constants();
    printdirect = 1;
    w_unit = nullptr;
    scrwidth = 79;
    labelling = 1;
    wsservices.output_printline = count_output;
    wsservices.layout_Label = layout_Label;

    PrivateXServer server;
    const std::string name = server.start("1024x768x24");
    if (name.empty() || (dpy = XOpenDisplay(name.c_str())) == nullptr) {
        std::fputs("bench_typeset: no X server\n", stderr);
        return 1;
    }
    xInitFonts(default_math_setup(dpy));
    X11_lcb.availWidth = 600;
    setMaxBoxWidth(&X11_lcb);
    canvas = XCreatePixmap(dpy, DefaultRootWindow(dpy), 640, 200, static_cast<unsigned>(DefaultDepth(dpy, 0)));
    gc = XCreateGC(dpy, canvas, 0, nullptr);

    std::printf("%-10s %7s %7s\n", "shape", "small", "large");
    report("integer", 10000 / scale, 100000 / scale, digits);
    report("list", 10000 / scale, 100000 / scale, list_of);
    report("matrix", std::max(100 / scale, 2) * 10 / 32, std::max(100 / scale, 2), matrix);
    report("MATRIX", std::max(100 / scale, 2) * 10 / 32, std::max(100 / scale, 2), big_matrix);
    report("fractions", 1000 / scale, 10000 / scale, fraction_sum);
    report("integrals", std::max(100 / scale, 2), std::max(1000 / scale, 20), nested_integrals);
    report("shared", 12, 15, shared_calls, 0);
    report("shared sum", 12, 15, shared_sum);

    XFreeGC(dpy, gc);
    XFreePixmap(dpy, canvas);
    XCloseDisplay(dpy);
    server.stop();
    return 0;
}

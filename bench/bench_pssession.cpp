// PostScript session output: sessions of N and 2N pages (text lines in a
// region font, a typeset result and a separator every ten lines) written
// through the page model, beside Ghostscript rendering the same files to its
// null device.  Prints seconds, the cost per page and the ratio of the two
// sizes (near 2 for linear cost).
//
//   bench_pssession [pages]      (default 200)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dag.h"
#include "kernel.h"
#include "psdevice.h"
#include "pspage.h"
#include "settings.h"

namespace {

double now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

DAG name(const char* text) {
    const std::size_t n = std::strlen(text);
    DAG d = Newl2(static_cast<Word>(n / 4 + 3), NAME);
    std::memcpy(name_text(d), text, n);
    return d;
}

FontEntry font;
constexpr int kLinesPerPage = 41;  // Helvetica 12 lines on letter paper, with the results

// Writes a session of about `pages` pages; returns the pages written.
int write_session(const std::string& path, int pages) {
    std::FILE* fp = std::fopen(path.c_str(), "w");
    if (!fp) {
        std::perror(path.c_str());
        std::exit(2);
    }
    PSFptr = fp;
    PSBeginSession();
    PSPrologue();
    PSNewPage();
    PS_setfont(&font);
    const int lines = pages * kLinesPerPage * 10 / 13;  // a result and a separator per ten lines
    char text[96];
    for (int i = 1; i <= lines; ++i) {
        int n = std::snprintf(text, sizeof text, "line %d of the worksheet: f(x) = x^2 + %d", i, i);
        int x, y;
        if (PSGetPageOffset(PSFontHeight(&font), &x, &y)) PS_setfont(&font);
        PS_showstring(x, y, text, n);
        if (i % 10 == 0) {
            freearea(&dagarea);
            DAG eq = Newl2(3, EQUATION);
            setfld(eq, 1, name("y"));
            setfld(eq, 2, Newint(i));
            psFormat(eq);
            PS_separator();
            PS_setfont(&font);
        }
    }
    PSEpilogue();
    PSFptr = nullptr;
    std::fclose(fp);
    return PSPageNumber;
}

double gs_seconds(const std::string& path) {
    const double t0 = now();
    std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage '" + path + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "Ghostscript failed on %s\n", path.c_str());
        std::exit(1);
    }
    return now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    init_interface_areas();
    resettables();
    make_constants();
    read_afm_dirs(nullptr, nullptr);
    font.ps_name = const_cast<char*>("Helvetica");
    font.ps_size = 12;
    const FontEntry* f = &font;
    if (psfontinit(&f, 1) != 0 || psInitMathFonts("Times-Roman", "Times-Italic", "Symbol", 0) != 0) {
        std::fprintf(stderr, "no font metrics\n");
        return 2;
    }
    const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    double best[2] = {1e30, 1e30};
    int written[2] = {0, 0};
    std::string paths[2];
    for (int k = 0; k < 2; ++k) {
        paths[k] = dir + "/bench_pssession_" + std::to_string(getpid()) + "_" + std::to_string(k) + ".ps";
        for (int rep = 0; rep < 3; ++rep) {
            const double t0 = now();
            written[k] = write_session(paths[k], pages << k);
            best[k] = std::min(best[k], now() - t0);
        }
    }
    const double gs = gs_seconds(paths[1]);
    std::printf("session of %d pages: %.4f s (%.1f us a page)\n", written[0], best[0], 1e6 * best[0] / written[0]);
    std::printf("session of %d pages: %.4f s (%.1f us a page)\n", written[1], best[1], 1e6 * best[1] / written[1]);
    std::printf("ratio of the two: %.2f (2 is linear)\n", best[1] / best[0]);
    std::printf("Ghostscript renders the %d pages to the null device in %.3f s: writing costs %.3f of that\n",
                written[1], gs, best[1] / gs);
    for (const std::string& p : paths) std::remove(p.c_str());
    // Below a few hundredths of a second the clock and the scheduler decide
    // the ratio; a quadratic writer is slower than that at any size worth
    // checking.
    const double ratio = best[1] / best[0];
    return ratio < 3.5 || best[1] < 0.05 ? 0 : 1;
}

// Saving and loading a worksheet file, beside a plain copy of the same file
// in the same run.  The worksheet holds inputs, comments and outputs in
// equal numbers, every output an expression of about 1,000 nodes.
//
//   bench_wsfile [largest]   sizes 1,000 and 10,000 regions up to `largest`
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dag.h"
#include "dag_shapes.h"
#include "fonts.h"
#include "picture.h"
#include "sessfile.h"
#include "textregions.h"
#include "window.h"
#include "worksheet/region_list.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Puts a font of fixed metrics in slot 0: each of the 256 characters is 8 wide and a line is 12
// high. FontArray keeps the address of entry, and entry those of fs and chars, so all three are
// static and outlive the call.
void use_test_font() {
    static XCharStruct chars[256];
    for (auto& c : chars) c = XCharStruct{0, 8, 8, 8, 2, 0};
    static XFontStruct fs{};
    fs.max_char_or_byte2 = 255;
    fs.per_char = chars;
    fs.min_bounds = fs.max_bounds = chars[0];
    static FontEntry entry;
    entry.fs = &fs;
    entry.max_width = 8;
    entry.ascent = 10;
    entry.line_height = 12;
    FontArray.assign(32, nullptr);
    FontArray[0] = &entry;
    WinWidth = 640;
}

// tl must be the line belonging to r and already given room by init_input or init_comment. The
// text goes in before the region is linked at the end of the list.
void append_text(SessionRegion* r, TextLine* tl, const std::string& s) {
    tl_quick_append(tl, s.data(), static_cast<int>(s.size()));
    insert_region(r, INSERT_AT_END, nullptr, 0);
}

// `regions` regions, a third of them outputs of the shared expression.
void build(int regions, DAG expr) {
    for (int i = 0; i < regions; i++) {
        SessionRegion* r = create_region();
        // The kinds rotate with i, so 10 regions give 4 inputs, 3 comments and 3 outputs.
        switch (i % 3) {
        case 0: {
            const std::string s = "f" + std::to_string(i) + " := x^2 + " + std::to_string(i) + ";";
            init_input(r, static_cast<int>(s.size()), "> ");
            append_text(r, static_cast<InputRegionData*>(r->data)->text, s);
            break;
        }
        case 1: {
            const std::string s = "A comment line of some length, number " + std::to_string(i) + ".";
            init_comment(r, static_cast<int>(s.size()));
            append_text(r, static_cast<CommentRegionData*>(r->data)->text, s);
            break;
        }
        default: {
            // output_create makes a region of its own, so the blank one is given up first: the
            // destructor is called by hand, then the storage goes to free.
            r->~SessionRegion();
            std::free(r);
            r = output_create(OUTPUT_TYPESET);
            static_cast<OutputRegionData*>(r->data)->expr = expr;  // not owned
            insert_region(r, INSERT_AT_END, nullptr, 0);
        }
        }
    }
    // Indices run on from 2 in list order: three regions get 2, 3 and 4.
    int n = 0;
    for (SessionRegion* r = FirstRegion; r; r = r->next) r->index = 2 + n++;
}

// Seconds to copy the file, counting the opens, the sync and the closes. A short write ends the
// benchmark, since its time would be for fewer bytes.
double copy_file(const std::string& from, const std::string& to) {
    auto t0 = Clock::now();
    int in = open(from.c_str(), O_RDONLY);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n <= 0) break;
        if (write(out, buf.data(), static_cast<std::size_t>(n)) != n) std::exit(1);
    }
    fsync(out);  // the save syncs its file too
    close(in);
    close(out);
    return seconds_since(t0);
}

struct Result {
    double save, load, copy;
    long bytes;
};

// Builds, saves, loads and copies one worksheet, timing the last three. Building and clearing the
// list stay outside the timed spans, and the copy comes last because it needs the saved file.
Result run(int regions, DAG expr, const std::string& dir) {
    clear_region_list();
    build(regions, expr);
    const std::string path = dir + "/bench.qs";
    auto t0 = Clock::now();
    if (write_session_file(path.c_str(), regions) != 0) std::exit(1);
    const double save = seconds_since(t0);
    // The list must be empty before the load, or the count below would include the regions that
    // were built.
    clear_region_list();
    t0 = Clock::now();
    if (read_session_file(path.c_str()) != 0) std::exit(1);
    const double load = seconds_since(t0);
    // A load that reports success but brings back another number of regions would give a
    // meaningless time.
    int loaded = 0;
    for (SessionRegion* r = FirstRegion; r; r = r->next) loaded++;
    if (loaded != regions) {
        std::fprintf(stderr, "loaded %d of %d regions\n", loaded, regions);
        std::exit(1);
    }
    clear_region_list();
    const double copy = copy_file(path, dir + "/copy.qs");
    std::FILE* f = std::fopen(path.c_str(), "r");
    std::fseek(f, 0, SEEK_END);
    const long bytes = std::ftell(f);
    std::fclose(f);
    return {save, load, copy, bytes};
}

}  // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::atoi(argv[1]) : 10000;
    resettables();
    make_constants();
    use_test_font();
    install_picture_services();
    install_session_file_services();
    install_region_destroyers();
    font_error_report = [](const char*) {};

    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/bench-wsfile-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    // Built once and shared by the outputs at every size: 1000 / 201 gives 4 sums of 100 terms
    // each.
    DAG expr = wide_sums(1000);

    std::printf("%8s %10s %9s %9s %9s %12s %12s %11s\n", "regions", "bytes", "save s", "load s",
                "copy s", "save/copy", "load/copy", "us/region");
    std::vector<int> sizes;
    // Powers of ten from 1,000, then `largest` itself if they miss it: 5000 gives 1000 and 5000,
    // while 500 gives 500 alone.
    for (int n = std::min(largest, 1000); n <= largest; n *= 10) sizes.push_back(n);
    if (sizes.empty() || sizes.back() != largest) sizes.push_back(largest);
    double first_per_region = 0, last_per_region = 0;
    for (int n : sizes) {
        Result r = run(n, expr, dir);
        // Microseconds to save and load one region; the first size's figure is kept as the base of
        // the closing ratio.
        const double per_region = (r.save + r.load) / n * 1e6;
        if (first_per_region == 0) first_per_region = per_region;
        last_per_region = per_region;
        std::printf("%8d %10ld %9.3f %9.3f %9.4f %12.1f %12.1f %11.1f\n", n, r.bytes, r.save, r.load,
                    r.copy, r.save / r.copy, r.load / r.copy, per_region);
    }
    if (sizes.size() > 1)
        std::printf("cost per region, largest / smallest size: %.2f (1.0 is linear)\n",
                    last_per_region / first_per_region);
    std::system(("rm -rf '" + dir + "'").c_str());
    clear_region_list();
    return 0;
}

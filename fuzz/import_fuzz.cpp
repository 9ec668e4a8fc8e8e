// Plain-text import on arbitrary bytes: the first byte chooses whether the
// text is read as a prompted export (inputs, comments and separators by
// their leading marks) and how wide the window is; the rest is the file.
// It must make regions of what it reads, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "session.h"
#include "window.h"
#include "worksheet/fixed_font.h"
#include "worksheet_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        install_fixed_font();
        prepare_worksheet();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const int prompted = data[0] & 1;
    // From a window a few characters wide, where every line wraps, to a wide one.
    WinWidth = 20 + (data[0] >> 1) * 8;
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r");
    if (!f) return 0;
    import_from_file(f, prompted);
    std::fclose(f);
    clear_region_list();
    return 0;
}

// The worksheet file reader on arbitrary bytes: it must load regions or
// report its error, never crash, read out of bounds or allocate without
// bound.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "worksheet_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        prepare_worksheet();
        return true;
    }();
    (void)ready;
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!f) return 0;
    read_session_stream(f);
    clear_region_list();
    return 0;
}

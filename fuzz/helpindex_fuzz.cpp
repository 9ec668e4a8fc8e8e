// The help index reader and the keyword search on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "helpindex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (f == nullptr) return 0;
    HelpIndex index;
    read_help_index(f, index, [](const char*) {});
    std::fclose(f);
    help_search(index, "a");
    return 0;
}

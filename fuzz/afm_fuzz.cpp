// Arbitrary bytes as an AFM file, read with every section kept and with the
// flags the PostScript output uses.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "afm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (int flags : {AFM_GLOBAL | AFM_WIDTHS, AFM_WIDTHS | AFM_CHARMETRICS, 63}) {
        std::unique_ptr<AFMInfo> info;
        int rc = parseBytes(text, size, info, flags);
        if (rc > 0 || rc < AFM_NO_MEMORY || !info) __builtin_trap();
        if (!info->cwi.empty() && (info->cwi.size() != 256 || info->lbearing.size() != 256))
            __builtin_trap();
    }
    return 0;
}

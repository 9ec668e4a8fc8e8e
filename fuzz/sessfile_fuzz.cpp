// The worksheet file reader on arbitrary bytes: it must load regions or
// report its error, never crash, read out of bounds or allocate without
// bound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dag.h"
#include "fonts.h"
#include "picture.h"
#include "sessfile.h"
#include "textregions.h"

namespace {

void clear_list() {
    while (SessionRegion* r = FirstRegion) {
        FirstRegion = r->next;
        region_op<OP_DESTROY>(r->type)(r);
        r->~SessionRegion();
        std::free(r);
    }
    LastRegion = CursorRegion = SelectRegion = CurrentInput = LatestOutput = nullptr;
    IncTextOutputRegion = nullptr;
    SessionLength = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        resettables();
        make_constants();
        install_picture_services();
        install_session_file_services();
        RegionSelJumps[OP_DESTROY * kRegionTypes + INPUT_REGION] = region_handler<OP_DESTROY>(inp_destroy);
        RegionSelJumps[OP_DESTROY * kRegionTypes + COMMENT_REGION] = region_handler<OP_DESTROY>(com_destroy);
        RegionSelJumps[OP_DESTROY * kRegionTypes + OUTPUT_REGION] = region_handler<OP_DESTROY>(out_destroy);
        file_messages.error = [](const char*) {};
        file_messages.file_error = [](const char*) {};
        file_messages.notice = [](const char*) {};
        font_error_report = [](const char*) {};
        return true;
    }();
    (void)ready;
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!f) return 0;
    read_session_stream(f);
    clear_list();
    return 0;
}

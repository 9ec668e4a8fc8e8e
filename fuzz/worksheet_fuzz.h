// What the worksheet's fuzz targets share: the library's tables and the
// region handlers set up once without a window, with every message dropped,
// and a region list emptied after each input.
#pragma once

#include <cstdlib>

#include "dag.h"
#include "fonts.h"
#include "picture.h"
#include "sessfile.h"
#include "textregions.h"

inline void prepare_worksheet() {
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
}

inline void clear_list() {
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

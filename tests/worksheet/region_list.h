// The worksheet's region list for programs that run the library without a
// window (tests, benchmarks, fuzz targets): the handlers that destroy each
// region kind, and emptying the list between cases.
#pragma once

#include <cstdlib>

#include "textregions.h"

inline void install_region_destroyers() {
    RegionSelJumps[OP_DESTROY * kRegionTypes + INPUT_REGION] = region_handler<OP_DESTROY>(inp_destroy);
    RegionSelJumps[OP_DESTROY * kRegionTypes + COMMENT_REGION] = region_handler<OP_DESTROY>(com_destroy);
    RegionSelJumps[OP_DESTROY * kRegionTypes + OUTPUT_REGION] = region_handler<OP_DESTROY>(out_destroy);
}

// Destroys every region, the last one too, and forgets the regions the
// worksheet pointed at.
inline void clear_region_list() {
    while (SessionRegion* r = FirstRegion) {
        FirstRegion = r->next;
        region_op<OP_DESTROY>(r->type)(r);
        r->~SessionRegion();
        std::free(r);
    }
    LastRegion = CursorRegion = SelectRegion = CurrentInput = LatestOutput = nullptr;
    IncTextOutputRegion = nullptr;
    SessionLength = ScrollOffset = 0;
}

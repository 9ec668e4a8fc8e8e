// Memory areas of the driver: every Area record comes from Areaarea and goes
// back onto its free list when its user is done.
#include <cstdint>
#include <new>

#include "area.h"
#include "driver.h"

// Aligned, so that a record given back is handed out again at the same address
// with the same size.
Area Areaarea = {nullptr, nullptr, AREA_ALIGN8, nullptr, kChunkWords, "Areaarea"};

Area* take_area(std::uint32_t flags, const char* name) {
    static_assert(sizeof(Area) % 8 == 0 && alignof(Area) <= 8);
    Area* area = new (WordAlloc(&Areaarea, sizeof(Area) / 4)) Area{};
    initarea(area, flags, name);
    return area;
}

void give_area(Area* area) {
    freearea(area);
    Word* cell = reinterpret_cast<Word*>(area);
    cell[0] = dagref(Areaarea.freelist);
    Areaarea.freelist = cell;
}

void* area_bytes(Area* area, std::size_t bytes) {
    const std::size_t words = (bytes + 3) / 4;
    if (area->flags & AREA_ALIGN8) return WordAlloc(area, words);  // aligned by the area
    Word* w = WordAlloc(area, words + 1);
    if (reinterpret_cast<std::uintptr_t>(w) % 8 != 0) w += 1;
    return w;
}

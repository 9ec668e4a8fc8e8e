// Memory areas: pools of zeroed 32-bit words handed out by a pointer bump and
// given back whole (freearea) or to a saved mark (freetomark).
#pragma once

#include <cstddef>
#include <cstdint>

#include "arena.h"

constexpr int kChunkWords = 510;  // link word + 509 data words
constexpr int kBigRequest = 254;  // larger requests get a block of their own

enum : std::uint32_t {
    AREA_ALIGN8 = 1,  // hand out storage aligned to 8 bytes
    AREA_NOZERO = 2,  // do not zero storage
};
static_assert(AREA_ALIGN8 == 1, "WordAlloc takes the flag bit as its padding of one word");

struct Area {
    Word* chunks = nullptr;     // newest chunk; word 0 links to the previous one
    Word* bigblocks = nullptr;  // newest big block; word 0 links to the previous one
    std::uint32_t flags = 0;
    Word* freelist = nullptr;   // cells given back by the area's user
    std::int32_t used = kChunkWords;  // data words used in the newest chunk
    const char* name = "";
};

struct AreaMark {
    Area* area = nullptr;
    Word* chunks = nullptr;
    Word* bigblocks = nullptr;
    std::int32_t used = kChunkWords;
};

void initarea(Area* area, std::uint32_t flags, const char* name);
// n zeroed words from the area (inline below: the common case is a bump of
// the open chunk, whose words are zero since the chunk was taken).
Word* WordAlloc(Area* area, std::size_t n);
Word* WordAllocSlow(Area* area, std::size_t n);
// Opens a new chunk in the area, as WordAlloc would for a request that does
// not fit in the open one, but with its data words not zeroed (a chunk used
// before holds what it held): for a caller that writes every word it takes
// from the chunk and zeroes the rest of it before anything else takes words
// from the area.  False, with nothing changed, where the area hands out cells
// of its free list, aligns its storage, or takes its chunks from storage
// other than the interface's own.
bool open_unzeroed_chunk(Area* area);
void freearea(Area* area);
void setmark(Area* area, AreaMark* mark);
// How many of the n addresses lie in the area's storage.  Each address is
// one that WordAlloc handed out (the start of a request); the addresses are
// distinct and sorted ascending.  The walk ends once all n are found.
std::size_t area_holds(const Area* area, const Word* const* sorted, std::size_t n);
// Takes over the chunks and big blocks of `older`, which is left empty: they
// are released with the area from then on.  The area's open chunk stays open.
void area_adopt(Area* area, Area* older);
void freetomark(AreaMark* mark);

// Typed storage from an area for records that are not DAG nodes (boxes,
// symbol tables): enough words for T, aligned for T.  The record is zeroed and
// value-initialised; it is never destroyed, so T must be trivially destructible.
template <class T>
T* AreaNew(Area* area) {
    static_assert(alignof(T) <= 8);
    constexpr std::size_t words = (sizeof(T) + 3) / 4 + 1;
    Word* w = WordAlloc(area, words);
    auto addr = reinterpret_cast<std::uintptr_t>(w);
    if (addr % alignof(T) != 0) w += 1;
    return new (w) T();
}

// The five areas of the interface, set up first at start-up in this order.
extern Area dagarea, stringarea, boxarea, symbolarea, labelarea;
void init_interface_areas();

// Memory accounting of the area code (words, hidden size words included).
extern std::int64_t NyraMemWords, MaxNyraMemWords;
Word* nyra_getmem(std::size_t n);
// Shows the interface's memory (bytes in use, most ever) in the status bar,
// through memusage_hook, which the program sets (unset: nothing is shown).
void show_nyra_memusage();
extern void (*memusage_hook)(long bytes, long maxbytes);
void nyra_freemem(Word* p);

// Where the areas take their chunks and big blocks: the interface's counted
// memory, unless a program with a storage manager of its own fills the
// record before it makes its first area.
struct AreaStorage {
    std::int32_t chunk_words = kChunkWords;  // a chunk: its link word and data words
    std::size_t big_request = kBigRequest;   // larger requests get a block of their own
    Word* (*get)(std::size_t n) = nyra_getmem;  // n zeroed words
    void (*give_back)(Word* p) = nyra_freemem;
};
extern AreaStorage areastorage;

inline Word* WordAlloc(Area* area, std::size_t n) {
    // An aligned area asks for one word of room more, which pads the bump
    // address to 8 bytes when it is not: the same test and the same words as
    // in WordAllocSlow, so both hand out the same addresses.
    const std::int64_t pad = area->flags & AREA_ALIGN8;
    if (area->freelist == nullptr && area->chunks != nullptr && n <= areastorage.big_request &&
        areastorage.chunk_words - 1 - area->used >= static_cast<std::int64_t>(n) + pad) {
        Word* p = area->chunks + 1 + area->used;
        const std::int32_t skip = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(p) >> 2 & pad);
        p += skip;
        area->used += skip + static_cast<std::int32_t>(n);
        return p;
    }
    return WordAllocSlow(area, n);
}

// n zeroed words; "user interface is out of memory" unwinds the request.
Word* getmem(std::size_t n);
void freemem(Word* p);

// malloc that never returns null (fatal on failure or a zero size).
void* chkalloc(std::size_t size);
char* copy_string(const char* text);

int isNL(int c);

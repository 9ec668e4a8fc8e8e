/*
 * Hands out 32-bit words from areas, each a linked list of chunks filled by a moving index plus a
 * second list for oversized blocks. Word 0 of every chunk or block links to the one taken before
 * it, so releasing an area or rolling it back to a mark pops blocks from the head. Blocks come and
 * go through areastorage, by default the counting pair nyra_getmem and nyra_freemem over the
 * arena. An area must pass through initarea before use, and a mark must be set before freetomark
 * can return to it.
 */
#include "area.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "errors.h"

Area dagarea, stringarea, boxarea, symbolarea, labelarea;
std::int64_t NyraMemWords = 0, MaxNyraMemWords = 0;

void (*memusage_hook)(long bytes, long maxbytes) = nullptr;

void show_nyra_memusage() {
    if (memusage_hook == nullptr) return;
    // Counts are in 4-byte words: one default chunk of 510 words adds 511 with its size word,
    // reported as 2044 bytes.
    memusage_hook(static_cast<long>(NyraMemWords * 4),
                                   static_cast<long>(MaxNyraMemWords * 4));
}

void init_interface_areas() {
    initarea(&dagarea, 0, "DAG");
    initarea(&stringarea, 0, "string");
    initarea(&boxarea, 0, "box");
    initarea(&symbolarea, 0, "symbol");
    initarea(&labelarea, 0, "label");
}

Word* getmem(std::size_t n) {
    Word* p = arena_alloc(n);
    if (p == nullptr) userror("user interface is out of memory");
    return p;
}

void freemem(Word* p) { arena_free(p); }

Word* nyra_getmem(std::size_t n) {
    Word* p = getmem(n + 1);
    // The hidden word in front keeps the block's size, which nyra_freemem reads back to lower the
    // count by the same amount.
    p[0] = static_cast<Word>(n + 1);
    NyraMemWords += n + 1;
    if (NyraMemWords > MaxNyraMemWords) MaxNyraMemWords = NyraMemWords;
    return p + 1;
}

AreaStorage areastorage;

void nyra_freemem(Word* p) {
    NyraMemWords -= p[-1];
    freemem(p - 1);
}

void initarea(Area* area, std::uint32_t flags, const char* name) {
    area->chunks = nullptr;
    area->bigblocks = nullptr;
    area->flags = flags;
    area->freelist = nullptr;
    // Claims a full chunk while none is open: 510 - 1 - 510 = -1 words of room, so even a request
    // for 0 words opens a chunk.
    area->used = areastorage.chunk_words;
    area->name = name;
}

Word* WordAllocSlow(Area* area, std::size_t n) {
    const bool zero = (area->flags & AREA_NOZERO) == 0;
    // The first cell is taken whatever n is, so cells on this list must hold at least n words.
    // Word 0 of a cell is its link, and is read before the cell is cleared.
    if (area->freelist != nullptr) {
        Word* cell = area->freelist;
        area->freelist = dagptr(cell[0]);
        if (zero) std::memset(cell, 0, n * 4);
        return cell;
    }
    const std::int64_t s = (area->flags & AREA_ALIGN8) ? 1 : 0;
    if (n > areastorage.big_request) {  // a block of its own; the open chunk is not touched
        // Two extra words: one for the link and one for the possible padding step below.
        Word* blk = areastorage.get(n + 2);  // zeroed
        blk[0] = dagref(area->bigblocks);
        area->bigblocks = blk;
        Word* p = blk + 1;
        if (s && reinterpret_cast<std::uintptr_t>(p) % 8 != 0) p += 1;
        return p;
    }
    // With used at 500, a 510-word chunk has 9 words left: a request for 9 fits and one for 10
    // opens a new chunk. An aligned area needs one more, so there 8 is the limit. The arithmetic
    // is signed because the room can be -1.
    if (areastorage.chunk_words - 1 - area->used < static_cast<std::int64_t>(n) + s) {
        // The rest of the open chunk (always empty when none is open) is lost.
        Word* chunk = areastorage.get(areastorage.chunk_words);  // zeroed
        chunk[0] = dagref(area->chunks);
        area->chunks = chunk;
        area->used = 0;
    }
    Word* data = area->chunks + 1;
    if (s && reinterpret_cast<std::uintptr_t>(data + area->used) % 8 != 0) area->used += 1;
    Word* p = data + area->used;
    area->used += static_cast<std::int32_t>(n);
    return p;
}

bool open_unzeroed_chunk(Area* area) {
    // The chunk is taken straight from the arena but later goes back through give_back, so it must
    // look exactly like a block from nyra_getmem, size word and counts included.
    if (areastorage.get != nyra_getmem || area->freelist != nullptr || (area->flags & AREA_ALIGN8) != 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(areastorage.chunk_words);
    // As nyra_getmem, without the zeroing.
    Word* p = arena_alloc_unzeroed(n + 1);
    if (p == nullptr) userror("user interface is out of memory");
    p[0] = static_cast<Word>(n + 1);
    NyraMemWords += static_cast<std::int64_t>(n + 1);
    if (NyraMemWords > MaxNyraMemWords) MaxNyraMemWords = NyraMemWords;
    Word* const chunk = p + 1;
    chunk[0] = dagref(area->chunks);
    area->chunks = chunk;
    area->used = 0;
    return true;
}

void freearea(Area* area) {
    while (area->chunks != nullptr) {
        // The link is read first, since the block's contents may not be used once it is given
        // back.
        Word* next = dagptr(area->chunks[0]);
        areastorage.give_back(area->chunks);
        area->chunks = next;
    }
    while (area->bigblocks != nullptr) {
        Word* next = dagptr(area->bigblocks[0]);
        areastorage.give_back(area->bigblocks);
        area->bigblocks = next;
    }
    // Free cells lie inside the storage just released, so the list has to go with it.
    area->freelist = nullptr;
    area->used = areastorage.chunk_words;
}

void setmark(Area* area, AreaMark* mark) {
    mark->area = area;
    mark->chunks = area->chunks;
    mark->bigblocks = area->bigblocks;
    mark->used = area->used;
}

namespace {
// How many of the sorted addresses lie in [from, to).
std::size_t count_in(const Word* const* sorted, std::size_t n, const Word* from, const Word* to) {
    // Compares addresses as integers, because the language promises no order for < between
    // pointers into separate blocks.
    const auto before = [](const Word* a, const Word* b) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    };
    const Word* const* lo = std::lower_bound(sorted, sorted + n, from, before);
    const Word* const* hi = std::lower_bound(lo, sorted + n, to, before);
    return static_cast<std::size_t>(hi - lo);
}
}  // namespace

std::size_t area_holds(const Area* area, const Word* const* sorted, std::size_t n) {
    std::size_t found = 0;
    for (const Word* c = area->chunks; c != nullptr && found < n; c = dagptr(c[0]))
        found += count_in(sorted, n, c + 1, c + areastorage.chunk_words);
    // A big block holds one request, just after its link word (or one word
    // further when the area pads to 8 bytes).
    for (const Word* b = area->bigblocks; b != nullptr && found < n; b = dagptr(b[0]))
        found += count_in(sorted, n, b + 1, b + 3);
    return found;
}

void area_adopt(Area* area, Area* older) {
    // Joins at the tail so the head, which is the open chunk that used describes, stays the same.
    const auto append = [](Word** head, Word* list) {
        Word* tail = *head;
        if (tail == nullptr) {
            *head = list;
            return;
        }
        while (dagptr(tail[0]) != nullptr) tail = dagptr(tail[0]);
        tail[0] = dagref(list);
    };
    // With no chunk of its own, the area takes the older one's newest chunk as its open chunk, so
    // it needs that chunk's fill level too.
    if (area->chunks == nullptr) area->used = older->used;
    if (older->chunks != nullptr) append(&area->chunks, older->chunks);
    if (older->bigblocks != nullptr) append(&area->bigblocks, older->bigblocks);
    older->chunks = nullptr;
    older->bigblocks = nullptr;
    older->freelist = nullptr;
    older->used = areastorage.chunk_words;
}

namespace {
// True when `marked` is on the list starting at `head` (null is always on it).
bool on_list(Word* head, Word* marked) {
    for (Word* p = head; p != nullptr; p = dagptr(p[0]))
        if (p == marked) return true;
    // A null mark means the list was empty when marked, which any later list can be rolled back
    // to.
    return marked == nullptr;
}
}  // namespace

void freetomark(AreaMark* mark) {
    Area* area = mark->area;
    // Both lists are checked before anything is released. Without this, a loop below would run
    // past the end of its list looking for a block that is no longer there.
    if (!on_list(area->chunks, mark->chunks) || !on_list(area->bigblocks, mark->bigblocks))
        return;  // a stale mark: the area was emptied or rolled back further
    while (area->chunks != mark->chunks) {
        Word* next = dagptr(area->chunks[0]);
        areastorage.give_back(area->chunks);
        area->chunks = next;
    }
    while (area->bigblocks != mark->bigblocks) {
        Word* next = dagptr(area->bigblocks[0]);
        areastorage.give_back(area->bigblocks);
        area->bigblocks = next;
    }
    // Chunks opened after the mark restarted this count, so the marked chunk's own level is put
    // back.
    area->used = mark->used;
    area->freelist = nullptr;
    // The inline WordAlloc does not clear what it hands out, so words used since the mark must be
    // zero again. With used back at 500, the last 9 words of a 510-word chunk are cleared.
    if (area->chunks != nullptr && area->used < areastorage.chunk_words - 1)
        std::memset(area->chunks + 1 + area->used, 0, (areastorage.chunk_words - 1 - area->used) * 4);
}

void* chkalloc(std::size_t size) {
    if (size == 0) error_tty("bad memory allocation request\n");
    void* p = std::malloc(size);
    if (p == nullptr) error_tty("failure allocating dynamic memory\n");
    return p;
}

// The copy comes from malloc, not from an area: freearea and freetomark do not release it, and the
// caller owns it.
char* copy_string(const char* text) {
    std::size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(chkalloc(n));
    std::memcpy(p, text, n);
    return p;
}

int isNL(int c) {
    // Only the low 8 bits count, so 266 (256 + 10) also tests as a line feed.
    auto ch = static_cast<signed char>(c);
    return (ch == '\r' || ch == '\n') ? 1 : 0;
}

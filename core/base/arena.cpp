#include "arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "poison.h"

namespace arena_detail {
unsigned char* base = nullptr;
}

namespace {

// 4 GiB less one page: every offset fits in 32 bits.
constexpr std::size_t kArenaBytes = (std::size_t{1} << 32) - 4096;
// The first words are never handed out: offset 0 is the null reference.
constexpr std::size_t kFirstWord = 4;

std::size_t top = kFirstWord;  // next unused word (bump pointer)
// Words from here up have never been handed out: they are still the zero
// pages of the mapping, and need no zeroing (which would also touch pages
// that are only touched later, or never).
std::size_t untouched = kFirstWord;

// Under AddressSanitizer, blocks given back are poisoned until reused, so a
// stale pointer into freed arena memory is reported.

// Free blocks by exact size in words (size word included); each list is used
// last-in first-out, which keeps reuse deterministic.
std::unordered_map<std::size_t, std::vector<std::size_t>>& freelists() {
    static std::unordered_map<std::size_t, std::vector<std::size_t>> lists;
    return lists;
}

Word* word_at(std::size_t i) { return reinterpret_cast<Word*>(arena_detail::base) + i; }

}  // namespace

void arena_init() {
    if (arena_detail::base != nullptr) return;
    void* p = mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::fputs("Fatal Interface Error: cannot reserve the expression arena\n", stderr);
        std::exit(1);
    }
    arena_detail::base = static_cast<unsigned char*>(p);
}

void arena_prefer_huge_pages() {
    arena_init();
    // Advice only: a kernel without transparent huge pages refuses it, and
    // the arena works the same on small pages.
    madvise(arena_detail::base, kArenaBytes, MADV_HUGEPAGE);
}

bool in_arena(const void* p) {
    auto* c = static_cast<const unsigned char*>(p);
    return arena_detail::base != nullptr && c >= arena_detail::base &&
           c < arena_detail::base + kArenaBytes;
}

// Each block is one size word (the block's length in words, itself included)
// followed by the n words handed out.
// Small blocks keep their exact size; larger ones are rounded up to one of
// four sizes per power of two, so that blocks of nearby sizes can reuse each
// other's space and a long session does not exhaust the range.
static std::size_t size_class(std::size_t total) {
    if (total <= 1024) return total;
    std::size_t step = std::bit_floor(total) / 4;
    return (total + step - 1) / step * step;
}

// Called when a request finds no free block of its size and no room at the
// top of the range.  The free blocks are merged where they lie side by side,
// a run that ends at the top goes back to the bump pointer, and the request
// is met at the top or else from the lowest run that holds it, the rest of
// that run staying free.  The lists keep blocks by size, so without this,
// once a large piece of work had filled the range and given its blocks back,
// only requests of the sizes it had used could be met, for the rest of the
// run.  While the range has room, nothing here runs.
static bool take_from_merged_blocks(std::size_t total, std::size_t& at) {
    auto& lists = freelists();
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // (first word, words)
    for (const auto& [size, list] : lists)
        for (std::size_t first : list) runs.emplace_back(first, size);
    lists.clear();
    std::sort(runs.begin(), runs.end());
    std::size_t merged = 0;
    for (const auto& block : runs) {
        if (merged > 0 && runs[merged - 1].first + runs[merged - 1].second == block.first)
            runs[merged - 1].second += block.second;
        else
            runs[merged++] = block;
    }
    runs.resize(merged);
    if (!runs.empty() && runs.back().first + runs.back().second == top) {
        top = runs.back().first;
        runs.pop_back();
    }
    bool found = false;
    if (total <= kArenaBytes / 4 - top) {
        at = top;
        top += total;
        found = true;
    }
    for (auto& run : runs)
        if (!found && run.second >= total) {
            at = run.first;
            run.first += total;
            run.second -= total;
            found = true;
        }
    // Highest first, so that the lowest run of a size is used first.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        if (run->second > 0) lists[run->second].push_back(run->first);
    return found;
}

static Word* allocate(std::size_t n, bool zero) {
    arena_init();
    std::size_t total = size_class(n + 1);
    std::size_t at = 0;
    auto& lists = freelists();
    auto it = lists.find(total);
    if (it != lists.end() && !it->second.empty()) {
        at = it->second.back();
        it->second.pop_back();
    } else if (total <= kArenaBytes / 4 - top) {
        at = top;
        top += total;
    } else if (!take_from_merged_blocks(total, at)) {
        return nullptr;
    }
    Word* blk = word_at(at);
    unpoison_region(blk, total * 4);
    blk[0] = static_cast<Word>(total);
    // Only the words that were handed out before can be other than zero.
    const std::size_t used_end = std::min(at + total, std::max(untouched, at + 1));
    if (zero) std::memset(blk + 1, 0, (used_end - at - 1) * 4);
    untouched = std::max(untouched, at + total);
    return blk + 1;
}

Word* arena_alloc(std::size_t n) { return allocate(n, true); }

Word* arena_alloc_unzeroed(std::size_t n) { return allocate(n, false); }

void arena_free(Word* p) {
    if (p == nullptr) return;
    Word* blk = p - 1;
    std::size_t total = blk[0];
    std::size_t at = static_cast<std::size_t>(blk - word_at(0));
    if (at + total == top) {
        top = at;  // the newest block: give the words back to the bump pointer
    } else {
        freelists()[total].push_back(at);
    }
    // Large blocks return their pages to the system; the arena zeroes on reuse anyway.
    if (total * 4 >= 1 << 16) {
        auto first = (reinterpret_cast<std::uintptr_t>(blk) + 4095) & ~std::uintptr_t{4095};
        auto last = (reinterpret_cast<std::uintptr_t>(blk + total)) & ~std::uintptr_t{4095};
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
    poison_region(blk, total * 4);
}

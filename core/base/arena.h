// The DAG arena: every node, chunk and big block lives inside one reserved
// address range, so a 32-bit word can hold a pointer.
//
// A reference is the byte offset of a word from the arena's base.  Offsets are
// multiples of four, which leaves bits 0 and 1 free exactly as on a 32-bit
// machine (the kernel's assigned-value mark 2 in a NAME's value word relies on
// that).  Offset 0 is never handed out, so the reference 0 is the null
// pointer.  Because the allocator behind the arena is deterministic, the same
// sequence of requests yields the same offsets in every run, whatever the
// address-space layout: hash orders that follow node addresses are stable.
#pragma once

#include <cstddef>
#include <cstdint>

using Word = std::uint32_t;

namespace arena_detail {
extern unsigned char* base;  // start of the reserved range
}  // namespace arena_detail

// Reserves the range on first use; idempotent.
void arena_init();

// Reserves the range and asks the kernel to back it with huge pages where it
// can.  For a short-lived program that fills tens of megabytes at once (a
// plot driver), this saves most page faults and TLB misses; a long-lived one
// would only hold its memory in larger steps.
void arena_prefer_huge_pages();

// A pointer into the arena from its 32-bit reference (0 gives nullptr).
inline Word* dagptr(Word ref) {
    return ref == 0 ? nullptr : reinterpret_cast<Word*>(arena_detail::base + ref);
}

// The 32-bit reference of a pointer into the arena (nullptr gives 0).
inline Word dagref(const Word* p) {
    return p == nullptr
               ? 0
               : static_cast<Word>(reinterpret_cast<const unsigned char*>(p) - arena_detail::base);
}

// True when p points into the arena.
bool in_arena(const void* p);

// Deterministic allocation of n zeroed words inside the arena; nullptr when the
// arena is exhausted.  arena_free gives a block back for reuse.
Word* arena_alloc(std::size_t n);
// The same block arena_alloc would hand out, but its words hold what they
// held when it was last given back (zero where they never were handed out):
// for a caller that writes every word before anything reads it.
Word* arena_alloc_unzeroed(std::size_t n);
void arena_free(Word* p);

// Fixed-size cells for the records of one hidden-surface sweep: taken from
// blocks of the arena by a pointer bump, recycled through a free list, and
// released all at once when the sweep of a frame ends.
//
// Every cell, like every scene record of a driver, lies inside the arena's
// reserved range, so the sweep's records link to each other and to the
// scene through 32-bit references (Ref) instead of pointers: the live
// records of a sweep take about half the cache they would otherwise.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "arena.h"
#include "errors.h"

namespace cell_detail {
// The arena's base, copied here by the first block a cell area takes (every
// reference lies in a cell, so none is followed before).  The arena's own
// variable is reached through an indirection in a position-independent
// program; this one, hidden in the program, is one load away.
extern unsigned char* base __attribute__((visibility("hidden")));
}  // namespace cell_detail

// A pointer to a record inside the arena, kept as the record's byte offset
// from the arena's base; 0 is the null reference (the arena never hands out
// its first words).  It converts to T* and is assigned from T* where a
// pointer would be, so that it reads like one; following it is one load
// relative to the base.
template <class T>
class Ref {
public:
    // No constructors (a default-initialised Ref is indeterminate, as a
    // pointer is), so that Refs may sit in the anonymous structs of a union.
    Ref& operator=(T* p) {
        off_ = p == nullptr ? 0 : offset_of(p);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        off_ = 0;
        return *this;
    }

    T* get() const { return off_ == 0 ? nullptr : at(); }
    // The pointer of a reference known not to be null: no test.
    T* nonnull() const {
        assert(off_ != 0);
        return at();
    }
    operator T*() const { return get(); }
    T* operator->() const { return at(); }
    explicit operator bool() const { return off_ != 0; }
    // A reference to storage of several types (T = void) is cast to the
    // type at hand, as a void* would be.
    template <class U>
        requires std::is_void_v<T>
    explicit operator U*() const {
        return static_cast<U*>(get());
    }

    // The reference of a pointer known not to be null.
    static Ref to(T* p) {
        Ref r;
        r.off_ = offset_of(p);
        return r;
    }
    // The same offset seen as a reference to another type (from void).
    template <class U>
    Ref<U> cast() const {
        return Ref<U>::from_offset(off_);
    }
    std::uint32_t offset() const { return off_; }
    static Ref from_offset(std::uint32_t off) {
        Ref r;
        r.off_ = off;
        return r;
    }

    friend bool operator==(Ref a, Ref b) { return a.off_ == b.off_; }
    friend bool operator==(Ref a, const T* p) { return p == nullptr ? a.off_ == 0 : a.off_ == offset_of(p); }
    friend bool operator==(Ref a, T* p) { return a == static_cast<const T*>(p); }
    friend bool operator==(Ref a, std::nullptr_t) { return a.off_ == 0; }

private:
    static std::uint32_t offset_of(const T* p) {
        assert(in_arena(p));  // a record elsewhere has no 32-bit reference
        return static_cast<std::uint32_t>(reinterpret_cast<const unsigned char*>(p) - cell_detail::base);
    }
    T* at() const { return reinterpret_cast<T*>(cell_detail::base + off_); }

    std::uint32_t off_;
};

template <class T>
class CellArea {
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(std::is_trivially_copyable_v<T>);

    union Cell {
        Ref<Cell> next;  // while on the free list
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    static_assert(sizeof(Cell) == sizeof(T));
    // Blocks of 4096 arena words (16 KiB) with the arena's size word: an
    // exact size class of the arena, so released blocks are reused as they
    // are.  The first cell is aligned for T.
    static constexpr std::size_t kBlockWords = 4095;
    static constexpr std::size_t kBlockBytes = kBlockWords * sizeof(Word);
    static_assert(sizeof(Cell) + alignof(Cell) <= kBlockBytes);

public:
    explicit CellArea(const char* name) : name_(name) {}
    CellArea(const CellArea&) = delete;
    CellArea& operator=(const CellArea&) = delete;
    ~CellArea() { release(); }

    // A cell whose contents are unspecified (the caller fills every field).
    T* take() {
        if (free_) {
            Cell* c = free_;
            free_ = c->next;
            return reinterpret_cast<T*>(c->bytes);
        }
        if (next_ == limit_) new_block();
        Cell* c = next_++;
        ++live_;
        return reinterpret_cast<T*>(c->bytes);
    }

    // A value-initialised (zeroed) cell.
    T* take_zeroed() { return new (take()) T(); }

    // Gives a cell back to the free list; it is handed out again first.
    void give(T* p) {
        Cell* c = reinterpret_cast<Cell*>(p);
        c->next = free_;
        free_ = Ref<Cell>::to(c);
    }

    // Gives every block back to the arena: all cells of the area die at once.
    void release() {
        for (Word* b : blocks_) arena_free(b);
        blocks_.clear();
        free_ = nullptr;
        next_ = limit_ = nullptr;
        live_ = 0;
    }

    // Cells carved from blocks since the last release (free ones included).
    std::size_t carved() const { return live_; }
    const char* name() const { return name_; }

private:
    // Out of line and cold, so that a take() where it is inlined keeps to
    // its few instructions and saves no registers for the rare new block.
    [[gnu::noinline, gnu::cold]] void new_block() {
        blocks_.reserve(blocks_.size() + 1);  // may throw before the block is taken
        Word* b = arena_alloc(kBlockWords);
        if (b == nullptr) userror("user interface is out of memory");
        cell_detail::base = arena_detail::base;
        blocks_.push_back(b);
        auto at = reinterpret_cast<std::uintptr_t>(b);
        at = (at + alignof(Cell) - 1) / alignof(Cell) * alignof(Cell);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(b) + kBlockBytes;
        next_ = reinterpret_cast<Cell*>(at);
        limit_ = next_ + (end - at) / sizeof(Cell);
    }

    const char* name_;
    std::vector<Word*> blocks_;
    Ref<Cell> free_{};
    Cell* next_ = nullptr;
    Cell* limit_ = nullptr;
    std::size_t live_ = 0;
};

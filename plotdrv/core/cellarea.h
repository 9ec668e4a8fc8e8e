// Fixed-size cells for the records of one hidden-surface sweep: taken from
// 4 KiB blocks by a pointer bump, recycled through a free list, and released
// all at once when the sweep of a frame ends.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "errors.h"

template <class T>
class CellArea {
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(std::is_trivially_copyable_v<T>);

    union Cell {
        Cell* next;  // while on the free list
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    struct Block {
        Block* next;
        std::size_t used;
    };
    static constexpr std::size_t kBlockBytes = 4096;
    static constexpr std::size_t kHeader = (sizeof(Block) + alignof(Cell) - 1) / alignof(Cell) * alignof(Cell);
    static constexpr std::size_t kPerBlock =
        (kBlockBytes - kHeader) / sizeof(Cell) > 0 ? (kBlockBytes - kHeader) / sizeof(Cell) : 1;

public:
    explicit CellArea(const char* name) : name_(name) {}
    CellArea(const CellArea&) = delete;
    CellArea& operator=(const CellArea&) = delete;
    ~CellArea() { release(); }

    // A cell whose contents are unspecified (the caller fills every field).
    T* take() {
        if (free_ != nullptr) {
            Cell* c = free_;
            free_ = c->next;
            return reinterpret_cast<T*>(c->bytes);
        }
        if (blocks_ == nullptr || blocks_->used == kPerBlock) {
            void* mem = alignof(Cell) <= alignof(std::max_align_t)
                            ? std::malloc(kHeader + kPerBlock * sizeof(Cell))
                            : std::aligned_alloc(alignof(Cell), kBlockBytes);
            if (mem == nullptr) userror("user interface is out of memory");
            Block* b = static_cast<Block*>(mem);
            b->next = blocks_;
            b->used = 0;
            blocks_ = b;
        }
        Cell* cells = reinterpret_cast<Cell*>(reinterpret_cast<unsigned char*>(blocks_) + kHeader);
        ++live_;
        return reinterpret_cast<T*>(cells[blocks_->used++].bytes);
    }

    // A value-initialised (zeroed) cell.
    T* take_zeroed() { return new (take()) T(); }

    // Gives a cell back to the free list; it is handed out again first.
    void give(T* p) {
        Cell* c = reinterpret_cast<Cell*>(p);
        c->next = free_;
        free_ = c;
    }

    // Frees every block: all cells of the area die at once.
    void release() {
        while (blocks_ != nullptr) {
            Block* next = blocks_->next;
            std::free(blocks_);
            blocks_ = next;
        }
        free_ = nullptr;
        live_ = 0;
    }

    // Cells carved from blocks since the last release (free ones included).
    std::size_t carved() const { return live_; }
    const char* name() const { return name_; }

private:
    const char* name_;
    Block* blocks_ = nullptr;
    Cell* free_ = nullptr;
    std::size_t live_ = 0;
};

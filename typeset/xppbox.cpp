/*
 * Allocates the boxes, child slots, line blocks and text of a layout from the current area, and
 * caches finished boxes by DAG node and size level. Each area allocation goes through allocBytes,
 * which adds its real size to stringbytes; the typed allocators then correct that to the 32-bit
 * record size. Cache entries live in symbolarea but point to boxes owned by the layout's area, so
 * the table must be cleared before boxes from a freed area could be looked up.
 * update_box_alloc_info closes one round of counting, adding it to the running totals and zeroing
 * the counters.
 */
#include "xppbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "lcb.h"

Area* CurrentArea = nullptr;

// Counts since the last report. stringbytes is the gross sum, box and PDBox bytes included; the
// report subtracts those two to get the rest.
int boxbytes = 0, pdboxbytes = 0, stringbytes = 0, n_iboxes = 0, n_nboxes = 0, n_lboxes = 0;
long total_boxbytes = 0, total_pdboxbytes = 0, total_stringbytes = 0;
// The default does nothing, so the reports can call it without a null test.
void (*xpp_debug_print)(const char* text) = [](const char*) {};

namespace {
// Record sizes of a 32-bit build, as the statistics report them.
constexpr int kBasicBytes = 20, kInternalBytes = 32, kNotationBytes = 32, kLeafBytes = 28;
constexpr int kPDBoxBytes = 12, kLineBytes = 44;

// The fallback to boxarea is stored in CurrentArea, so it stays in force until someone assigns
// another area.
Area* layout_area() {
    if (CurrentArea == nullptr) CurrentArea = &boxarea;
    return CurrentArea;
}

// Nothing here runs destructors for area records, so T must not own anything that needs one.
template <class T>
T* newRecord() {
    return new (allocBytes(sizeof(T))) T();
}
}  // namespace

void* allocBytes(std::size_t n) {
    // n bytes in whole words with one spare word, aligned for pointers.
    const std::size_t words = (n + 4) / 4 + 2;
    Word* w = WordAlloc(layout_area(), words);
    auto addr = reinterpret_cast<std::uintptr_t>(w);
    // Skipping one word reaches the 8-byte boundary. For n = 20 eight words are taken, so seven
    // remain, still more than the five needed.
    if (addr % 8 != 0) w += 1;
    stringbytes += static_cast<int>(n);
    return w;
}

PDBox* allocPDBoxes(std::size_t n) {
    pdboxbytes += static_cast<int>(kPDBoxBytes * n);
    auto* p = static_cast<PDBox*>(allocBytes(n * sizeof(PDBox)));
    for (std::size_t i = 0; i < n; ++i) new (p + i) PDBox();
    // Replaces the real size by the reported one: with 16-byte PDBoxes, three of them add 48 in
    // allocBytes and 36 - 48 = -12 here, a net 36.
    stringbytes += static_cast<int>(kPDBoxBytes * n) - static_cast<int>(n * sizeof(PDBox));
    return p;
}

// Line blocks have no counter of their own, so their 44 bytes each are reported among the string
// bytes.
LineBlock* allocLBentry() {
    auto* l = static_cast<LineBlock*>(allocBytes(sizeof(LineBlock)));
    stringbytes += kLineBytes - static_cast<int>(sizeof(LineBlock));
    return new (l) LineBlock();
}

// The type fixes which record is allocated, and the ibox, lbox and nbox casts rely on that, so a
// later change of type must stay within the same kind. XN_EMPTY (128) is neither leaf nor notation
// and gets an internal box.
XppBox* allocBox(std::uint32_t type, int level) {
    XppBox* b;
    int size;
    if (leafKind(type)) {
        b = newRecord<XppLBox>();
        size = kLeafBytes;
        ++n_lboxes;
    } else if (noteKind(type)) {
        b = newRecord<XppNBox>();
        size = kNotationBytes;
        ++n_nboxes;
    } else {
        b = newRecord<XppIBox>();
        size = kInternalBytes;
        ++n_iboxes;
    }
    // The statistics count the 32-bit record sizes, not this build's.
    stringbytes += size - static_cast<int>(leafKind(type)   ? sizeof(XppLBox)
                                           : noteKind(type) ? sizeof(XppNBox)
                                                            : sizeof(XppIBox));
    boxbytes += size;
    b->type = type;
    b->level = static_cast<std::uint8_t>(level);
    b->width = -1;
    b->height = -1;
    return b;
}

// Comes from the heap, so it outlives any area and is not counted in the statistics; release it
// with freePermNBox.
XppNBox* allocPermNBox(std::uint32_t type, int level) {
    auto* b = new (chkalloc(sizeof(XppNBox))) XppNBox();
    b->type = type;
    b->level = static_cast<std::uint8_t>(level);
    return b;
}

void freePermNBox(XppNBox* box) { std::free(box); }

// The box must be of the internal kind. Slots start with a null box, and a count of zero or less
// leaves a null array.
void allocSubBoxes(XppBox* box, int nops, int nnotes) {
    XppIBox* b = ibox(box);
    b->nops = nops;
    b->nnotes = nnotes;
    b->ops = nops > 0 ? allocPDBoxes(static_cast<std::size_t>(nops)) : nullptr;
    b->notes = nnotes > 0 ? allocPDBoxes(static_cast<std::size_t>(nnotes)) : nullptr;
}

void copyBoxDims(XppBox* dst, const XppBox* src) {
    dst->width = src->width;
    dst->height = src->height;
    dst->baseline = src->baseline;
}

char* allocText(const char* text, std::size_t n) {
    char* t = static_cast<char*>(allocBytes(n + 1));
    std::memcpy(t, text, n);
    t[n] = '\0';
    return t;
}

// ------------------------------------------------------------ the cache

namespace {
// 541 bucket heads to start with; the table doubles when its chains grow
// longer than two entries on average, so that results with many distinct
// sub-expressions keep constant-time lookups.
constexpr std::size_t kFirstBuckets = 541;
std::vector<FmtBoxEntry*> buckets(kFirstBuckets, nullptr);
std::size_t entries = 0;

// Hashes the address, not the contents: equal expressions at different addresses get separate
// entries. The result depends on n, so it must be recomputed after the table grows.
std::size_t bucketOf(const Word* dag, std::size_t n) {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(dag) % n);
}

void grow() {
    // 541 buckets become 1083, then 2167; the entries themselves are relinked, not moved, so
    // pointers to them stay valid.
    std::vector<FmtBoxEntry*> bigger(buckets.size() * 2 + 1, nullptr);
    // Chains keep their order: walk each from the tail end by collecting.
    std::vector<FmtBoxEntry*> chain;
    for (FmtBoxEntry* head : buckets) {
        chain.clear();
        for (FmtBoxEntry* e = head; e != nullptr; e = e->next) chain.push_back(e);
        // Pushing at the front from the tail backwards restores the old order. The chain is
        // collected first because relinking overwrites next.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            FmtBoxEntry* e = *it;
            if (e->key == nullptr) continue;  // removed: unreachable anyway
            std::size_t b = bucketOf(e->key, bigger.size());
            e->next = bigger[b];
            bigger[b] = e;
        }
    }
    buckets.swap(bigger);
}
}  // namespace

void ClearFmtBoxTab() {
    buckets.assign(kFirstBuckets, nullptr);
    entries = 0;
}

FmtBoxEntry* LookupFmtBox(const Word* dag) {
    for (FmtBoxEntry* e = buckets[bucketOf(dag, buckets.size())]; e != nullptr; e = e->next)
        if (e->key == dag) return e;
    return nullptr;
}

FmtBoxEntry* EnterFmtBox(const Word* dag) {
    if (FmtBoxEntry* e = LookupFmtBox(dag)) return e;
    // Must precede the bucket computation below, as growing changes the modulus. With 541 buckets
    // it first happens when 1083 entries exist and another is added.
    if (entries > 2 * buckets.size()) grow();
    auto* e = AreaNew<FmtBoxEntry>(&symbolarea);
    e->key = dag;
    std::size_t b = bucketOf(dag, buckets.size());
    e->next = buckets[b];
    buckets[b] = e;
    ++entries;
    return e;
}

// The entry stays linked with a null key, so the chain behind it remains reachable and entries is
// not reduced. Entering the same dag again makes a fresh entry.
void RemoveFmtBox(const Word* dag) {
    if (FmtBoxEntry* e = LookupFmtBox(dag)) e->key = nullptr;
}

// On a miss *prec is left untouched, so callers must test the returned box before using it.
XppBox* getFormattedBox(const Word* dag, int level, int* prec) {
    FmtBoxEntry* e = LookupFmtBox(dag);
    if (e == nullptr || level < 0 || level > 2) return nullptr;
    if (e->box[level] != nullptr) *prec = e->prec[level];
    return e->box[level];
}

void enterFormattedBox(const Word* dag, int level, XppBox** box, int prec) {
    if (level < 0 || level > 2) return;
    FmtBoxEntry* e = EnterFmtBox(dag);
    // The first box stored for a level wins; later calls change neither it nor its precedence.
    if (e->box[level] != nullptr) return;
    e->box[level] = *box;
    e->prec[level] = prec;
}

void removeFormattedBox(const Word* dag) { RemoveFmtBox(dag); }

// ------------------------------------------------------------ statistics

void update_box_alloc_info(XppResult*) {
    total_boxbytes += boxbytes;
    total_pdboxbytes += pdboxbytes;
    total_stringbytes += stringbytes - boxbytes - pdboxbytes;
    char text[256];
    std::snprintf(text, sizeof text, "Boxes: %d (%d bytes)\n  %d internal\n  %d notation\n  %d leaf\n",
                  n_iboxes + n_nboxes + n_lboxes, boxbytes, n_iboxes, n_nboxes, n_lboxes);
    xpp_debug_print(text);
    std::snprintf(text, sizeof text, "PD Boxes: %d (%d bytes)\n", pdboxbytes / kPDBoxBytes, pdboxbytes);
    xpp_debug_print(text);
    std::snprintf(text, sizeof text, "String Bytes: %d bytes\n", stringbytes - boxbytes - pdboxbytes);
    xpp_debug_print(text);
    std::snprintf(text, sizeof text, "Total Req'ts: %d bytes\n\n", stringbytes);
    xpp_debug_print(text);
    boxbytes = pdboxbytes = stringbytes = n_iboxes = n_nboxes = n_lboxes = 0;
}

void dump_sizes() {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Box sizes:\n  %d per basic box\n  %d per internal box\n  %d per notation box\n"
                  "  %d per leaf box\n",
                  kBasicBytes, kInternalBytes, kNotationBytes, kLeafBytes);
    xpp_debug_print(text);
    std::snprintf(text, sizeof text, "PDBox size:\n  %d per pdbox\n", kPDBoxBytes);
    xpp_debug_print(text);
    std::snprintf(text, sizeof text, "Line block size:\n  %d per line\n\n", kLineBytes);
    xpp_debug_print(text);
}

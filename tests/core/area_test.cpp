#include "area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

class AreaTest : public ::testing::Test {
protected:
    Area a;
    void SetUp() override { initarea(&a, 0, "test"); }
    void TearDown() override { freearea(&a); }
};

TEST_F(AreaTest, ChunkLimitAndBigBlocks) {
    Word* p = WordAlloc(&a, 254);
    EXPECT_NE(a.chunks, nullptr);
    EXPECT_EQ(a.bigblocks, nullptr);
    EXPECT_EQ(p, a.chunks + 1);
    Word* big = WordAlloc(&a, 255);
    ASSERT_NE(a.bigblocks, nullptr);
    EXPECT_EQ(big, a.bigblocks + 1);
    EXPECT_EQ(a.used, 254);  // the open chunk is not touched by a big block
}

TEST_F(AreaTest, TailOfChunkIsLostWhenTooSmall) {
    WordAlloc(&a, 100);
    WordAlloc(&a, 209);  // 509 - 309 = 200 left
    WordAlloc(&a, 100);  // 100 left
    Word* first = a.chunks;
    WordAlloc(&a, 200);  // does not fit: a new chunk
    EXPECT_NE(a.chunks, first);
    EXPECT_EQ(a.used, 200);
    freearea(&a);
    WordAlloc(&a, 200);
    WordAlloc(&a, 209);
    Word* chunk = a.chunks;
    WordAlloc(&a, 100);  // fits exactly
    EXPECT_EQ(a.chunks, chunk);
    EXPECT_EQ(a.used, 509);
}

TEST_F(AreaTest, AlignedAreaHandsOutEightByteAddresses) {
    Area al;
    initarea(&al, AREA_ALIGN8, "aligned");
    for (int n : {1, 3, 2, 7, 300, 5}) {
        Word* p = WordAlloc(&al, n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << n;
    }
    freearea(&al);
}

// The inline bump and the general path must agree word for word on an
// aligned area (padding and room test alike): a driver's record addresses,
// and so its output, must not depend on which of the two served a request.
TEST_F(AreaTest, AlignedBumpHandsOutWhatTheGeneralPathWould) {
    Area al;
    initarea(&al, AREA_ALIGN8, "aligned");
    const int sizes[] = {1, 2, 3, 4, 5, 7, 8, 13, 30, 64, 2, 1, 200, 9, 100, 254, 6, 1, 250, 3};
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        for (int n : sizes) {
            const std::int64_t room = areastorage.chunk_words - 1 - al.used;
            if (al.chunks == nullptr || room < n + 1) {  // a new chunk either way
                WordAlloc(&al, n);
                continue;
            }
            const Area before = al;
            Word* slow = WordAllocSlow(&al, n);
            const Area after_slow = al;
            al = before;
            Word* fast = WordAlloc(&al, n);
            ASSERT_EQ(fast, slow) << n;
            ASSERT_EQ(al.used, after_slow.used) << n;
            ASSERT_EQ(al.chunks, after_slow.chunks) << n;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fast) % 8, 0u) << n;
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
    freearea(&al);
}

TEST_F(AreaTest, FreeToMarkGivesBackAndZeroes) {
    WordAlloc(&a, 10);
    AreaMark m;
    setmark(&a, &m);
    std::int64_t before = NyraMemWords;
    Word* first = WordAlloc(&a, 250);  // fits the open chunk
    for (int i = 0; i < 250; ++i) first[i] = 0xdeadbeef;
    WordAlloc(&a, 200);  // new chunk
    WordAlloc(&a, 300);  // big block
    WordAlloc(&a, 250);  // new chunk
    EXPECT_GT(NyraMemWords, before);
    freetomark(&m);
    EXPECT_EQ(NyraMemWords, before);
    Word* again = WordAlloc(&a, 250);
    EXPECT_EQ(again, first);
    for (int i = 0; i < 250; ++i) ASSERT_EQ(again[i], 0u);
}

TEST_F(AreaTest, StaleMarkDoesNothing) {
    WordAlloc(&a, 10);
    AreaMark m;
    setmark(&a, &m);
    freearea(&a);
    WordAlloc(&a, 10);
    Word* chunk = a.chunks;
    freetomark(&m);
    EXPECT_EQ(a.chunks, chunk);
}

TEST_F(AreaTest, AccountingCountsHiddenWords) {
    std::int64_t before = NyraMemWords;
    WordAlloc(&a, 1);
    EXPECT_EQ(NyraMemWords - before, kChunkWords + 1);
    WordAlloc(&a, 1000);
    EXPECT_EQ(NyraMemWords - before, kChunkWords + 1 + 1002 + 1);
    EXPECT_GE(MaxNyraMemWords, NyraMemWords);
    freearea(&a);
    EXPECT_EQ(NyraMemWords, before);
}

// Which requests an area holds (chunks and big blocks, also on an aligned
// area), and an area taking over another's storage: the open chunk stays
// open, and freeing the one area gives back the words of both.
TEST_F(AreaTest, HoldsAndAdopt) {
    Area other, aligned;
    initarea(&other, 0, "other");
    initarea(&aligned, AREA_ALIGN8, "aligned");
    const std::int64_t before = NyraMemWords;
    std::vector<const Word*> mine, theirs;
    for (int n : {3, 254, 400, 200, 1, 300}) {
        mine.push_back(WordAlloc(&a, n));
        theirs.push_back(WordAlloc(&other, n));
        theirs.push_back(WordAlloc(&aligned, n + 1));
    }
    auto sorted = [](std::vector<const Word*> v) {
        std::sort(v.begin(), v.end(), [](const Word* x, const Word* y) {
            return reinterpret_cast<std::uintptr_t>(x) < reinterpret_cast<std::uintptr_t>(y);
        });
        return v;
    };
    std::vector<const Word*> all = mine;
    all.insert(all.end(), theirs.begin(), theirs.end());
    all = sorted(all);
    EXPECT_EQ(area_holds(&a, all.data(), all.size()), mine.size());
    EXPECT_EQ(area_holds(&other, all.data(), all.size()) + area_holds(&aligned, all.data(), all.size()),
              theirs.size());
    EXPECT_EQ(area_holds(&a, nullptr, 0), 0u);

    Word* open = a.chunks;
    const std::int32_t used = a.used;
    area_adopt(&a, &other);
    area_adopt(&a, &aligned);
    EXPECT_EQ(a.chunks, open);
    EXPECT_EQ(a.used, used);
    EXPECT_EQ(other.chunks, nullptr);
    EXPECT_EQ(other.bigblocks, nullptr);
    EXPECT_EQ(area_holds(&a, all.data(), all.size()), all.size());
    EXPECT_EQ(area_holds(&other, all.data(), all.size()), 0u);
    // The open chunk goes on serving requests after its room.
    EXPECT_EQ(WordAlloc(&a, 1), open + 1 + used);

    // An empty area takes the other's open chunk as its own.
    Area empty;
    initarea(&empty, 0, "empty");
    area_adopt(&empty, &a);
    EXPECT_EQ(empty.chunks, open);
    EXPECT_EQ(empty.used, used + 1);
    freearea(&empty);
    EXPECT_EQ(NyraMemWords, before);
}

TEST(ArenaTest, ReferencesRoundTripAndNullIsZero) {
    Word* p = getmem(4);
    EXPECT_EQ(dagptr(dagref(p)), p);
    EXPECT_EQ(dagref(p) % 4, 0u);
    EXPECT_EQ(dagref(nullptr), 0u);
    EXPECT_EQ(dagptr(0), nullptr);
    freemem(p);
}

TEST(HelpersTest, IsNL) {
    for (int c = -128; c < 128; ++c) EXPECT_EQ(isNL(c), (c == '\n' || c == '\r') ? 1 : 0) << c;
}

TEST(ArenaTest, LargeBlocksOfNearbySizesReuseSpace) {
    Word* p = arena_alloc(2100);
    Word* blocker = arena_alloc(10);  // keeps p off the top of the arena
    arena_free(p);
    Word* q = arena_alloc(2300);
    EXPECT_EQ(q, p);
    for (int i = 0; i < 2300; ++i) ASSERT_EQ(q[i], 0u);
    arena_free(q);
    arena_free(blocker);
}

// Blocks handed out at the top of the arena again after the top came back
// down, whole or in part over words used before, come zeroed.
TEST(ArenaTest, BlocksAtTheTopAreZeroedWhereUsedBefore) {
    Word* p = arena_alloc(300);
    for (int i = 0; i < 300; ++i) p[i] = 0xdeadbeefu;
    arena_free(p);  // the newest block: the top comes back down
    Word* q = arena_alloc(500);  // over p's words and beyond them
    ASSERT_EQ(q, p);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(q[i], 0u) << i;
    for (int i = 0; i < 500; ++i) q[i] = 0xdeadbeefu;
    arena_free(q);
    Word* r = arena_alloc(100);  // inside q's words
    ASSERT_EQ(r, p);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r[i], 0u) << i;
    arena_free(r);
}

// Work that fills the whole range with blocks of one size and then gives
// them back leaves the range usable for requests of every size, also while
// a block it kept stands at the top: before, the freed blocks could only
// serve their own size, and any larger request failed for the rest of the
// run.
TEST(ArenaTest, RangeFilledAndGivenBackServesOtherSizesAgain) {
    constexpr std::size_t kWords = (std::size_t{1} << 22) - 1;  // 16 MiB blocks with their size word
    std::vector<Word*> blocks;
    while (Word* p = arena_alloc_unzeroed(kWords)) blocks.push_back(p);
    ASSERT_GT(blocks.size(), 200u);
    Word* kept = blocks.back();  // the newest block stays: the top cannot come down
    blocks.pop_back();
    for (Word* p : blocks) arena_free(p);

    Word* larger = arena_alloc(3 * kWords);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger[3 * kWords - 1], 0u);
    Word* small = arena_alloc(10);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small + 10 <= larger || small >= larger + 3 * kWords);
    arena_free(small);
    arena_free(larger);
    arena_free(kept);

    // All of the range is there again.
    std::vector<Word*> refill;
    while (Word* p = arena_alloc_unzeroed(kWords)) refill.push_back(p);
    for (Word* p : refill) arena_free(p);
    EXPECT_GE(refill.size(), blocks.size() + 1);
}

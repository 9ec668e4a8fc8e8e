// The lister's run-time: storage manager, integers, hash tables, names and
// the start-up tables.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "lister_fixture.h"

namespace lister {

using RuntimeTest = ListerTest;

TEST_F(RuntimeTest, FiveWordRequestFromEmptyManagerPreSplitsOneChunk) {
    storage_reset();
    DAG p = get_space(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(storage_counts().chunks, 1);
    EXPECT_EQ(storage_counts().system_words, 16381);
    EXPECT_EQ(free_blocks(5), 129u);
    // The next requests of that size are the pre-split blocks, in address order.
    DAG q = get_space(5);
    EXPECT_EQ(q, p + 5);
    EXPECT_EQ(free_blocks(5), 128u);
    EXPECT_EQ(storage_counts().chunks, 1);
}

TEST_F(RuntimeTest, PreSplittingStopsWhereTheRestIsTooSmall) {
    storage_reset();
    DAG p = get_space(13);
    release(p, 13);
    EXPECT_EQ(get_space(5), p);  // 13 words: 5 returned, one 5-word block, 3 words left
    EXPECT_EQ(free_blocks(5), 1u);
    EXPECT_EQ(free_blocks(3), 1u);
    EXPECT_EQ(get_space(3), p + 10);
}

TEST_F(RuntimeTest, FreedBlocksAreReusedFromTheirLists) {
    DAG a = get_space(3);
    release(a, 3);
    EXPECT_EQ(get_space(3), a);
    DAG big = get_space(200);
    release(big, 200);
    EXPECT_EQ(get_space(200), big);  // exact fit from the class list
    // A block one or two words larger is passed over: its rest could not be a block.
    DAG b = get_space(50);
    release(b, 50);
    EXPECT_NE(get_space(49), b);
    // A block larger than the class list's first one is linked in second.
    DAG c = get_space(60);
    release(c, 60);
    EXPECT_EQ(get_space(40), b);  // the first that is larger by more than 2
    EXPECT_EQ(get_space(55), c);
}

TEST_F(RuntimeTest, AreasTakeTheirChunksFromTheStorageManager) {
    use_for_areas();
    Area a;
    initarea(&a, 0, "test");
    EXPECT_EQ(a.used, 511);  // no chunk open
    Word* w = WordAlloc(&a, 10);
    DAG chunk = a.chunks - 1;  // behind the hidden header
    EXPECT_EQ(chunk[0], MEMBLOCK | 512u);
    EXPECT_EQ(w, a.chunks + 1);
    for (int k = 0; k < 51; ++k) WordAlloc(&a, 10);  // past 510 data words: a second chunk
    EXPECT_NE(a.chunks - 1, chunk);
    WordAlloc(&a, 255);
    EXPECT_EQ(a.bigblocks, nullptr);
    WordAlloc(&a, 256);
    ASSERT_NE(a.bigblocks, nullptr);
    EXPECT_EQ((a.bigblocks - 1)[0], MEMBLOCK | 259u);
    freearea(&a);
    EXPECT_EQ(get_space(512), chunk);  // given back to the free lists
    areastorage = AreaStorage{};
}

TEST_F(RuntimeTest, TooLargeObjectIsFatal) {
    EXPECT_EQ(FATAL_CAUSE(get_space(131072)), "object too large");
    EXPECT_NE(get_space(131071), nullptr);
}

TEST_F(RuntimeTest, AppendingThousandElementsCopiesTwentyTimes) {
    DAG seq = make_node(EXPSEQ, {});
    int copies = 0;
    for (int i = 0; i < 1000; ++i) {
        DAG next = Append2(seq, Newint(i));
        if (next != seq) ++copies;
        seq = next;
    }
    EXPECT_EQ(copies, 20);
    ASSERT_EQ(length_of(seq), 1001u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(intvalue(fld(seq, static_cast<Word>(i + 1))), i);
}

TEST_F(RuntimeTest, GrowingSequenceLeavesNoTrustedTailWhenPushedOut) {
    // Six other sequences grown after it push it out of the growing ones; its
    // next append copies it instead of trusting the word after it.
    DAG seq = make_node(EXPSEQ, {1, 2, 3, 4, 5, 6, 7});
    seq = Append2(seq, 8);
    EXPECT_TRUE(is_growing(seq));
    for (int k = 0; k < 6; ++k) Append2(make_node(EXPSEQ, {1, 2, 3, 4, 5, 6, 7}), 8);
    EXPECT_FALSE(is_growing(seq));
    DAG next = Append3(seq, 9, 10);
    EXPECT_NE(next, seq);
    ASSERT_EQ(length_of(next), 11u);
    for (Word k = 1; k <= 10; ++k) EXPECT_EQ(next[k], k);
}

TEST_F(RuntimeTest, SharedSmallIntegers) {
    EXPECT_EQ(Newint(139), cons[139]);
    EXPECT_EQ(Newint(-140), Newint(-140));
    EXPECT_EQ(Newint(0), cons0);
    EXPECT_NE(Newint(140), Newint(140));
    EXPECT_NE(Newint(-141), Newint(-141));
    DAG m = Newint(INT_MIN);
    ASSERT_EQ(length_of(m), 4u);
    EXPECT_EQ(type_of(m), INTNEG);
    EXPECT_EQ(m[1], 3648u);
    EXPECT_EQ(m[2], 4748u);
    EXPECT_EQ(m[3], 21u);
}

TEST_F(RuntimeTest, IntvalueLimits) {
    struct Case {
        Word type;
        std::vector<Word> digits;
        bool ok;
        std::int32_t value;
    };
    const Case cases[] = {
        {INTPOS, {3647, 4748, 21}, true, INT_MAX},
        {INTPOS, {3648, 4748, 21}, false, 0},
        {INTNEG, {3648, 4748, 21}, true, INT_MIN},
        {INTNEG, {3649, 4748, 21}, false, 0},
        {INTPOS, {0, 4749, 21}, false, 0},
        {INTPOS, {9999, 9999}, true, 99999999},
        {INTNEG, {12}, true, -12},
        {INTPOS, {1, 1, 1, 1}, false, 0},   // five words
        {INTPOS, {10000}, false, 0},        // not a base-10000 digit
    };
    for (const Case& c : cases) {
        DAG n = make_zeroed(static_cast<Word>(c.digits.size() + 1), c.type);
        for (std::size_t k = 0; k < c.digits.size(); ++k) n[k + 1] = c.digits[k];
        std::int32_t got = 0;
        const std::string cause = FATAL_CAUSE(got = intvalue(n));
        if (c.ok) {
            EXPECT_EQ(cause, "") << c.digits[0];
            EXPECT_EQ(got, c.value);
        } else {
            EXPECT_EQ(cause, "integer too large in context") << c.digits[0];
        }
    }
    EXPECT_EQ(FATAL_CAUSE(intvalue(ininame[0])), "integer too large in context");
}

TEST_F(RuntimeTest, HashTablesIndexByRemainder) {
    EXPECT_EQ(bucket_of(0, 140), 1u);
    EXPECT_EQ(bucket_of(138, 140), 139u);
    EXPECT_EQ(bucket_of(139, 140), 1u);
    EXPECT_EQ(bucket_of(0xffffffffu, 140), 0xffffffffu % 139 + 1);

    DAG t = new_hashtab(140);
    hashinsert(5, 100, t);
    hashinsert(5, 200, t);  // added after the first: search finds the first
    EXPECT_EQ(search(5, t)[1], 100u);
    EXPECT_EQ(search(6, t), nullptr);
    DAG chain = fld(t, bucket_of(5, 140));
    EXPECT_EQ(chain[3], 5u);
    EXPECT_EQ(chain[4], 200u);

    DAG a = new_hashtab(252);
    hashinsert(7, 1, a);
    hashinsert(7, 2, a);  // tables of 252 words overwrite
    EXPECT_EQ(search(7, a)[1], 2u);
    EXPECT_EQ(fld(a, bucket_of(7, 252))[3], 0u);
}

TEST_F(RuntimeTest, ChainsGrowAndKeepEveryPair) {
    DAG t = new_hashtab(2);  // one bucket
    for (Word k = 1; k <= 500; ++k) hashinsert(k, k * 10, t);
    for (Word k = 1; k <= 500; ++k) {
        Word* pair = search(k, t);
        ASSERT_NE(pair, nullptr) << k;
        EXPECT_EQ(pair[1], k * 10);
    }
    clearhash(t);
    EXPECT_EQ(search(1, t), nullptr);
}

TEST_F(RuntimeTest, HashstringMultiplier) {
    EXPECT_EQ(hashstring(""), 1u);
    EXPECT_EQ(hashstring("a"), 1664525u + 'a');
    EXPECT_EQ(hashstring("ab"), (1664525u + 'a') * 1664525u + 'b');
    // Characters count as signed bytes.
    EXPECT_EQ(hashstring("\xff"), 1664525u - 1u);
}

TEST_F(RuntimeTest, NamesAreUniqueAndBounded) {
    DAG x = naminstall("x");
    EXPECT_EQ(naminstall("x"), x);
    EXPECT_EQ(length_of(x), 3u);
    EXPECT_EQ(length_of(naminstall("abcd")), 4u);
    EXPECT_EQ(dagptr(srchname("x")[1]), x);
    EXPECT_EQ(srchname("never installed"), nullptr);
    const std::string n499(499, 'n'), n500(500, 'n');
    EXPECT_EQ(std::strlen(name_text(naminstall(n499.c_str()))), 499u);
    EXPECT_EQ(FATAL_CAUSE(naminstall(n500.c_str())), "name too long");
    // Many names stay found at once.
    for (int i = 0; i < 20000; ++i) naminstall(("v" + std::to_string(i)).c_str());
    EXPECT_EQ(std::string(name_text(findname("v12345"))), "v12345");
}

TEST_F(RuntimeTest, StartUpTables) {
    EXPECT_STREQ(inistrings[44], "unknown");
    EXPECT_STREQ(inistrings[45], "ERROR");
    EXPECT_STREQ(inistrings[64], "diff");
    EXPECT_STREQ(inistrings[80], "evalf/hypergeom");
    EXPECT_STREQ(inistrings[116], "readlib");
    EXPECT_STREQ(inistrings[139], "writeto");
    EXPECT_STREQ(tystrings[38], "complex");
    EXPECT_STREQ(systrings[0], "@");
    EXPECT_STREQ(systrings[4], "trace");
    EXPECT_STREQ(systrings[157], "ztrans");
    for (const char* s : systrings) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(predefined_index(s), -1) << s;  // no library name hides a predefined one
    }

    // Built-in procedures carry their index as body; some remember.
    DAG diff = name_value(ininame[64]);
    ASSERT_EQ(type_of(diff), PROC);
    EXPECT_EQ(intvalue(fld(diff, 5)), 64);
    EXPECT_EQ(length_of(fld(diff, 3)), 3u);
    DAG abs = name_value(ininame[49]);
    EXPECT_EQ(length_of(fld(abs, 3)), 2u);
    EXPECT_STREQ(name_text(fld(fld(abs, 3), 1)), "builtin");
    EXPECT_EQ(name_value(ininame[44]), nullptr);
    EXPECT_EQ(name_value(ininame[10]), null_);

    DAG ln = findname("ln");
    ASSERT_NE(ln, nullptr);
    DAG call = name_value(ln);
    ASSERT_EQ(type_of(call), FUNCTION);
    EXPECT_EQ(fld(call, 1), ininame[116]);
    EXPECT_EQ(fld(fld(fld(call, 2), 1), 1), ln);

    EXPECT_STREQ(name_text(name_value(findname("integrate"))), "int");
    EXPECT_EQ(length_of(name_value(findname("constants"))), 8u);
    EXPECT_STREQ(name_text(startup_libname), "/usr/local/orvek/lib");
}

class LibraryPathTest : public ListerTest {
    const char* libpath() const override { return "/a/lib,/b/lib"; }
};

TEST_F(LibraryPathTest, CommasGiveSequenceOfDirectories) {
    DAG lib = name_value(findname("libname"));
    ASSERT_EQ(type_of(lib), EXPSEQ);
    ASSERT_EQ(length_of(lib), 3u);
    EXPECT_STREQ(name_text(fld(lib, 1)), "/a/lib");
    EXPECT_STREQ(name_text(fld(lib, 2)), "/b/lib");
}

}  // namespace lister

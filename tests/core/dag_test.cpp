/*
 * Checks the node store from the bottom up: integers, node constructors, names, hash tables,
 * copying, searches and the permanent constants. Nodes are compared as raw words or by address,
 * since both the header layout and the sharing of nodes are part of what is promised. All tests
 * work in the global dagarea, which the fixture empties before each one, so no node pointer may be
 * carried from one test to the next. Tests that free dagarea themselves must call resettables
 * again before they use names.
 */
#include "dag.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

class DagTest : public ::testing::Test {
protected:
    // The order matters: the name table and the predefined names live in dagarea, so emptying it
    // after the reset would leave nametab and ininame pointing at freed words.
    void SetUp() override {
        freearea(&dagarea);
        resettables();
    }
};

// The header is included, because length_of counts it: the integer 7 gives two words, 0x40002 and
// 7.
std::vector<Word> words(const Word* p) { return {p, p + length_of(p)}; }

}  // namespace

// Digits are in base 10000 with the lowest first, so 12345 is stored as 2345, 1. The header holds
// the length in its low 17 bits and the type above them: 0x40003 is a positive integer of three
// words, 0x20003 a negative one. The sign is only in the type, and zero counts as positive.
TEST_F(DagTest, NewintDigitsAndSigns) {
    struct Case {
        std::int32_t v;
        std::vector<Word> expect;
    } cases[] = {
        {0, {0x40002, 0}},         {1, {0x40002, 1}},
        {-1, {0x20002, 1}},        {12345, {0x40003, 2345, 1}},
        {-10000, {0x20003, 0, 1}}, {99999999, {0x40003, 9999, 9999}},
    };
    for (const auto& c : cases) EXPECT_EQ(words(Newint(c.v)), c.expect) << c.v;
}

// Zero has no decimal digits and no negative form, so complint must give back the same node. For a
// rational the sign is that of the numerator; absalg replaces the numerator and goes on sharing
// the denominator.
TEST_F(DagTest, IntegerHelpers) {
    EXPECT_EQ(ilength(Newint(12345)), 5u);
    EXPECT_EQ(ilength(Newint(7)), 1u);
    EXPECT_EQ(ilength(Newint(0)), 0u);
    DAG zero = Newint(0);
    EXPECT_EQ(complint(zero), zero);
    DAG m5 = complint(Newint(5));
    EXPECT_EQ(words(m5), (std::vector<Word>{0x20002, 5}));
    DAG r = New3(RATIONAL, Newint(-3), Newint(4));
    EXPECT_EQ(consneg(r), 1);
    DAG a = absalg(r);
    EXPECT_EQ(type_of(fld(a, 1)), INTPOS);
    EXPECT_EQ(fld(a, 2), fld(r, 2));
}

// The length bits of the type argument are replaced by the real length and the bit above the type
// field is dropped, so a header with stray bits can be passed in. Newl4 takes the length first and
// zeroes the fields it is not given.
TEST_F(DagTest, ConstructorsKeepOnlyTypeBits) {
    DAG p = New3(SUM | 0x800000 | 0x7, cons0 ? cons0 : Newint(0), 5);
    EXPECT_EQ(p[0], SUM + 3);
    DAG q = Newl4(6, LIST, 1, 2);
    EXPECT_EQ(words(q), (std::vector<Word>{LIST + 6, 1, 2, 0, 0, 0}));
}

// A NAME has a header, a value word and then its text with the NUL. "abc" fills one word with its
// NUL, giving length 3; "abcd" needs a fifth byte, so a second word and length 4.
TEST_F(DagTest, NamesAreUniqueAndSizedForTheirNul) {
    DAG abc = naminstall("abc");
    EXPECT_EQ(naminstall("abc"), abc);
    EXPECT_EQ(length_of(abc), 3u);
    EXPECT_EQ(length_of(naminstall("abcd")), 4u);
    EXPECT_STREQ(name_text(abc), "abc");
    EXPECT_EQ(name_value(abc), nullptr);
}

TEST_F(DagTest, PredefinedNamesInTheirOrder) {
    EXPECT_EQ(std::string(inistrings[kPredefinedNames]), "");
    struct {
        int index;
        const char* text;
    } cases[] = {{0, "\""},      {2, "\"\"\""},  {5, "Digits"}, {11, "O"},       {18, "angle"},
                 {20, "arrow"},  {26, "factorial"}, {27, "false"}, {41, "operator"}, {48, "true"},
                 {73, "$"},      {129, "seq"},   {151, "writeto"}};
    for (auto c : cases) {
        EXPECT_STREQ(name_text(ininame[c.index]), c.text) << c.index;
        EXPECT_EQ(naminstall(c.text), ininame[c.index]);
        EXPECT_TRUE(is_predefined(ininame[c.index], c.index));
    }
    // Counted after the look-ups above, so a second entry made by naminstall for a known name
    // would show here.
    Word n = hashcount(nametab);
    EXPECT_EQ(n, 152u);
}

// The hash starts at 1 and for each character is multiplied by 1027 before the character is added:
// "a" gives 1027 + 97 = 1124.
TEST_F(DagTest, HashstringValues) {
    EXPECT_EQ(hashstring(""), 1u);
    EXPECT_EQ(hashstring("a"), 1124u);
    EXPECT_EQ(hashstring("ab"), 1124u * 1027u + 98u);
    // Characters are signed: a byte of 0xff adds -1.
    EXPECT_EQ(hashstring("\xff"), 1026u);
}

TEST_F(DagTest, ChainsGrowBeforeTheLastPairIsUsed) {
    DAG t = Newl2(129, HASHTAB);
    // Keys 16 apart by 2k >> 4 land in one bucket: use key multiples of 1024.
    std::vector<Word> lens;
    for (Word i = 1; i <= 8; ++i) {
        hashinsert(i * 1024, i, t);
        lens.push_back(length_of(fld(t, hash_bucket(1024, 129))));
    }
    // A chain of 7 words has room for three pairs but takes two, so the third key makes it grow to
    // 17. That has eight pairs, of which seven are used, and the eighth key brings it to 29. The
    // spare pair leaves a zero key behind the last entry.
    EXPECT_EQ(lens, (std::vector<Word>{7, 7, 17, 17, 17, 17, 17, 29}));
    for (Word i = 1; i <= 8; ++i) {
        Word* pair = search(i * 1024, t);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair[1], i);
    }
    EXPECT_EQ(search(9 * 1024, t), nullptr);
}

// The table length decides what a repeated key does: 129 words replace the value, 60 words keep
// both pairs. After hashdelete the value 2 is left, so one call removes one pair, the older.
TEST_F(DagTest, ReplaceOnlyInIdentityTables) {
    DAG t = Newl2(129, HASHTAB);
    hashinsert(64, 1, t);
    hashinsert(64, 2, t);
    EXPECT_EQ(hashcount(t), 1u);
    EXPECT_EQ(search(64, t)[1], 2u);
    DAG n = Newl2(60, HASHTAB);
    hashinsert(64, 1, n);
    hashinsert(64, 2, n);
    EXPECT_EQ(hashcount(n), 2u);
    hashdelete(64, n);
    EXPECT_EQ(hashcount(n), 1u);
    EXPECT_EQ(search(64, n)[1], 2u);
}

// The two uses of x must become one new node, not two, and its value must move along with it. A
// null source gives null, which is why failure needs its own value COPY_FAILED; one node that
// cannot be copied, here ENDINPUT, fails the whole copy.
TEST_F(DagTest, CopyDAGKeepsSharingAndCopiesNameValues) {
    Area dest;
    initarea(&dest, 0, "dest");
    DAG x = naminstall("x");
    x[1] = dagref(Newint(7));
    DAG f = New3(FUNCTION, naminstall("f"), New3(EXPSEQ, x, x));
    DAG c = CopyDAG(f, &dest);
    ASSERT_NE(c, COPY_FAILED);
    DAG args = fld(c, 2);
    EXPECT_NE(fld(args, 1), x);
    EXPECT_EQ(fld(args, 1), fld(args, 2));
    EXPECT_EQ(words(name_value(fld(args, 1))), (std::vector<Word>{0x40002, 7}));
    EXPECT_EQ(CopyDAG(nullptr, &dest), nullptr);
    DAG bad = New2(LIST, New1(ENDINPUT));
    EXPECT_EQ(CopyDAG(bad, &dest), COPY_FAILED);
    freearea(&dest);
}

// Keys are node references, so a copied key has a new address and usually belongs in another
// bucket. Entries copied in place would be present but not found by search.
TEST_F(DagTest, CopyDAGRebuildsTableEntriesUnderTheirNewKeys) {
    Area dest;
    initarea(&dest, 0, "dest");
    DAG entries = Newl2(129, HASHTAB);
    DAG k1 = New2(EXPSEQ, Newint(1)), k2 = New2(EXPSEQ, naminstall("a"));
    hashinsert(dagref(k1), Newint(10), entries);
    hashinsert(dagref(k2), Newint(20), entries);
    DAG table = New4(TABLE, null ? null : New1(EXPSEQ), ininame[NM_FALSE], entries);
    DAG c = CopyDAG(table, &dest);
    freearea(&dagarea);  // the source is gone; the copy must not refer to it
    resettables();
    DAG ct = fld(c, 3);
    EXPECT_EQ(hashcount(ct), 2u);
    // The order of the entries depends on addresses, so the loop checks only that each key is
    // found. This works because each LIST holds the key node itself, not an equal copy.
    DAG keys = indices(c, -1);
    ASSERT_EQ(length_of(keys), 3u);
    for (Word i = 1; i < 3; ++i) {
        DAG key = fld(fld(keys, i), 1);  // LIST of the key sequence
        Word* pair = search(dagref(key), ct);
        ASSERT_NE(pair, nullptr);
    }
    freearea(&dest);
}

// copyshrink takes the word index where the pair starts, so 1 drops a and its coefficient. Append3
// putting 5 at word 7 also shows that enlarge did not lengthen s itself.
TEST_F(DagTest, CopyShrinkRemovesOnePair) {
    DAG a = naminstall("a"), b = naminstall("b"), c = naminstall("c");
    DAG s = New7(SUM, a, Newint(1), b, Newint(2), c, Newint(3));
    DAG t = copyshrink(s, 1);
    EXPECT_EQ(length_of(t), 5u);
    EXPECT_EQ(type_of(t), SUM);
    EXPECT_EQ(fld(t, 1), b);
    EXPECT_EQ(fld(t, 3), c);
    DAG g = enlarge(s, 2);
    EXPECT_EQ(length_of(g), 9u);
    EXPECT_EQ(g[7], 0u);
    DAG ap = Append3(s, 5, 6);
    EXPECT_EQ(ap[7], 5u);
    EXPECT_EQ(ap[8], 6u);
}

// Each Newint(2) is a new node, so an equal number at another address does not match. A sum is
// sought by its pairs: b and two stand side by side in s. member gives the word index of the
// match, not just yes or no.
TEST_F(DagTest, HasComparesAddresses) {
    DAG a = naminstall("a"), b = naminstall("b");
    DAG one = Newint(1), two = Newint(2);
    DAG s = New5(SUM, a, one, b, two);
    EXPECT_EQ(has(s, New3(SUM, b, two)), 1);
    EXPECT_EQ(has(s, New3(SUM, b, Newint(2))), 0);
    DAG x = naminstall("x"), e = Newint(2);
    DAG p = New3(PROD, x, e);
    EXPECT_EQ(has(p, e), 1);
    EXPECT_EQ(has(p, Newint(2)), 0);
    EXPECT_EQ(numboccur(New3(EXPSEQ, x, x), x), 2);
    EXPECT_EQ(member(New3(EXPSEQ, a, b), b), 2);
    EXPECT_EQ(hasany(s, New3(EXPSEQ, x, b)), 1);
}

// The deep cases would overflow the stack of a plain recursive walk, and the shared ones would not
// end if each path were followed. Counts are still per path: 20 levels give 2^20, a sequence
// naming x twice doubles 2^10 to 2 << 10, and 2000 levels must stop at INT_MAX instead of
// wrapping.
TEST_F(DagTest, SearchesOfDeepAndSharedDAGs) {
    DAG x = naminstall("x"), y = naminstall("y"), one = Newint(1);
    // A sum inside a sum 100,000 deep, x at the bottom.
    DAG deep = x;
    for (int i = 0; i < 100000; ++i) deep = New3(SUM, deep, one);
    // Both fields of every level lead to the level below: 2^k paths.
    auto shared = [&](int k) {
        DAG d = x;
        for (int i = 0; i < k; ++i) d = New3(EQUATION, d, d);
        return d;
    };
    struct Case {
        const char* what;
        DAG p, x;
        int has, count;
    } cases[] = {
        {"deep, present", deep, x, 1, 1},
        {"deep, absent", deep, y, 0, 0},
        {"deep, coefficient", deep, one, 1, 100000},
        {"shared, counted per path", shared(20), x, 1, 1 << 20},
        {"shared, count saturates", shared(2000), x, 1, INT_MAX},
        {"shared, absent", shared(2000), y, 0, 0},
        {"sequence of sought nodes", shared(10), New3(EXPSEQ, x, x), 1, 2 << 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasany(c.p, c.x), c.has) << c.what;
        EXPECT_EQ(numboccur(c.p, c.x), c.count) << c.what;
    }
}

// The constants must lie outside dagarea, together with all they refer to, such as the name O
// inside order1.
TEST_F(DagTest, ConstantsArePermanentAtEveryLevel) {
    make_constants();
    EXPECT_EQ(words(null), (std::vector<Word>{0x2a0001}));
    freearea(&dagarea);  // every parse request does this
    resettables();
    DAG head = fld(order1, 1);
    EXPECT_STREQ(name_text(head), "O");
    DAG args = fld(order1, 2);
    EXPECT_EQ(fld(args, 1), cons1);
    EXPECT_EQ(words(cons1), (std::vector<Word>{0x40002, 1}));
}

// A reset repeats what installing the predefined names one by one into a
// fresh table does: the same nodes at the same addresses, the same chains.
TEST_F(DagTest, ResetMakesTheTableThatInstallingTheNamesMakes) {
    struct Snapshot {
        std::vector<Word> names;                // address of each predefined name
        std::vector<std::vector<Word>> chains;  // each bucket's chain, 0 where none
        std::vector<std::vector<Word>> name_words;
        Word table = 0;
    };
    auto take = [] {
        Snapshot s;
        s.table = dagref(nametab);
        for (Word b = 1; b < length_of(nametab); ++b) {
            DAG chain = fld(nametab, b);
            // An empty bucket has no node to read, so it is recorded as the single word 0, the
            // reference of null.
            s.chains.push_back(chain == nullptr ? std::vector<Word>{dagref(chain)} : words(chain));
        }
        for (int i = 0; i < kPredefinedNames; ++i) {
            s.names.push_back(dagref(ininame[i]));
            s.name_words.push_back(words(ininame[i]));
        }
        return s;
    };
    freearea(&dagarea);
    resettables();
    const Snapshot reset = take();
    // Both runs start from an emptied area, which makes their addresses comparable. The table must
    // be made before the names, and the names in index order, or the nodes would land elsewhere.
    freearea(&dagarea);
    nametab = Newl2(60, HASHTAB);
    for (int i = 0; i < kPredefinedNames; ++i) ininame[i] = naminstall(inistrings[i]);
    const Snapshot installed = take();
    EXPECT_EQ(reset.table, installed.table);
    EXPECT_EQ(reset.names, installed.names);
    EXPECT_EQ(reset.chains, installed.chains);
    EXPECT_EQ(reset.name_words, installed.name_words);
    // The names are found, and a new name after a reset goes into its chain.
    freearea(&dagarea);
    resettables();
    for (int i = 0; i < kPredefinedNames; ++i) EXPECT_EQ(naminstall(inistrings[i]), ininame[i]) << inistrings[i];
    DAG fresh = naminstall("fresh_name");
    EXPECT_EQ(naminstall("fresh_name"), fresh);
}

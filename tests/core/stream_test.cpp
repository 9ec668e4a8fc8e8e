#include "stream.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/stream_messages.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Words = std::vector<Word>;

// A pipe whose ends are closed when the test ends.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        r = fds[0];
        w = fds[1];
    }
    ~Pipe() {
        if (r >= 0) close(r);
        if (w >= 0) close(w);
    }
    void close_write() {
        close(w);
        w = -1;
    }
    std::size_t pending() const {
        int n = 0;
        ioctl(r, FIONREAD, &n);
        return static_cast<std::size_t>(n);
    }
    Bytes drain() const {
        Bytes out(pending());
        if (!out.empty() && read(r, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
            std::abort();
        return out;
    }
};

Bytes be_bytes(const Words& words) {
    Bytes out;
    for (Word w : words)
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(w >> s));
    return out;
}

Words be_words(const Bytes& bytes) {
    Words out;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        out.push_back(Word{bytes[i]} << 24 | Word{bytes[i + 1]} << 16 | Word{bytes[i + 2]} << 8 |
                      bytes[i + 3]);
    return out;
}

Bytes encode(const Word* d) {
    Pipe p;
    put_message(p.w, d);
    return p.drain();
}

// The bytes go through a real pipe into get.
DAG decode(const Bytes& bytes) {
    Pipe p;
    if (write(p.w, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    p.close_write();
    return get_message(p.r);
}

DAG decode_words(const Words& words) { return decode(be_bytes(words)); }

std::string error_of(const Words& words) {
    try {
        decode_words(words);
    } catch (const UserError& e) {
        return e.what();
    }
    return "(no error)";
}

DAG name(const char* text) { return naminstall(text); }
DAG seq(std::initializer_list<Fld> elems) {
    DAG s = Newl2(static_cast<Word>(elems.size() + 1), EXPSEQ);
    Word i = 1;
    for (Fld f : elems) s[i++] = f.w;
    return s;
}

// A big integer from its base-10000 digits, least significant first.
DAG bigint(Word type, const Words& digits) {
    DAG p = Newl2(static_cast<Word>(digits.size() + 1), type);
    for (std::size_t i = 0; i < digits.size(); ++i) p[i + 1] = digits[i];
    return p;
}

DAG table_of(const std::vector<std::pair<DAG, DAG>>& entries) {
    DAG h = Newl2(129, HASHTAB);
    for (auto [k, v] : entries) hashinsert(dagref(k), v, h);
    return New4(TABLE, null, ininame[NM_FALSE], h);
}

// Structural equality: names by spelling (values only where `values`),
// tables by their entries, everything else word by word and field by field.
bool same(const Word* a, const Word* b, bool values = false);

bool same_tables(const Word* a, const Word* b) {
    if (length_of(a) != length_of(b) || hashcount(a) != hashcount(b)) return false;
    for (Word i = 1; i < length_of(a); ++i) {
        DAG chain = fld(a, i);
        for (Word k = 1; chain && k + 1 < length_of(chain) && chain[k] != 0; k += 2) {
            bool found = false;
            for (Word j = 1; j < length_of(b) && !found; ++j) {
                DAG other = fld(b, j);
                for (Word m = 1; other && m + 1 < length_of(other) && other[m] != 0; m += 2)
                    if (same(dagptr(chain[k]), dagptr(other[m])) &&
                        same(dagptr(chain[k + 1]), dagptr(other[m + 1])))
                        found = true;
            }
            if (!found) return false;
        }
    }
    return true;
}

bool same(const Word* a, const Word* b, bool values) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a[0] != b[0]) return false;
    Word len = length_of(a);
    switch (type_of(a)) {
        case INTNEG:
        case INTPOS:
        case LOCAL:
        case PARAM:
            return std::memcmp(a, b, len * 4) == 0;
        case NAME:
            return std::strcmp(name_text(a), name_text(b)) == 0 &&
                   (!values || same(name_value(a), name_value(b)));
        case HASHTAB:
            return same_tables(a, b);
        case SERIES:
            for (Word i = 1; i < len; ++i)
                if (i >= 3 && i % 2 == 1 ? a[i] != b[i] : !same(fld(a, i), fld(b, i))) return false;
            return true;
        default:
            for (Word i = 1; i < len; ++i)
                if (!same(fld(a, i), fld(b, i))) return false;
            return true;
    }
}

// A sequence of n distinct integers, longer than the area's small requests.
DAG seq_of(Word n) {
    DAG s = Newl2(n + 1, EXPSEQ);
    for (Word i = 1; i <= n; ++i) setfld(s, i, Newint(static_cast<std::int32_t>(i)));
    return s;
}

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        freearea(&dagarea);
        resettables();
        make_constants();
        putnamevals = 0;
        swapflag = 0;
        readcanfail = 0;
    }
};

// ---------------------------------------------------------------- wire bytes

TEST_F(StreamTest, ExactWords) {
    DAG five = Newint(5);
    DAG x = name("x");
    struct Case {
        const char* what;
        DAG dag;
        Words expect;
    } cases[] = {
        {"integer 1", Newint(1), {0x00040002, 1}},
        {"integer -10000", Newint(-10000), {0x00020003, 0, 1}},
        {"empty sequence", New1(EXPSEQ), {0x002A0001}},
        {"shared operand", New3(EQUATION, five, five), {0x001C0003, 0x00040002, 5, 10000001}},
        // a NAME's character words travel in text order
        {"name", name("abcd"), {0x000A0004, 0x61626364, 0, 0}},
        {"name used twice", seq({x, x}), {0x002A0003, 0x000A0003, 0x78000000, 0, 10000001}},
        // exponents of a SERIES are raw words, coefficients items
        {"series",
         New6(SERIES, x, five, 3, five, 7),
         {0x00140006, 0x000A0003, 0x78000000, 0, 0x00040002, 5, 3, 10000004, 7}},
        // zeros in a hash chain are raw words
        {"hash chain",
         New5(HASH, five, x, 0, 0),
         {0x00480005, 0x00040002, 5, 0x000A0003, 0x78000000, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(be_words(encode(c.dag)), c.expect) << c.what;
}

TEST_F(StreamTest, FlagBitsOfHeadersAreNotSent) {
    DAG p = Newint(7);
    p[0] |= 0x80000000u;
    EXPECT_EQ(be_words(encode(p)), (Words{0x00040002, 7}));
}

TEST_F(StreamTest, NameValuesGoWithTopNamesOnly) {
    DAG x = name("x");
    x[1] = dagref(Newint(3));
    // top name: value written
    EXPECT_EQ(be_words(encode(x)), (Words{0x000A0003, 0x78000000, 0x00040002, 3}));
    // nested name: value word 0, unless every value is asked for
    EXPECT_EQ(be_words(encode(seq({x}))), (Words{0x002A0002, 0x000A0003, 0x78000000, 0}));
    putnamevals = 1;
    DAG two = seq({x, x});
    EXPECT_EQ(be_words(encode(two)),
              (Words{0x002A0003, 0x000A0003, 0x78000000, 0x00040002, 3, 10000001}));
}

TEST_F(StreamTest, AssignedMarkTravelsInTheLastByteAndIsDropped) {
    DAG x = name("x");
    DAG three = Newint(3);
    x[1] = dagref(three) | 2;
    Words words = be_words(encode(x));
    EXPECT_EQ(words, (Words{0x000A0003, 0x78000001, 0x00040002, 3}));
    EXPECT_EQ(x[1], dagref(three) | 2);  // the node is left as it was
    EXPECT_EQ(reinterpret_cast<unsigned char*>(x)[11], 0);
    DAG back = decode_words(words);
    EXPECT_STREQ(name_text(back), "x");
    EXPECT_EQ(reinterpret_cast<unsigned char*>(back)[11], 0);
    EXPECT_EQ(back[1] & 2, 0u);
    EXPECT_TRUE(same(name_value(back), three));
}

TEST_F(StreamTest, PutReportsPositionsOfWrittenNodes) {
    MemFile f;
    openwrite(f.fd, wbuf);
    putwritedesc = f.fd;
    emptyputtab();
    displac = kFirstPosition;
    DAG a = Newint(4);
    EXPECT_EQ(put(a, 1), -1);
    EXPECT_EQ(put(a, 0), kFirstPosition);  // already written: nothing written
    EXPECT_EQ(displac, kFirstPosition + 2);
    EXPECT_EQ(put(a, 1), -1);  // top: written again with its new position
    EXPECT_EQ(put(a, 0), kFirstPosition + 2);
    putconv(a);
    putconv(Newint(9));
    closewrite(f.fd);
    EXPECT_EQ(be_words(f.bytes()), (Words{0x00040002, 4, 0x00040002, 4, 10000002, 0x00040002, 9}));
}

// ---------------------------------------------------------------- round trips

TEST_F(StreamTest, DagsSurviveAPipeAndEncodeToTheSameBytes) {
    DAG x = name("x"), y = name("y"), f = name("f");
    DAG valued = name("v");
    valued[1] = dagref(New3(SUM, x, Newint(2)));
    DAG proc = New8(PROC, seq({x}), New2(LIST, New1(EXPSEQ)),
                    seq({ininame[NM_OPERATOR], ininame[NM_ARROW]}), null,
                    New3(POWER, New2(PARAM, 1), Newint(2)), null, null);
    struct Case {
        const char* what;
        DAG dag;
    } cases[] = {
        {"zero", Newint(0)},
        {"many digits", bigint(INTPOS, {1234, 5678, 9012, 3456, 7890, 1234, 5678, 9012, 3456, 7})},
        {"negative many digits", bigint(INTNEG, {9999, 0, 0, 0, 0, 0, 0, 0, 1})},
        {"rational", New3(RATIONAL, Newint(-3), Newint(4))},
        {"float", New3(FLOAT, Newint(-12345), Newint(-3))},
        {"name with value", valued},
        {"long name", name("a_rather_long_name_of_thirty_one")},
        {"function", New3(FUNCTION, f, seq({x, y, Newint(1)}))},
        {"set", New2(SET, seq({Newint(1), Newint(2), Newint(3)}))},
        {"list", New2(LIST, seq({x, seq({}), y}))},
        {"sum and product",
         New5(SUM, New5(PROD, x, Newint(2), y, Newint(-1)), Newint(3), y, Newint(1))},
        {"procedure", proc},
        {"series", New8(SERIES, x, Newint(1), 0, Newint(-1), 2,
                        New3(FUNCTION, ininame[NM_O], seq({Newint(1)})), 4)},
        {"equations and logic",
         New3(AND, New3(LESSEQ, x, y), New2(NOT, New3(INEQUAT, x, Newint(0))))},
        {"statements",
         New3(STATSEQ, New3(ASSIGN, x, Newint(1)),
              New7(FOR, x, Newint(1), Newint(1), null, ininame[NM_TRUE], New1(STOP)))},
        {"parse request", New1(PARSEREQ)},
        {"hash chain", New5(HASH, Newint(5), x, 0, 0)},
        // exponents with bit 0 set, and 0, between coefficients
        {"series in a series",
         New6(SERIES, x, New6(SERIES, y, Newint(2), 1, x, 3), 5, seq({}), 0)},
        {"series in a hash chain", New5(HASH, Newint(5), New4(SERIES, x, y, 1), 0, 0)},
        {"long sequence", seq_of(1000)},
    };
    for (const auto& c : cases) {
        Bytes first = encode(c.dag);
        DAG back = decode(first);
        ASSERT_NE(back, nullptr) << c.what;
        EXPECT_TRUE(same(c.dag, back, true)) << c.what;
        EXPECT_EQ(encode(back), first) << c.what;
    }
}

TEST_F(StreamTest, EachMessageStartsWithNothingWritten) {
    // Nodes written in one message are written inline again in the next, and
    // their back-references there count from that message's first word.
    DAG s = New3(SUM, name("x"), Newint(1));
    DAG twice = seq({s, s});
    const Bytes alone = encode(twice);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(encode(s), encode(s)) << round;
        EXPECT_EQ(encode(twice), alone) << round;
    }
    EXPECT_EQ(be_words(alone).back(), 10000001u);
}

TEST_F(StreamTest, SharingSurvives) {
    DAG s = New3(SUM, name("x"), Newint(1));
    DAG back = decode(encode(New3(EQUATION, s, New3(POWER, s, s))));
    EXPECT_EQ(fld(back, 1), fld(fld(back, 2), 1));
    EXPECT_EQ(fld(back, 1), fld(fld(back, 2), 2));
}

TEST_F(StreamTest, TablesAreRebuiltSoSearchFindsTheirKeys) {
    std::vector<std::pair<DAG, DAG>> entries;
    for (int i = 0; i < 300; ++i) entries.emplace_back(seq({Newint(i)}), Newint(1000 + i));
    DAG t = table_of(entries);
    // The same table shared by two references travels once.
    DAG both = seq({t, fld(t, 3)});
    DAG back = decode(encode(both));
    DAG bt = fld(back, 1);
    DAG table = fld(bt, 3);
    EXPECT_EQ(fld(back, 2), table);
    EXPECT_TRUE(same(fld(t, 3), table));
    Word found = 0;
    for (Word b = 1; b < length_of(table); ++b) {
        DAG chain = fld(table, b);
        for (Word k = 1; chain && k + 1 < length_of(chain) && chain[k] != 0; k += 2) {
            Word* pair = search(chain[k], table);
            ASSERT_NE(pair, nullptr);
            EXPECT_EQ(pair, chain + k);
            DAG key = dagptr(chain[k]);
            EXPECT_EQ(fld(key, 1)[1] + 1000, dagptr(chain[k + 1])[1]);
            ++found;
        }
    }
    EXPECT_EQ(found, 300u);
}

TEST_F(StreamTest, RebuiltTablesReplaceTheTableReadWhereverItStands) {
    // A table at the top of the message, one as the last field of a node
    // deep in a chain, and one as a series' coefficient: each reference to
    // it is the rebuilt table, in which search finds the keys read.
    DAG h = Newl2(5, HASHTAB);
    for (int i = 0; i < 20; ++i) hashinsert(dagref(seq({Newint(i)})), Newint(100 + i), h);
    DAG chain = h;
    for (int i = 0; i < 50; ++i) chain = New3(EQUATION, Newint(i), chain);
    for (DAG d : {h, chain, New4(SERIES, name("x"), h, 3)}) {
        DAG table = decode(encode(d));
        while (type_of(table) == EQUATION || type_of(table) == SERIES) table = fld(table, 2);
        ASSERT_EQ(type_of(table), HASHTAB);
        Word found = 0;
        for (Word b = 1; b < length_of(table); ++b) {
            DAG c = fld(table, b);
            for (Word k = 1; c && k + 1 < length_of(c) && c[k] != 0; k += 2, ++found) {
                EXPECT_EQ(search(c[k], table), c + k);
                EXPECT_EQ(fld(dagptr(c[k]), 1)[1] + 100, dagptr(c[k + 1])[1]);
            }
        }
        EXPECT_EQ(found, 20u);
    }
}

TEST_F(StreamTest, AFailedReadLeavesTheDagAreaSound) {
    // A message that fails after building some nodes: storage taken from the
    // "DAG" area afterwards is zeroed and lies past those nodes.
    Words words = {0x002A0004, 0x00040002, 1, 0x00040002, 2, 10000009};
    EXPECT_NE(error_of(words).find("to no node"), std::string::npos);
    DAG fresh = get_space(8);
    for (Word i = 0; i < 8; ++i) EXPECT_EQ(fresh[i], 0u) << i;
    DAG back = decode_words({0x002A0002, 0x00040002, 9});
    EXPECT_GT(back, fresh);
    EXPECT_EQ(fld(back, 1)[1], 9u);
}

// Fills the "DAG" area with n requests of 250 words of other data and gives
// them all back, then starts afresh: the chunks the next reads take were
// used before.
void GiveBackChunksFullOfJunk(int n) {
    freearea(&dagarea);
    for (int k = 0; k < n; ++k) {
        Word* w = get_space(250);
        for (int i = 0; i < 250; ++i) w[i] = 0xdeadbeef;
    }
    freearea(&dagarea);
    resettables();
    make_constants();
}

TEST_F(StreamTest, ChunksUsedBeforeAreLeftZeroPastTheNodesRead) {
    // get fills chunks that the "DAG" area gave back full of other words:
    // after a read that ends well and after one that fails, every word the
    // area still holds for later requests is zero.
    DAG list = Newl2(3001, EXPSEQ);
    for (Word i = 1; i <= 3000; ++i) setfld(list, i, Newint(static_cast<std::int32_t>(i * 7919)));
    const Bytes whole = encode(list);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2 + 2));
    for (const Bytes* bytes : {&whole, &cut}) {
        GiveBackChunksFullOfJunk(60);
        if (bytes == &whole) {
            ASSERT_EQ(encode(decode(*bytes)), whole);
        } else {
            EXPECT_THROW(decode(*bytes), UserError);
        }
        for (Word i = static_cast<Word>(dagarea.used); i + 1 < static_cast<Word>(areastorage.chunk_words); ++i)
            ASSERT_EQ(dagarea.chunks[1 + i], 0u) << "word " << i << (bytes == &whole ? " after a read" : " after a failed read");
        DAG fresh = get_space(300);
        for (Word i = 0; i < 300; ++i) ASSERT_EQ(fresh[i], 0u) << i;
    }
}

TEST_F(StreamTest, EveryWayOutOfAReadLeavesLaterRequestsZero) {
    // A message of every kind of node get builds (runs of small integers
    // and back-references, long integers, names, a node of a block of its
    // own, a table, a series, sums), cut at many points (inside words too)
    // and with words replaced by refused back-references and headers, in
    // both word orders.  Each read fills chunks that the "DAG" area gave
    // back full of other words; whether it ends well or fails, the rest of
    // the open chunk and what the area hands out next are zero.
    std::vector<DAG> items;
    DAG shared = Newint(77);
    DAG x = name("xprobe");
    for (Word i = 0; i < 500; ++i) {
        switch (i % 9) {
            case 0: items.push_back(Newint(static_cast<std::int32_t>(i * 7919))); break;
            case 1: items.push_back(shared); break;
            case 2: items.push_back(bigint(INTPOS, {1, 2, 3, 4, 5})); break;
            case 3: items.push_back(x); break;
            case 4: items.push_back(Newint(-static_cast<std::int32_t>(i * 104729))); break;
            case 5: items.push_back(New6(SERIES, x, shared, 3, Newint(5), 7)); break;
            case 6: items.push_back(i == 6 ? seq_of(1100) : Newint(3)); break;
            case 7: items.push_back(table_of({{Newint(1), Newint(2)}, {x, shared}})); break;
            default: items.push_back(New3(SUM, Newint(static_cast<std::int32_t>(i)), Newint(1))); break;
        }
    }
    DAG list = Newl2(static_cast<Word>(items.size() + 1), EXPSEQ);
    for (Word i = 0; i < items.size(); ++i) setfld(list, i + 1, items[i]);
    const Bytes whole = encode(list);
    ASSERT_LT(whole.size(), 60000u);  // fits in the pipe before get reads it
    std::vector<Bytes> cases{whole};
    for (std::size_t cut = 1; cut < whole.size(); cut += 1 + cut / 7)
        cases.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    for (std::size_t at = 4; at + 4 < whole.size(); at += 4 + (at / 13) * 4)
        for (Word bad : {0xFFFFFFF0u, 0x3F000005u, 0x00040000u, 0x7FFFFFFFu}) {
            Bytes b = whole;
            for (int s = 0; s < 4; ++s) b[at + s] = static_cast<unsigned char>(bad >> (24 - 8 * s));
            cases.push_back(b);
        }
    int read = 0, refused = 0;
    for (int swapped = 0; swapped < 2; ++swapped)
        for (Bytes c : cases) {
            if (swapped)
                for (std::size_t i = 0; i + 3 < c.size(); i += 4) {
                    std::swap(c[i], c[i + 3]);
                    std::swap(c[i + 1], c[i + 2]);
                }
            GiveBackChunksFullOfJunk(300);
            swapflag = swapped;
            try {
                decode(c);
                ++read;
            } catch (const UserError&) {
                ++refused;
            }
            swapflag = 0;
            const std::string what = std::to_string(c.size()) + " bytes" + (swapped ? ", swapped" : "");
            if (dagarea.chunks != nullptr) {
                for (Word i = static_cast<Word>(dagarea.used); i + 1 < static_cast<Word>(areastorage.chunk_words); ++i)
                    ASSERT_EQ(dagarea.chunks[1 + i], 0u) << "open chunk word " << i << ", " << what;
            }
            DAG small = get_space(3);
            for (Word i = 0; i < 3; ++i) ASSERT_EQ(small[i], 0u) << what;
            DAG fresh = get_space(300);
            for (Word i = 0; i < 300; ++i) ASSERT_EQ(fresh[i], 0u) << what;
        }
    EXPECT_GE(read, 2);
    EXPECT_GT(refused, 100);
}

TEST_F(StreamTest, NameValueMayReferToTheNameItself) {
    // x whose value is 'x + 1'
    Words words = {0x000A0003, 0x78000000, 0x001A0002, 0x00160003, 10000000, 0x00040002, 1};
    DAG x = decode_words(words);
    DAG sum = fld(name_value(x), 1);
    EXPECT_EQ(fld(sum, 1), x);
    EXPECT_EQ(be_words(encode(x)), words);
}

TEST_F(StreamTest, DeepNestingNeedsNoDeepStack) {
    DAG d = name("x");
    DAG two = Newint(2);
    const int depth = 2000000;
    for (int i = 0; i < depth; ++i) d = New3(POWER, d, two);
    MemFile f;
    put_message(f.fd, d);
    lseek(f.fd, 0, SEEK_SET);
    DAG back = get_message(f.fd);
    int n = 0;
    DAG exponent = fld(back, 2);
    for (; type_of(back) == POWER; back = fld(back, 1), ++n) ASSERT_EQ(fld(back, 2), exponent);
    EXPECT_EQ(n, depth);
    EXPECT_STREQ(name_text(back), "x");
}

TEST_F(StreamTest, DeepNestingThroughSeriesCoefficients) {
    // Each series' coefficient is the next series: the reader returns into
    // each one for its exponent, a raw word.
    DAG x = name("x");
    DAG d = Newint(1);
    const Word depth = 200000;
    for (Word i = 0; i < depth; ++i) d = New4(SERIES, x, d, i * 2 + 1);
    MemFile f;
    put_message(f.fd, d);
    lseek(f.fd, 0, SEEK_SET);
    DAG back = get_message(f.fd);
    DAG point = fld(back, 1);
    EXPECT_STREQ(name_text(point), "x");
    for (Word i = depth; i-- > 0; back = fld(back, 2)) {
        ASSERT_EQ(type_of(back), SERIES);
        ASSERT_EQ(fld(back, 1), point);
        ASSERT_EQ(back[3], i * 2 + 1);
    }
    EXPECT_TRUE(same(back, Newint(1)));
}

TEST_F(StreamTest, SwappedPeerIsReadWithSwapflag) {
    // A peer writing little-endian words: numbers reversed, characters in order.
    Bytes bytes = {0x03, 0x00, 0x0A, 0x00, 'x', 0, 0, 0, 0x02, 0x00, 0x04, 0x00, 0x05, 0, 0, 0};
    swapflag = 1;
    DAG x = decode(bytes);
    swapflag = 0;
    EXPECT_STREQ(name_text(x), "x");
    EXPECT_TRUE(same(name_value(x), Newint(5)));
}

TEST(StreamFirstUse, AMessageReadBeforeAnythingElseUsesTheArena) {
    // A program whose first use of the arena is reading a message: the
    // arena's base is set up only by that read's first allocation.
    if (arena_detail::base != nullptr) GTEST_SKIP() << "the arena is already in use in this process";
    MemFile f;
    const Words words = {0x002C0002, 0x002A0003, 0x00040002, 7, 10000002};
    const Bytes bytes = be_bytes(words);
    ASSERT_EQ(pwrite(f.fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    DAG back = f.read_message();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(type_of(back), LIST);
    DAG s = fld(back, 1);
    ASSERT_EQ(type_of(s), EXPSEQ);
    ASSERT_EQ(fld(s, 1), fld(s, 2));
    EXPECT_EQ(fld(s, 1)[1], 7u);
}

// ---------------------------------------------------------------- malformed streams

TEST_F(StreamTest, MalformedStreamsUnwind) {
    struct Case {
        const char* what;
        Words words;
        const char* error;
    } cases[] = {
        {"type 0", {0x00000002, 1}, "type 0 outside 1..42"},
        {"type 43", {(43u << 17) | 1}, "type 43 outside 1..42"},
        {"type 63 inside a sequence", {0x002A0002, 0x007E0001}, "type 63 outside 1..42"},
        {"zero length", {0x00040000}, "type 2 with length 0"},
        {"integer without digits", {0x00040001}, "type 2 with length 1"},
        {"name of two words", {0x002A0002, 0x000A0002, 0}, "type 5 with length 2"},
        {"sum with half a pair", {0x00160002, 0x00040002, 1}, "type 11 with length 2"},
        {"series with half a pair",
         {0x00140003, 0x000A0003, 0x78000000, 0, 0x00040002, 1},
         "type 10 with length 3"},
        {"function without arguments",
         {0x00180002, 0x000A0003, 0x78000000, 0},
         "type 12 with length 2"},
        {"back-reference never recorded",
         {0x002A0003, 0x00040002, 1, 10000005},
         "back-reference 10000005 to no node"},
        {"back-reference to a digit word",
         {0x002A0003, 0x00040002, 1, 10000002},
         "back-reference 10000002 to no node"},
        {"back-reference first", {10000000}, "back-reference 10000000 to no node"},
        {"back-reference to its own node",
         {0x002A0002, 10000000},
         "back-reference 10000000 into its own node"},
        {"cycle through a list", {0x002C0002, 0x002A0002, 10000000}, "into its own node"},
        {"back-reference to its own series", {0x00140002, 10000000}, "into its own node"},
        {"back-reference to its own hash chain", {0x00480003, 0, 10000000}, "into its own node"},
        {"cycle through a series' coefficient",
         {0x00140004, 0x00040002, 1, 0x002C0002, 10000000, 3},
         "into its own node"},
        {"stream ends before a series' exponent",
         {0x00140004, 0x00040002, 1, 0x00040002, 2},
         "ends inside a DAG"},
        {"stream ends inside a sequence", {0x002A0003, 0x00040002, 1}, "ends inside a DAG"},
        {"stream ends inside digits", {0x00040005, 1, 2}, "ends inside a DAG"},
        {"stream ends inside a name", {0x000A0004, 0x61626364}, "ends inside a DAG"},
        {"stream ends before a name's value", {0x000A0003, 0x78000000}, "ends inside a DAG"},
        {"bucket that is no chain",
         {0x004A0002, 0x00040002, 1},
         "table bucket that is not a hash chain"},
        {"table entry without value",
         {0x004A0002, 0x00480003, 0x00040002, 1, 0},
         "table entry without a value"},
    };
    for (const auto& c : cases) {
        std::string err = error_of(c.words);
        EXPECT_NE(err.find("bad DAG stream: "), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
    }
}

TEST_F(StreamTest, BackReferencesNameOnlyTheirOwnMessage) {
    // Positions 10000001 and 10000004 hold headers in the first message; in
    // the second, 10000004 is a digit word and 10000006 is not read yet.
    const Words first = {0x002A0003, 0x00040003, 7, 8, 0x00040002, 9};
    const struct {
        Words words;
        const char* error;
    } later[] = {
        {{0x002A0004, 0x00040002, 3, 0x00040002, 4, 10000004}, "back-reference 10000004 to no node"},
        {{0x002A0003, 0x00040002, 3, 10000006}, "back-reference 10000006 to no node"},
    };
    for (const auto& c : later) {
        ASSERT_NE(decode_words(first), nullptr);
        EXPECT_NE(error_of(c.words).find(c.error), std::string::npos) << c.error;
    }
    // A back-reference that names a header of its own message still holds.
    DAG back = decode_words({0x002A0004, 0x00040002, 3, 0x00040002, 4, 10000003});
    EXPECT_EQ(fld(back, 3), fld(back, 2));
}

TEST_F(StreamTest, StreamEndingInsideAWordUnwinds) {
    Bytes bytes = be_bytes({0x002A0002, 0x00040002});
    bytes.pop_back();
    try {
        decode(bytes);
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "bad DAG stream: the stream ends inside a DAG");
    }
}

// ---------------------------------------------------------------- buffered I/O

TEST_F(StreamTest, WritewordsBuffersAsSpecified) {
    struct Case {
        std::size_t waiting, n;
        std::size_t sent;  // words that reach the pipe during the call
    } cases[] = {
        {0, 100, 0},        // fits
        {100, 1000, 1024},  // 924 appended, the full buffer sent, 76 wait
        {0, 600, 600},      // half a buffer or more into an empty one: directly
        {0, 2000, 2000},
        {1000, 100, 1000},  // too little room: flushed first, then buffered
        {600, 800, 1400},   // at least half full: flushed, then the words directly
        {300, 1500, 1800},  // buffer filled and sent, then the other 776 directly
    };
    for (const auto& c : cases) {
        Pipe p;
        openwrite(p.w, wbuf);
        Words all;
        for (std::size_t i = 0; i < c.waiting + c.n; ++i)
            all.push_back(static_cast<Word>(i * 7 + 1));
        for (std::size_t k = 0; k < c.waiting; k += 100)  // small pieces stay buffered
            writewords(p.w, all.data() + k, std::min<std::size_t>(100, c.waiting - k));
        ASSERT_EQ(p.pending(), 0u);
        writewords(p.w, all.data() + c.waiting, c.n);
        EXPECT_EQ(p.pending() / 4, c.sent) << c.waiting << " + " << c.n;
        flushwrite(p.w);
        Bytes got = p.drain();
        ASSERT_EQ(got.size(), all.size() * 4);
        EXPECT_EQ(std::memcmp(got.data(), all.data(), got.size()), 0) << c.waiting << " + " << c.n;
        flushwrite(p.w);  // nothing waiting: nothing written
        EXPECT_EQ(p.pending(), 0u);
    }
}

TEST_F(StreamTest, ReadwordsRefillsAndCompletesSplitWords) {
    Pipe p;
    openread(p.r, rbuf);
    Words data;
    for (Word i = 0; i < 3000; ++i) data.push_back(i * 2654435761u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // 6 bytes: one word and half of the next
    ASSERT_EQ(write(p.w, bytes, 6), 6);
    Word got[3000];
    EXPECT_EQ(readwords(p.r, got, 1), 1u);
    EXPECT_EQ(got[0], data[0]);
    EXPECT_EQ(bufferempty(p.r), 1);
    // the rest, more than a buffer: the split word is completed first
    ASSERT_EQ(write(p.w, bytes + 6, data.size() * 4 - 6),
              static_cast<ssize_t>(data.size() * 4 - 6));
    p.close_write();
    EXPECT_EQ(readwords(p.r, got + 1, 2999), 2999u);
    EXPECT_EQ(std::memcmp(got, data.data(), sizeof got), 0);
    // end of file: nothing more
    EXPECT_EQ(readwords(p.r, got, 5), 0u);
}

TEST_F(StreamTest, ReadwordsStopsEarlyAtEndOfFile) {
    Pipe p;
    openread(p.r, rbuf);
    Words data = {1, 2, 3};
    ASSERT_EQ(write(p.w, data.data(), 10), 10);  // two words and two bytes
    p.close_write();
    Word got[5] = {};
    EXPECT_EQ(readwords(p.r, got, 5), 2u);
    EXPECT_EQ(got[1], 2u);
}

TEST_F(StreamTest, LongMessageAcrossRefills) {
    DAG s = Newl2(3001, EXPSEQ);
    for (Word i = 1; i <= 3000; ++i) setfld(s, i, Newint(static_cast<std::int32_t>(i * 37)));
    Bytes bytes = encode(s);
    ASSERT_GT(bytes.size(), 4096u * 2);
    // Written in pieces whose ends fall inside words.
    Pipe p;
    std::thread writer([&] {
        for (std::size_t off = 0; off < bytes.size(); off += 4099) {
            std::size_t n = std::min<std::size_t>(4099, bytes.size() - off);
            if (write(p.w, bytes.data() + off, n) != static_cast<ssize_t>(n)) std::abort();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        p.close_write();
    });
    DAG back = get_message(p.r);
    writer.join();
    EXPECT_TRUE(same(back, s));
}

TEST_F(StreamTest, InterruptedAndPartialWritesComplete) {
    struct sigaction sa {
    }, old{};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: blocked writes return early
    sigaction(SIGALRM, &sa, &old);
    itimerval tick{{0, 500}, {0, 500}}, off{};
    setitimer(ITIMER_REAL, &tick, nullptr);

    Pipe p;
    openwrite(p.w, wbuf);
    Words data(200000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<Word>(i);
    Bytes got;
    std::thread reader([&] {
        unsigned char chunk[3000];
        ssize_t r;
        while ((r = read(p.r, chunk, sizeof chunk)) != 0) {
            if (r < 0) continue;
            got.insert(got.end(), chunk, chunk + r);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    writewords(p.w, data.data(), 100);                      // buffered
    writewords(p.w, data.data() + 100, data.size() - 100);  // flush, then directly
    p.close_write();
    reader.join();
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    ASSERT_EQ(got.size(), data.size() * 4);
    EXPECT_EQ(std::memcmp(got.data(), data.data(), got.size()), 0);
}

TEST_F(StreamTest, WriteToAClosedPipeIsABrokenPipe) {
    signal(SIGPIPE, SIG_IGN);
    Words data(700, 5);
    struct Case {
        std::size_t n;
        bool flush;
        const char* message;
    } cases[] = {
        {10, true, "could not flush file or pipe"},
        {700, false, "could not write to file or pipe"},
    };
    for (const auto& c : cases) {
        Pipe p;
        close(p.r);
        p.r = -1;
        openwrite(p.w, wbuf);
        try {
            writewords(p.w, data.data(), c.n);
            if (c.flush) flushwrite(p.w);
            FAIL() << "no error";
        } catch (const BrokenPipe& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.fd, p.w);
        }
        flushwrite(p.w);  // the failed words are not sent again
    }
}

TEST_F(StreamTest, ReadFailureUnwinds) {
    int fd = open("/", O_RDONLY | O_DIRECTORY);  // read() of a directory fails
    ASSERT_GE(fd, 0);
    ASSERT_LT(fd, kMaxDescriptors);
    openread(fd, rbuf);
    Word w;
    try {
        readwords(fd, &w, 1);
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "unable to read file or pipe");
    }
    deallocread(fd);
}

TEST_F(StreamTest, DescriptorsBeyondTheTablesAreRefused) {
    struct Case {
        int d;
        void (*use)(int);
    } cases[] = {
        {20, [](int d) { openwrite(d, wbuf); }},
        {-1, [](int d) { openread(d, rbuf); }},
        {25, [](int d) { bufferempty(d); }},
        {1000,
         [](int d) {
             Word x = 0;
             writewords(d, &x, 1);
         }},
        {20,
         [](int d) {
             Word x;
             readwords(d, &x, 1);
         }},
        {99, [](int d) { flushwrite(d); }},
        {20, [](int d) { closeread(d); }},
    };
    for (const auto& c : cases) {
        try {
            c.use(c.d);
            ADD_FAILURE() << "no error for " << c.d;
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "file descriptor " + std::to_string(c.d) + " out of range");
        }
    }
    // A file that would land beyond the tables is not opened, and an
    // existing one is not truncated by the attempt.
    std::string path = ::testing::TempDir() + "stream_fd_limit." + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("keep", f);
    std::fclose(f);
    std::vector<int> held;
    for (;;) {
        int fd = dup(0);
        ASSERT_GE(fd, 0);
        if (fd >= kMaxDescriptors) {
            close(fd);
            break;
        }
        held.push_back(fd);
    }
    int probe = dup(0);  // the next descriptor is 20 or more now
    EXPECT_GE(probe, kMaxDescriptors);
    close(probe);
    EXPECT_THROW(allocwrite(path.c_str()), UserError);
    readcanfail = 1;
    EXPECT_EQ(allocread("/dev/null"), -1);
    int after = dup(0);
    EXPECT_EQ(after, probe);  // nothing was left open
    close(after);
    for (int fd : held) close(fd);
    f = std::fopen(path.c_str(), "r");
    char text[8] = {};
    EXPECT_NE(std::fgets(text, sizeof text, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(text, "keep");
    unlink(path.c_str());
}

TEST_F(StreamTest, OpeningFiles) {
    std::string missing = "/nonexistent-dir/file.q";
    try {
        allocwrite(missing.c_str());
        FAIL();
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), "could not open " + missing + " for writing");
    }
    try {
        allocread(missing.c_str());
        FAIL();
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), "could not open " + missing + " for reading");
    }
    readcanfail = 1;
    EXPECT_EQ(allocread(missing.c_str()), -1);
    EXPECT_EQ(readcanfail, 0);  // cleared by the call
    EXPECT_THROW(allocread(missing.c_str()), UserError);
    EXPECT_EQ(openarch("lib.m", 0), -1);
}

// ---------------------------------------------------------------- .q files

class QFileTest : public StreamTest {
protected:
    // ctest runs the cases in parallel processes: one file name per process.
    std::string path = ::testing::TempDir() + "stream_test." + std::to_string(getpid()) + ".q";
    void TearDown() override { unlink(path.c_str()); }
    Bytes file() const {
        Bytes out;
        FILE* f = std::fopen(path.c_str(), "rb");
        for (int c; f && (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<unsigned char>(c));
        if (f) std::fclose(f);
        return out;
    }
};

TEST_F(QFileTest, UnassignedName) {
    DAG x = name("x");
    Word names[] = {dagref(x)};
    putwritedesc = 7;
    saveqfile(path.c_str(), names, 1);
    EXPECT_EQ(be_words(file()), (Words{0x0435D261, 0x000A0003, 0x78000000, 0}));
    EXPECT_EQ(file()[0], 0x04);
    EXPECT_EQ(putwritedesc, 7);
}

TEST_F(QFileTest, NamesShareOnePositionCount) {
    DAG x = name("x"), y = name("y");
    x[1] = dagref(Newint(3));
    y[1] = dagref(New3(SUM, x, Newint(1)));
    Word names[] = {dagref(x), dagref(y)};
    saveqfile(path.c_str(), names, 2);
    // magic at 10000000, x at 10000001; y's value refers back to x
    EXPECT_EQ(be_words(file()),
              (Words{0x0435D261, 0x000A0003, 0x78000000, 0x00040002, 3, 0x000A0003, 0x79000000,
                     0x00160003, 10000001, 0x00040002, 1}));
}

TEST_F(QFileTest, ReadCopiesTheFileUnchanged) {
    Bytes content;
    for (int i = 0; i < 5000; ++i) content.push_back(static_cast<unsigned char>(i * 31));
    content.push_back(0x7f);  // not a whole number of words
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    Pipe p;
    openwrite(p.w, wbuf);
    Word waiting[] = {0x01020304};
    writewords(p.w, waiting, 1);  // sent before the file
    readqfile(path.c_str(), p.w);
    Bytes got = p.drain();
    ASSERT_EQ(got.size(), content.size() + 4);
    EXPECT_EQ(std::memcmp(got.data(), waiting, 4), 0);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), got.begin() + 4));
}

// A name that leads to a device without end is copied to the size it had
// when opened (none) and does not hold the program for ever.
TEST_F(QFileTest, ReadOfADeviceWithoutEndEnds) {
    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    Pipe p;
    openwrite(p.w, wbuf);
    alarm(20);  // the copy never ended before
    readqfile(path.c_str(), p.w);
    alarm(0);
    EXPECT_TRUE(p.drain().empty());
}

TEST_F(QFileTest, FailuresUnwind) {
    Word names[] = {dagref(name("x"))};
    EXPECT_THROW(saveqfile("/nonexistent-dir/a.q", names, 1), UserError);
    Pipe p;
    EXPECT_THROW(readqfile("/nonexistent-dir/a.q", p.w), UserError);
}

TEST_F(StreamTest, PrepareStorageEmptiesTheAreasAndRemakesNames) {
    naminstall("scratch");
    WordAlloc(&stringarea, 10);
    preparestorage();
    EXPECT_EQ(srchname("scratch"), nullptr);
    EXPECT_NE(srchname("true"), nullptr);
    EXPECT_EQ(stringarea.chunks, nullptr);
    EXPECT_STREQ(name_text(ininame[NM_TRUE]), "true");
}

}  // namespace

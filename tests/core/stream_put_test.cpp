// put against the loops it replaced (bench/stream_before.h): on DAGs of
// every kind of node put writes differently, shared at random, both write
// the same words.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../bench/stream_before.h"
#include "support/random_dags.h"
#include "support/stream_messages.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The roots put into one stream, as a .q file puts its names: top set for
// some (written inline again), back-references through putconv for others.
struct Root {
    DAG node;
    int top;
};

Bytes ours(const std::vector<Root>& roots, int fd) {
    lseek(fd, 0, SEEK_SET);
    if (ftruncate(fd, 0) != 0) std::abort();
    openwrite(fd, wbuf);
    putwritedesc = fd;
    emptyputtab();
    displac = kFirstPosition;
    for (const Root& r : roots) r.top ? static_cast<void>(put(r.node, 1)) : putconv(r.node);
    closewrite(fd);
    Bytes out(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
    if (pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) std::abort();
    return out;
}

Bytes theirs(const std::vector<Root>& roots, int fd) {
    lseek(fd, 0, SEEK_SET);
    if (ftruncate(fd, 0) != 0) std::abort();
    before::out.fd = fd;
    before::out.fill = 0;
    before::puttab.written.clear();
    before::displac = kFirstPosition;
    for (const Root& r : roots) {
        const std::int64_t pos = before::put(r.node, r.top);
        if (pos != -1) before::putword(static_cast<Word>(pos));
    }
    before::flushwrite();
    Bytes out(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
    if (pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) std::abort();
    return out;
}

// A header-only node and the node after it start in one 8-byte granule of
// the arena, which the writer's table keeps apart; each is met first in one
// case or the other, and each is written again with top set (its entry made
// stale) while the other is to be referred back to.  The table keeps a
// granule's marks across streams, so this comes first in the file, before
// any stream has touched these granules.
TEST(StreamPutTest, NodesThatStartInOneGranule) {
    freearea(&dagarea);
    resettables();
    // A header-only node at an even word, and a node right after it.
    auto pair = []() -> std::pair<DAG, DAG> {
        for (int tries = 0; tries < 16; ++tries) {
            DAG a = Newl2(1, EXPSEQ);
            if (dagref(a) % 8 != 0) continue;
            DAG b = Newl2(3, PROD);
            if (dagref(b) != dagref(a) + 4) continue;
            setfld(b, 1, Newint(3));
            setfld(b, 2, Newint(5));
            return {a, b};
        }
        return {nullptr, nullptr};
    };
    // The same with an integer after the header-only node.
    auto int_pair = []() -> std::pair<DAG, DAG> {
        for (int tries = 0; tries < 16; ++tries) {
            DAG a = Newl2(1, EXPSEQ);
            if (dagref(a) % 8 != 0) continue;
            DAG b = Newint(7);
            if (dagref(b) != dagref(a) + 4) continue;
            return {a, b};
        }
        return {nullptr, nullptr};
    };
    const auto [x, y] = pair();
    const auto [x2, y2] = pair();
    const auto [x3, y3] = int_pair();
    const auto [x4, y4] = int_pair();
    ASSERT_NE(y, nullptr);
    ASSERT_NE(y2, nullptr);
    ASSERT_NE(y3, nullptr);
    ASSERT_NE(y4, nullptr);
    DAG y_first = New5(LIST, y, x, y, x);
    DAG x_first = New5(LIST, x2, y2, x2, y2);
    // Long lists, whose runs of integers and back-references put writes in
    // a loop of its own: the integer or the header-only node met first.
    auto long_list = [](std::vector<DAG> fields) {
        for (int k = 0; k < 10; ++k) fields.insert(fields.begin(), Newint(100 + k));
        DAG l = Newl2(static_cast<Word>(fields.size() + 1), LIST);
        for (std::size_t k = 0; k < fields.size(); ++k) setfld(l, static_cast<Word>(k + 1), fields[k]);
        return l;
    };
    DAG int_first = long_list({y3, x3, y3, x3});
    DAG none_first = long_list({x4, y4, x4, y4});
    const std::vector<std::vector<Root>> cases{
        {{y_first, 1}},
        {{x_first, 1}},
        {{y_first, 1}, {x, 1}, {y, 0}, {x, 0}},
        {{y_first, 1}, {y, 1}, {x, 0}, {y, 0}},
        {{x_first, 1}, {x2, 1}, {y2, 0}, {x2, 0}},
        {{x_first, 1}, {y2, 1}, {x2, 0}, {y2, 0}},
        {{x, 0}, {y, 0}, {x, 0}, {y_first, 1}},
        {{y2, 0}, {x2, 0}, {y2, 0}, {x_first, 1}},
        {{int_first, 1}, {x3, 0}, {y3, 0}},
        {{none_first, 1}, {y4, 0}, {x4, 0}},
    };
    MemFile a, b;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Bytes want = theirs(cases[k], b.fd);
        ASSERT_TRUE(ours(cases[k], a.fd) == want) << "case " << k;
    }
}

// The DAGs of seeds first to last, each put with and without putnamevals.
void compare(std::uint32_t first, std::uint32_t last) {
    MemFile a, b;
    for (std::uint32_t seed = first; seed <= last; ++seed) {
        for (int namevals = 0; namevals < 2; ++namevals) {
            freearea(&dagarea);
            resettables();
            Random r{seed};
            DAG d = random_dag(r, seed * 50);
            std::vector<Root> roots{{d, 1}};
            // Inner nodes again, some inline (top) and some as references.
            DAG inner = dagptr(d[1] & ~Word{2});
            roots.push_back({inner, static_cast<int>(seed & 1)});
            roots.push_back({inner, 0});
            roots.push_back({d, 1});
            putnamevals = namevals;
            const Bytes want = theirs(roots, b.fd);
            const Bytes got = ours(roots, a.fd);
            putnamevals = 0;
            ASSERT_EQ(got.size(), want.size()) << "seed " << seed << " putnamevals " << namevals;
            ASSERT_TRUE(got == want) << "seed " << seed << " putnamevals " << namevals;
        }
    }
}

TEST(StreamPutTest, WritesTheWordsOfTheLoopsItReplaced) { compare(1, 40); }

// A chain deeper than the frames put keeps between streams (16 MiB of them),
// of products and, every so often, a power, whose second fields are one
// shared integer or the node a few levels down: put's frames grow past what
// it keeps while it goes down the chain.
TEST(StreamPutTest, ChainsDeeperThanTheFramesKept) {
    freearea(&dagarea);
    resettables();
    DAG two = Newint(2);
    DAG d = naminstall("x");
    std::vector<DAG> made;
    for (std::uint32_t k = 0; k < 4'500'000; ++k) {
        made.push_back(d);
        DAG second = k % 7 == 0 ? made[k - k % 5] : two;
        d = New3(k % 1000 == 999 ? POWER : PROD, Fld(d), Fld(second));
    }
    MemFile a, b;
    const std::vector<Root> roots{{d, 1}};
    const Bytes want = theirs(roots, b.fd);
    ASSERT_TRUE(ours(roots, a.fd) == want);
}

// The writer's table is not emptied between streams; what tells an entry of
// this stream from one of an earlier stream must hold however many words
// went out before, also past the first position of a stream.
TEST(StreamPutTest, EarlierStreamsLeaveNoTrace) {
    freearea(&dagarea);
    resettables();
    const Word n = 100001;
    DAG list = Newl2(n, LIST);
    for (Word k = 1; k < n; ++k) setfld(list, k, Newint(static_cast<std::int32_t>(k % 9000)));
    MemFile f;
    std::size_t words = 0;
    while (words <= kFirstPosition + kFirstPosition / 4) {
        f.clear();
        f.write_message(list);
        words += f.bytes().size() / 4;
    }
    compare(1, 8);
}

// put of an empty root, the first thing a program does with the arena: the
// one word 0, as before any node was made.
TEST(StreamPutFirstUse, AnEmptyRootBeforeAnyNode) {
    if (arena_detail::base != nullptr) GTEST_SKIP() << "the arena is already in use in this process";
    MemFile f;
    f.write_message(nullptr);
    EXPECT_EQ(f.bytes(), Bytes(4, 0));
}

}  // namespace

// put against the loops it replaced (bench/stream_before.h): on DAGs of
// every kind of node put writes differently, shared at random, both write
// the same words.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../bench/stream_before.h"
#include "support/stream_messages.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Random {
    std::uint32_t s;
    std::uint32_t next() {
        s = s * 1103515245u + 12345u;
        return s >> 8;
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// A DAG of about n nodes: each new node takes its items from the nodes made
// before it, most often the last few, so that the DAG is deep as well as
// shared.  Names get values (some of them names, some leading back to the
// name), and runs of one-word nodes lie side by side in the arena.
DAG random_dag(Random& r, std::size_t n) {
    std::vector<DAG> made;
    auto pick = [&]() -> Word {
        if (made.empty() || r.below(16) == 0) return dagref(Newint(static_cast<std::int32_t>(r.below(1000))));
        const std::size_t k = r.below(4) == 0 ? r.below(static_cast<std::uint32_t>(made.size()))
                                              : made.size() - 1 - r.below(std::min<std::uint32_t>(3, made.size()));
        return dagref(made[k]);
    };
    while (made.size() < n) {
        DAG d = nullptr;
        switch (r.below(12)) {
            case 0: {  // an integer of many digits (a long run of raw words)
                const Word len = 2 + r.below(30);
                d = Newl2(len, r.below(2) ? INTPOS : INTNEG);
                for (Word k = 1; k < len; ++k) d[k] = r.next();
                break;
            }
            case 1: {
                d = naminstall(("n" + std::to_string(made.size())).c_str());
                if (r.below(3) != 0) d[1] = (r.below(5) == 0 ? dagref(d) : pick()) | (r.below(2) ? 2 : 0);
                break;
            }
            case 2:  // one-word nodes side by side
                for (int k = 0; k < 3; ++k) made.push_back(Newl2(1, EXPSEQ));
                d = Newl2(1, r.below(2) ? EXPSEQ : SUM);
                break;
            case 3: {  // [1], then coefficients (items) and exponents (raw words)
                const Word len = 2 + 2 * r.below(4);
                d = Newl2(len, SERIES);
                for (Word k = 1; k < len; ++k) d[k] = k >= 3 && (k & 1) ? r.next() : pick();
                break;
            }
            case 4: {  // empty fields are raw zeros
                const Word len = 2 + r.below(8);
                d = Newl2(len, r.below(2) ? HASHTAB : HASH);
                for (Word k = 1; k < len; ++k) d[k] = r.below(3) ? 0 : pick();
                break;
            }
            case 5: {
                const Word len = 1 + 2 * r.below(60);
                d = Newl2(len, SUM);
                for (Word k = 1; k < len; ++k) d[k] = pick();
                break;
            }
            default:
                d = New3(r.below(2) ? POWER : PROD, Fld(dagptr(pick())), Fld(dagptr(pick())));
                break;
        }
        made.push_back(d);
    }
    // A name whose value is the whole DAG, for the top flag.
    DAG top = naminstall("top");
    top[1] = dagref(made.back());
    return top;
}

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

}  // namespace

// get against the loops it replaced (bench/stream_before.h): on the streams
// of random DAGs, and on those streams cut short or with one word replaced,
// both build the same DAG or refuse the stream with the same error.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../bench/stream_before.h"
#include "support/random_dags.h"
#include "support/stream_messages.h"

namespace {

using Bytes = std::vector<unsigned char>;

// What reading a stream came to: the words of the DAG read, written again,
// or the error.  The two readers word a malformed table differently.
struct Outcome {
    Bytes again;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

std::string error_kind(const std::string& what) {
    return what.find("table") != std::string::npos ? "bad DAG stream: a malformed table" : what;
}

Outcome written_again(DAG d) {
    MemFile out;
    out.write_message(d);
    return {out.bytes(), {}};
}

Outcome ours(const MemFile& in) {
    try {
        DAG d = in.read_message();
        if (d == nullptr) return {{}, "empty"};
        return written_again(d);
    } catch (const UserError& e) {
        return {{}, error_kind(e.what())};
    }
}

Outcome theirs(const MemFile& in) {
    try {
        DAG d = before::get_message(in.fd);
        if (d == nullptr) return {{}, "empty"};
        return written_again(d);
    } catch (const std::runtime_error& e) {  // the loops' errors, and UserError
        return {{}, error_kind(e.what())};
    }
}

// What ours and then the loops make of the stream in `in`, each reading
// into an emptied DAG area.
struct Readings {
    Outcome ours, theirs;
};
Readings read_both(const MemFile& in) {
    freearea(&dagarea);
    resettables();
    Outcome got = ours(in);
    freearea(&dagarea);
    resettables();
    return {got, theirs(in)};
}

void store(const MemFile& f, const Bytes& bytes) {
    f.clear();
    if (pwrite(f.fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
}

void set_word(Bytes& bytes, std::size_t i, Word w) {
    for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<unsigned char>(w >> (24 - 8 * k));
}

// The bytes of every whole word in reverse order (a cut word's bytes stay).
Bytes words_reversed(Bytes bytes) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

TEST(StreamGetTest, ReadsAsTheLoopsItReplaced) {
    MemFile in;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        freearea(&dagarea);
        resettables();
        Random r{seed};
        MemFile first;
        first.write_message(random_dag(r, seed * 40, seed % 3 == 0));
        const Bytes stream = first.bytes();
        const std::size_t words = stream.size() / 4;
        // The stream itself, then variants: cut short; a word replaced by a
        // back-reference (before, at or after its own position), a header of
        // any type and a short length or the length 255, or 0.
        std::vector<Bytes> variants{stream};
        for (int k = 0; k < 6; ++k) variants.emplace_back(stream.begin(), stream.begin() + 4 * r.below(words));
        for (int k = 0; k < 30; ++k) {
            Bytes v = stream;
            const std::size_t i = r.below(words);
            const Word pos = kFirstPosition + static_cast<Word>(i);
            const Word replacements[] = {pos - 1 - r.below(static_cast<Word>(i) + 1), pos, pos + r.below(8),
                                         (r.below(48) << 17) | r.below(12), 0, (r.below(48) << 17) | 0xff};
            set_word(v, i, replacements[k % 6]);
            variants.push_back(v);
        }
        for (std::size_t v = 0; v < variants.size(); ++v) {
            // Read as written; as written but with swapflag set; and as a
            // peer of the other word order writes it, with swapflag set.
            for (int order = 0; order < 3; ++order) {
                store(in, order == 2 ? words_reversed(variants[v]) : variants[v]);
                swapflag = order != 0;
                const auto [got, want] = read_both(in);
                swapflag = 0;
                ASSERT_EQ(got.error, want.error) << "seed " << seed << " variant " << v << " order " << order;
                ASSERT_TRUE(got == want) << "seed " << seed << " variant " << v << " order " << order;
            }
        }
    }
}

// A header of a kind that is read field by field (a table), of length 255,
// as an item where a node of few fields is read: refused for its field, as
// the loops refuse it, not taken as a leaf.
TEST(StreamGetTest, LongTableHeaderInANodeOfFewFields) {
    for (const Word type : {HASHTAB, HASH, SERIES}) {
        // A sequence of a list and a chain.  The list of 149 fields, one
        // integer and references to it, makes the DAG area open a chunk of
        // its own, so that the table would fit in what is left of it.  The
        // chain: sequences of one element, the last of them holding the
        // table.
        Bytes stream((156 + 254) * 4, 0);
        set_word(stream, 0, EXPSEQ | 3);
        set_word(stream, 1, LIST | 150);
        set_word(stream, 2, INTPOS | 2);
        set_word(stream, 3, 7);
        for (std::size_t i = 4; i < 152; ++i) set_word(stream, i, kFirstPosition + 2);
        for (std::size_t i = 152; i < 154; ++i) set_word(stream, i, EXPSEQ | 2);
        set_word(stream, 154, type | 255);
        set_word(stream, 155, kFirstPosition + 1000);  // a position no node has
        MemFile in;
        store(in, stream);
        const auto [got, want] = read_both(in);
        EXPECT_NE(want.error, "") << type;
        EXPECT_EQ(got.error, want.error) << type;
    }
}

}  // namespace

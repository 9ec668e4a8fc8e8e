// The word stream's put and get as they were before their loops were
// restructured: the peer that bench_stream times in the same run.
//
// The loops, the back-reference tables and the frame stacks are copied as
// they stood.  The buffered descriptor I/O under them, which the library
// keeps to itself, is a copy of the same buffer work on a buffer of its own:
// 1024-word writes, 4096-byte reads, words taken from and put into the
// buffer inline, runs of digits through the conversion of Mputws / Mgetws.
// The bytes it writes must be the library's; bench_stream checks that.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dag.h"
#include "stream.h"

namespace before {

// Converts a word between host order and the big-endian order of the stream. One function serves
// both directions, because swapping twice gives the word back.
inline Word wire(Word w) {
    if constexpr (std::endian::native == std::endian::little) return ::swap(w);
    return w;
}

// ---------------------------------------------------------------- buffered I/O

struct Channel {
    // index and fill count words, partial counts the 0 to 3 bytes of an incomplete word after
    // them. The output channel uses only fill.
    int fd = -1;
    Word buf[kBufferWords];
    std::size_t index = 0, fill = 0, partial = 0;
};

inline Channel out, in;
// The running word position in the message, advanced by writing and reading alike. Back-references
// are such positions, so put and get must count the same words.
inline Word displac = 0;

// A write may take fewer bytes than asked, so it repeats from where the last one stopped; an error
// or a write of nothing aborts.
inline void write_all(int d, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        ssize_t r = ::write(d, p, n);
        if (r <= 0) std::abort();
        p += r;
        n -= static_cast<std::size_t>(r);
    }
}

inline void flushwrite() {
    const std::size_t n = out.fill;
    out.fill = 0;
    if (n > 0) write_all(out.fd, out.buf, n * 4);
}

// Copies short runs into the buffer and writes long ones directly. With 1024 words, 100 buffered
// and 2000 to write, 924 fill the buffer, which is flushed, and the other 1076 go out without
// being copied.
inline void writewords(const Word* words, std::size_t n) {
    constexpr std::size_t half = kBufferWords / 2;
    if (n == 0) return;
    for (;;) {
        const std::size_t c = out.fill;
        if (n <= kBufferWords - c && !(c == 0 && n >= half)) {
            std::memcpy(out.buf + c, words, n * 4);
            out.fill += n;
            return;
        }
        // A short run that does not fit empties the buffer, and the next turn copies it in.
        if (n < half) {
            flushwrite();
            continue;
        }
        if (c == 0 || c >= half) {
            if (c > 0) flushwrite();
            write_all(out.fd, words, n * 4);
            return;
        }
        // The buffer is less than half full here, so it is topped up first rather than written out
        // as a small block.
        const std::size_t k = kBufferWords - c;
        std::memcpy(out.buf + c, words, k * 4);
        out.fill = kBufferWords;
        words += k;
        n -= k;
    }
}

// Called once the whole words are used up. The bytes of a split word move to the front and the
// read continues behind them: 10 bytes give fill 2 and partial 2. True means that bytes came,
// perhaps not yet a whole word.
inline bool refill() {
    auto* bytes = reinterpret_cast<unsigned char*>(in.buf);
    const std::size_t keep = in.partial;
    std::memmove(bytes, bytes + in.fill * 4, keep);
    in.index = 0;
    in.fill = 0;
    ssize_t r;
    do {
        r = ::read(in.fd, bytes + keep, kBufferWords * 4 - keep);
    } while (r < 0 && errno == EINTR);
    if (r < 0) std::abort();
    const std::size_t total = keep + static_cast<std::size_t>(r);
    in.fill = total / 4;
    in.partial = total % 4;
    return r > 0;
}

inline std::size_t readwords(Word* dst, std::size_t n) {
    std::size_t copied = 0;
    while (copied < n) {
        if (in.index < in.fill) {
            const std::size_t k = std::min(n - copied, in.fill - in.index);
            std::memcpy(dst + copied, in.buf + in.index, k * 4);
            in.index += k;
            copied += k;
        } else if (!refill()) {
            break;
        }
    }
    return copied;
}

// Converts into a copy, so the caller's node stays as it is; runs of up to 64 words need no heap
// storage.
inline void Mputws(const Word* words, std::size_t n) {
    displac += static_cast<Word>(n);
    Word local[64];
    std::vector<Word> big;
    Word* o = local;
    if (n > std::size(local)) {
        big.resize(n);
        o = big.data();
    }
    for (std::size_t i = 0; i < n; ++i) o[i] = wire(words[i]);
    writewords(o, n);
}

// displac advances by n even when the stream ends early; the callers here treat a short count as
// the end of decoding. swapflag adds a second swap to each word.
inline std::size_t Mgetws(Word* dst, std::size_t n) {
    displac += static_cast<Word>(n);
    const std::size_t got = readwords(dst, n);
    for (std::size_t i = 0; i < got; ++i) {
        dst[i] = wire(dst[i]);
        if (swapflag) dst[i] = ::swap(dst[i]);
    }
    return got;
}

// ---------------------------------------------------------------- puttab

class NodePositions {
public:
    // The upper bits of ref choose a page and the rest a word in it: 0x5008 is page 5, word 2. The
    // result 0 means not yet written.
    Word find(Word ref) const {
        const Word t = ref >> kPageShift;
        if (t >= dir_.size() || dir_[t] == 0) return 0;
        return pages_[dir_[t] - 1][(ref >> 2) & (kPageWords - 1)];
    }

    void set(Word ref, Word pos) {
        const Word t = ref >> kPageShift;
        if (t >= dir_.size()) dir_.resize(t + 1, 0);
        if (dir_[t] == 0) {
            // A new page comes zeroed from make_unique, but one kept from an earlier message holds
            // old positions, which find would take for nodes already written.
            if (used_ == pages_.size())
                pages_.push_back(std::make_unique<Word[]>(kPageWords));
            else
                std::fill_n(pages_[used_].get(), kPageWords, 0);
            dir_[t] = static_cast<Word>(++used_);
            touched_.push_back(t);
        }
        pages_[dir_[t] - 1][(ref >> 2) & (kPageWords - 1)] = pos;
    }

    // Resets only the directory entries that were used, so the cost follows the pages touched and
    // not the size of the directory.
    void clear() {
        for (Word t : touched_) dir_[t] = 0;
        touched_.clear();
        used_ = 0;
        if (pages_.size() > kKeepPages) pages_.resize(kKeepPages);
    }

private:
    static constexpr unsigned kPageShift = 12;
    static constexpr std::size_t kPageWords = std::size_t{1} << (kPageShift - 2);
    static constexpr std::size_t kKeepPages = 256;

    std::vector<Word> dir_;
    std::vector<std::unique_ptr<Word[]>> pages_;
    std::vector<Word> touched_;
    std::size_t used_ = 0;
};

// Positions are dense, so a plain vector indexed from kFirstPosition serves as the map; positions
// where no node starts hold 0.
class PositionNodes {
public:
    Word find(Word pos) const {
        const Word i = pos - kFirstPosition;
        return pos >= kFirstPosition && i < nodes_.size() ? nodes_[i] : 0;
    }

    void set(Word pos, Word ref) {
        if (pos < kFirstPosition) return;
        const Word i = pos - kFirstPosition;
        if (i >= nodes_.size()) nodes_.resize(std::size_t{i} + 1, 0);
        nodes_[i] = ref;
    }

    void clear() {
        if (nodes_.capacity() > kKeepWords)
            nodes_ = {};
        else
            nodes_.clear();
    }

private:
    static constexpr std::size_t kKeepWords = std::size_t{1} << 20;
    std::vector<Word> nodes_;
};

inline struct PutTab {
    NodePositions written;
    PositionNodes read;
} puttab;

// Marks a node whose fields are still being read. References are multiples of four, which leaves
// the low bit free.
constexpr Word kUnfinished = 1;

// ---------------------------------------------------------------- put

struct PutFrame {
    const Word* node;
    Word next;
    Word end;
};

// Stands in for recursion, so that a deep DAG does not use up the call stack.
inline std::vector<PutFrame> putstack;

constexpr std::size_t kKeepFrames = 4096;
template <class Stack>
void trim(Stack& stack) {
    if (stack.capacity() > kKeepFrames) stack = {};
}

// The full-buffer path leaves the counting of displac to Mputws; counting here as well would shift
// every later position.
inline void putword(Word w) {
    if (out.fill < kBufferWords) {
        out.buf[out.fill++] = wire(w);
        ++displac;
        return;
    }
    Mputws(&w, 1);
}

// Writes the header and any plain payload, and leaves the fields that refer to other nodes to a
// frame for put. The position is recorded before the header goes out, so it is the header's own.
inline void put_begin(const Word* node, bool top) {
    puttab.written.set(dagref(node), displac);
    const Word len = length_of(node);
    // Keeps the 17 length bits and 6 type bits; get_begin puts genpat back above them.
    putword(node[0] & 0x7fffff);
    switch (type_of(node)) {
        case INTNEG: case INTPOS: case LOCAL: case PARAM:
            Mputws(node + 1, len - 1);
            return;
        case NAME: {
            for (Word k = 2; k < len; ++k) {
                // putword converts again, which cancels this conversion and keeps the characters
                // in memory order. In between, the low byte is the last one in memory, and in the
                // final word it carries the flag from node[1].
                Word c = wire(node[k]);
                if (k == len - 1) c = (c & ~Word{0xff}) | ((node[1] & 2) ? 1 : 0);
                putword(c);
            }
            if ((top || putnamevals) && name_value(node) != nullptr)
                putstack.push_back({node, 1, 2});
            else
                putword(0);
            return;
        }
        default:
            if (len > 1) putstack.push_back({node, 1, len});
            return;
    }
}

// Returns the position of a node already written, without writing anything, or -1 after writing
// it. A top node skips that lookup and is written in full.
inline std::int64_t put(const Word* node, int top) {
    if (!top) {
        if (Word pos = puttab.written.find(dagref(node)); pos != 0) return pos;
    }
    putstack.clear();
    put_begin(node, top != 0);
    while (!putstack.empty()) {
        PutFrame& f = putstack.back();
        if (f.next >= f.end) {
            putstack.pop_back();
            continue;
        }
        // The field is copied out and the index advanced before put_begin, which may push a frame
        // and so move the storage f refers to.
        const Word i = f.next++;
        const Word* n = f.node;
        Word w = n[i];
        const Word t = type_of(n);
        if (t == NAME) {
            // Bit 2 of a name's value word is a flag; it must go before the word is looked up as a
            // reference.
            w &= ~Word{2};
        } else if (t == SERIES && i >= 3 && (i & 1)) {
            putword(w);
            continue;
        }
        if (w == 0) {
            putword(0);
            continue;
        }
        // A node met again becomes its position, which get_begin tells from a header by its being
        // at least kFirstPosition.
        if (Word pos = puttab.written.find(w); pos != 0) {
            putword(pos);
            continue;
        }
        put_begin(dagptr(w), false);
    }
    trim(putstack);
    return -1;
}

// ---------------------------------------------------------------- get

constexpr Word kMinLength[43] = {
    0, 2, 2, 3, 3, 3, 3, 3, 3, 1, 2, 1, 3, 2, 3, 3, 3, 3, 3, 2, 3, 1,
    2, 2, 2, 8, 3, 2, 4, 3, 5, 3, 2, 2, 1, 1, 1, 2, 1, 1, 2, 1, 5,
};

// Sums and products are a header and pairs, so two terms make length 5 and an even length is
// refused. A series has one more field before its pairs, so its length must be even.
inline bool stream_length_ok(Word code, Word len) {
    if (code < 1 || code > 42 || len < kMinLength[code]) return false;
    const Word t = typebits(code);
    if ((t == SUM || t == PROD) && len % 2 == 0) return false;
    return !(t == SERIES && len % 2 != 0);
}

[[noreturn]] inline void bad_stream(const std::string& what) { throw std::runtime_error("bad DAG stream: " + what); }

inline void read_exact(Word* dst, std::size_t n) {
    if (Mgetws(dst, n) != n) bad_stream("the stream ends inside a DAG");
}

inline void read_word(Word* dst) {
    if (in.index < in.fill) {
        const Word w = wire(in.buf[in.index++]);
        *dst = swapflag ? ::swap(w) : w;
        ++displac;
        return;
    }
    read_exact(dst, 1);
}

struct GetFrame {
    DAG node;
    Word next;
    Word end;
    Word pos;
    // Where the reference to this node was stored, in its parent or in get's root; a rebuilt table
    // has to replace it there.
    Word* slot;
};

inline std::vector<GetFrame> getstack;

inline DAG rebuild_table(const Word* table) {
    DAG fresh = Newl2(length_of(table), HASHTAB);
    if (for_each_stream_pair(table, [fresh](Word key, Word value) { hashinsert(key, value, fresh); }) !=
        StreamTableFault::none)
        bad_stream("a malformed table");
    return fresh;
}

inline void get_begin(Word w, Word* slot) {
    if (w >= kFirstPosition) {
        const Word r = puttab.read.find(w);
        if (r == 0) bad_stream("back-reference " + std::to_string(w) + " to no node");
        // Only a name may be referred to while unfinished, since its value can lead back to it. In
        // other nodes this would make a cycle.
        if ((r & kUnfinished) && type_of(dagptr(r & ~kUnfinished)) != NAME)
            bad_stream("back-reference " + std::to_string(w) + " into its own node");
        *slot = r & ~kUnfinished;
        return;
    }
    const Word code = (w >> 17) & 0x3f;
    const Word len = w & LENGTHMASK;
    if (code < 1 || code > 42) bad_stream("node type " + std::to_string(code) + " outside 1..42");
    const Word t = typebits(code);
    // The length is checked before get_space, so a bad header takes no storage.
    if (!stream_length_ok(code, len))
        bad_stream("node of type " + std::to_string(code) + " with length " + std::to_string(len));
    DAG node = get_space(len);
    node[0] = w | genpat;
    const Word ref = dagref(node);
    // Only the header has been read so far, so displac is the position that put_begin recorded for
    // this node.
    const Word pos = displac;
    *slot = ref;
    switch (t) {
        case INTNEG: case INTPOS: case LOCAL: case PARAM:
            read_exact(node + 1, len - 1);
            puttab.read.set(pos, ref);
            return;
        case NAME: {
            puttab.read.set(pos, ref | kUnfinished);
            read_exact(node + 2, len - 2);
            // Undoes the conversions of read_exact to restore the characters' memory order. The
            // last byte, which carried the flag, then becomes the terminating zero.
            for (Word k = 2; k < len; ++k) node[k] = wire(swapflag ? ::swap(node[k]) : node[k]);
            reinterpret_cast<unsigned char*>(node)[len * 4 - 1] = 0;
            node[1] = 0;
            getstack.push_back({node, 1, 2, pos, slot});
            return;
        }
        default:
            if (len == 1) {
                puttab.read.set(pos, ref);
                return;
            }
            puttab.read.set(pos, ref | kUnfinished);
            getstack.push_back({node, 1, len, pos, slot});
            return;
    }
}

inline DAG get(Word w) {
    Word root = 0;
    // A throw from bad_stream leaves frames behind, so the stack is emptied on entry.
    getstack.clear();
    get_begin(w, &root);
    while (!getstack.empty()) {
        GetFrame& f = getstack.back();
        if (f.next >= f.end) {
            Word ref = dagref(f.node);
            if (type_of(f.node) == HASHTAB) {
                // The rebuilt table takes the place of the one read, both in the parent's field
                // and in the position table, so later back-references reach it too.
                ref = dagref(rebuild_table(f.node));
                *f.slot = ref;
            }
            puttab.read.set(f.pos, ref);
            getstack.pop_back();
            continue;
        }
        // Taken out of the frame before get_begin can grow the stack. The slots point into nodes
        // and at root, not into the stack, so they stay valid.
        const Word i = f.next++;
        DAG node = f.node;
        const Word t = type_of(node);
        Word v;
        read_word(&v);
        if (t == SERIES && i >= 3 && (i & 1)) {
            node[i] = v;
            continue;
        }
        // Zero is an empty field only in these types; elsewhere it goes to get_begin, which
        // refuses it as node type 0.
        if (v == 0 && (t == NAME || t == HASH || t == HASHTAB)) {
            node[i] = 0;
            continue;
        }
        get_begin(v, node + i);
    }
    trim(getstack);
    return dagptr(root);
}

// ---------------------------------------------------------------- messages

// d as one message written to fd from its start, as put_message does.
inline void put_message(int fd, const Word* d) {
    lseek(fd, 0, SEEK_SET);
    out.fd = fd;
    out.fill = 0;
    // Positions from an earlier message would turn nodes of this one into back-references to words
    // it does not contain.
    puttab.written.clear();
    puttab.read.clear();
    displac = kFirstPosition;
    put(d, 1);
    flushwrite();
}

// The message at the start of fd, as get_message reads it.
inline DAG get_message(int fd) {
    lseek(fd, 0, SEEK_SET);
    in.fd = fd;
    // Drops words still buffered from an earlier read, which the seek does not affect.
    in.index = in.fill = in.partial = 0;
    puttab.written.clear();
    puttab.read.clear();
    // Reading the first header adds one, so the root gets kFirstPosition, as in put_message, where
    // the count starts there before anything is written.
    displac = kFirstPosition - 1;
    Word w;
    if (Mgetws(&w, 1) != 1) return nullptr;
    return get(w);
}

}  // namespace before

#include "stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "safefile.h"

Word displac = 0;
int putnamevals = 0;
int swapflag = 0;
int putwritedesc = -1;
int getreaddesc = -1;
int readcanfail = 0;
void (*readwait_hook)(int d) = nullptr;

Word swap(Word w) {
    return (w >> 24) | ((w >> 8) & 0xff00u) | ((w << 8) & 0xff0000u) | (w << 24);
}

namespace {

// Host word <-> big-endian wire word (the same conversion both ways).
inline Word wire(Word w) {
    if constexpr (std::endian::native == std::endian::little) return swap(w);
    return w;
}

// ---------------------------------------------------------------- puttab

// Address space for a table that grows with what it holds: pages are taken
// as they are first touched and cost nothing before.  Failing to reserve it
// ends the program, as failing to reserve the arena does.
void* reserve_range(std::size_t bytes, const char* what) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "Fatal Interface Error: cannot reserve %s\n", what);
        std::exit(1);
    }
    return p;
}

// Gives the whole pages inside [from, to) back; they read as zero again.
void release_pages(void* from, void* to) {
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
    if (a < b) madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

// Zeroes n words at p: whole pages of a long run are given back instead.
void zero_words(Word* p, std::size_t n) {
    constexpr std::size_t kWrite = std::size_t{1} << 16;
    if (n <= kWrite) {
        std::memset(p, 0, n * 4);
        return;
    }
    const auto head = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t a = (head + 4095) & ~std::uintptr_t{4095};
    const std::uintptr_t b = (head + n * 4) & ~std::uintptr_t{4095};
    std::memset(p, 0, a - head);
    release_pages(p, p + n);
    std::memset(reinterpret_cast<void*>(b), 0, head + n * 4 - b);
}

// The writer's half of the back-reference table: node reference -> position.
// One entry for each two words of the arena (an 8-byte granule), in a range
// reserved like the arena's own (pages never touched cost nothing), so that
// a lookup is one read and nodes that lie near each other share pages.
//
// Two nodes start in one granule only when a header-only node is followed
// at once by another.  The first of them that put records marks the granule
// shared (kShared), and from then on both keep their entries in a side table
// of one entry for each arena word, which only the pages of such granules
// ever touch.  A granule's even word tells: it is the header-only node's own
// header, or the word before the header of the node that follows it.
//
// Emptying the table costs nothing: an entry holds its position less the
// stream's base, and every entry of an earlier stream is at most the floor,
// which is never below kShared.  The first put of a stream sets the base so
// that the stream's entries lie above the floor.  Positions only grow within
// a stream; should they go back past the stream's first one (displac set
// back without emptyputtab), the entries so far are dropped and their nodes
// are written inline again.  When the floor nears the top of the word range,
// the pages are given back, which zeroes them.  A granule marked shared stays
// so until then: its nodes' entries are told apart by the floor like others.
class NodePositions {
public:
    NodePositions() {
        auto* const range = static_cast<unsigned char*>(
            reserve_range(kBytes + kSideBytes + kShift, "the stream's node table"));
        table_ = reinterpret_cast<Word*>(range + kShift);
        side_ = reinterpret_cast<Word*>(range + kShift + kBytes);
    }
    NodePositions(const NodePositions&) = delete;
    NodePositions& operator=(const NodePositions&) = delete;

    // The entry of a shared granule: no position, since the floor is never
    // below it.
    static constexpr Word kShared = 1;

    // The table as one put uses it, its state in locals (the words put writes
    // could otherwise alias it).  Made with the position of put's first word.
    struct Cursor {
        Word* table;
        Word* side;
        Word floor;
        Word base;

        // Where the position of ref is recorded.
        Word* entry(Word ref) const {
            Word* const at = table + (ref >> 3);
            return *at == kShared ? side + (ref >> 2) : at;
        }
        // The position of ref, 0 when it has none in this stream.
        Word find(Word ref) const {
            const Word v = *entry(ref);
            return v > floor ? v + base : 0;
        }
    };
    Cursor open(Word pos) {
        if (fresh_ || pos - base_ <= floor_) {
            raise_floor();  // a new stream, or positions went back
            fresh_ = false;
            base_ = pos - floor_ - 1;
        }
        return {table_, side_, floor_, base_};
    }
    // After put: pos is past every position it recorded.
    void close(Word pos) { last_ = std::max(last_, pos - base_); }

    // The position of ref, 0 when it has none in this stream.
    Word find(Word ref) const { return fresh_ ? 0 : Cursor{table_, side_, floor_, base_}.find(ref); }

    void clear() { fresh_ = true; }

private:
    static constexpr std::size_t kBytes = std::size_t{1} << 31;      // 2^29 granules
    static constexpr std::size_t kSideBytes = std::size_t{1} << 32;  // 2^30 words
    // The entry of a node does not lie at the same offset within its page as
    // the node does within its own: a store to one and a load of the other
    // would otherwise look alike to the processor (both ranges start on a
    // page), which stalls the load until the store is done.
    static constexpr std::size_t kShift = 2048;
    static constexpr Word kHighestFloor = Word{1} << 31;

    void raise_floor() {
        floor_ = last_;
        if (floor_ > kHighestFloor) {
            madvise(reinterpret_cast<unsigned char*>(table_) - kShift, kBytes + kSideBytes + kShift,
                    MADV_DONTNEED);
            floor_ = last_ = kShared;
        }
    }

    Word* table_ = nullptr;
    Word* side_ = nullptr;
    Word floor_ = kShared;  // entries of earlier streams are at most this
    Word last_ = kShared;   // no entry is above this
    Word base_ = 0;         // position = entry + base_
    bool fresh_ = true;     // emptied, and no put since
};

// The reader's half: position -> node reference.  One entry for every 32-bit
// position (indexed by its distance from kFirstPosition, modulo 2^32), in a
// reserved range, so that neither a lookup nor a record needs a bounds check.
//
// Emptying it costs nothing either: only the entries of the positions from
// kFirstPosition up to `covered_` belong to the current stream, and get
// extends that run, zeroing the entries it takes in, over every word it has
// buffered before it looks at any of them.  A back-reference is only looked
// up in a covered entry, so an entry left from an earlier stream is never
// seen; the covered entries from the position of the word that holds it on
// are still empty.  A node is recorded with bit 0 set once the reader has
// finished it (references are multiples of four), so that one test refuses
// both an empty entry and a node whose fields are still being read.
// Positions below kFirstPosition are recorded (at the top of the table) but
// no back-reference can name them.
class PositionNodes {
public:
    PositionNodes() = default;
    PositionNodes(const PositionNodes&) = delete;
    PositionNodes& operator=(const PositionNodes&) = delete;

    // The table, indexed by position - kFirstPosition; reserved on first use.
    Word* table() {
        if (nodes_ == nullptr)
            nodes_ = static_cast<Word*>(reserve_range(kBytes + kSlack, "the stream's position table"));
        return nodes_;
    }

    // The first position whose entry is not the current stream's.
    Word covered() const { return covered_; }

    // Makes the entries of every position before `to` the current stream's.
    void cover(Word to) {
        if (to > covered_) [[unlikely]] extend(to);
    }

    void clear() {
        covered_ = kFirstPosition;
        if (nodes_ != nullptr && reach_ > kKeepWords) {
            release_pages(nodes_ + kKeepWords, nodes_ + reach_);
            reach_ = kKeepWords;
        }
    }

private:
    static constexpr std::size_t kBytes = std::size_t{4} << 32;  // 2^32 entries
    // get finds the entry of a buffered word from its place in the buffer;
    // positions that wrap past 2^32 inside one buffer land here.
    static constexpr std::size_t kSlack = kBufferWords * 4;
    // The pages of the first entries stay with the process between streams.
    static constexpr std::size_t kKeepWords = std::size_t{1} << 22;

    [[gnu::noinline]] void extend(Word to) {
        const std::size_t from = covered_ - kFirstPosition, upto = to - kFirstPosition;
        zero_words(table() + from, upto - from);
        covered_ = to;
        reach_ = std::max(reach_, upto);
    }

    Word* nodes_ = nullptr;
    Word covered_ = kFirstPosition;  // at least kFirstPosition
    std::size_t reach_ = 0;          // no entry at or above this index was touched
};

struct PutTab {
    NodePositions written;
    PositionNodes read;
} puttab;

constexpr Word kFinished = 1;

// A stack of frames in a reserved range that holds the deepest a stream can
// be (one frame for each node of two words or more that the 4 GiB arena can
// hold), so that it never moves.  `limit` is where a push must call
// `deeper` first: the pages below it stay with the process between streams,
// those above are given back by `trim` after a stream that used them.
template <class Frame>
class FrameStack {
public:
    Frame* begin() {
        if (frames_ == nullptr) {
            frames_ = static_cast<Frame*>(reserve_range(kFrames * sizeof(Frame), "a stream's frame stack"));
            limit_ = frames_ + kKeepFrames;
        }
        return frames_;
    }
    Frame* limit() const { return limit_; }
    // Room above top, which is at the limit.
    [[gnu::noinline]] Frame* deeper(Frame* top) {
        if (top == frames_ + kFrames) userror("DAG nested too deeply for the stream");
        limit_ = frames_ + kFrames;
        return top;
    }
    void trim() {
        if (limit_ == frames_ + kKeepFrames) return;
        release_pages(frames_ + kKeepFrames, frames_ + kFrames);
        limit_ = frames_ + kKeepFrames;
    }

private:
    static constexpr std::size_t kFrames = std::size_t{1} << 29;
    // The pages of the first 16 MiB stay: taking pages anew costs more than
    // the frames written into them.
    static constexpr std::size_t kKeepFrames = (std::size_t{16} << 20) / sizeof(Frame);
    Frame* frames_ = nullptr;
    Frame* limit_ = nullptr;
};

// ---------------------------------------------------------------- descriptors

struct DescBuffer {
    Word* buf = nullptr;     // kBufferWords words, or null when not buffered
    std::size_t index = 0;   // next word to hand out (reading)
    std::size_t fill = 0;    // complete words held (reading) or waiting (writing)
    std::size_t partial = 0; // bytes of an incomplete word after the fill (reading)
    std::int64_t left = -1;  // bytes that may still be read; -1: to the end of the input
};

DescBuffer descbuf[kMaxDescriptors];

DescBuffer& entry(int d) {
    if (d < 0 || d >= kMaxDescriptors)
        userror("file descriptor " + std::to_string(d) + " out of range");
    return descbuf[d];
}

DescBuffer& buffered(int d) {
    DescBuffer& e = entry(d);
    if (e.buf == nullptr) userror("file descriptor " + std::to_string(d) + " has no buffer");
    return e;
}

// Writes all n bytes, repeating partial and interrupted writes.
void write_all(int d, const void* data, std::size_t n, const char* message) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        ssize_t r = ::write(d, p, n);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) throw BrokenPipe(message, d);
            throw IOFailure(message, d, errno);
        }
        if (r == 0) throw IOFailure(message, d, EIO);
        p += r;
        n -= static_cast<std::size_t>(r);
    }
}

// One read() into the rest of the buffer after the bytes of an incomplete
// word, which move to the front first.  False at the end of the file.
bool refill(int d, DescBuffer& e) {
    auto* bytes = reinterpret_cast<unsigned char*>(e.buf);
    const std::size_t keep = e.partial;
    std::memmove(bytes, bytes + e.fill * 4, keep);
    e.index = 0;
    e.fill = 0;
    std::size_t room = kBufferWords * 4 - keep;
    if (e.left >= 0) room = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(room), e.left));
    ssize_t r = 0;
    if (room > 0) {
        if (readwait_hook != nullptr) readwait_hook(d);
        do {
            r = ::read(d, bytes + keep, room);
        } while (r < 0 && errno == EINTR);
        if (r < 0) throw IOFailure("unable to read file or pipe", d, errno);
    }
    if (e.left >= 0) e.left -= r;
    const std::size_t total = keep + static_cast<std::size_t>(r);
    e.fill = total / 4;
    e.partial = total % 4;
    return r > 0;
}

// Closes a descriptor when a scope ends, also when it unwinds.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0 && fd < kMaxDescriptors) descbuf[fd] = DescBuffer{};
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// ---------------------------------------------------------------- buffered I/O

void openwrite(int d, Word* buffer) {
    DescBuffer& e = entry(d);
    e = DescBuffer{};
    e.buf = buffer;
}

void flushwrite(int d) {
    DescBuffer& e = buffered(d);
    const std::size_t n = e.fill;
    e.fill = 0;  // after a failure the waiting words are not sent again
    if (n > 0) write_all(d, e.buf, n * 4, "could not flush file or pipe");
}

void writewords(int d, const Word* words, std::size_t n) {
    constexpr std::size_t half = kBufferWords / 2;
    DescBuffer& e = buffered(d);
    if (n == 0) return;
    for (;;) {
        const std::size_t c = e.fill;
        // Half a buffer or more into an empty buffer goes out directly.
        if (n <= kBufferWords - c && !(c == 0 && n >= half)) {
            std::memcpy(e.buf + c, words, n * 4);
            e.fill += n;
            return;
        }
        if (n < half) {
            flushwrite(d);
            continue;
        }
        if (c == 0 || c >= half) {
            if (c > 0) flushwrite(d);
            write_all(d, words, n * 4, "could not write to file or pipe");
            return;
        }
        const std::size_t k = kBufferWords - c;
        std::memcpy(e.buf + c, words, k * 4);
        e.fill = kBufferWords;
        words += k;
        n -= k;
    }
}

void closewrite(int d) {
    if (buffered(d).fill > 0) flushwrite(d);
}

void deallocwrite(int d) {
    entry(d) = DescBuffer{};
    ::close(d);
}

void openread(int d, Word* buffer) {
    DescBuffer& e = entry(d);
    e = DescBuffer{};
    e.buf = buffer;
}

void set_read_limit(int d, std::int64_t bytes) { buffered(d).left = bytes; }

std::size_t readwords(int d, Word* dst, std::size_t n) {
    DescBuffer& e = buffered(d);
    std::size_t copied = 0;
    while (copied < n) {
        if (e.index < e.fill) {
            const std::size_t k = std::min(n - copied, e.fill - e.index);
            std::memcpy(dst + copied, e.buf + e.index, k * 4);
            e.index += k;
            copied += k;
        } else if (!refill(d, e)) {
            break;
        }
    }
    return copied;
}

void closeread(int d) {
    DescBuffer& e = entry(d);
    e.index = e.fill = e.partial = 0;
}

void deallocread(int d) {
    entry(d) = DescBuffer{};
    ::close(d);
}

int bufferempty(int d) {
    const DescBuffer& e = entry(d);
    return e.index >= e.fill ? 1 : 0;
}

void discardinput(int d) {
    DescBuffer& e = entry(d);
    e.index = e.fill = e.partial = 0;
    const int flags = ::fcntl(d, F_GETFL);
    if (flags == -1 || ::fcntl(d, F_SETFL, flags | O_NONBLOCK) == -1) return;
    unsigned char bytes[4096];
    for (;;) {
        ssize_t r = ::read(d, bytes, sizeof bytes);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;  // nothing more waiting, or the end
    }
    ::fcntl(d, F_SETFL, flags);
}

bool peekword(int d, Word* w) {
    const DescBuffer& e = entry(d);
    if (e.buf == nullptr || e.index >= e.fill) return false;
    *w = e.buf[e.index];
    return true;
}

int allocwrite(const char* path) {
    // Truncated only once the descriptor is known to fit the tables, so that
    // a refused open leaves an existing file as it was.
    int fd = open_nonblocking(path, O_WRONLY | O_CREAT, 0666);
    if (fd >= kMaxDescriptors) {
        ::close(fd);
        fd = -1;
    }
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) userror(std::string("could not open ") + path + " for writing");
    return fd;
}

int allocread(const char* path) {
    const int canfail = readcanfail;
    readcanfail = 0;
    // Opened without waiting: a FIFO nobody writes reads as empty.
    int fd = open_nonblocking(path, O_RDONLY);
    if (fd >= kMaxDescriptors) {  // beyond the descriptor tables
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (canfail) return -1;
        userror(std::string("could not open ") + path + " for reading");
    }
    return fd;
}

int openarch(const char*, int) { return -1; }

void preparestorage() {
    freearea(&dagarea);
    freearea(&stringarea);
    freearea(&boxarea);
    freearea(&symbolarea);
    resettables();
}

// ---------------------------------------------------------------- words

void emptyputtab() {
    puttab.written.clear();
    puttab.read.clear();
}

void Mputws(const Word* words, std::size_t n) {
    displac += static_cast<Word>(n);
    Word local[64];
    std::vector<Word> big;
    Word* out = local;
    if (n > std::size(local)) {
        big.resize(n);
        out = big.data();
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = wire(words[i]);
    writewords(putwritedesc, out, n);
}

std::size_t Mgetws(Word* dst, std::size_t n) {
    displac += static_cast<Word>(n);
    const std::size_t got = readwords(getreaddesc, dst, n);
    for (std::size_t i = 0; i < got; ++i) {
        dst[i] = wire(dst[i]);
        if (swapflag) dst[i] = swap(dst[i]);
    }
    return got;
}

// ---------------------------------------------------------------- put

namespace {

// A full buffer goes out as one write, as writewords sends it when a word
// comes to a full buffer; pos is the position of the word that comes next.
[[gnu::noinline]] void flush_full(int d, Word pos) {
    displac = pos;
    descbuf[d].fill = kBufferWords;
    flushwrite(d);
}

// n words at w through Mputws, the next word of the buffer of d at p and at
// position pos; where the next word goes after them.
[[gnu::noinline]] Word* put_long(int d, Word* p, Word pos, const Word* w, Word n) {
    DescBuffer& e = descbuf[d];
    e.fill = static_cast<std::size_t>(p - e.buf);
    displac = pos;
    Mputws(w, n);
    return e.buf + e.fill;
}

// The words put writes, straight into the buffer of putwritedesc, with the
// writer's table as this put uses it; kept in locals for the length of a put
// (the words put writes could otherwise alias them).
//
// The position of the next word is not counted word by word: it follows
// from where the next word goes in the buffer.  Its table entry (position
// less the table's base) is Word(p / 4) + off, and off moves on by a
// buffer's words whenever p goes back to the buffer's start.
struct WordOut {
    Word* p;            // where the next word goes
    Word* end;          // the end of the buffer
    Word off;
    int d;
    Word* table;        // the writer's table and its side table (NodePositions)
    Word* side;
    Word floor;         // entries of earlier streams are at most this
    Word base;          // position = entry + base

    // The table is opened once the descriptor is known to be buffered.
    WordOut(int desc, NodePositions& positions) : d(desc) {
        DescBuffer& e = buffered(desc);
        const NodePositions::Cursor tab = positions.open(displac);
        table = tab.table;
        side = tab.side;
        floor = tab.floor;
        base = tab.base;
        end = e.buf + kBufferWords;
        p = e.buf + e.fill;
        at(displac);
    }
    // The entry of the word at p follows from its position pos.
    void at(Word pos) { off = pos - base - static_cast<Word>(reinterpret_cast<std::uintptr_t>(p) >> 2); }
    // The table entry of the next word.
    [[gnu::always_inline]] Word entry() const {
        return static_cast<Word>(reinterpret_cast<std::uintptr_t>(p) >> 2) + off;
    }
    Word pos() const { return entry() + base; }

    [[gnu::always_inline]] void word(Word w) {
        if (p == end) [[unlikely]] {
            flush_full(d, pos());
            p = end - kBufferWords;
            off += kBufferWords;
        }
        *p++ = wire(w);
    }
    // Hands the words back to the buffer and the position to displac.
    void sync() const {
        descbuf[d].fill = static_cast<std::size_t>(p - (end - kBufferWords));
        displac = pos();
    }
    // n raw words; a long run goes through writewords, which sends half a
    // buffer or more into an empty buffer directly.
    [[gnu::always_inline]] void words(const Word* w, Word n) {
        if (n <= 8) [[likely]] {
            if (static_cast<std::size_t>(end - p) >= n) [[likely]] {
                for (Word k = 0; k < n; ++k) p[k] = wire(w[k]);
                p += n;
            } else {
                for (Word k = 0; k < n; ++k) word(w[k]);
            }
            return;
        }
        p = put_long(d, p, pos(), w, n);
        at(displac);
    }

    // The granule entry of node reference ref: one word for each two words
    // of the arena.
    [[gnu::always_inline]] Word* slot(Word ref) const { return table + (ref >> 3); }
};

// How put writes a node, by its type code: the raw words of an integer,
// LOCAL or PARAM; a NAME; a SERIES; every other node's fields as items.
enum : std::uint8_t { kPutItems, kPutRaw, kPutName, kPutSeries };
constexpr std::array<std::uint8_t, 64> kPutKind = [] {
    std::array<std::uint8_t, 64> k{};
    for (Word code = 0; code < 64; ++code) {
        const Word t = typebits(code);
        k[code] = t == INTNEG || t == INTPOS || t == LOCAL || t == PARAM ? kPutRaw
                  : t == NAME                                            ? kPutName
                  : t == SERIES                                          ? kPutSeries
                                                                         : kPutItems;
    }
    return k;
}();

// What put returns to, on a stack of words; the word on top tells the kind
// of frame by its two low bits.  One field left: that field's word with bit 0
// set, so that taking it up again needs no read of its node.  More fields
// left: the next field (on top) and the end, as arena references.  A SERIES,
// whose exponents are raw words: the node with bit 1 set (on top) and the
// index of its next field.  At the bottom, kEndFrame, a SERIES frame of no
// node.
constexpr Word kItemFrame = 1;
constexpr Word kSeriesFrame = 2;
constexpr Word kEndFrame = kSeriesFrame;

// How far ahead put fetches table entries: the fields of the current node,
// and the frames below the top.
constexpr std::ptrdiff_t kFieldsAhead = 48;
// Nodes with at least this many fields left take put_run for them.
constexpr std::ptrdiff_t kPutRunFields = 8;
constexpr std::ptrdiff_t kFramesAhead = 32;
constexpr Word kDescentAhead = 768;

FrameStack<Word> putstack;

// Room for a frame of two words above sp, which is at most one word below
// the stack's limit; the word below the new limit.
[[gnu::noinline]] Word* put_deeper(Word* sp) {
    putstack.deeper(sp);
    if (putstack.limit() - sp < 2) userror("DAG nested too deeply for the stream");
    return putstack.limit() - 1;
}

// The fields from f up to e of a long node whose fields are all items, as
// long as each is a back-reference or an integer of one or two digit words
// (a sum's or a list's terms, mostly): written here with nothing but the
// output and the table live, as put's loop would write them.  The output as
// it leaves it, and the first field it leaves to that loop (e when none).
struct RunEnd {
    const Word* f;
    Word* p;
    Word off;
};
// One field of put_run: false when it is left to put's loop.  Roomy: the
// buffer is known to have room for the field's words (three at most), which
// then need no test of its end.
template <bool Roomy>
[[gnu::always_inline]] inline bool put_run_field(WordOut& out, const Word* f, const unsigned char* base) {
    constexpr Word kSmallInt = INTNEG | 2;
    constexpr Word kSmallIntShapes = (INTPOS - INTNEG) | 1;
    const Word w = *f;
    const Word granule = w >> 3;
    Word* const at = out.table + granule;
    const Word v = *at;
    if (v > out.floor) {
        if (Roomy)
            *out.p++ = wire(v + out.base);
        else
            out.word(v + out.base);
        return true;
    }
    // A granule that is or may become shared, and an empty field (the
    // granule of reference 0 reads as shared), go to the loop.
    if (const Word even = *reinterpret_cast<const Word*>(base + std::size_t{granule} * 8);
        (even & (LENGTHMASK - 1)) == 0) [[unlikely]] {
        if (v == NodePositions::kShared || ((even & LENGTHMASK) != 0 && (even & TYPEMASK) != 0))
            return false;
    }
    const Word* const c = reinterpret_cast<const Word*>(base + w);
    const Word sent = c[0] & 0x7fffff;
    const Word shape = sent - kSmallInt;
    if ((shape & ~kSmallIntShapes) != 0) return false;
    *at = out.entry();
    if (Roomy) {
        // Both lengths in one path, without a jump on the length.
        const Word len = 2 + (shape & 1);
        out.p[0] = wire(sent);
        out.p[1] = wire(c[1]);
        out.p[len - 1] = wire(c[len - 1]);
        out.p += len;
    } else {
        out.word(sent);
        out.word(c[1]);
        if (shape & 1) out.word(c[2]);
    }
    return true;
}

[[gnu::noinline]] RunEnd put_run(WordOut out, const Word* f, const Word* const e,
                                 const unsigned char* const base) {
    for (;;) {
        // The fields whose words the buffer surely has room for.
        const std::ptrdiff_t room = std::min<std::ptrdiff_t>(e - f, (out.end - out.p) / 3);
        if (room == 0) [[unlikely]] {
            // Near the end of the buffer: one field, its words tested one by one.
            if (f == e || !put_run_field<false>(out, f, base)) break;
            ++f;
            continue;
        }
        const Word* const stop = f + room;
        // The entries and nodes of the fields kFieldsAhead on are fetched
        // early while there are such fields: a long node's terms lie after
        // it, one after the other, but they and their entries would still be
        // waited for.
        if (e - f > kFieldsAhead) {
            const Word* const fetched = e - f - kFieldsAhead < room ? e - kFieldsAhead : stop;
            for (; f != fetched; ++f) {
                __builtin_prefetch(out.slot(f[kFieldsAhead]));
                __builtin_prefetch(base + f[kFieldsAhead]);
                if (!put_run_field<true>(out, f, base)) return {f, out.p, out.off};
            }
        }
        for (; f != stop; ++f)
            if (!put_run_field<true>(out, f, base)) return {f, out.p, out.off};
    }
    return {f, out.p, out.off};
}

// A chain of nodes of two fields like the last one put took, each the first
// field of the one before (a power of a power, a product whose first factor
// is the product before it), on the way down from node c, whose header put
// has written: each node recorded and its header written, its second field
// pushed as a frame of one field, its first field taken next, with nothing
// but the output, the table and the frames live.  It stops at the first item
// that is not a node like c nor written before, and leaves it to put's loop
// untouched (`item`, `pending` set); when an item written before ends the
// chain, it writes that item and leaves put's loop to take up the frames
// (`pending` clear).  The words are those put's loop would write: the
// one-field frame it would push on the way into a field's node is pushed
// here before that node is met.
struct ChainEnd {
    Word* p;
    Word off;
    Word* sp;
    Word item;
    bool pending;
};
[[gnu::noinline]] ChainEnd put_chain(WordOut out, const Word* c, Word* sp, const Word* const limit,
                                     const unsigned char* const base) {
    const Word known = c[0];
    const Word wired = wire(known & 0x7fffff);
    Word w;
    for (;;) {
        // c's header is written: its second field waits on a frame, its
        // first comes next.
        *sp++ = c[2] | kItemFrame;
        w = c[1];
        const Word granule = w >> 3;
        Word* const at = out.table + granule;
        const Word v = *at;
        if (v > out.floor) {
            out.word(v + out.base);
            return {out.p, out.off, sp, 0, false};
        }
        // A granule that is or may become shared goes to put's loop, as
        // does a node of another header, and a full stack.
        if ((*reinterpret_cast<const Word*>(base + std::size_t{granule} * 8) & (LENGTHMASK - 1)) == 0 ||
            sp >= limit) [[unlikely]]
            break;
        const Word* const n = reinterpret_cast<const Word*>(base + w);
        if (n[0] != known) break;
        *at = out.entry();
        if (out.p == out.end) [[unlikely]] {
            flush_full(out.d, out.pos());
            out.p = out.end - kBufferWords;
            out.off += kBufferWords;
        }
        *out.p++ = wired;
        __builtin_prefetch(out.slot(w + kDescentAhead));
        __builtin_prefetch(n + kDescentAhead / 4);
        c = n;
    }
    return {out.p, out.off, sp, w, true};
}

// Writes a NAME's character words (node c of length len), in text order; the
// last byte carries the assigned-value mark of the value word (the node is
// not changed).
[[gnu::always_inline]] inline void put_name_chars(const Word* c, Word len, WordOut& out) {
    for (Word k = 2; k < len; ++k) {
        Word w = wire(c[k]);
        if (k == len - 1) w = (w & ~Word{0xff}) | ((c[1] & 2) ? 1 : 0);
        out.word(w);
    }
}

}  // namespace

// put walks the DAG in one loop over the items it meets, with the writer's
// state in locals: the output (out), the fields of the current node still to
// write (f up to e), and the nodes below it whose fields are not all written
// (the frames up to sp).  A frame is pushed only when a node's
// field holds a node not written before and more fields follow it.
std::int64_t put(const Word* node, int top) {
    const Word root = dagref(node);
    if (!top) {
        if (Word pos = puttab.written.find(root); pos != 0) return pos;
    }
    WordOut out(putwritedesc, puttab.written);
    // The root is written inline whatever the table holds, and recorded
    // anew: its entry is made one of an earlier stream.  The granule of
    // reference 0, where the arena puts no node, reads as shared, so that an
    // empty field is told apart only on the way to the side table.
    *NodePositions::Cursor{out.table, out.side, out.floor, out.base}.entry(root) = 0;
    out.table[0] = NodePositions::kShared;
    const bool values = putnamevals != 0;
    // Every item reads the arena, an empty root too (its granule's first
    // word), also when no node has been made yet.
    if (arena_detail::base == nullptr) [[unlikely]]
        arena_init();
    unsigned char* const base = arena_detail::base;
    // The first frame ends the walk.  Below it lie kFramesAhead frames of
    // zeros, which the fetching ahead at a frame reads.
    Word* sp = putstack.begin() + kFramesAhead;
    *sp++ = kEndFrame;
    Word* limit = putstack.limit() - 1;  // a frame of two words fits below
    // The root is the one field of a node that is not written.
    const Word* f = &root;
    const Word* e = f + 1;
    // A header as it would be taken anyway, before any is met.
    Word known_items = EXPSEQ | 2;
    for (;;) {
        Word w;
        if (f != e) [[likely]] {
            // Runs of the simplest fields of a long node go out in a loop of
            // their own.
            if (e - f >= kPutRunFields) [[unlikely]] {
                const RunEnd r = put_run(out, f, e, base);
                f = r.f;
                out.p = r.p;
                out.off = r.off;
                if (f == e) continue;
            }
            // The entries of fields far enough ahead are fetched early:
            // sequential as they are, they would otherwise be waited for.
            if (e - f > kFieldsAhead) __builtin_prefetch(out.slot(f[kFieldsAhead]));
            w = *f++;
        } else {
            // The entry of the field a frame further down holds, when it
            // holds one: taken up later, such fields are back-references
            // more often than not, to anywhere in the table.  Frames of one
            // field whose node is written already go out as back-references
            // in a row, without going round the loop.
            Word fa;
            for (;;) {
                __builtin_prefetch(out.slot(sp[-kFramesAhead]));
                fa = *--sp;
                if ((fa & kItemFrame) == 0) break;
                const Word v = *out.slot(fa);
                if (v <= out.floor) break;
                out.word(v + out.base);
            }
            w = fa & ~Word{3};
            if ((fa & kItemFrame) == 0) [[unlikely]] {
                if ((fa & kSeriesFrame) == 0) {
                    f = reinterpret_cast<const Word*>(base + fa);
                    e = reinterpret_cast<const Word*>(base + *--sp);
                    w = *f++;
                } else {
                    if (fa == kEndFrame) break;
                    // Field i of SERIES n: [1] and the coefficients (even
                    // fields) are items, the exponents (odd fields from 3 on)
                    // raw words.  The frame stays while fields are left
                    // after the item.
                    const Word* const n = reinterpret_cast<const Word*>(base + (fa & ~kSeriesFrame));
                    const Word len = length_of(n);
                    Word i = *--sp;
                    if (i < len && i >= 3 && (i & 1) != 0) out.word(n[i++]);
                    if (i >= len) continue;
                    w = n[i++];
                    if (i < len) {
                        sp[0] = i;
                        sp += 2;
                    }
                }
            }
        }
        // Item w.  The first field of a node written inline, and a NAME's
        // value (an item in the NAME's place: no field of the NAME follows
        // it), come round again.
        for (;;) {
            const Word granule = w >> 3;
            Word* at = out.table + granule;
            const Word s = *at;
            if (s > out.floor) {
                out.word(s + out.base);
                break;
            }
            // The even word of w's granule: a length of 0 or 1 there is
            // where a granule can be shared (reference 0's granule holds the
            // arena's first word, which is 0).
            if (const Word even = *reinterpret_cast<const Word*>(base + std::size_t{granule} * 8);
                (even & (LENGTHMASK - 1)) == 0) [[unlikely]] {
                if (s == NodePositions::kShared) {
                    // 0 is a raw word in HASH and HASHTAB nodes; elsewhere an
                    // empty field cannot be a sub-DAG and goes out as 0
                    // too, which no reader accepts.
                    if (w == 0) {
                        out.word(0);
                        break;
                    }
                    at = out.side + (w >> 2);
                    if (const Word v = *at; v > out.floor) {
                        out.word(v + out.base);
                        break;
                    }
                } else if ((even & LENGTHMASK) != 0 && (even & TYPEMASK) != 0) {
                    // A header-only node's header, not a raw 0 or 1: w is
                    // that node or the one after it, and the first of the
                    // two to be recorded, since the other would have made
                    // the granule shared already.
                    *at = NodePositions::kShared;
                    at = out.side + (w >> 2);
                }
            }
            const Word* const c = reinterpret_cast<const Word*>(base + w);
            *at = out.entry();
            const Word h = c[0];
            const Word len = h & LENGTHMASK;
            const Word sent = h & 0x7fffff;
            out.word(sent);
            // An integer of one or two digit words, or a node like the last
            // one of two to kFieldsAhead fields, all items: the most common
            // nodes (a DAG's nodes are mostly alike).  Their kind needs no
            // look-up.  The integers' headers are told by one subtraction
            // and one mask test: INTNEG or INTPOS, of length 2 or 3.
            constexpr Word kSmallInt = INTNEG | 2;
            constexpr Word kSmallIntShapes = (INTPOS - INTNEG) | 1;
            const bool like = h == known_items;
            if (const Word shape = sent - kSmallInt; !like && (shape & ~kSmallIntShapes) == 0) {
                out.word(c[1]);
                if (shape & 1) out.word(c[2]);
                break;
            }
            const std::uint8_t kind = like ? std::uint8_t{kPutItems} : kPutKind[(h >> 17) & 0x3f];
            if (kind == kPutItems) [[likely]] {
                if (!like) {
                    if (len <= 1) break;
                    if (len > kFieldsAhead) [[unlikely]] {
                        // The entries and nodes of the fields before the
                        // first one fetched ahead, one line of entries each.
                        for (std::ptrdiff_t k = 8; k < kFieldsAhead; k += 8) {
                            __builtin_prefetch(out.slot(c[k]));
                            __builtin_prefetch(base + c[k]);
                        }
                    } else {
                        known_items = h;
                    }
                }
                // Nothing is left to do for a node whose last field this was.
                if (f != e) {
                    if (sp >= limit) [[unlikely]]
                        limit = put_deeper(sp);
                    if (f + 1 == e) [[likely]] {
                        *sp++ = *f | kItemFrame;
                    } else {
                        sp[0] = static_cast<Word>(reinterpret_cast<const unsigned char*>(e) - base);
                        sp[1] = static_cast<Word>(reinterpret_cast<const unsigned char*>(f) - base);
                        sp += 2;
                    }
                }
                // The nodes ahead of a descent, laid out after it
                // when the DAG was built depth first, and their entries.
                __builtin_prefetch(out.slot(w + kDescentAhead));
                __builtin_prefetch(c + kDescentAhead / 4);
                // A chain of nodes like c, each the first field of the one
                // before, goes down in a loop of its own.
                if (len == 3 && like && sp < limit) [[unlikely]] {
                    const ChainEnd r = put_chain(out, c, sp, limit, base);
                    out.p = r.p;
                    out.off = r.off;
                    sp = r.sp;
                    f = e;
                    if (!r.pending) break;
                    w = r.item;
                    continue;
                }
                // c's first field comes next.
                w = c[1];
                f = c + 2;
                e = c + len;
                continue;
            }
            if (kind == kPutRaw) {
                if (len == 2) [[likely]]  // one digit word, the most common
                    out.word(c[1]);
                else
                    out.words(c + 1, len - 1);
                break;
            }
            if (kind == kPutName) [[unlikely]] {
                put_name_chars(c, len, out);
                // The value of the node put was asked for (top), or of every
                // NAME (putnamevals); only the first time c is met can c be
                // that node, since it is then recorded.
                const Word value = c[1] & ~Word{2};
                if (value == 0 || !(values || (top && c == node))) {
                    out.word(0);
                    break;
                }
                w = value;
                continue;
            }
            // A SERIES: its fields are written from a frame of their own.
            if (len > 1) [[likely]] {
                if (f != e) {
                    if (sp >= limit) [[unlikely]]
                        limit = put_deeper(sp);
                    sp[0] = static_cast<Word>(reinterpret_cast<const unsigned char*>(e) - base);
                    sp[1] = static_cast<Word>(reinterpret_cast<const unsigned char*>(f) - base);
                    sp += 2;
                }
                if (sp >= limit) [[unlikely]]
                    limit = put_deeper(sp);
                sp[0] = 1;
                sp[1] = static_cast<Word>(reinterpret_cast<const unsigned char*>(c) - base) | kSeriesFrame;
                sp += 2;
                f = e;
            }
            break;
        }
    }
    putstack.trim();
    out.sync();
    puttab.written.close(out.pos());
    return -1;
}

void putconv(const Word* node) {
    std::int64_t pos = put(node, 0);
    if (pos != -1) {
        const Word w = static_cast<Word>(pos);
        Mputws(&w, 1);
    }
}

// ---------------------------------------------------------------- get

namespace {

// The shortest node of each type that has the fields its readers use.
constexpr Word kMinLength[43] = {
    0,                       // 0: never a node
    2, 2, 3, 3, 3,           // INTNEG INTPOS RATIONAL FLOAT NAME
    3, 3, 3, 1, 2,           // TABLEREF CATENATE POWER PROD SERIES
    1, 3, 2, 3, 3,           // SUM FUNCTION UNEVAL EQUATION INEQUAT
    3, 3, 3, 2, 3,           // LESSEQ LESSTHAN AND NOT OR
    1, 2, 2, 2, 8,           // EXPSEQ LIST LOCAL PARAM PROC
    3, 2, 4, 3, 5,           // RANGE SET TABLE ASSIGN FOR
    3, 2, 2, 1, 1,           // IF READ SAVE STATSEQ STOP
    1, 2, 1, 1, 2,           // HASH HASHTAB FILLER MEMBLOCK ENDINPUT
    1, 5,                    // PARSEREQ DEBUGREQ
};

constexpr bool length_ok(Word code, Word len) {
    if (code < 1 || code > 42 || len < kMinLength[code]) return false;
    const Word t = typebits(code);
    if ((t == SUM || t == PROD) && len % 2 == 0) return false;
    return !(t == SERIES && len % 2 != 0);
}

}  // namespace

bool stream_length_ok(Word code, Word len) { return length_ok(code, len); }

namespace {

// What get needs to know of a header's type code and the parity of its
// length, in one table indexed by code * 2 + (length & 1): the node kinds it
// reads differently, and the least length length_ok accepts (above every
// length where it accepts none: a bad code, or a SUM, PROD or SERIES whose
// length has the wrong parity).
enum : std::uint8_t { kBadCode, kLeaf, kNameNode, kSeriesNode, kZeroRawNode, kItemsNode };
struct CodeInfo {
    Word min;
    std::uint8_t kind;
};
constexpr std::array<CodeInfo, 128> kCodes = [] {
    std::array<CodeInfo, 128> c{};
    for (Word code = 0; code < 64; ++code) {
        for (Word odd = 0; odd < 2; ++odd) {
            CodeInfo& info = c[code * 2 + odd];
            if (code < 1 || code > 42) {
                info = {~Word{0}, kBadCode};
                continue;
            }
            const Word t = typebits(code);
            std::uint8_t kind = kItemsNode;
            if (t == INTNEG || t == INTPOS || t == LOCAL || t == PARAM) kind = kLeaf;
            if (t == NAME) kind = kNameNode;
            if (t == SERIES) kind = kSeriesNode;
            if (t == HASH || t == HASHTAB) kind = kZeroRawNode;
            const bool refused = ((t == SUM || t == PROD) && !odd) || (t == SERIES && odd);
            info = {refused ? ~Word{0} : kMinLength[code], kind};
        }
    }
    return c;
}();
// The entry of a header word.
constexpr std::size_t code_index(Word w) { return ((w >> 16) & 0x7e) | (w & 1); }
// What the loop for chains of short nodes takes of each header, by the same
// index, in one word: the lengths from the low 18 bits (the least) to the
// least plus the next byte, of nodes whose fields are all items (two to
// kRunFields words, so that they have a field; marked kChainItems) or of
// leaves (two or three words); no length of any other kind, whose least is
// above every length a header can have.
constexpr Word kChainLeastMask = 0x3ffff;
constexpr Word kChainRangeShift = 18;
constexpr Word kChainItems = Word{1} << 26;
constexpr Word kChainNone = LENGTHMASK + 1;
static_assert(kChainNone <= kChainLeastMask);
static_assert([] {
    for (Word code = 0; code < 64; ++code)
        for (Word len = 0; len < 24; ++len)
            if ((len >= kCodes[code * 2 + (len & 1)].min) != length_ok(code, len)) return false;
    return true;
}());

}  // namespace

namespace {

[[noreturn, gnu::noinline, gnu::cold]] void bad_stream(const std::string& what) {
    userror("bad DAG stream: " + what);
}

// The frame of a node whose fields get has yet to finish: the reference of
// the word after its last field, with the way its fields are read in the
// low bits, the index of its position in the position table, and (while a
// node of its fields is being read) the reference of its next field.  A
// return to the node thus reads nothing but its frame.
struct GetFrame {
    Word end;
    Word at;
    Word next;
};
// How a frame's fields are read (the low bits of `end`): every field an
// item; a SERIES, whose exponents (odd fields from 3 on) are raw words; a
// HASH or HASHTAB, where 0 is a raw word; the root's place, below all.
enum : Word { kFieldItems = 0, kFieldSeries = 1, kFieldHash = 2, kFieldRoot = 3 };
// Nodes with at least this many fields left to read take the loop for runs
// of simple items.
constexpr std::ptrdiff_t kRunFields = 4;
constexpr std::array<Word, 128> kChainCodes = [] {
    std::array<Word, 128> c{};
    for (std::size_t i = 0; i < c.size(); ++i) {
        const CodeInfo info = kCodes[i];
        const Word most = info.kind == kItemsNode ? kRunFields : info.kind == kLeaf ? 3 : 0;
        const Word least = std::max<Word>(info.min, 2);
        c[i] = least > most ? kChainNone
                            : least | (most - least) << kChainRangeShift | (info.kind == kItemsNode ? kChainItems : 0);
    }
    return c;
}();
// Every other kind, and every other length, leaves the chain loop, also the
// lengths at the ends of the range a header can hold.
static_assert([] {
    for (std::size_t i = 0; i < kChainCodes.size(); ++i) {
        const Word info = kChainCodes[i];
        const Word kind = kCodes[i].kind;
        for (const Word len : {Word{0}, Word{1}, Word{2}, Word{3}, Word{4}, Word{5}, Word{0xff}, LENGTHMASK}) {
            const bool taken = len - (info & kChainLeastMask) <= ((info >> kChainRangeShift) & 0xff);
            const bool fits = len >= kCodes[i].min && len >= 2 &&
                              (kind == kItemsNode ? len <= kRunFields : kind == kLeaf && len <= 3);
            if (taken != fits) return false;
        }
    }
    return true;
}());

FrameStack<GetFrame> getstack;

// Where the tables being read stand (a field, or the root), from the
// outermost: each is replaced there by its rebuilt table.
std::vector<Word*> tableslots;

// A table read from a stream is keyed by the addresses of its index
// expressions, which are new: its pairs are entered into a fresh table.
DAG rebuild_table(const Word* table) {
    DAG fresh = Newl2(length_of(table), HASHTAB);
    switch (for_each_stream_pair(table, [fresh](Word key, Word value) { hashinsert(key, value, fresh); })) {
        case StreamTableFault::bucket_not_chain: bad_stream("a table bucket that is not a hash chain");
        case StreamTableFault::key_without_value: bad_stream("a table entry without a value");
        case StreamTableFault::none: break;
    }
    return fresh;
}

// Where the reader stands.  Input: the words from p up to lim are buffered
// and not yet read; the position table entry of the last word read is at
// the address p + dl (bytes), so positions need no counting of their own.
// The open chunk of the "DAG" area is bumped from bp up to bend exactly as
// WordAlloc bumps it; it is handed back before anything else allocates from
// the area and before anything unwinds.  The item read next goes into field
// f of the current node, whose fields end at e; the current node's frame is
// on top of the stack, below sp.
struct GetCursor {
    const Word* p;
    const Word* lim;
    std::uintptr_t dl;
    Word* bp;
    Word* bend;
    Word* f;
    Word* e;
    GetFrame* sp;
};

// The reader's state as the out-of-line steps take it.  get's loop keeps
// its cursor in locals and stores it here only around such a step, so that
// nothing the loop uses lives across a call.
struct GetState {
    GetCursor c;
    Word* tab;             // the position table, by position - kFirstPosition
    const Word* covered;   // the first entry that is not the current stream's
    DescBuffer* in;
    int d;
    Word word;             // an item word read_runs leaves to get
    // The open chunk was taken unzeroed: its words from bp on may hold
    // anything until it is handed back.
    bool dirty = false;
};

inline Word* entry_of(const Word* p, std::uintptr_t dl) {
    return reinterpret_cast<Word*>(reinterpret_cast<std::uintptr_t>(p) + dl);
}

// Takes the open chunk of the "DAG" area, when it can be bumped as WordAlloc
// bumps it (else every allocation goes through WordAlloc).
void take_chunk(GetState& s) {
    s.c.bp = s.c.bend = nullptr;
    const Area& a = dagarea;
    if (a.freelist == nullptr && a.chunks != nullptr && (a.flags & AREA_ALIGN8) == 0) {
        s.c.bp = a.chunks + 1 + a.used;
        s.c.bend = a.chunks + areastorage.chunk_words;
    }
}

// Hands the read position back to the buffer and to displac, and the open
// chunk back to the area, its words not yet handed out zero as the area
// keeps them.
void hand_back(GetState& s) {
    if (s.in->buf != nullptr) s.in->index = static_cast<std::size_t>(s.c.p - s.in->buf);
    displac = static_cast<Word>(entry_of(s.c.p, s.c.dl) - s.tab) + kFirstPosition;
    if (s.c.bp != nullptr) {
        if (s.dirty) std::memset(s.c.bp, 0, static_cast<std::size_t>(s.c.bend - s.c.bp) * 4);
        dagarea.used = static_cast<std::int32_t>(s.c.bp - (dagarea.chunks + 1));
    }
    s.dirty = false;
    s.c.bp = s.c.bend = nullptr;
}

// The buffer of s.d and displac taken up again after they were handed back.
void take_input(GetState& s) {
    s.c.p = s.c.lim = nullptr;
    if (s.in->buf != nullptr) {
        s.c.p = s.in->buf + s.in->index;
        s.c.lim = s.in->buf + s.in->fill;
    }
    const Word* const entry = s.tab + static_cast<Word>(displac - kFirstPosition);
    s.c.dl = reinterpret_cast<std::uintptr_t>(entry) - reinterpret_cast<std::uintptr_t>(s.c.p);
    s.covered = s.tab + static_cast<Word>(puttab.read.covered() - kFirstPosition);
}

void take_up(GetState& s) {
    take_input(s);
    take_chunk(s);
}

// The next wire word when the buffer has none left: what readwords gives, or
// the end of the stream inside a DAG.  The words buffered with it are
// covered in the position table before any of them is looked at.
[[gnu::noinline]] Word refill_next(GetState& s) {
    hand_back(s);
    Word w;
    if (readwords(s.d, &w, 1) != 1) bad_stream("the stream ends inside a DAG");
    ++displac;
    puttab.read.cover(displac + static_cast<Word>(s.in->fill - s.in->index) + 1);
    take_up(s);
    return w;
}

// n words that WordAlloc hands out when the open chunk cannot: a block of its
// own, a new chunk, or a cell of the free list.
[[gnu::noinline]] Word* alloc_slow(GetState& s, Word n) {
    hand_back(s);
    Word* node;
    const Area& a = dagarea;
    // Where WordAlloc would open a new chunk, the chunk is taken unzeroed:
    // get writes every word of the nodes it builds, and hand_back zeroes
    // the words it leaves.
    if (n <= areastorage.big_request && a.freelist == nullptr &&
        (a.chunks == nullptr || areastorage.chunk_words - 1 - a.used < static_cast<std::int64_t>(n)) &&
        open_unzeroed_chunk(&dagarea)) {
        node = dagarea.chunks + 1;
        dagarea.used = static_cast<std::int32_t>(n);
        take_up(s);
        s.dirty = true;
        return node;
    }
    node = WordAlloc(&dagarea, n);
    take_up(s);
    return node;
}

[[noreturn, gnu::noinline, gnu::cold]] void fail_reference(GetState& s, Word w, bool own) {
    hand_back(s);
    bad_stream("back-reference " + std::to_string(w) + (own ? " into its own node" : " to no node"));
}

[[noreturn, gnu::noinline, gnu::cold]] void fail_header(GetState& s, Word w) {
    hand_back(s);
    const Word code = (w >> 17) & 0x3f;
    if (code < 1 || code > 42) bad_stream("node type " + std::to_string(code) + " outside 1..42");
    bad_stream("node of type " + std::to_string(code) + " with length " + std::to_string(w & LENGTHMASK));
}

// Room for one more frame above the stack's limit.
[[gnu::noinline]] void deeper_frames(GetState& s) {
    hand_back(s);
    s.c.sp = getstack.deeper(s.c.sp);
    take_up(s);
}

// A table is being read into slot: it is replaced there once it is read.
[[gnu::noinline]] void note_table(GetState& s, Word* slot) {
    hand_back(s);
    tableslots.push_back(slot);
    take_up(s);
}

// The table recorded at table entry `at` is read: its rebuilt table takes
// its place in the field or root that holds it, and in the position table.
[[gnu::noinline]] void finish_table(GetState& s, Word* at) {
    hand_back(s);
    const Word ref = dagref(rebuild_table(dagptr(*at)));
    *tableslots.back() = ref;
    tableslots.pop_back();
    *at = ref | kFinished;
    take_up(s);
}

// Gives back the stack's pages beyond those it keeps, also when get unwinds.
struct TrimFrames {
    ~TrimFrames() { getstack.trim(); }
};

// The reference of a word in the arena.  The root's place lies outside it;
// its offset is kept but never followed.
[[gnu::always_inline]] inline Word offset_of(const Word* q, const unsigned char* base) {
    return static_cast<Word>(reinterpret_cast<std::uintptr_t>(q) - reinterpret_cast<std::uintptr_t>(base));
}

// A wire word as a host word; Swapped: the peer writes little-endian words.
template <bool Swapped>
[[gnu::always_inline]] inline Word host_word(Word x) {
    x = wire(x);
    return Swapped ? swap(x) : x;
}

// The next word of the stream, as a host word.
template <bool Swapped>
[[gnu::always_inline]] inline Word next_word(GetCursor& c, GetState& st) {
    Word x;
    if (c.p != c.lim) [[likely]] {
        x = *c.p++;
    } else {
        st.c = c;
        x = refill_next(st);
        c = st.c;
    }
    return host_word<Swapped>(x);
}

// A back-reference item x: the finished node it names goes into field f.
// False, with nothing changed, when x names no finished node of this stream.
[[gnu::always_inline]] inline bool take_back_reference(Word x, const Word* tab, const Word* covered,
                                                       Word*& f) {
    const Word* const r = tab + static_cast<Word>(x - kFirstPosition);
    Word v;
    if (r >= covered || ((v = *r) & kFinished) == 0) [[unlikely]]
        return false;
    *f++ = v - kFinished;
    return true;
}

// An integer of one or two digit words (header x, len words in all) whose
// digits are all buffered at p, built at bp in room already made sure of: it
// goes into field f and into the position table.
template <bool Swapped>
[[gnu::always_inline]] inline void take_small_integer(Word x, Word len, Word pattern,
                                                      const unsigned char* base, std::uintptr_t dl,
                                                      const Word*& p, Word*& bp, Word*& f) {
    Word* const node = bp;
    bp += len;
    node[0] = x | pattern;
    node[1] = host_word<Swapped>(p[0]);
    node[len - 1] = host_word<Swapped>(p[len - 2]);
    const Word ref = offset_of(node, base);
    *f++ = ref;
    *entry_of(p, dl) = ref | kFinished;
    p += len - 1;
}

// In a node of many fields (a sum or product of many terms, a list), runs
// of back-references and of integers of one or two digit words, the most
// common items there, are read here with nothing but the cursor in
// registers.  True when every field of the current node is read; false when
// s.word holds the next item word, of any other kind (or a back-reference that
// is refused), for get's general path.
template <bool Swapped>
[[gnu::noinline]] bool read_runs(GetState& s, Word pattern, const unsigned char* base) {
    // The four headers taken here are kSmallInt plus one of kSmallIntShapes:
    // INTNEG or INTPOS, of length 2 or 3.
    constexpr Word kSmallInt = INTNEG | 2;
    constexpr Word kSmallIntShapes = (INTPOS - INTNEG) | 1;
    // Where a word's low byte stands in the stream: last in the big-endian
    // words, first in a swapped peer's.
    constexpr std::size_t kLengthByte = Swapped ? 0 : 3;
    const Word* p = s.c.p;
    const Word* lim = s.c.lim;
    std::uintptr_t dl = s.c.dl;
    Word* f = s.c.f;
    Word* const e = s.c.e;
    Word* bp = s.c.bp;
    Word* bend = s.c.bend;
    Word* const tab = s.tab;
    const Word* covered = s.covered;
    auto hand = [&] {
        s.c.p = p;
        s.c.f = f;
        s.c.bp = bp;
    };
    auto take = [&] {
        p = s.c.p;
        lim = s.c.lim;
        dl = s.c.dl;
        bp = s.c.bp;
        bend = s.c.bend;
        covered = s.covered;
    };
    Word x;
    for (;;) {
        // The items that the buffer surely holds and the open chunk surely
        // has room for (three words each at most) are taken with no test of
        // either: only their kind, and where the batch ends.
        constexpr std::uintptr_t kItemBytes = 3 * 4;
        const std::uintptr_t batch =
            std::min({static_cast<std::uintptr_t>(e - f),
                      (reinterpret_cast<std::uintptr_t>(lim) - reinterpret_cast<std::uintptr_t>(p)) / kItemBytes,
                      (reinterpret_cast<std::uintptr_t>(bend) - reinterpret_cast<std::uintptr_t>(bp)) / kItemBytes});
        if (batch != 0) [[likely]] {
            Word* const stop = f + batch;
            do {
                x = host_word<Swapped>(*p++);
                if (x >= kFirstPosition) {
                    if (!take_back_reference(x, tab, covered, f)) [[unlikely]]
                        goto left;
                } else {
                    const Word shape = x - kSmallInt;
                    if ((shape & ~kSmallIntShapes) != 0) goto left;
                    // The length (2 or 3) is the header's last byte on the
                    // wire: taken from there, where the next item starts
                    // waits for one load, not for the header's decoding.
                    const Word len = reinterpret_cast<const unsigned char*>(p - 1)[kLengthByte];
                    take_small_integer<Swapped>(x, len, pattern, base, dl, p, bp, f);
                }
            } while (f != stop);
            if (f == e) break;
            continue;
        }
        // Near the end of the buffer or of the open chunk.
        if (p != lim) [[likely]] {
            x = host_word<Swapped>(*p++);
        } else {
            hand();
            x = host_word<Swapped>(refill_next(s));
            take();
        }
        if (x >= kFirstPosition) {
            if (!take_back_reference(x, tab, covered, f)) [[unlikely]]
                break;
        } else {
            const Word shape = x - kSmallInt;
            if ((shape & ~kSmallIntShapes) != 0) break;
            const Word len = 2 + (shape & 1);
            Word* node = bp;
            if (reinterpret_cast<std::uintptr_t>(bp) + len * std::uintptr_t{4} <=
                reinterpret_cast<std::uintptr_t>(bend)) [[likely]] {
                bp += len;
            } else {
                hand();
                node = alloc_slow(s, len);
                take();
            }
            node[0] = x | pattern;
            const Word ref = offset_of(node, base);
            *f++ = ref;
            *entry_of(p, dl) = ref | kFinished;
            if (reinterpret_cast<std::uintptr_t>(p) + (len - 1) * std::uintptr_t{4} <=
                reinterpret_cast<std::uintptr_t>(lim)) [[likely]] {
                node[1] = host_word<Swapped>(p[0]);
                node[len - 1] = host_word<Swapped>(p[len - 2]);
                p += len - 1;
            } else {
                // The digits go on in the next buffer.
                for (Word k = 1; k < len; ++k) {
                    Word digit;
                    if (p != lim) {
                        digit = *p++;
                    } else {
                        hand();
                        digit = refill_next(s);
                        take();
                    }
                    node[k] = host_word<Swapped>(digit);
                }
            }
        }
        if (f == e) break;
    }
left:
    hand();
    if (f == e) return true;
    s.word = x;
    return false;
}

// Pushes the frame of a node whose fields come next (its end and kind, and
// its table entry), after keeping the current node's next field in the
// current node's frame.
[[gnu::always_inline]] inline void push_frame(GetCursor& c, GetState& st, Word end, const Word* at,
                                              unsigned char* base) {
    if (c.sp == getstack.limit()) [[unlikely]] {
        st.c = c;
        deeper_frames(st);
        c = st.c;
    }
    c.sp[-1].next = offset_of(c.f, base);
    c.sp->end = end;
    c.sp->at = static_cast<Word>(at - st.tab);
    ++c.sp;
}

// Chains of short nodes (a power of a power, a product whose first factor is
// the product before it): headers of nodes of at most kRunFields fields, each
// the first field of the one before, then on the way back up the
// back-references and small integers that finish them.  Read here with the
// cursor and the frame stack in registers, so that a node costs its words and
// its frame and little else.  Entered where get's loop is in a node whose
// fields are all items; it leaves that loop to do anything else: true when
// the current node's fields are all read and its frame is of another kind or
// the root's (get's loop pops it), false when s.word holds an item word it
// does not take (a longer or other node, a node that does not fit in the
// open chunk or the frame stack, or a back-reference that is refused).
template <bool Swapped>
[[gnu::noinline]] bool read_chain(GetState& s, Word pattern, unsigned char* base) {
    const Word* p = s.c.p;
    const Word* lim = s.c.lim;
    std::uintptr_t dl = s.c.dl;
    Word* f = s.c.f;
    Word* e = s.c.e;
    Word* bp = s.c.bp;
    Word* bend = s.c.bend;
    GetFrame* sp = s.c.sp;
    GetFrame* const splimit = getstack.limit();
    Word* const tab = s.tab;
    const Word* covered = s.covered;
    auto hand = [&] {
        s.c.p = p;
        s.c.f = f;
        s.c.e = e;
        s.c.bp = bp;
        s.c.sp = sp;
    };
    Word known = ~Word{0};  // no header
    Word x;
    for (;;) {
        // The item of field f.
        if (p != lim) [[likely]] {
            x = host_word<Swapped>(*p++);
        } else {
            hand();
            x = host_word<Swapped>(refill_next(s));
            p = s.c.p;
            lim = s.c.lim;
            dl = s.c.dl;
            bp = s.c.bp;
            bend = s.c.bend;
            covered = s.covered;
        }
        if (x >= kFirstPosition) {
            if (!take_back_reference(x, tab, covered, f)) [[unlikely]]
                break;
        } else {
            const Word len = x & LENGTHMASK;
            // The header of the last node of a few fields taken: its type
            // and length need no look-up (a chain's nodes are mostly alike).
            bool items = x == known;
            if (!items) {
                const Word info = kChainCodes[code_index(x)];
                if (len - (info & kChainLeastMask) > ((info >> kChainRangeShift) & 0xff)) [[unlikely]]
                    break;
                items = (info & kChainItems) != 0;
            }
            if (reinterpret_cast<std::uintptr_t>(bp) + len * std::uintptr_t{4} >
                reinterpret_cast<std::uintptr_t>(bend)) [[unlikely]]
                break;
            if (items) {
                // A node of a few fields: it becomes the current node.
                if (sp == splimit) [[unlikely]]
                    break;
                known = x;
                Word* const node = bp;
                bp += len;
                node[0] = x | pattern;
                const Word ref = offset_of(node, base);
                *f = ref;
                Word* const at = entry_of(p, dl);
                *at = ref;
                sp[-1].next = offset_of(f + 1, base);
                sp->end = ref + len * 4;
                sp->at = static_cast<Word>(at - tab);
                ++sp;
                f = node + 1;
                e = node + len;
                continue;
            }
            // An integer, LOCAL or PARAM of one or two words after its header,
            // all of them buffered.
            if (reinterpret_cast<std::uintptr_t>(p) + (len - 1) * std::uintptr_t{4} >
                reinterpret_cast<std::uintptr_t>(lim)) [[unlikely]]
                break;
            take_small_integer<Swapped>(x, len, pattern, base, dl, p, bp, f);
        }
        // Past the nodes whose fields are all read, while they and the nodes
        // they return to read every field as an item.
        while (f == e) {
            GetFrame* const top = sp - 1;
            if (((top->end | top[-1].end) & 3) != 0) [[unlikely]] {
                hand();
                return true;
            }
            tab[top->at] |= kFinished;
            sp = top;
            e = reinterpret_cast<Word*>(base + sp[-1].end);
            f = reinterpret_cast<Word*>(base + sp[-1].next);
        }
    }
    hand();
    s.word = x;
    return false;
}

// get reads the DAG in one loop over the items it meets.  The root is read as
// the one field of a place below every node.  A node whose fields are read
// otherwise than as items (a SERIES, a HASH or HASHTAB) is read one field at
// a time: it is the current node for just the field that holds an item.
template <bool Swapped>
DAG get_items(Word w) {
    Word root = 0;
    GetState st;
    st.tab = puttab.read.table();
    st.d = getreaddesc;
    // A descriptor without a buffer reads through readwords, which refuses it.
    static DescBuffer none;
    st.in = static_cast<unsigned>(st.d) < kMaxDescriptors ? &descbuf[st.d] : &none;
    take_input(st);
    // The last word read and those buffered after it.
    puttab.read.cover(displac + static_cast<Word>(st.c.lim - st.c.p) + 1);
    take_up(st);
    tableslots.clear();

    Word* const tab = st.tab;
    // The first allocation of a process would reserve the arena and set its
    // base only after the loop has taken it.
    arena_init();
    unsigned char* const base = arena_detail::base;
    const Word pattern = genpat;
    const std::size_t big = areastorage.big_request;
    GetCursor c = st.c;
    c.sp = getstack.begin();
    TrimFrames trim;
    // Below the root's frame, one more of its kind: the chain loop reads the
    // frame under the one it pops.
    *c.sp++ = {kFieldRoot, 0, 0};
    *c.sp++ = {kFieldRoot, 0, 0};
    c.f = &root;
    c.e = &root + 1;
    auto ptr_of = [base](Word r) { return reinterpret_cast<Word*>(base + r); };

    Word* E = nullptr;         // a SERIES or HASH being read field by field: its end
    Word field = kFieldItems;  // and how its fields are read
    goto item;
    for (;;) {
        if ((c.sp[-1].end & 3) == 0) [[likely]] {
            // A node whose fields are all items: chains of short nodes first.
            st.c = c;
            const bool read = read_chain<Swapped>(st, pattern, base);
            c = st.c;
            if (read) goto pop;
            w = st.word;
        } else {
            w = next_word<Swapped>(c, st);
        }
    item:
        // Item word w: the node it stands for goes into field f.
        if (w >= kFirstPosition) {
            // Entries from the position of this word on are still empty
            // (nothing was read there yet); those past the covered ones may
            // be an earlier stream's.
            Word* const r = tab + static_cast<Word>(w - kFirstPosition);
            Word v;
            if (r >= st.covered || ((v = *r) & kFinished) == 0) [[unlikely]] {
                st.c = c;
                fail_reference(st, w, r < st.covered && *r != 0);
            }
            *c.f++ = v - kFinished;
        } else {
            const CodeInfo info = kCodes[code_index(w)];
            const Word len = w & LENGTHMASK;
            if (len < info.min) [[unlikely]] {
                st.c = c;
                fail_header(st, w);
            }
            Word* node;
            const std::uintptr_t after = reinterpret_cast<std::uintptr_t>(c.bp) + len * std::uintptr_t{4};
            if (len <= big && after <= reinterpret_cast<std::uintptr_t>(c.bend)) [[likely]] {
                node = c.bp;
                c.bp = reinterpret_cast<Word*>(after);
            } else {
                st.c = c;
                node = alloc_slow(st, len);
                c = st.c;
            }
            node[0] = w | pattern;
            *c.f++ = offset_of(node, base);
            if (info.kind == kItemsNode && len > 1) [[likely]] {
                Word* const at = entry_of(c.p, c.dl);
                const Word ref = offset_of(node, base);
                *at = ref;
                push_frame(c, st, ref + len * 4, at, base);
                c.f = node + 1;
                c.e = node + len;
                if (len > kRunFields) {
                    // A node of many fields: its runs of simple items first.
                    st.c = c;
                    const bool read = read_runs<Swapped>(st, pattern, base);
                    c = st.c;
                    if (read) goto pop;
                    w = st.word;
                    goto item;
                }
                continue;
            }
            Word* const at = entry_of(c.p, c.dl);
            const Word ref = offset_of(node, base);
            *at = ref | kFinished;
            if (info.kind == kLeaf) {
                const Word n = len - 1;
                if (reinterpret_cast<std::uintptr_t>(c.p) + n * std::uintptr_t{4} <=
                    reinterpret_cast<std::uintptr_t>(c.lim)) [[likely]] {
                    // Mostly one digit word.
                    node[1] = host_word<Swapped>(c.p[0]);
                    for (Word k = 1; k < n; ++k) node[k + 1] = host_word<Swapped>(c.p[k]);
                    c.p += n;
                } else {
                    for (Word k = 1; k < len; ++k) node[k] = next_word<Swapped>(c, st);
                }
            } else if (len > 1) [[unlikely]] {
                if (info.kind == kNameNode) {
                    // Finished as far as back-references go: only a NAME's
                    // value may lead back to the NAME itself.  The character
                    // words are kept in text order, whatever the peer's word
                    // order.
                    for (Word k = 2; k < len; ++k) {
                        const Word ch = next_word<Swapped>(c, st);
                        node[k] = wire(Swapped ? swap(ch) : ch);
                    }
                    reinterpret_cast<unsigned char*>(node)[len * 4 - 1] = 0;
                    node[1] = 0;
                    w = next_word<Swapped>(c, st);
                    if (w != 0) {
                        // The value is the NAME's one item.
                        push_frame(c, st, ref + 8, at, base);
                        c.f = node + 1;
                        c.e = node + 2;
                        goto item;
                    }
                } else {
                    *at = ref;
                    Word* const slot = c.f - 1;
                    E = node + len;
                    field = info.kind == kSeriesNode ? kFieldSeries : kFieldHash;
                    push_frame(c, st, (ref + len * 4) | field, at, base);
                    c.f = node + 1;
                    if (field == kFieldSeries) goto open;  // the point is an item
                    if (type_of(node) == HASHTAB) [[unlikely]] {
                        st.c = c;
                        note_table(st, slot);
                        c = st.c;
                    }
                    goto fields;
                }
            }
        }
    pop:
        // Past the nodes whose fields are all read.
        while (c.f == c.e) {
            GetFrame* const top = c.sp - 1;
            const Word end = top->end;
            if (end & 3) [[unlikely]] {
                if ((end & 3) == kFieldRoot) goto done;
                // The field of a SERIES or HASH that held an item is read.
                E = ptr_of(end & ~Word{3});
                field = end & 3;
                goto fields;
            }
            tab[top->at] |= kFinished;
            c.sp = top;
            const Word up = c.sp[-1].end;
            if (up & 3) [[unlikely]]
                goto resume;
            c.e = ptr_of(up);
            c.f = ptr_of(c.sp[-1].next);
        }
        continue;

    resume: {
        // Back in a SERIES or HASH, or in the root's place.
        const Word up = c.sp[-1].end;
        if ((up & 3) == kFieldRoot) goto done;
        E = ptr_of(up & ~Word{3});
        field = up & 3;
        c.f = ptr_of(c.sp[-1].next);
    }
    fields:
        // The current node is a SERIES or HASH whose next field is f: raw
        // words go in directly, an item opens the one-field window f.
        for (;;) {
            if (c.f == E) {
                GetFrame* const top = c.sp - 1;
                Word* const at = tab + top->at;
                if (field == kFieldHash && type_of(ptr_of(*at)) == HASHTAB) {
                    st.c = c;
                    finish_table(st, at);
                    c = st.c;
                } else {
                    *at |= kFinished;
                }
                c.sp = top;
                const Word up = c.sp[-1].end;
                if (up & 3) goto resume;
                c.e = ptr_of(up);
                c.f = ptr_of(c.sp[-1].next);
                goto pop;
            }
            if (field == kFieldSeries && ((E - c.f) & 1) != 0) {
                *c.f++ = next_word<Swapped>(c, st);  // an exponent
                continue;
            }
        open:
            w = next_word<Swapped>(c, st);
            if (field == kFieldHash && w == 0) {
                *c.f++ = 0;
                continue;
            }
            c.e = c.f + 1;
            goto item;
        }

    }
done:
    st.c = c;
    hand_back(st);
    return dagptr(root);
}

}  // namespace

DAG get(Word w) { return swapflag ? get_items<true>(w) : get_items<false>(w); }

// ---------------------------------------------------------------- .q files

void saveqfile(const char* path, const Word* names, std::size_t n) {
    // The file is written beside its old self and replaces it only when
    // complete: a failure part-way leaves the old file as it was.
    SafeFile file(path);
    if (file.fd() >= kMaxDescriptors) throw SafeFileError(path, EMFILE, true);
    struct Unbuffer {
        int fd;
        ~Unbuffer() { descbuf[fd] = DescBuffer{}; }
    } unbuffer{file.fd()};
    std::vector<Word> buffer(kBufferWords);
    openwrite(file.fd(), buffer.data());
    struct Restore {
        int desc = putwritedesc;
        ~Restore() { putwritedesc = desc; }
    } restore;
    putwritedesc = file.fd();
    emptyputtab();
    displac = kFirstPosition;
    try {
        const Word magic = kQMagic;
        Mputws(&magic, 1);
        for (std::size_t i = 0; i < n; ++i) put(dagptr(names[i]), 1);
        closewrite(file.fd());
    } catch (const IOFailure& e) {
        throw SafeFileError(path, e.err, false);
    }
    file.commit();
}

void readqfile(const char* path, int d) {
    const int fd = allocread(path);
    if (fd < 0) return;
    FdCloser closer{fd};
    const DescBuffer& e = entry(d);
    if (e.buf != nullptr && e.fill > 0) flushwrite(d);
    // A file is copied to the size it had when it was opened, a pipe to its
    // end: a name that leads to a device without end (/dev/zero) must not
    // hold the program in the copy for ever.
    struct stat st;
    std::int64_t left = -1;
    if (fstat(fd, &st) == 0 && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) left = st.st_size;
    unsigned char bytes[1024];
    while (left != 0) {
        const std::size_t want =
            left < 0 ? sizeof bytes : static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof bytes));
        ssize_t r = ::read(fd, bytes, want);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw IOFailure("unable to read file or pipe", fd, errno);
        }
        if (r == 0) break;
        if (left > 0) left -= r;
        write_all(d, bytes, static_cast<std::size_t>(r), "could not write to file or pipe");
    }
}

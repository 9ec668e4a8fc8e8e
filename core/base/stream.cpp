#include "stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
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

// The writer's half of the back-reference table: node reference -> position.
// A two-level table over the arena with one page of positions for each 4 KiB
// of arena that holds a written node, so that a lookup is two array reads and
// nodes that lie near each other share pages.
class NodePositions {
public:
    Word find(Word ref) const {
        const Word t = ref >> kPageShift;
        if (t >= dir_.size() || dir_[t] == 0) return 0;
        return pages_[dir_[t] - 1][(ref >> 2) & (kPageWords - 1)];
    }

    void set(Word ref, Word pos) {
        const Word t = ref >> kPageShift;
        if (t >= dir_.size()) dir_.resize(t + 1, 0);
        if (dir_[t] == 0) {
            if (used_ == pages_.size())
                pages_.push_back(std::make_unique<Word[]>(kPageWords));
            else
                std::fill_n(pages_[used_].get(), kPageWords, 0);
            dir_[t] = static_cast<Word>(++used_);
            touched_.push_back(t);
        }
        pages_[dir_[t] - 1][(ref >> 2) & (kPageWords - 1)] = pos;
    }

    // Forgets every position; a few pages are kept for the next stream.
    void clear() {
        for (Word t : touched_) dir_[t] = 0;
        touched_.clear();
        used_ = 0;
        if (pages_.size() > kKeepPages) pages_.resize(kKeepPages);
    }

private:
    static constexpr unsigned kPageShift = 12;  // 4 KiB of arena per page
    static constexpr std::size_t kPageWords = std::size_t{1} << (kPageShift - 2);
    static constexpr std::size_t kKeepPages = 256;

    std::vector<Word> dir_;  // page number + 1 for each 4 KiB of arena, 0 = none
    std::vector<std::unique_ptr<Word[]>> pages_;
    std::vector<Word> touched_;  // directory entries in use
    std::size_t used_ = 0;       // pages in use
};

// The reader's half: position -> node reference, indexed by the position's
// distance from the first one.  Positions only grow with the words read, so
// the table holds one entry for each word of the stream.  A node that the
// reader has not finished yet is recorded with bit 0 set (references are
// multiples of four).
class PositionNodes {
public:
    Word find(Word pos) const {
        const Word i = pos - kFirstPosition;
        return pos >= kFirstPosition && i < nodes_.size() ? nodes_[i] : 0;
    }

    void set(Word pos, Word ref) {
        if (pos < kFirstPosition) return;  // never asked for: no back-reference is that small
        const Word i = pos - kFirstPosition;
        // Grown by doubling: positions come nearly in order, one per node.
        if (i >= nodes_.size()) nodes_.resize(std::max(std::size_t{i} + 1, 2 * nodes_.size()), 0);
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

struct PutTab {
    NodePositions written;
    PositionNodes read;
} puttab;

constexpr Word kUnfinished = 1;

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

struct PutFrame {
    const Word* node;
    Word next;  // next field to write
    Word end;   // one past the last field
};

std::vector<PutFrame> putstack;

// The explicit stacks of put and get keep their storage between messages,
// unless a deeply nested one made them large.
constexpr std::size_t kKeepFrames = 4096;
template <class Stack>
void trim(Stack& stack) {
    if (stack.capacity() > kKeepFrames) stack = {};
}

// One word through Mputws, appended directly while the buffer has room.
inline void putword(Word w) {
    const auto d = static_cast<unsigned>(putwritedesc);
    if (d < kMaxDescriptors) {
        DescBuffer& e = descbuf[d];
        if (e.buf != nullptr && e.fill < kBufferWords) {
            e.buf[e.fill++] = wire(w);
            ++displac;
            return;
        }
    }
    Mputws(&w, 1);
}

// Records node at the current position and writes its inline form up to the
// first sub-DAG item; the items follow from the frame pushed for them.
void put_begin(const Word* node, bool top) {
    puttab.written.set(dagref(node), displac);
    const Word len = length_of(node);
    putword(node[0] & 0x7fffff);
    switch (type_of(node)) {
        case INTNEG: case INTPOS: case LOCAL: case PARAM:
            if (len <= 9) {
                for (Word k = 1; k < len; ++k) putword(node[k]);
            } else {
                Mputws(node + 1, len - 1);
            }
            return;
        case NAME: {
            // Character words travel in text order; the last byte carries the
            // assigned-value mark of the value word (the node is not changed).
            for (Word k = 2; k < len; ++k) {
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

}  // namespace

std::int64_t put(const Word* node, int top) {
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
        const Word i = f.next++;
        const Word* n = f.node;
        Word w = n[i];
        const Word t = type_of(n);
        if (t == NAME) {
            w &= ~Word{2};
        } else if (t == SERIES && i >= 3 && (i & 1)) {
            putword(w);  // an exponent: a raw word
            continue;
        }
        // 0 is a raw word in HASH and HASHTAB nodes; elsewhere an empty field
        // cannot be a sub-DAG and goes out as 0 too, which no reader accepts.
        if (w == 0) {
            putword(0);
            continue;
        }
        if (Word pos = puttab.written.find(w); pos != 0) {
            putword(pos);
            continue;
        }
        put_begin(dagptr(w), false);  // may push: f is not used after this
    }
    trim(putstack);
    return -1;
}

void putconv(const Word* node) {
    std::int64_t pos = put(node, 0);
    if (pos != -1) putword(static_cast<Word>(pos));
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

inline bool length_ok(Word code, Word len) {
    if (code < 1 || code > 42 || len < kMinLength[code]) return false;
    const Word t = typebits(code);
    if ((t == SUM || t == PROD) && len % 2 == 0) return false;
    return !(t == SERIES && len % 2 != 0);
}

}  // namespace

bool stream_length_ok(Word code, Word len) { return length_ok(code, len); }

namespace {

[[noreturn]] void bad_stream(const std::string& what) { userror("bad DAG stream: " + what); }

void read_exact(Word* dst, std::size_t n) {
    if (Mgetws(dst, n) != n) bad_stream("the stream ends inside a DAG");
}

// One word through Mgetws, taken directly while the buffer holds one.
inline void read_word(Word* dst) {
    const auto d = static_cast<unsigned>(getreaddesc);
    if (d < kMaxDescriptors) {
        DescBuffer& e = descbuf[d];
        if (e.index < e.fill) {
            const Word w = wire(e.buf[e.index++]);
            *dst = swapflag ? swap(w) : w;
            ++displac;
            return;
        }
    }
    read_exact(dst, 1);
}

struct GetFrame {
    DAG node;
    Word next;   // next field to read
    Word end;    // one past the last field
    Word pos;    // the node's position
    Word* slot;  // where the node's reference is stored (the parent's field)
};

std::vector<GetFrame> getstack;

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

// Resolves item word w into the node it stands for and stores the node's
// reference at slot; a new node with fields pushes a frame for them.
void get_begin(Word w, Word* slot) {
    if (w >= kFirstPosition) {
        const Word r = puttab.read.find(w);
        if (r == 0) bad_stream("back-reference " + std::to_string(w) + " to no node");
        // Only a NAME's value may lead back to the NAME itself.
        if ((r & kUnfinished) && type_of(dagptr(r & ~kUnfinished)) != NAME)
            bad_stream("back-reference " + std::to_string(w) + " into its own node");
        *slot = r & ~kUnfinished;
        return;
    }
    const Word code = (w >> 17) & 0x3f;
    const Word len = w & LENGTHMASK;
    if (code < 1 || code > 42) bad_stream("node type " + std::to_string(code) + " outside 1..42");
    const Word t = typebits(code);
    if (!length_ok(code, len))
        bad_stream("node of type " + std::to_string(code) + " with length " + std::to_string(len));
    DAG node = get_space(len);
    node[0] = w | genpat;
    const Word ref = dagref(node);
    const Word pos = displac;
    *slot = ref;
    switch (t) {
        case INTNEG: case INTPOS: case LOCAL: case PARAM:
            if (len <= 9) {
                for (Word k = 1; k < len; ++k) read_word(node + k);
            } else {
                read_exact(node + 1, len - 1);
            }
            puttab.read.set(pos, ref);
            return;
        case NAME: {
            puttab.read.set(pos, ref | kUnfinished);
            read_exact(node + 2, len - 2);
            for (Word k = 2; k < len; ++k) node[k] = wire(swapflag ? swap(node[k]) : node[k]);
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

}  // namespace

DAG get(Word w) {
    Word root = 0;
    getstack.clear();
    get_begin(w, &root);
    while (!getstack.empty()) {
        GetFrame& f = getstack.back();
        if (f.next >= f.end) {
            Word ref = dagref(f.node);
            if (type_of(f.node) == HASHTAB) {
                ref = dagref(rebuild_table(f.node));
                *f.slot = ref;
            }
            puttab.read.set(f.pos, ref);
            getstack.pop_back();
            continue;
        }
        const Word i = f.next++;
        DAG node = f.node;
        const Word t = type_of(node);
        Word v;
        read_word(&v);
        if (t == SERIES && i >= 3 && (i & 1)) {
            node[i] = v;  // an exponent: a raw word
            continue;
        }
        if (v == 0 && (t == NAME || t == HASH || t == HASHTAB)) {
            node[i] = 0;
            continue;
        }
        get_begin(v, node + i);  // may push: f is not used after this
    }
    trim(getstack);
    return dagptr(root);
}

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
    unsigned char bytes[1024];
    for (;;) {
        ssize_t r = ::read(fd, bytes, sizeof bytes);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw IOFailure("unable to read file or pipe", fd, errno);
        }
        if (r == 0) break;
        write_all(d, bytes, static_cast<std::size_t>(r), "could not write to file or pipe");
    }
}

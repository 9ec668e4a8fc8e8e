#include "qread.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive.h"
#include "runtime.h"
#include "stream.h"

namespace lister {

Word displac = kFirstPos - 1;
int swapflag = 0;
int getreaddesc = 0;
int readcanfail = 0;

// ================================================================ input units

namespace {

// The words of an input go through the stream's buffered reader; each
// descriptor has its buffer here, and for an archive member the reader
// stops at the member's end.
struct InputUnit {
    std::vector<Word> buf;
    bool archive = false;
};

std::vector<InputUnit>& units() {
    static std::vector<InputUnit> table;
    return table;
}

InputUnit& unit(int d) {
    auto& table = units();
    if (d < 0 || d >= kMaxDescriptors) fatal("unable to read file or pipe");
    if (static_cast<std::size_t>(d) >= table.size()) table.resize(static_cast<std::size_t>(d) + 1);
    return table[static_cast<std::size_t>(d)];
}

}  // namespace

int allocread(const char* path) {
    const int canfail = readcanfail;
    readcanfail = 0;
    int fd = ::open(path, O_RDONLY);
    if (fd >= kMaxDescriptors) {  // beyond the stream's descriptor tables
        ::close(fd);
        fd = -1;
    }
    bool archive = false;
    if (fd < 0) {
        fd = openarch(path, kReadMode);
        archive = fd >= 0;
    }
    if (fd < 0 || fd >= kMaxDescriptors) {
        if (canfail) return -1;
        fatal(std::string("could not open ") + path + " for reading");
    }
    unit(fd).archive = archive;
    return fd;
}

void adoptread(int fd) { unit(fd).archive = false; }

void openread(int d) {
    InputUnit& u = unit(d);
    u.buf.assign(kBufferWords, 0);
    ::openread(d, u.buf.data());
    if (u.archive) ::set_read_limit(d, member_length(d));
}

void closeread(int d) { ::closeread(d); }

void deallocread(int d) {
    InputUnit& u = unit(d);
    const bool keep = u.archive && iscached(d);
    u = InputUnit{};
    if (keep || d == 0)
        ::openread(d, nullptr);  // the stream forgets the buffer; the descriptor stays open
    else
        ::deallocread(d);
}

// ================================================================ words

namespace {

// Nodes by stream position, indexed by the distance from the first one.  A
// node still being read is recorded with bit 0 set (references are
// multiples of four).
std::vector<Word>& positions() {
    static std::vector<Word> table;
    return table;
}

constexpr Word kInProgress = 1;

void record(Word pos, Word ref) {
    auto& table = positions();
    const std::size_t i = pos - kFirstPos;
    if (i >= table.size()) table.resize(i + 1, 0);  // positions only grow within a file
    table[i] = ref;
}

Word recorded(Word pos) {
    const auto& table = positions();
    const std::size_t i = pos - kFirstPos;
    return pos >= kFirstPos && i < table.size() ? table[i] : 0;
}

// File words are big-endian; a reversed file has each word the other way.
inline Word from_file(Word w) {
    if constexpr (std::endian::native == std::endian::little) w = swap(w);
    return swapflag ? swap(w) : w;
}

Word need_word() {
    Word w;
    if (!getword(&w)) fatal("the .q file ends inside an expression");
    return w;
}

// The names the current file assigned, each with the value word it had
// before, in the order of assignment.
std::vector<std::pair<DAG, Word>>& assigned_names() {
    static std::vector<std::pair<DAG, Word>> log;
    return log;
}

}  // namespace

void restore_values() {
    auto& log = assigned_names();
    for (auto it = log.rbegin(); it != log.rend(); ++it) it->first[1] = it->second;
    log.clear();
}

void start_file() {
    assigned_names().clear();
    // Forgets the previous file's positions in constant time (the next file
    // fills the table afresh as it is read); a large table's memory goes.
    auto& table = positions();
    if (table.capacity() > (std::size_t{1} << 22))
        table = {};
    else
        table.clear();
    displac = kFirstPos - 1;
}

bool getword(Word* w) {
    Word raw;
    std::size_t got = 0;
    try {
        got = ::readwords(getreaddesc, &raw, 1);
    } catch (const UserError& e) {
        fatal(e.what());
    }
    if (got != 1) return false;
    ++displac;
    *w = from_file(raw);
    return true;
}

// ================================================================ get

namespace {

// A node whose fields are being read: `next` is the next field, `slot` the
// place that receives the node (it changes when the node is replaced).
struct Pending {
    DAG node;
    Word next;
    Word pos;
    Word* slot;
};

std::vector<Pending>& pending_nodes() {
    static std::vector<Pending> stack;
    return stack;
}

bool is_raw_field(Word type, Word i) { return type == SERIES && i >= 3 && i % 2 == 1; }

bool may_be_empty(Word type) { return type == NAME || type == HASH || type == HASHTAB; }

// The keys of a table read from a file are the new addresses of its index
// expressions: its pairs are entered into a fresh table.  The chains read
// stay where they are (a later back-reference may name one of them); the
// table as read is given back once its position names the fresh one.
DAG rebuild(DAG table, Word pos) {
    const Word len = length_of(table);
    DAG fresh = new_hashtab(len);
    switch (for_each_stream_pair(table, [fresh](Word key, Word value) { hashinsert(key, value, fresh); })) {
        case StreamTableFault::bucket_not_chain: fatal("a hash table of the .q file holds no chain");
        case StreamTableFault::key_without_value: fatal("a hash table of the .q file has a key without value");
        case StreamTableFault::none: break;
    }
    record(pos, dagref(fresh));
    release(table, len);
    return fresh;
}

// The node of item word w, stored at slot.  A node with fields is pushed to
// have them read; a NAME is unified with the name table at once, so that a
// reference from its own value finds the unified node.
void begin_item(Word w, Word* slot) {
    if (w >= kFirstPos) {
        const Word r = recorded(w);
        if (r == 0) fatal("a .q file refers to a position that holds no expression");
        if (r & kInProgress) fatal("a .q file holds an expression that contains itself");
        *slot = r;
        return;
    }
    const Word code = (w >> 17) & 0x3f;
    const Word len = w & LENGTHMASK;
    if (code < 1 || code > 42) fatal("get2");
    if (!stream_length_ok(code, len)) fatal("a .q file holds an expression of a wrong length");
    const Word type = typebits(code);
    DAG node = get_space(len);
    node[0] = w | genpat;
    const Word pos = displac;
    switch (type) {
        case INTNEG: case INTPOS: case LOCAL: case PARAM:
            for (Word k = 1; k < len; ++k) node[k] = need_word();
            record(pos, dagref(node));
            *slot = dagref(node);
            return;
        case NAME: {
            node[1] = 0;
            for (Word k = 2; k < len; ++k) {
                // The characters are in order in the file: reverse back what
                // the word conversion turned.
                Word c = need_word();
                if constexpr (std::endian::native == std::endian::little) c = swap(c);
                if (swapflag) c = swap(c);
                node[k] = c;
            }
            if (std::memchr(name_text(node), 0, (len - 2) * 4) == nullptr)
                fatal("a .q file holds a name without its end");
            if (DAG existing = findname(name_text(node))) {
                release(node, len);
                node = existing;
            } else {
                enter_name(node);
            }
            record(pos, dagref(node));
            *slot = dagref(node);
            pending_nodes().push_back({node, 1, pos, slot});
            return;
        }
        default:
            *slot = dagref(node);
            if (len == 1) {
                record(pos, dagref(node));
                return;
            }
            record(pos, dagref(node) | kInProgress);
            pending_nodes().push_back({node, 1, pos, slot});
            return;
    }
}

}  // namespace

DAG get(Word w) {
    auto& stack = pending_nodes();
    stack.clear();
    Word root = 0;
    begin_item(w, &root);
    while (!stack.empty()) {
        Pending& top = stack.back();
        DAG node = top.node;
        const Word type = type_of(node);
        const Word end = type == NAME ? 2 : length_of(node);
        if (top.next >= end) {
            Word ref = dagref(node);
            if (type == HASHTAB) {
                ref = dagref(rebuild(node, top.pos));
                *top.slot = ref;
            } else if (type != NAME) {
                record(top.pos, ref);
            }
            stack.pop_back();
            continue;
        }
        const Word i = top.next++;
        const Word v = need_word();
        if (is_raw_field(type, i)) {
            node[i] = v;
            continue;
        }
        if (v == 0 && may_be_empty(type)) {
            if (type != NAME) node[i] = 0;  // a NAME without value keeps the one it has
            continue;
        }
        if (type == NAME) assigned_names().emplace_back(node, node[1]);
        begin_item(v, node + i);  // may push: `top` is not used after this
    }
    return dagptr(root);
}

bool read_magic() {
    swapflag = 0;
    Word w;
    if (!getword(&w)) return false;
    if (w == kListerMagic) return true;
    if (w != swap(kListerMagic)) return false;
    swapflag = 1;
    return true;
}

DAG read_all() {
    DAG all = make_node(EXPSEQ, {});
    Word w;
    while (getword(&w)) all = Append2(all, get(w));
    return all;
}

}  // namespace lister

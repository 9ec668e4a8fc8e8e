/*
 * Finds a member by name in a library archive and leaves a descriptor ready for reading or
 * appending its data. openarch picks the library directory, gets the index and the data file from
 * the two-slot cache and probes the index blocks from the member's home block. A read ends there,
 * with the member's length noted by descriptor. A write goes on: the caller appends its bytes to
 * the data file, then finish_member puts the prepared index block on disk. Until then the change
 * lives in the single pending record, so one member can be written at a time.
 */
#include "archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime.h"

namespace lister {

// Bytes count as 0 to 255 whether or not char is signed, and the sum wraps at 32 bits. For "ab"
// the hash is 97 * 131 + 98 = 12805, which in an index of 100 blocks gives home block 5.
std::uint32_t member_hash(const char* name) {
    std::uint32_t h = 0;
    for (const char* c = name; *c != '\0'; ++c) h = h * 131u + static_cast<unsigned char>(*c);
    return h;
}

// ================================================================ cache

namespace {

struct CacheSlot {
    int fd = -1;
    int mode = 0;
    std::string path;
};

CacheSlot slots[2];
int next_slot = 0;

// Member lengths of the data descriptors openarch positioned.
std::unordered_map<int, std::int64_t>& member_lengths() {
    static std::unordered_map<int, std::int64_t> lengths;
    return lengths;
}

// The noted length goes before the descriptor is closed, because the system may hand the same
// number to the next file opened.
void close_slot(CacheSlot& s) {
    if (s.fd >= 0) {
        member_lengths().erase(s.fd);
        ::close(s.fd);
    }
    s = CacheSlot{};
}

}  // namespace

// A file already open in the other mode is replaced in its own slot, so a path never fills both
// slots.
int cachedopen(const std::string& path, int mode) {
    for (CacheSlot& s : slots)
        if (s.fd >= 0 && s.mode == mode && s.path == path) return s.fd;
    int k = next_slot;
    for (int i = 0; i < 2; ++i)
        if (slots[i].fd >= 0 && slots[i].path == path) k = i;
    close_slot(slots[k]);
    const int fd = mode == kReadMode ? ::open(path.c_str(), O_RDONLY)
                                     : ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
    // On failure the chosen slot stays empty and next_slot is unchanged.
    if (fd < 0) return fd;
    slots[k] = CacheSlot{fd, mode, path};
    // The other slot is the next to be replaced, so opening the data file right after a fresh
    // index does not push that index out.
    next_slot = 1 - k;
    return fd;
}

bool iscached(int fd) { return fd >= 0 && (slots[0].fd == fd || slots[1].fd == fd); }

void cachedclose(int fd) {
    for (int i = 0; i < 2; ++i)
        if (slots[i].fd == fd && fd >= 0) {
            close_slot(slots[i]);
            // The slot just emptied is filled first, which spares the file in the other one.
            next_slot = i;
        }
}

void cache_reset() {
    close_slot(slots[0]);
    close_slot(slots[1]);
    next_slot = 0;
}

std::int64_t member_length(int fd) {
    auto it = member_lengths().find(fd);
    return it == member_lengths().end() ? -1 : it->second;
}

// ================================================================ index

namespace {

struct Entry {
    std::string_view name;  // empty for a free entry
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool valid = false;     // a NUL ends the name within the entry
};

std::uint32_t big_endian(const unsigned char* p) {
    // Each byte is widened before the shift; as a plain int, a top byte of 128 or more would not
    // fit when shifted by 24. The bytes 0, 0, 1, 2 give 258.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void put_big_endian(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

Entry read_entry(const unsigned char* e) {
    Entry out;
    // The search covers 56 bytes: with the longest name, 55 bytes, the NUL is at 55 and the two
    // numbers fill bytes 56 to 63, the end of the entry.
    const auto* nul = static_cast<const unsigned char*>(std::memchr(e, 0, kMaxMemberName + 1));
    if (nul == nullptr) return out;  // no end within the entry: matches nothing
    const auto n = static_cast<std::size_t>(nul - e);
    out.name = std::string_view(reinterpret_cast<const char*>(e), n);
    out.offset = big_endian(e + n + 1);
    out.length = big_endian(e + n + 5);
    out.valid = true;
    return out;
}

// The member being written into an archive, until finish_member.
struct PendingMember {
    int datafd = -1;
    int indexfd = -1;
    std::int64_t block = 0;
    int entry = 0;
    std::int64_t start = 0;
    unsigned char bytes[kIndexBlock];
} pending;

// The library directories, as start-up made them.
std::vector<std::string> library_directories() {
    std::vector<std::string> dirs;
    const DAG lib = startup_libname;
    if (lib == nullptr) return dirs;
    if (type_of(lib) == NAME) {
        dirs.emplace_back(name_text(lib));
    } else if (type_of(lib) == EXPSEQ) {
        for (Word k = 1; k < length_of(lib); ++k) {
            const DAG d = fld(lib, k);
            if (d != nullptr && type_of(d) == NAME) dirs.emplace_back(name_text(d));
        }
    }
    return dirs;
}

// Reads exactly one block, going on after short reads and interrupted calls; end of file within
// the block counts as failure. pread leaves the descriptor's own position alone.
bool read_block(int fd, std::int64_t block, unsigned char* bytes) {
    std::size_t got = 0;
    while (got < kIndexBlock) {
        const ssize_t r = ::pread(fd, bytes + got, kIndexBlock - got, block * kIndexBlock + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

int openarch(const char* path, int mode) {
    const std::string_view p(path);
    if (p.size() < 2 || !p.ends_with(".q")) return -1;
    std::string dir;
    int indexfd = -1;
    for (const std::string& d : library_directories()) {
        // The member name is what follows the directory and its separator
        // (a path that merely begins with the directory's text, such as
        // "/x/lib.q" for "/x/lib", is not inside it).
        if (p.size() <= d.size() + 1 || !p.starts_with(d) || p[d.size()] != '/') continue;
        indexfd = cachedopen(d + "/orvek.ind", mode);
        if (indexfd >= 0) {
            dir = d;
            break;
        }
    }
    if (indexfd < 0) return -1;
    struct stat st;
    if (::fstat(indexfd, &st) != 0 || st.st_size < kIndexBlock) return -1;
    // A partial block at the end is not counted: 10000 bytes make 2 blocks.
    const std::int64_t blocks = st.st_size / kIndexBlock;
    const std::string member(p.substr(dir.size() + 1));
    if (member.size() > kMaxMemberName || member.find('\0') != std::string::npos) return -1;

    unsigned char bytes[kIndexBlock];
    std::int64_t block = member_hash(member.c_str()) % static_cast<std::uint64_t>(blocks);
    // Counting the tries ends the search after one full round when all blocks are full and none
    // holds the name.
    for (std::int64_t tries = 0; tries < blocks; ++tries, block = (block + 1) % blocks) {
        if (!read_block(indexfd, block, bytes)) return -1;
        for (int i = 0; i < kEntriesPerBlock; ++i) {
            unsigned char* e = bytes + i * kIndexEntry;
            const bool free_entry = e[0] == 0;
            const Entry entry = free_entry ? Entry{} : read_entry(e);
            const bool match = !free_entry && entry.valid && entry.name == member;
            // Used entries with other names are passed over. The first free entry settles the
            // search, since a name is stored in the first free place on its probe path.
            if (!match && !free_entry) continue;
            if (free_entry && mode == kReadMode) return -1;
            const int datafd = cachedopen(dir + "/orvek.lib", mode);
            if (datafd < 0) return -1;
            if (mode == kReadMode) {
                // The cached descriptor is shared by successive members, so its position is set
                // anew for each one.
                if (::lseek(datafd, entry.offset, SEEK_SET) < 0) return -1;
                member_lengths()[datafd] = entry.length;
                return datafd;
            }
            // Clearing the entry first supplies the NUL after the name. A matching entry keeps its
            // name, and its old data stays in the data file while the new copy goes to the end.
            if (free_entry) {
                std::memset(e, 0, kIndexEntry);
                std::memcpy(e, member.data(), member.size());
            }
            const off_t end = ::lseek(datafd, 0, SEEK_END);
            if (end < 0) return -1;
            pending.datafd = datafd;
            pending.indexfd = indexfd;
            pending.block = block;
            pending.entry = i;
            pending.start = end;
            // Only this copy holds the new entry; the index on disk keeps its old content until
            // finish_member.
            std::memcpy(pending.bytes, bytes, kIndexBlock);
            return datafd;
        }
    }
    return -1;
}

// The test for a negative descriptor matters because pending.datafd is -1 when no write is in
// progress.
bool is_member_being_written(int fd) { return fd >= 0 && pending.datafd == fd; }

void finish_member(int datafd) {
    if (!iscached(pending.indexfd)) fatal("deallocwrite:1");
    // The length is whatever was appended since openarch: a start of 8192 and an end of 9000 store
    // 808. Other data must not be appended in between.
    const off_t end = ::lseek(datafd, 0, SEEK_END);
    unsigned char* e = pending.bytes + pending.entry * kIndexEntry;
    const std::size_t n = std::strlen(reinterpret_cast<const char*>(e));
    put_big_endian(e + n + 1, static_cast<std::uint32_t>(pending.start));
    put_big_endian(e + n + 5, static_cast<std::uint32_t>(end - pending.start));
    // The whole block goes back as it was read by openarch, so a change made to its other entries
    // meanwhile would be overwritten.
    const ssize_t w = ::pwrite(pending.indexfd, pending.bytes, kIndexBlock, pending.block * kIndexBlock);
    if (w != kIndexBlock) fatal("deallocwrite:2");
    cachedclose(pending.indexfd);
    cachedclose(datafd);
    pending.datafd = pending.indexfd = -1;
}

}  // namespace lister

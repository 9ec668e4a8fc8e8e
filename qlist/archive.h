// The kernel's library archive: an index file "orvek.ind" and a data file
// "orvek.lib" in a library directory.
//
// The index is a file of 4096-byte blocks of 64 entries of 64 bytes: the
// member's name (its path relative to the library directory), a NUL, then
// the member's start offset in the data file and its length in bytes, both
// big-endian.  An entry whose first byte is NUL is free, and within a block
// the used entries come first.  A name's home block is h mod (blocks), with
// h = h * 131 + byte over its bytes; a search goes on in the next block
// (after the last, block 0) while the blocks it meets are full.
//
// Both files are opened through a cache of two slots, so that listing many
// members of one archive opens it once.
#pragma once

#include <cstdint>
#include <string>

namespace lister {

constexpr int kIndexBlock = 4096;
constexpr int kIndexEntry = 64;
constexpr int kEntriesPerBlock = kIndexBlock / kIndexEntry;
constexpr int kMaxMemberName = 55;
constexpr int kReadMode = 1;
constexpr int kWriteMode = 2;

// The home-block hash of a member name (before the modulo).
std::uint32_t member_hash(const char* name);

// A descriptor on the archive data positioned at the member of path (which
// must end in ".q" and lie in one of the library directories), or -1.  In
// write mode the member gets the matching or first free entry and starts at
// the current end of the data.
int openarch(const char* path, int mode);

// The length in bytes of the member a descriptor was positioned on by
// openarch, or -1 for any other descriptor.
std::int64_t member_length(int fd);

int cachedopen(const std::string& path, int mode);
bool iscached(int fd);
void cachedclose(int fd);
// Closes every cached file (tests start from an empty cache).
void cache_reset();

// Finishes a member written through openarch in write mode: stores its start
// and length in its index entry and closes both archive files.
// "deallocwrite:1" when the index is no longer cached, "deallocwrite:2" when
// the block cannot be written back.
void finish_member(int datafd);
bool is_member_being_written(int fd);

}  // namespace lister

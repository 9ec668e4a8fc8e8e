// The library archive: members found through the index with its hash and
// probing, members read only to their length, the two-slot cache.
#include <cstring>
#include <string>
#include <vector>

#include "lister_fixture.h"
#include "qwrite.h"

namespace lister {

namespace {

class ArchiveTest : public ListerTest {
protected:
    const char* libpath() const override {
        auto* self = const_cast<ArchiveTest*>(this);
        if (lib_.empty()) {
            lib_ = self->dir() + "/lib";
            std::filesystem::create_directory(lib_);
        }
        return lib_.c_str();
    }
    // An empty archive of `blocks` index blocks.
    void make_archive(int blocks, std::size_t index_bytes = 0) {
        write_bytes(lib_ + "/orvek.ind", Bytes(index_bytes ? index_bytes : std::size_t(blocks) * kIndexBlock, 0));
        write_bytes(lib_ + "/orvek.lib", {});
    }
    // Writes member `name` defining x as v.
    void add_member(const std::string& name, std::int32_t v) {
        DAG x = naminstall("x");
        x[1] = dagref(Newint(v));
        save_names((lib_ + "/" + name).c_str(), {x});
    }
    std::int32_t member_value(const std::string& name) {
        DAG all = read_qfile(lib_ + "/" + name);
        EXPECT_NE(all, nullptr) << name;
        if (all == nullptr) return -1;
        EXPECT_EQ(length_of(all), 2u) << name;
        return intvalue(name_value(fld(all, 1)));
    }
    Bytes block(int b) {
        const Bytes index = read_bytes(lib_ + "/orvek.ind");
        return Bytes(index.begin() + b * kIndexBlock, index.begin() + (b + 1) * kIndexBlock);
    }
    mutable std::string lib_;
};

}  // namespace

TEST_F(ArchiveTest, MemberIsFoundThroughTheIndex) {
    make_archive(4);
    add_member("int.q", 41);
    EXPECT_FALSE(std::filesystem::exists(lib_ + "/int.q"));  // no plain file was made
    const int home = static_cast<int>(member_hash("int.q") % 4);
    const Bytes b = block(home);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "int.q");
    // Offset 0 and length 20, big-endian, right after the name's NUL.
    EXPECT_EQ(Bytes(b.begin() + 6, b.begin() + 14), be_words({0, 20}));
    EXPECT_EQ(member_value("int.q"), 41);
    // The same name outside the library directory is not looked up.
    EXPECT_EQ(FATAL_CAUSE(read_qfile(dir() + "/elsewhere/int.q")),
              "could not open " + dir() + "/elsewhere/int.q for reading");
    EXPECT_EQ(FATAL_CAUSE(read_qfile(lib_ + "/other.q")), "could not open " + lib_ + "/other.q for reading");
}

TEST_F(ArchiveTest, MemberFollowedByOthersListsOnlyItself) {
    make_archive(1);
    add_member("a.q", 1);
    add_member("b.q", 2);
    add_member("sub/c.q", 3);
    EXPECT_EQ(read_bytes(lib_ + "/orvek.lib").size(), 60u);
    EXPECT_EQ(member_value("a.q"), 1);
    EXPECT_EQ(member_value("b.q"), 2);
    EXPECT_EQ(member_value("sub/c.q"), 3);
    EXPECT_EQ(member_value("a.q"), 1);
}

TEST_F(ArchiveTest, CollidingNamesAreFoundWithTheProbeWrappingToBlockZero) {
    make_archive(2);
    // 65 names whose home is the last block: the last one has to go on to
    // block 0.
    std::vector<std::string> names;
    for (int i = 0; names.size() < 65; ++i) {
        std::string n = "m" + std::to_string(i) + ".q";
        if (member_hash(n.c_str()) % 2 == 1) names.push_back(n);
    }
    for (std::size_t i = 0; i < names.size(); ++i) add_member(names[i], static_cast<std::int32_t>(i));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block(0).data())), names.back());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block(1).data() + 63 * kIndexEntry)), names[63]);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(member_value(names[i]), static_cast<std::int32_t>(i));
    // Rewriting a member reuses its entry.
    add_member(names[64], 1000);
    EXPECT_EQ(member_value(names[64]), 1000);
    EXPECT_EQ(block(0)[kIndexEntry], 0);
}

TEST_F(ArchiveTest, IndexSmallerThanOneBlockIsNoArchive) {
    make_archive(1);
    add_member("int.q", 5);
    Bytes index = read_bytes(lib_ + "/orvek.ind");
    index.resize(kIndexBlock - 1);
    write_bytes(lib_ + "/orvek.ind", index);
    cache_reset();
    EXPECT_EQ(FATAL_CAUSE(read_qfile(lib_ + "/int.q")), "could not open " + lib_ + "/int.q for reading");
    // A plain file of that path is still read.
    write_bytes(lib_ + "/int.q", be_words({0x043420C9, 0x000A0003, 0x78000000, 0x00040002, 7}));
    EXPECT_EQ(member_value("int.q"), 7);
}

TEST_F(ArchiveTest, EntriesWithoutTheirEndMatchNothing) {
    make_archive(1);
    add_member("a.q", 1);
    // A used entry whose name fills all 64 bytes is passed over.
    Bytes index = read_bytes(lib_ + "/orvek.ind");
    std::memmove(index.data() + kIndexEntry, index.data(), kIndexEntry);
    std::memset(index.data(), 'z', kIndexEntry);
    write_bytes(lib_ + "/orvek.ind", index);
    cache_reset();
    EXPECT_EQ(member_value("a.q"), 1);
}

TEST_F(ArchiveTest, ListedFileCannotRedirectLaterLookups) {
    make_archive(1);
    add_member("int.q", 9);
    // A file that saves libname pointing elsewhere.
    const std::string other = dir() + "/other";
    std::filesystem::create_directory(other);
    write_bytes(other + "/orvek.ind", Bytes(kIndexBlock, 0));
    DAG libname = findname("libname");
    const DAG saved = name_value(libname);
    libname[1] = dagref(naminstall(other.c_str()));
    save_names((dir() + "/lib.q").c_str(), {libname});
    libname[1] = dagref(saved);
    read_qfile(dir() + "/lib.q");
    EXPECT_STREQ(name_text(name_value(libname)), other.c_str());
    EXPECT_EQ(member_value("int.q"), 9);
}

TEST_F(ArchiveTest, CacheKeepsTwoFilesOpen) {
    make_archive(1);
    add_member("a.q", 1);
    const int index = cachedopen(lib_ + "/orvek.ind", kReadMode);
    const int data = cachedopen(lib_ + "/orvek.lib", kReadMode);
    EXPECT_TRUE(iscached(index));
    EXPECT_EQ(cachedopen(lib_ + "/orvek.ind", kReadMode), index);
    EXPECT_EQ(openarch((lib_ + "/a.q").c_str(), kReadMode), data);  // both already open
    EXPECT_EQ(member_length(data), 20);
    // A third file replaces the slot used longest ago (the index's).
    const int third = cachedopen(dir() + "/third", kWriteMode);
    EXPECT_GE(third, 0);
    EXPECT_TRUE(iscached(third));
    EXPECT_TRUE(iscached(data));
    // and the next one the other slot, in turn.
    cachedopen(lib_ + "/orvek.ind", kReadMode);
    EXPECT_TRUE(iscached(third));
    cachedclose(third);
    EXPECT_FALSE(iscached(third));
    EXPECT_EQ(cachedopen(dir() + "/missing/x", kReadMode), -1);
}

}  // namespace lister

/*
 * Checks SafeFile and fopen_nonblocking against real files, FIFOs, links and devices. A SafeFile
 * is opened on a path, filled through write() or its stdio stream(), and takes effect at commit();
 * until then the path must still show its old contents. Failures arrive as SafeFileError, whose
 * opening flag tells a failed open from a failed write. Tests that need files of their own make a
 * Folder first, so that it outlives the SafeFile and can be listed once the SafeFile is gone.
 */
#include "safefile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/scratch.h"

namespace {

// A scratch folder removed with everything in it when the test ends.
struct Folder : testsupport::ScratchFolder {
    Folder() : ScratchFolder("/tmp/safefile-") {}
};

using testsupport::SizeLimit;

std::string contents(const std::string& path) { return testsupport::slurp(path); }
void put_file(const std::string& path, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before the caller looks at it.
    std::ofstream(path, std::ios::binary) << text;
}

// Longer than anything the tests save in its place, so a file overwritten without being truncated
// or replaced would show leftover bytes.
const std::string kOld(10000, 'o');

TEST(SafeFile, ReplacesTheFileKeepingItsPermissionsAndLeavesNoTemporary) {
    Folder f;
    put_file(f / "w.txt", kOld);
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a mode that was
    // not carried over shows up.
    chmod((f / "w.txt").c_str(), 0640);
    {
        SafeFile out(f / "w.txt");
        // write() and stream() are mixed on purpose: the bytes must come out in call order, "new "
        // before "text\n".
        out.write("new ", 4);
        std::fputs("text\n", out.stream());
        EXPECT_EQ(contents(f / "w.txt"), kOld) << "replaced before commit";
        out.commit();
    }
    EXPECT_EQ(contents(f / "w.txt"), "new text\n");
    struct stat st;
    ASSERT_EQ(stat((f / "w.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(f.names(), std::vector<std::string>{"w.txt"});
}

TEST(SafeFile, NewFileGetsTheUsualPermissions) {
    Folder f;
    // A new file's mode is 0666 less the mask: 0666 & ~022 = 0644. The mask belongs to the whole
    // process, so it is put back before the ASSERT below, which can leave the test early.
    const mode_t mask = umask(022);
    {
        SafeFile out(f / "n.q");
        out.write("x", 1);
        out.commit();
    }
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((f / "n.q").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Every way a save can fail leaves the old file whole and no temporary
// file, and the error names the file and the reason.
TEST(SafeFile, FailuresKeepTheOldFile) {
    struct Case {
        const char* what;
        void (*write)(SafeFile&);
        const char* reason;
    };
    const Case cases[] = {
        {"write() past the size limit",
         [](SafeFile& s) { s.write(std::string(9000, 'n').data(), 9000); }, "File too large"},
        {"stream past the size limit",
         [](SafeFile& s) {
             // 10000 bytes against a limit of 4096. The results of fputs are ignored, so commit()
             // has to report a write that failed earlier in the stream.
             for (int i = 0; i < 1000; ++i) std::fputs("0123456789", s.stream());
             s.commit();
         },
         "File too large"},
        {"stream whose buffer fails only at commit",
         [](SafeFile& s) {
             std::fputs(std::string(5000, 'n').c_str(), s.stream());
             s.commit();
         },
         "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        put_file(f / "old", kOld);
        try {
            // Set after put_file, since kOld itself exceeds 4096 bytes. Both locals are destroyed
            // before the handler runs, so the checks after it see what SafeFile left behind.
            SizeLimit limit(4096);
            SafeFile out(f / "old");
            c.write(out);
            // Reached only if the case itself did not throw; an error from write() or from this
            // commit() is accepted alike.
            out.commit();
            ADD_FAILURE() << "no error";
        } catch (const SafeFileError& e) {
            EXPECT_EQ(std::string(e.what()), "could not write to " + (f / "old") + ": " + c.reason);
            EXPECT_FALSE(e.opening);
        }
        EXPECT_EQ(contents(f / "old"), kOld);
        EXPECT_EQ(f.names(), std::vector<std::string>{"old"});
    }
}

TEST(SafeFile, LeavingScopeWithoutCommitKeepsTheOldFile) {
    Folder f;
    put_file(f / "old", kOld);
    try {
        SafeFile out(f / "old");
        std::fputs("half", out.stream());
        throw std::runtime_error("unwound");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(contents(f / "old"), kOld);
    EXPECT_EQ(f.names(), std::vector<std::string>{"old"});
}

TEST(SafeFile, OpenFailuresNameTheFileAndTheReason) {
    Folder f;
    mkdir((f / "dir").c_str(), 0755);
    // With no reader, a blocking open for writing would hang; a nonblocking one fails with ENXIO,
    // "No such device or address".
    mkfifo((f / "fifo").c_str(), 0600);
    struct Case {
        std::string path, text;
    };
    const Case cases[] = {
        {f / "missing/x.q", "could not open " + (f / "missing/x.q") + " for writing: No such file or directory"},
        {f / "dir", "could not open " + (f / "dir") + " for writing: Is a directory"},
        // A FIFO nobody reads is refused at once, not waited on.
        {f / "fifo", "could not open " + (f / "fifo") + " for writing: No such device or address"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        try {
            SafeFile out(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const SafeFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
            EXPECT_TRUE(e.opening);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    rmdir((f / "dir").c_str());
}

TEST(SafeFile, DevicesAreWrittenInPlace) {
    {
        SafeFile out("/dev/null");
        out.write("x", 1);
        out.commit();
    }
    try {
        SafeFile out("/dev/full");
        // Four bytes fit in the stdio buffer, so the device's refusal surfaces when commit()
        // flushes them.
        std::fputs("lost", out.stream());
        out.commit();
        ADD_FAILURE() << "a full device took the bytes";
    } catch (const SafeFileError& e) {
        EXPECT_EQ(std::string(e.what()), "could not write to /dev/full: No space left on device");
    }
}

TEST(SafeFile, SymbolicLinkKeepsPointingAtTheReplacedFile) {
    Folder f;
    put_file(f / "real", kOld);
    ASSERT_EQ(symlink((f / "real").c_str(), (f / "link").c_str()), 0);
    {
        SafeFile out(f / "link");
        out.write("new", 3);
        out.commit();
    }
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report a regular file either way.
    ASSERT_EQ(lstat((f / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(contents(f / "real"), "new");
}

TEST(OpenNonblocking, FifoWithoutPartnerNeverWaits) {
    Folder f;
    mkfifo((f / "fifo").c_str(), 0600);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fopen_nonblocking((f / "fifo").c_str(), "w"), nullptr);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(fopen_nonblocking((f / "fifo").c_str(), "a"), nullptr);
    // Unlike writing, a nonblocking open for reading succeeds without a partner.
    std::FILE* in = fopen_nonblocking((f / "fifo").c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(std::fgetc(in), EOF);  // no writer: empty, at once
    std::fclose(in);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    // Ordinary files: the modes do what fopen's do.
    put_file(f / "a", "one\n");
    std::FILE* app = fopen_nonblocking((f / "a").c_str(), "a");
    ASSERT_NE(app, nullptr);
    std::fputs("two\n", app);
    std::fclose(app);
    EXPECT_EQ(contents(f / "a"), "one\ntwo\n");
    // Nothing is written: opening with "w" must by itself empty the file.
    std::FILE* w = fopen_nonblocking((f / "a").c_str(), "w");
    ASSERT_NE(w, nullptr);
    std::fclose(w);
    EXPECT_EQ(contents(f / "a"), "");
}

}  // namespace

// Bad input from the kernel and from the file system, served inside the test
// process: full disks, unreadable pipes, malformed and stalled messages, and
// FIFOs that nobody opens from the other side.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "harness.h"
#include "support/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kOld(10000, 'o');

using testsupport::SizeLimit;

// A folder of its own for each case, removed with its files afterwards.
struct Folder : testsupport::ScratchFolder {
    Folder() : ScratchFolder(temp_path("bad_input") + "_") {}
};

DAG valued(const char* spelling, DAG value) {
    DAG n = name(spelling);
    setfld(n, 1, value);
    return n;
}

// A value whose text form is 6,000 characters: longer than the limit.
DAG big_value() { return name(std::string(6000, 'v').c_str()); }

std::string error_of(const std::function<void()>& step) {
    try {
        step();
    } catch (const UserError& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

// A save that cannot be completed leaves the old file whole and no temporary
// file beside it, and the error names the file and the reason.
TEST_F(LinkTest, FailedSavesKeepTheOldFile) {
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"old.txt", "could not save into %s: File too large"},
        {"old.q", "could not write to %s: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Folder f;
        const std::string path = f / c.file;
        spit(path, kOld);
        std::string error;
        {
            SizeLimit limit(4096);
            error = error_of([&] { serve(New2(SAVE, seq({valued("x", big_value()), name(path.c_str())}))); });
        }
        char want[512];
        std::snprintf(want, sizeof want, c.message, path.c_str());
        EXPECT_EQ(error, want);
        EXPECT_EQ(slurp(path), kOld);
        EXPECT_EQ(f.names(), std::vector<std::string>{c.file});
        EXPECT_EQ(drain(), "");  // no reply: the request unwound
        EXPECT_EQ(w_unit, nullptr);
        EXPECT_EQ(printdirect, 0);

        // The same save with room completes and replaces the file.
        serve(New2(SAVE, seq({valued("x", Newint(3)), name(path.c_str())})));
        EXPECT_TRUE(is_empty_seq(only_reply()));
        EXPECT_NE(slurp(path), kOld);
        EXPECT_EQ(f.names(), std::vector<std::string>{c.file});
    }
    EXPECT_EQ(error_of([&] { serve(New2(SAVE, seq({valued("x", Newint(3)), name("/dev/full")}))); }),
              "could not save into /dev/full: No space left on device");
}

// The write unit checks every write and flush: the first failure unwinds
// once with the file's name, and later output reaches the worksheet.
TEST_F(LinkTest, WriteUnitReportsItsFirstFailure) {
    serve(call("writeto", {name("/dev/full")}));
    only_reply();
    EXPECT_EQ(error_of([&] { serve(call("lprint", {name("lost")})); }),
              "could not write to /dev/full: No space left on device");
    printdirect = 0;
    EXPECT_EQ(Writing_tty(), 1);
    serve(call("lprint", {name("after")}));
    only_reply();
    EXPECT_EQ(rec.output, "after\n");

    // A kernel text message into a file at its size limit: the whole message
    // is still taken from the pipe, so the next request is read from its start.
    Folder f;
    const std::string path = f / "out";
    serve(call("writeto", {name(path.c_str())}));
    only_reply();
    {
        SizeLimit limit(4096);
        send_text(std::string(6000, 't') + "\n");
        EXPECT_EQ(error_of([&] { processdags(); }), "could not write to " + path + ": File too large");
    }
    printdirect = 0;
    serve(call("lprint", {name("next")}));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    EXPECT_EQ(rec.output, "after\nnext\n");
    EXPECT_LE(slurp(path).size(), 4096u);
}

// A kernel descriptor that cannot be read ends the link like its end: the
// notice once, nothing more read or written.
TEST_F(LinkTest, UnreadableKernelPipeEndsTheLink) {
    Folder f;
    const int write_only = open((f / "w").c_str(), O_WRONLY | O_CREAT, 0600);
    const int directory = open(f.path.c_str(), O_RDONLY);
    for (int d : {write_only, directory}) {
        SCOPED_TRACE(d == directory ? "a directory" : "open for writing only");
        ASSERT_GE(d, 0);
        ASSERT_LT(d, kMaxDescriptors);
        rec.obituaries = 0;
        kernel_pipe_ended = false;
        const int saved = readdesc;
        readdesc = d;
        openread(d, ws_in);
        processdags();
        processdags();
        readdesc = saved;
        EXPECT_EQ(rec.obituaries, 1);
        EXPECT_TRUE(kernel_pipe_ended);
        EXPECT_EQ(drain(), "");
        closeread(d);
        close(d);
    }
}

// After a malformed message, what of it has arrived is dropped, and the next
// request is served from its first word.
TEST_F(LinkTest, MalformedMessageIsDroppedWithItsRest) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> words;
        const char* error;  // null: passed over without one
    };
    const Case cases[] = {
        {"a node too short for its type, and a word more", {0, 0x00160002, 0x40000000},
         "bad DAG stream: node of type 11 with length 2"},
        {"a type outside the known ones", {0, 0x007e0002, 1, 2, 3}, nullptr},
        {"a first word below -1", {-7, 0x40000000, 5}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        send_words(c.words);
        const std::string error = error_of([&] { processdags(); });
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(drain(), "");
        EXPECT_TRUE(bufferempty(readdesc));
        serve(call("lprint", {name("served")}));
        EXPECT_TRUE(is_empty_seq(only_reply()));
        printdirect = 0;
    }
}

// While the rest of a message is awaited, the window's events are served.
TEST_F(LinkTest, StalledMessageServesEventsUntilItCompletes) {
    static int events = 0;
    events = 0;
    wsservices.DoAllEvents = [] { ++events; };
    send_words({0, 0x00040003, 0x00000001});  // an integer with one word of two
    std::thread rest([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        send_words({0x00000002});
    });
    const auto start = Clock::now();
    processdags();
    rest.join();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_GE(events, 3);  // one pass each 0.1 s while waiting
    EXPECT_TRUE(is_empty_seq(only_reply()));
}

// Files named by the kernel are opened without waiting for a partner: a FIFO
// nobody reads refuses writeto at once; one nobody writes reads as empty.
TEST_F(LinkTest, FifosWithoutPartnerNeverBlock) {
    Folder f;
    const std::string fifo = f / "fifo";
    const std::string qfifo = f / "fifo.q";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(qfifo.c_str(), 0600), 0);
    const auto start = Clock::now();
    EXPECT_EQ(error_of([&] { serve(call("writeto", {name(fifo.c_str())})); }),
              "cannot open file " + fifo + " to write or append to");
    EXPECT_EQ(error_of([&] { serve(call("appendto", {name(fifo.c_str())})); }),
              "cannot open file " + fifo + " to write or append to");
    EXPECT_EQ(error_of([&] { serve(New2(SAVE, seq({valued("x", Newint(1)), name(fifo.c_str())}))); }),
              "could not save into " + fifo + ": No such device or address");
    serve(New2(READ, name(qfifo.c_str())));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    serve(call("readline", {name(fifo.c_str())}));
    DAG line = only_reply();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(type_of(line), INTPOS);
    serve(New2(READ, name(fifo.c_str())));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    EXPECT_EQ(r_unit0, 1);
    Rclose();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

// Worksheet files without a display: the exact bytes of a saved worksheet,
// reading it back, and malformed files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dagtext.h"
#include "worksheet_fixture.h"

namespace {

using SessionFileTest = WorksheetTest;

DAG nm(const char* t) { return naminstall(t); }
DAG call(const char* f, std::initializer_list<DAG> args) {
    DAG s = Newl2(static_cast<Word>(args.size()) + 1, EXPSEQ);
    Word k = 1;
    for (DAG d : args) setfld(s, k++, d);
    return New3(FUNCTION, nm(f), s);
}

}  // namespace

// A worksheet of every region kind, with the line breaks, escapes and moved
// atoms that the format's rules give.
TEST_F(SessionFileTest, KnownWorksheetSavesToExactBytes) {
    ReplaceMode = 1;
    ShowRegionBoundaries = 1;
    SessionRegion* in = input("> ", "x+1;");
    output(OUTPUT_TEXT, in, nullptr, "hello {world} \"q\" \\");
    comment(std::string(200, ' '));
    comment("caf\xE9\nnew");
    output(OUTPUT_TYPESET, nullptr, call("f", {nm("x"), nm("x")}), nullptr);
    separator();
    picture(10, {0x01, 0x02, 0xFF, 0x80});

    // Lines end as soon as they hold 65 bytes; strings and DAG text break
    // anywhere, a string's line ending in a blank gets the mark "\\+";
    // integers and record starts that do not fit move whole.
    const std::string expected =
        "{VERSION 1 0 \"X11/Motif\" \"1.0\"}{GLOBALS 1 2}{FONT 0 \"-misc-fixed-\n"
        "medium-r-normal--13-120-75-75-c-70-iso8859-1\" \"fixed\" \"Courier\" 4\n"
        " 12 192 \"Courier\" 10}{SCP_R 1 0 7{INP_R 2 0 \"> \"{TEXT 0 4 \"x+1;\"}\n"
        "}{OUT_R 3 0 2{TEXT 0 19 \"hello \\{world\\} \\\"q\\\" \\\\\"}}{COM_R 4 0\n"
        "{TEXT 0 200 \"" + std::string(52, ' ') + "\\+\n" +
        std::string(65, ' ') + "\\+\n" + std::string(65, ' ') + "\\+\n" + std::string(18, ' ') +
        "\"}}{COM_R 5 0{TEXT 0 8 \"caf\\351\\012new\"}}{OUT_R\n"
        " 6 0 0{DAG (3n3\\`f`,3n3\\`x`p4}}{SEP_R 7 0}{GRH_R 8 0{RASTER 10 2 \n"
        "1 2 0102FF80}}}{END}\n";
    EXPECT_EQ(save(), expected);
}

TEST_F(SessionFileTest, ReadingThenWritingGivesTheSameBytes) {
    SessionRegion* in = input("> ", "a:=1;\nb:=2;");
    output(OUTPUT_TEXT, in, nullptr, std::string(150, 'x').c_str());
    comment("tab\there \x7F\x01 end ");
    output(OUTPUT_TYPESET, in, call("g", {Newint(12345), nm("a b")}), nullptr);
    separator();
    separator();
    picture(13, {0, 0, 0x55, 0x1F, 0xAA, 0x00});
    SaveHeader.has_header = true;
    SaveHeader.header = std::string(70, 'h');
    const std::string first = save("first.qs");

    clear_region_list();
    ASSERT_EQ(read_session_file((dir + "/first.qs").c_str()), 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(SaveHeader.header, std::string(62, 'h')) << "the header is cut to 62 bytes";
    EXPECT_EQ(types(), (std::vector<int>{INPUT_REGION, OUTPUT_REGION, COMMENT_REGION, OUTPUT_REGION,
                                         SEPARATOR_REGION, SEPARATOR_REGION, PICTURE_REGION}));
    EXPECT_EQ(save("second.qs"), first);

    // The outputs name their input again, in order.
    auto* inp = static_cast<InputRegionData*>(FirstRegion->data);
    ASSERT_NE(inp->outputs, nullptr);
    EXPECT_EQ(inp->outputs->output, FirstRegion->next);
    ASSERT_NE(inp->outputs->next, nullptr);
    EXPECT_EQ(inp->outputs->next->output, FirstRegion->next->next->next);
    EXPECT_EQ(text(FirstRegion->next->next), "tab\there \x7F\x01 end ");
    // Every bit of the picture, its size and depth.
    auto* p = static_cast<PictureRegionData*>(LastRegion->data);
    EXPECT_EQ(p->width, 13);
    EXPECT_EQ(p->height, 3);
    EXPECT_EQ(p->raster.data, (std::vector<std::uint8_t>{0, 0, 0x55, 0x1F, 0xAA, 0x00}));
    EXPECT_EQ(LastRegion->height, 13u);
}

TEST_F(SessionFileTest, ReaderRulesForStringsRecordsAndFields) {
    // A string broken over lines, the continuation mark, octal escapes, an
    // unknown escape, a nested unknown record, an input without a prompt,
    // a character output whose TEXT after the DAG is skipped, and an output
    // naming a comment as its input.
    const std::string file =
        "{VERSION 1 0 \"other\" \"2\" \"my header\" 17 {X 1}}\n"
        "{GLOBALS 3 3 99}{UNKNOWN {NESTED \"}\" 1} 2}\n"
        "{SCP_R 1 0 4 {INP_R 2 0 {ODD 1}{TEXT 0 5 \"a\\+\n b\\q\\101\"}}\n"
        "{COM_R 3 0 {TEXT 0 3 \"lon\n"
        "g and cut\"}}\n"
        "{OUT_R 4 0 2 {DAG (3n3\\`f`,3n3\\`x`p4} {TEXT 0 3 \"f(x,x)\"}}\n"
        "{OUT_R 5 0 3 {TEXT 0 2 \"ok\"}} stray 12 \"words\" }}\n"
        "{END}";
    ASSERT_EQ(load_text(file), 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(SaveHeader.header, "my header");
    EXPECT_EQ(ReplaceMode, 1);
    EXPECT_EQ(InputSeparators, 1);
    EXPECT_EQ(StatusBarVisible, 0) << "display bits of another interface are not applied";
    ASSERT_EQ(types(), (std::vector<int>{INPUT_REGION, COMMENT_REGION, OUTPUT_REGION, OUTPUT_REGION}));
    EXPECT_EQ(text(FirstRegion), "a bA");
    EXPECT_STREQ(static_cast<InputRegionData*>(FirstRegion->data)->prompt, "> ");
    EXPECT_EQ(text(FirstRegion->next), "lon");
    SessionRegion* dag_output = FirstRegion->next->next;
    EXPECT_NE(out(dag_output)->expr, nullptr);
    EXPECT_EQ(out(dag_output)->text, nullptr);
    EXPECT_EQ(out(dag_output)->input, FirstRegion);
    EXPECT_EQ(out(LastRegion)->input, nullptr) << "a comment is not an input";
    EXPECT_EQ(text(LastRegion), "ok");
}

TEST_F(SessionFileTest, OutputWhoseExpressionCannotBeReadIsDropped) {
    const std::string file =
        "{VERSION 1 0 \"X11/Motif\" \"1.0\"}{SCP_R 1 0 3 {INP_R 2 0 \"> \" {TEXT 0 2 \"a;\"}}"
        "{OUT_R 3 0 2 {DAG (3n3\\`f`,9zz}}{COM_R 4 0 {TEXT 0 4 \"rest\"}}}{END}";
    ASSERT_EQ(load_text(file), 0);
    EXPECT_EQ(types(), (std::vector<int>{INPUT_REGION, COMMENT_REGION}));
    EXPECT_EQ(text(LastRegion), "rest");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("1 output region could not be read"), std::string::npos);
    EXPECT_EQ(static_cast<InputRegionData*>(FirstRegion->data)->outputs, nullptr);
}

TEST_F(SessionFileTest, MalformedFilesGiveTheirErrors) {
    const std::string invalid = "The specified file does not\ncontain a valid Orvek worksheet.";
    const std::string newer = "The specified worksheet was created\nby a more recent version of Orvek.";
    const std::string truncated = "The worksheet appears to be truncated.\nSome information may be missing.";
    const std::string v = "{VERSION 1 0 \"X11/Motif\" \"1.0\"}";
    struct Case {
        std::string name, bytes, error;
        std::size_t regions;  // regions read before the error
    } cases[] = {
        {"empty file", "", invalid, 0},
        {"no VERSION first", "{GLOBALS 0 0}" + v + "{END}", invalid, 0},
        {"not braces at all", "hello world", invalid, 0},
        {"newer major", "{VERSION 2 0 \"X11/Motif\" \"1.0\"}{SCP_R 1 0 1 {SEP_R 2 0}}{END}", newer, 0},
        {"major not an integer", "{VERSION \"1\" 0 \"X11/Motif\" \"1.0\"}{END}", invalid, 0},
        {"no END", v + "{SCP_R 1 0 1 {SEP_R 2 0}}", truncated, 1},
        {"ends inside a record", v + "{SCP_R 1 0 2 {SEP_R 2 0}{COM_R 3 0 {TEXT 0 4 \"ab", truncated, 2},
        {"TEXT without string", v + "{COM_R 2 0 {TEXT 0 4 xy}}{END}", invalid, 0},
        {"COM_R without TEXT", v + "{COM_R 2 0}{END}", invalid, 0},
        {"negative text length", v + "{COM_R 2 0 {TEXT 0 -4 \"ab\"}}{END}", invalid, 0},
        {"length beyond the file", v + "{COM_R 2 0 {TEXT 0 2000000000 \"ab\"}}{END}", invalid, 0},
        {"integer overflow", v + "{COM_R 2 0 {TEXT 0 99999999999999999999 \"ab\"}}{END}", invalid, 0},
        {"record number beyond the file", v + "{SEP_R 2000000000 0}{END}", invalid, 0},
        {"negative record number", v + "{SEP_R -3 0}{END}", invalid, 0},
        {"record number not an integer", v + "{SEP_R x 0}{END}", invalid, 0},
        {"bad raster digit", v + "{GRH_R 2 0 {RASTER 8 1 1 1 G0}}{END}", invalid, 0},
        {"raster bytes per row wrong", v + "{GRH_R 2 0 {RASTER 8 1 1 5 00}}{END}", invalid, 0},
        {"raster larger than the file", v + "{GRH_R 2 0 {RASTER 32000 32000 1 4000 00}}{END}", invalid, 0},
        {"raster of width 0", v + "{GRH_R 2 0 {RASTER 0 1 1 0 }}{END}", invalid, 0},
        {"raster cut short", v + "{GRH_R 2 0 {RASTER 16 2 1 2 00FF}}{END}", invalid, 0},
        {"font id out of range", v + "{FONT 99999 \"a\" \"b\" \"c\" 4 12 0 \"d\" 10}{END}", invalid, 0},
        {"font field missing", v + "{FONT 1 \"a\" \"b\" 4 12 0 \"d\" 10}{END}", invalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        EXPECT_EQ(load_text(c.bytes), 1);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
        EXPECT_EQ(types().size(), c.regions);
        clear_region_list();
    }
}

TEST_F(SessionFileTest, OpenFailureIsAFileError) {
    EXPECT_EQ(read_session_file((dir + "/missing.qs").c_str()), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "file error : No such file or directory");
    errors.clear();
    EXPECT_EQ(check_session_file((dir + "/missing.qs").c_str()), 1);
    EXPECT_EQ(errors.size(), 1u);
}

// A device that never ends reads as the bytes it measures (none): the load
// and the check end with the error instead of reading for ever (the alarm
// ends the test if they do not).
TEST_F(SessionFileTest, DeviceWithoutEndIsNoWorksheet) {
    alarm(20);
    EXPECT_EQ(read_session_file("/dev/zero"), 1);
    EXPECT_EQ(check_session_file("/dev/zero"), 1);
    alarm(0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "The specified file does not\ncontain a valid Orvek worksheet.");
    EXPECT_EQ(FirstRegion, nullptr);
}

TEST_F(SessionFileTest, CheckReadsOnlyTheVersion) {
    struct Case {
        std::string bytes;
        int result;
    } cases[] = {
        {"{VERSION 1 0 \"X11/Motif\" \"1.0\"}", 0},
        {"  \n{VERSION 0 7 \"other\" \"9\" \"h\"}{garbage", 0},
        {"{VERSION 2 0 \"X11/Motif\" \"1.0\"}{END}", 1},
        {"plain text\n", 1},
    };
    for (const Case& c : cases) {
        errors.clear();
        write_file(dir + "/c.qs", c.bytes);
        EXPECT_EQ(check_session_file((dir + "/c.qs").c_str()), c.result) << c.bytes;
        EXPECT_EQ(errors.size(), c.result ? 1u : 0u);
    }
    EXPECT_EQ(FirstRegion, nullptr);
}

// A save that cannot finish leaves the old file as it was and says so: the
// file size limit stops the writer part-way (as a full disk would).
TEST_F(SessionFileTest, FailedSaveKeepsTheOldFile) {
    for (int i = 0; i < 20; i++) comment(std::string(5000, 'x'));
    const std::string path = dir + "/keep.qs";
    write_file(path, "old contents");
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{40000, 40000};
        setrlimit(RLIMIT_FSIZE, &limit);
        int result = write_session_file(path.c_str(), number_regions());
        bool reported = errors.size() == 1 && errors[0] == "file error : File too large";
        _exit(result == 1 && reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure was not reported";
    EXPECT_EQ(read_file(path), "old contents");
    // Nothing is left behind beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.path() != path;
    EXPECT_EQ(entries, 0);
    // Without the limit the same save succeeds.
    EXPECT_EQ(write_session_file(path.c_str(), number_regions()), 0);
    EXPECT_GT(read_file(path).size(), 100000u);
}

// A backslash takes three octal digits as one byte; before anything else,
// fewer digits included, the backslash and the byte after it are dropped and
// the rest of the string reads as it stands.
TEST_F(SessionFileTest, OctalEscapesTakeExactlyThreeDigits) {
    struct Case {
        const char* written;
        std::string read;
    } cases[] = {
        {"a\\12x", "a2x"},      // two digits: only the first is dropped
        {"a\\1x", "ax"},        // one digit
        {"\\12", "2"},          // the string ends after two digits
        {"\\1\\101", "A"},      // the next escape starts after the dropped digit
        {"\\12\\\"", "2\""},
        {"\\1\n2\\+3x", "23x"},  // a line break between the digits, a continuation mark after
        {"\\0123", "\n3"},      // a fourth digit is a byte of its own
        {"\\3514", "\xE9" "4"},
        {"\\8x", "x"},          // not an octal digit: both dropped
    };
    const std::string v = "{VERSION 1 0 \"X11/Motif\" \"1.0\"}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        ASSERT_EQ(load_text(v + "{COM_R 2 0 {TEXT 0 20 \"" + c.written + "\"}}{END}"), 0);
        ASSERT_EQ(types().size(), 1u);
        EXPECT_EQ(text(FirstRegion), c.read);
        clear_region_list();
    }
}

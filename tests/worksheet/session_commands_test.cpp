// Session commands without a display: file names, the kernel statements
// they send, load and save around failures, plain-text export and import.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "filedialog.h"
#include "fontselect.h"
#include "latex.h"
#include "psdevice.h"
#include "pspage.h"
#include "pssession.h"
#include "region.h"
#include "session.h"
#include "textio.h"
#include "texsetup.h"
#include "worksheet_fixture.h"

namespace {

class SessionCommandsTest : public WorksheetTest {
protected:
    void SetUp() override {
        WorksheetTest::SetUp();
        InputHead = InputTail = InputBuffer;
        NoNewRegion = false;
        set_session_name(nullptr);
    }
    void TearDown() override {
        set_session_name(nullptr);
        WorksheetTest::TearDown();
    }

    // The statement handed to the parser, and whether it makes no prompt.
    static std::string sent() { return InputHead ? std::string(InputHead, InputTail) : ""; }

    static std::vector<std::string> texts() {
        std::vector<std::string> t;
        for (SessionRegion* r = FirstRegion; r; r = r->next) t.push_back(text(r));
        return t;
    }

    std::string export_text() {
        const std::string path = dir + "/out.txt";
        EXPECT_EQ(export_session(path.c_str()), 0);
        return read_file(path);
    }

    void import_text(const std::string& bytes, int prompted) {
        const std::string path = dir + "/in.txt";
        write_file(path, bytes);
        EXPECT_EQ(import_session(path.c_str(), prompted), 0);
    }
};

}  // namespace

TEST(SessionNames, ExtensionsAndFileNames) {
    struct Case {
        const char* path;
        const char* base;
        const char* file;
    } cases[] = {
        {"notes", "notes", "notes.qs"},
        {"notes.txt", "notes", "notes.txt"},
        {"a.b/notes", "a.b/notes", "a.b/notes.qs"},
        {"dir/.hidden", "dir/.hidden", "dir/.hidden.qs"},
        {"x.tar.qs", "x.tar", "x.tar.qs"},
        {"dir/", "dir/", "dir/.qs"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strip_extension(c.path), c.base) << c.path;
        EXPECT_EQ(save_file_name(c.path), c.file) << c.path;
    }
}

TEST(SessionNames, TitleFromTheShortName) {
    char title[80];
    session_title("/home/u/work/notes.qs", title, sizeof title);
    EXPECT_STREQ(title, "Orvek -- notes.qs");
    session_title("plain", title, sizeof title);
    EXPECT_STREQ(title, "Orvek -- plain");
    session_title(("/d/" + std::string(60, 'n')).c_str(), title, sizeof title);
    EXPECT_EQ(std::string(title), "Orvek -- " + std::string(50, 'n'));
}

TEST(SessionNames, FileErrorText) {
    char text[256];
    file_error_text("Save", ENOSPC, text, sizeof text);
    EXPECT_STREQ(text, "Error on \"Save\" operation\nReason: No space left on device (28)");
    file_error_text("Load", 0, text, sizeof text);
    EXPECT_STREQ(text, "Error on \"Load\" operation\nReason: unknown (0)");
    file_error_text("Load", 100000, text, sizeof text);
    EXPECT_STREQ(text, "Error on \"Load\" operation\nReason: unknown (100000)");
}

TEST_F(SessionCommandsTest, SaveNamesTheFileAndSendsTheStateStatement) {
    comment("hello");
    const std::string notes = dir + "/notes";
    ASSERT_EQ(save_session(notes.c_str(), 1), 0);
    EXPECT_TRUE(std::filesystem::exists(notes + ".qs"));
    EXPECT_EQ(sent(), "save `" + notes + ".q`;\n");
    EXPECT_TRUE(NoNewRegion) << "the statement makes no prompt region";
    EXPECT_STREQ(SessionName, (notes + ".qs").c_str());

    InputHead = InputTail;
    ASSERT_EQ(save_session((dir + "/notes.txt").c_str(), 0), 0);
    EXPECT_TRUE(std::filesystem::exists(dir + "/notes.txt"));
    EXPECT_EQ(sent(), "") << "without state nothing goes to the kernel";

    EXPECT_EQ(save_session((dir + "/").c_str(), 0), 1);
    EXPECT_EQ(errors, std::vector<std::string>{"No filename specified."});
}

// File names reach the kernel's back-quoted names escaped; names that cannot
// be passed are refused before anything is written.
TEST_F(SessionCommandsTest, KernelStatementsEscapeOrRefuseNames) {
    std::string statement;
    ASSERT_TRUE(kernel_file_statement("save `%s.q`;", "/tmp/a`b\\c", &statement));
    EXPECT_EQ(statement, "save `/tmp/a``b\\\\c.q`;");

    comment("x");
    struct Case {
        std::string base, error;
    } refused[] = {
        {dir + "/two\nlines", "The file name contains a line break and\ncannot be given to the Orvek Computation Engine."},
        {dir + "/" + std::string(190, 'n') + "/" + std::string(190, 'n'), "The file name is too long to be\ngiven to the Orvek Computation Engine."},
    };
    for (const Case& c : refused) {
        errors.clear();
        EXPECT_EQ(save_session(c.base.c_str(), 1), 1);
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        EXPECT_FALSE(std::filesystem::exists(c.base + ".qs"));
        EXPECT_EQ(SessionName, nullptr);
    }
    // Without state the kernel gets no statement: the long name saves.
    const std::string longname = dir + "/" + std::string(200, 'n');
    EXPECT_EQ(save_session(longname.c_str(), 0), 0);
}

TEST_F(SessionCommandsTest, LoadChecksTheFileBeforeDiscardingTheWorksheet) {
    comment("keep me");
    write_file(dir + "/text.qs", "just some text\n");
    load_session((dir + "/text.qs").c_str(), 0);
    EXPECT_EQ(texts(), std::vector<std::string>{"keep me"});
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(sent(), "");

    // A newer worksheet is refused the same way.
    errors.clear();
    write_file(dir + "/new.qs", "{VERSION 2 0 \"X11/Motif\" \"1.0\"}{END}");
    load_session((dir + "/new.qs").c_str(), 0);
    EXPECT_EQ(texts(), std::vector<std::string>{"keep me"});
}

TEST_F(SessionCommandsTest, LoadWithAndWithoutState) {
    comment("old");
    output(OUTPUT_CHAR, nullptr, Newint(42), "42");
    ASSERT_EQ(save_session((dir + "/w").c_str(), 0), 0);
    clear_region_list();
    comment("current");

    load_session((dir + "/w.qs").c_str(), 1);
    // The output is printed again from its expression.
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_NE(texts()[1].find("42"), std::string::npos);
    EXPECT_EQ(sent(), "restart;\n") << "no w.q: the kernel only restarts";
    EXPECT_TRUE(NoNewRegion);
    EXPECT_STREQ(SessionName, (dir + "/w.qs").c_str());

    write_file(dir + "/w.q", "state");
    NoNewRegion = false;
    load_session((dir + "/w.qs").c_str(), 1);
    EXPECT_EQ(sent(), "restart; read `" + dir + "/w.q`;\n");
    EXPECT_TRUE(NoNewRegion);
}

// A worksheet whose load failed part-way keeps what was read but not the
// file's name, so Save cannot write the part over the original.
TEST_F(SessionCommandsTest, PartlyLoadedWorksheetIsNotNamed) {
    set_session_name("/elsewhere/before.qs");
    write_file(dir + "/cut.qs",
               "{VERSION 1 0 \"X11/Motif\" \"1.0\"}{SCP_R 1 0 2 {COM_R 2 0 {TEXT 0 4 \"read\"}}");
    load_session((dir + "/cut.qs").c_str(), 0);
    EXPECT_EQ(texts(), std::vector<std::string>{"read"});
    EXPECT_EQ(errors, std::vector<std::string>{
                          "The worksheet appears to be truncated.\nSome information may be missing."});
    EXPECT_EQ(SessionName, nullptr);
    EXPECT_EQ(sent(), "restart;\n");

    // An empty worksheet file: nothing loaded, no name, the prompt comes back.
    write_file(dir + "/empty.qs", "{VERSION 1 0 \"X11/Motif\" \"1.0\"}{END}");
    NoNewRegion = false;
    load_session((dir + "/empty.qs").c_str(), 0);
    EXPECT_EQ(FirstRegion, nullptr);
    EXPECT_EQ(SessionName, nullptr);
    EXPECT_FALSE(NoNewRegion);
}

TEST_F(SessionCommandsTest, ExportWritesEachRegionsPlainForm) {
    input("> ", "a:=1;\nb:=2;");
    comment("one\ntwo");
    separator();
    picture(8, {0xFF});
    for (SessionRegion* r = FirstRegion; r; r = r->next) region_op<OP_RESIZE>(r->type)(r);
    EXPECT_EQ(export_text(), "> a:=1;\\\nb:=2;\n# one\n# two\n" + std::string(80, '-') +
                                 "\n\n   ** Orvek Graphics **\n\n");
}

TEST_F(SessionCommandsTest, ExportThenImportGivesTheSameRegions) {
    input("> ", "a:=1;\nb:=2;");
    input("> ", std::string(100, 'x') + ";");  // wraps on the screen, one line in the file
    comment("A comment long enough to be wrapped at blanks on the way out, and a second line\nhere.");
    separator();
    comment("after");
    output(OUTPUT_TEXT, nullptr, nullptr, "output is not imported");
    for (SessionRegion* r = FirstRegion; r; r = r->next) region_op<OP_RESIZE>(r->type)(r);
    const std::vector<int> before = {INPUT_REGION, INPUT_REGION, COMMENT_REGION, SEPARATOR_REGION,
                                      COMMENT_REGION};
    std::vector<std::string> before_texts = texts();
    before_texts.pop_back();
    const std::string file = export_text();
    clear_region_list();

    import_text(file, 1);
    EXPECT_EQ(types(), before);
    EXPECT_EQ(texts(), before_texts);
}

TEST_F(SessionCommandsTest, ImportFollowsTheCursorAndReadsPlainText) {
    comment("first");
    comment("last");
    CursorRegion = FirstRegion;
    import_text("#note\n#more\nx := 1;\n\tindented;\n#\n", 0);
    EXPECT_EQ(types(), (std::vector<int>{COMMENT_REGION, COMMENT_REGION, INPUT_REGION, INPUT_REGION,
                                         COMMENT_REGION, COMMENT_REGION}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"first", "note\nmore", "x := 1;",
                                                 "        indented;", "", "last"}));
    EXPECT_EQ(SessionLength, FirstRegion ? [] {
        int sum = 0;
        for (SessionRegion* r = FirstRegion; r; r = r->next) sum += static_cast<int>(r->height);
        return sum;
    }() : 0);

    // Prompted: short lines and other text are skipped; a line longer than
    // the read buffer is read whole.
    clear_region_list();
    const std::string long_line(5000, 'y');
    import_text("> \n>\nplain\n> " + long_line + "\n--- not thirty\n" + std::string(30, '-') + "\n", 1);
    EXPECT_EQ(types(), (std::vector<int>{INPUT_REGION, INPUT_REGION, SEPARATOR_REGION}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"", long_line, ""}));
}

// A NUL byte is text like any other: the line keeps its bytes after it and
// ends at its own newline, not at the next line's.
TEST_F(SessionCommandsTest, ImportKeepsTheBytesAfterANul) {
    using namespace std::string_literals;
    struct Row {
        const char* what;
        std::string file;
        int prompted;
        std::vector<int> types;
        std::vector<std::string> texts;
    };
    const std::string piece(2047, 'p');  // exactly one read buffer's worth
    const Row rows[] = {
        {"plain input", "a\0b;\nc;\n"s, 0, {INPUT_REGION, INPUT_REGION}, {"a\0b;"s, "c;"}},
        {"prompted input", "> x\0y;\n> z;\n"s, 1, {INPUT_REGION, INPUT_REGION}, {"x\0y;"s, "z;"}},
        {"prompted continuation", "> u\0\\\nv;\n"s, 1, {INPUT_REGION}, {"u\0\nv;"s}},
        {"plain comment", "#p\0q\n#r\n"s, 0, {COMMENT_REGION}, {"p\0q\nr"s}},
        {"a NUL first", "\0\nw;\n"s, 0, {INPUT_REGION, INPUT_REGION}, {"\0"s, "w;"}},
        {"a NUL across a piece", piece + "\0tail\nlast;\n"s, 0, {INPUT_REGION, INPUT_REGION},
         {piece + "\0tail"s, "last;"}},
    };
    for (const Row& row : rows) {
        clear_region_list();
        import_text(row.file, row.prompted);
        EXPECT_EQ(types(), row.types) << row.what;
        EXPECT_EQ(texts(), row.texts) << row.what;
    }
}

// A device that never ends imports as the bytes it measures (none), instead
// of one endless line (the alarm ends the test if it does not).
TEST_F(SessionCommandsTest, ImportOfADeviceWithoutEndReadsNothing) {
    alarm(20);
    EXPECT_EQ(import_session("/dev/zero", 0), 0);
    alarm(0);
    EXPECT_EQ(types(), std::vector<int>{});
}

// Include of a folder is refused with its own reason (not the errno of an
// earlier call); a missing file with its.
TEST_F(SessionCommandsTest, IncludeOfAFolderOrAMissingFileNamesTheReason) {
    input("> ", "x");
    CursorRegion = FirstRegion;
    errno = EAGAIN;
    read_file_into_region(dir.c_str());
    read_file_into_region((dir + "/none.txt").c_str());
    EXPECT_EQ(errors, (std::vector<std::string>{"file error : Is a directory",
                                                "file error : No such file or directory"}));
    EXPECT_EQ(texts(), std::vector<std::string>{"x"});
}

// A FIFO that nobody writes to is refused at once: opening it must not wait
// for a writer, which would hold the whole program.  The alarm ends the test
// if it waits anyway.
TEST_F(SessionCommandsTest, IncludeOfAFifoWithoutWriterDoesNotWait) {
    input("> ", "x");
    CursorRegion = FirstRegion;
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(10);
    read_file_into_region(fifo.c_str());
    alarm(0);
    EXPECT_EQ(errors, std::vector<std::string>{"file error : Illegal seek"});
    EXPECT_EQ(texts(), std::vector<std::string>{"x"});
}

// A folder opens for reading but reads fail: the import names the reason
// instead of ending as if an empty file had been read.
TEST_F(SessionCommandsTest, ImportOfAFolderIsAFileError) {
    input("> ", "x");
    CursorRegion = FirstRegion;
    EXPECT_EQ(import_session(dir.c_str(), 1), 1);
    EXPECT_EQ(import_session(dir.c_str(), 0), 1);
    EXPECT_EQ(errors, (std::vector<std::string>{"file error : Is a directory", "file error : Is a directory"}));
    EXPECT_EQ(texts(), std::vector<std::string>{"x"});
}

TEST_F(SessionCommandsTest, ImportOrExportOfAMissingPlaceIsAFileError) {
    EXPECT_EQ(import_session((dir + "/none.txt").c_str(), 1), 1);
    EXPECT_EQ(export_session((dir + "/no/such/dir.txt").c_str()), 1);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(FirstRegion, nullptr);
}

// With Automatic Separators on, a prompt after a complete statement comes
// after a separator; continuation lines get none.
TEST_F(SessionCommandsTest, AutomaticSeparatorsBeforeNewInput) {
    InputSeparators = 1;
    comment("c");
    CursorRegion = FirstRegion;
    input_create(0, "> ", 0);
    EXPECT_EQ(types(), (std::vector<int>{COMMENT_REGION, INPUT_REGION}));
    input_create(0, "> ", 1);
    EXPECT_EQ(types(), (std::vector<int>{COMMENT_REGION, INPUT_REGION, SEPARATOR_REGION, INPUT_REGION}));
    EXPECT_EQ(CursorRegion, LastRegion);
    InputSeparators = 0;
    input_create(0, "> ", 1);
    EXPECT_EQ(types().size(), 5u);
    EXPECT_EQ(LastRegion->type, INPUT_REGION);
    EXPECT_EQ(LastRegion->prev->type, INPUT_REGION);
}

namespace {
std::string printed;
}  // namespace

// Forced page breaks: three separators in a row print as a new page and
// the third separator.
TEST_F(SessionCommandsTest, PostScriptWalkAndForcedPageBreaks) {
    picture_print_hooks.PS_separator = [] { printed += "sep "; };
    picture_print_hooks.PSNewPage = [] { printed += "page "; };
    for (Boolean forced : {True, False}) {
        printed.clear();
        DemandPageBreaksFlag = forced;
        comment("a");
        separator();
        separator();
        separator();
        comment("b");
        separator();
        postscript_session();
        EXPECT_EQ(printed, forced ? "page sep sep " : "sep sep sep sep ");
        clear_region_list();
    }
    picture_print_hooks = PicturePrintHooks{};
}

// Printing an input region whose font has an enormous PostScript size (the
// font dialog takes any number): every character is wider than the page,
// so the prompt loses all its characters and the input is still printed, a
// character a line.
TEST_F(SessionCommandsTest, PromptInAnEnormousFontIsCutToThePage) {
    read_afm_dirs(nullptr, nullptr);
    FontEntry& font = *FontArray[DefaultInputFID];
    const int normal = font.ps_size;
    const FontEntry* fonts[] = {&font};
    ASSERT_EQ(psfontinit(fonts, 1), 0);
    install_print_services();
    const std::string path = dir + "/prompt.ps";
    std::FILE* fp = std::fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    PSFptr = fp;
    pageInfo = PageInfo{};
    PSBeginSession();
    PSNewPage();
    for (int size : {normal, 2147483647}) {
        font.ps_size = size;
        inp_ps(input(std::string(40, 'p').c_str(), "x;"));
    }
    PSFptr = nullptr;
    std::fclose(fp);
    font.ps_size = normal;
    const std::string ps = read_file(path);
    auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = ps.find(what); at != std::string::npos; at = ps.find(what, at + 1)) ++n;
        return n;
    };
    // Only the prompt in the normal font is printed; the enormous input
    // shows a character a line.
    EXPECT_EQ(count("(p"), 1) << ps;
    EXPECT_EQ(count("(" + std::string(40, 'p') + ") show"), 1) << ps;
    EXPECT_EQ(count("(x;) show"), 1) << ps;
    EXPECT_EQ(count("(x) show"), 1) << ps;
    EXPECT_EQ(count("(;) show"), 1) << ps;
}

TEST_F(SessionCommandsTest, LaTeXWalkNumbersThePictures) {
    separator();
    picture(8, {1});
    comment("x");
    picture(8, {2});
    char buffer[512] = {};
    std::FILE* f = fmemopen(buffer, sizeof buffer, "w");
    latex_session("/some/dir/report.v2.tex", f);
    std::fclose(f);
    EXPECT_STREQ(buffer, "\\orveksepline\n%% Graphic: report1.ps\n%% Graphic: report2.ps\n");
    EXPECT_EQ(latex_base_name(("d/" + std::string(80, 'b') + ".tex").c_str()), std::string(64, 'b'));
}

// An input line is set in the typewriter environment with \char codes; a
// comment stands in the roman font, where the same codes are other glyphs,
// so its characters are named by commands.
TEST_F(SessionCommandsTest, LaTeXCommentsNameTheirCharacters) {
    install_latex_services();
    input("> ", "f := x\\y;");
    comment("see {f} | x\\y");
    for (SessionRegion* r = FirstRegion; r; r = r->next) region_op<OP_RESIZE>(r->type)(r);
    std::string out;
    tex_begin_string(&out);
    char buffer[64] = {};
    std::FILE* f = fmemopen(buffer, sizeof buffer, "w");
    latex_session("/some/dir/report.tex", f);
    std::fclose(f);
    tex_end();
    EXPECT_EQ(out, "\\begin{orvekinput}\nf := x\\char\"5Cy;\n\\end{orvekinput}\n"
                   "see $\\{$f$\\}$ $|$ x$\\backslash$y\n\n");
    // The next input line is written as before.
    input("> ", "a\\b");
    region_op<OP_RESIZE>(LastRegion->type)(LastRegion);
    out.clear();
    tex_begin_string(&out);
    region_op<OP_LATEX>(LastRegion->type)(LastRegion, nullptr, 0, "report");
    tex_end();
    EXPECT_EQ(out, "\\begin{orvekinput}\na\\char\"5Cb\n\\end{orvekinput}\n");
}

TEST_F(SessionCommandsTest, NewWorksheetAsksFirst) {
    comment("work");
    set_session_name("/x/named.qs");
    query_answer = false;
    new_session();
    EXPECT_EQ(texts(), std::vector<std::string>{"work"});
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0],
              "This action will reinitialize the\nOrvek Computation Engine as well as\n"
              "erasing the current session contents.\nDo you wish to continue?");
    // An input first and its output after it: the output leaves the input's
    // list before either goes.
    SessionRegion* in = input("> ", "a;");
    output(OUTPUT_TEXT, in, nullptr, "a");
    query_answer = true;
    new_session();
    EXPECT_EQ(FirstRegion, nullptr);
    EXPECT_EQ(SessionLength, 0);
    EXPECT_EQ(SessionName, nullptr);
    EXPECT_EQ(sent(), "restart;\n");
    EXPECT_FALSE(NoNewRegion);
}

// A region in a font of its own: the prompt margin is measured in that font,
// and going back to the default font applies the height change once.
TEST_F(SessionCommandsTest, RegionFontSetsPromptMarginAndHeight) {
    static FixedFont wide(20, 16, 4);
    constexpr int kWide = 5;
    FontArray[kWide] = &wide.entry;

    SessionRegion* in = input("> ", "x+1;\ny;");
    SessionRegion* after = comment("next");
    auto lay_out = [] {
        SessionLength = 0;
        for (SessionRegion* r = FirstRegion; r; r = r->next) {
            region_op<OP_RESIZE>(r->type)(r);
            r->y = SessionLength;
            SessionLength += static_cast<int>(r->height);
        }
    };
    lay_out();
    ASSERT_EQ(in->height, 24u);  // two lines of 12
    EXPECT_EQ(in->lmargin, 20);
    set_region_font_idx(in, kWide);
    lay_out();
    EXPECT_EQ(in->lmargin, 40);  // "> " in 20-pixel characters
    EXPECT_EQ(in->height, 40u);

    CursorRegion = in;
    reset_region_font();
    EXPECT_EQ(region_font_idx(in), DefaultInputFID);
    EXPECT_EQ(in->lmargin, 20);
    EXPECT_EQ(in->height, 24u);
    EXPECT_EQ(after->y, 24);
    EXPECT_EQ(SessionLength, 24 + static_cast<int>(after->height));
    FontArray[kWide] = nullptr;
}

// Prompted import: how comment lines join, how inputs continue, and where
// tabs become blanks.
TEST_F(SessionCommandsTest, PromptedImportJoinsAndContinuesLines) {
    struct Row {
        const char* what;
        std::string file;
        int prompted;
        std::vector<int> types;
        std::vector<std::string> texts;
    };
    const Row rows[] = {
        {"a comment line ending in a blank was wrapped", "# one \n# two\n", 1, {COMMENT_REGION}, {"one two"}},
        {"other comment lines keep their breaks", "# one\n# two\n", 1, {COMMENT_REGION}, {"one\ntwo"}},
        {"plain comments never join", "#one \n#two\n", 0, {COMMENT_REGION}, {"one \ntwo"}},
        {"a comment ends before a line without #", "# c\n> x;\n", 1, {COMMENT_REGION, INPUT_REGION}, {"c", "x;"}},
        {"a backslash continues the input", "> a:=\\\nb;\n", 1, {INPUT_REGION}, {"a:=\nb;"}},
        {"the next line keeps its prompt-like start", "> a\\\n> b;\n", 1, {INPUT_REGION}, {"a\n> b;"}},
        {"plain inputs do not continue", "a\\\nb;\n", 0, {INPUT_REGION, INPUT_REGION}, {"a\\", "b;"}},
        {"a backslash on the last line without newline stays", "> a\\", 1, {INPUT_REGION}, {"a\\"}},
        {"leading tabs become eight blanks", "> \t x;\n", 1, {INPUT_REGION}, {"         x;"}},
        {"tabs inside the line stay", "> a\tb;\n", 1, {INPUT_REGION}, {"a\tb;"}},
        {"a continued line's leading tab", "> a\\\n\tb;\n", 1, {INPUT_REGION}, {"a\n        b;"}},
        // The line's first 2047 bytes fill the read buffer: its newline
        // comes in a piece of its own.
        {"a backslash just before the buffer's end", "> " + std::string(2044, 'p') + "\\\nb;\n", 1,
         {INPUT_REGION}, {std::string(2044, 'p') + "\nb;"}},
        {"a blank just before the buffer's end", "# " + std::string(2044, 'c') + " \n# d\n", 1,
         {COMMENT_REGION}, {std::string(2044, 'c') + " d"}},
        {"a separator needs thirty dashes", std::string(29, '-') + "\n" + std::string(30, '-') + "x\n", 1,
         {SEPARATOR_REGION}, {""}},
    };
    for (const Row& row : rows) {
        clear_region_list();
        import_text(row.file, row.prompted);
        EXPECT_EQ(types(), row.types) << row.what;
        EXPECT_EQ(texts(), row.texts) << row.what;
    }
}

// After a width change the region at the window top keeps as much of it in
// view as before: its bottom part of the same height, or all of it when it
// became shorter than that; a region whose top was at the window top stays
// there.
TEST_F(SessionCommandsTest, ResizeKeepsTheVisiblePartOfTheTopRegion) {
    std::string words;
    for (int i = 0; i < 24; i++) words += "word ";
    struct Row {
        const char* what;
        int into;   // pixels of the third region above the window top
        int width;  // the new window width
        int offset; // the view's new top, from the third region's new top
    };
    // 120 characters of 10 pixels: three lines of 12 at 400 pixels, six at
    // 200, two at 800.
    const Row rows[] = {
        {"top at the window top, narrower", 0, 200, 0},
        {"top at the window top, wider", 0, 800, 0},
        {"a third hidden, narrower", 12, 200, 72 - 24},
        {"a third hidden, wider", 12, 800, 0},
        {"one pixel hidden, wider", 1, 800, 0},
        {"one pixel hidden, narrower", 1, 200, 72 - 35},
    };
    for (const Row& row : rows) {
        clear_region_list();
        WinWidth = 400;
        for (int i = 0; i < 5; i++) comment(words);
        reconfig_session(0);
        SessionRegion* third = FirstRegion->next->next;
        ASSERT_EQ(third->height, 36u) << row.what;
        ScrollOffset = third->y + row.into;
        WinWidth = row.width;
        reconfig_session(1);
        ASSERT_EQ(third->height, row.width == 200 ? 72u : 24u) << row.what;
        EXPECT_EQ(ScrollOffset, third->y + row.offset) << row.what;
    }
    WinWidth = 400;
}

// Execute Worksheet starts at the first input region, past comments and
// outputs; a worksheet without inputs is left as it is.
namespace {
SessionRegion* cursor_placed = nullptr;
}  // namespace

TEST_F(SessionCommandsTest, ExecuteWorksheetStartsAtTheFirstInput) {
    const TextLineHooks saved = tl_hooks;
    tl_hooks.set_cursor_position = [](SessionRegion* r, int, int, int, int) { cursor_placed = r; };
    comment("intro");
    output(OUTPUT_TEXT, nullptr, nullptr, "old");
    SessionRegion* first = input("> ", "a;");
    input("> ", "b;");
    reconfig_session(0);
    TextLine* tl = static_cast<InputRegionData*>(first->data)->text;
    tl->cursor = tl->length;
    cursor_placed = nullptr;
    AutoExecuteFlag = false;
    evaluate_session();
    EXPECT_EQ(cursor_placed, first);
    EXPECT_EQ(tl->cursor, 0);
    EXPECT_TRUE(AutoExecuteFlag);

    clear_region_list();
    comment("only text");
    cursor_placed = nullptr;
    AutoExecuteFlag = false;
    evaluate_session();
    EXPECT_EQ(cursor_placed, nullptr);
    EXPECT_FALSE(AutoExecuteFlag);
    tl_hooks = saved;
}

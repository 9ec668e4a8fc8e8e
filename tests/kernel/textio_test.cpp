// The interface's text input and output: input buffer, read units, write
// unit, prompt.
#include <string>
#include <vector>

#include "harness.h"
#include "settings.h"

// The rows share one buffer, so their order counts: the last row, with 10 characters, shows that a
// buffer once grown to 5560 does not shrink again.
TEST_F(LinkTest, InputBufferGrowsOnlyWhenTheTextDoesNotFit) {
    initfiles();
    struct Row {
        std::size_t length;
        std::size_t size_after;
    };
    // 2046 characters leave room for the added newline and the NUL; 3000
    // make a buffer of 2048 + 3000 + 512 bytes.
    const Row rows[] = {{2046, 2048}, {3000, 5560}, {10, 5560}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        std::string text(row.length, 'a');
        input_text_to_Orvek(text.data(), text.size(), 0);
        EXPECT_EQ(InputBufferSize, row.size_after);
        // The extra character is the added newline; the NUL after it lies at InputTail and is not
        // part of the text.
        EXPECT_EQ(static_cast<std::size_t>(InputTail - InputHead), row.length + 1);
        EXPECT_EQ(InputTail[-1], '\n');
        EXPECT_EQ(*InputTail, '\0');
    }
    initfiles();
}

TEST_F(LinkTest, HandedTextGetsOneNewlineAndReplacesUnreadText) {
    // The text already ends in a newline, so no second one is added. After one character is read,
    // "irst;\n" is still waiting, and the next text must replace it, not follow it.
    input_text_to_Orvek("first;\n", 7, 0);
    EXPECT_EQ(Readch(), 'f');
    input_text_to_Orvek("x;\n", 3, 0);
    EXPECT_EQ(std::string(InputHead, InputTail), "x;\n");
    EXPECT_EQ(icharwaiting(), 1);
}

TEST_F(LinkTest, CharactersAboveTheSeventhBitAreNotTheEndOfInput) {
    // In a signed char 0xff is -1, easily mistaken for an end marker, so Readch has to return the
    // characters as unsigned values. The newline read third is the one added to the text.
    const char text[] = "\xff\x80";
    input_text_to_Orvek(text, 2, 0);
    EXPECT_EQ(Readch(), 0xff);
    EXPECT_EQ(Readch(), 0x80);
    EXPECT_EQ(Readch(), '\n');
    EXPECT_EQ(icharwaiting(), 0);
}

TEST_F(LinkTest, TypedLineIsCutAtTheBufferSize) {
    std::string text(1500, 'k');
    input_text_to_Orvek(text.data(), text.size(), 0);
    char line[1024];
    ASSERT_NE(igets(line, sizeof line), nullptr);
    // As with fgets, one byte of the 1024 goes to the NUL. The rest is not lost: 1500 - 1023 = 477
    // characters and the newline come with the next call.
    EXPECT_EQ(std::strlen(line), 1023u);
    ASSERT_NE(igets(line, sizeof line), nullptr);
    EXPECT_EQ(std::string(line), std::string(477, 'k') + "\n");
}

TEST_F(LinkTest, HandingTextToADeadKernelOnlyShowsTheNoticeAgain) {
    DeadKernelFlag = true;
    int busy = 0;
    static int* count = &busy;
    // Adds up the busy values it is given; a total of 0 at the end shows that the program was not
    // marked busy for text that nobody will answer.
    wsservices.set_busy_status = [](int b) { *count += b; };
    input_text_to_Orvek("lost;", 5, 0);
    EXPECT_EQ(rec.obituaries, 1);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(icharwaiting(), 0);
}

// Ropen has two ways to fail: a file that cannot be opened returns 0, while going over the limit
// throws UserError. Neither may change the number of open units.
TEST_F(LinkTest, SixReadFilesNestAndASeventhIsRefused) {
    const std::string path = temp_path("unit");
    spit(path, "one\n");
    for (int i = 1; i <= 6; ++i) ASSERT_EQ(Ropen(path.c_str()), 1);
    EXPECT_EQ(r_unit0, 6);
    try {
        Ropen(path.c_str());
        ADD_FAILURE() << "a seventh read file was opened";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "too many files simultaneously open for reading");
    }
    EXPECT_EQ(r_unit0, 6);
    // Frees one unit first, so that the 0 for the missing file comes from the failed open and not
    // from the limit.
    Rclose();
    EXPECT_EQ(Ropen("/nonexistent-dir/x"), 0);
    EXPECT_EQ(r_unit0, 5);
    EXPECT_EQ(Ropen(path.c_str()), 1);
    for (int i = 0; i < 6; ++i) Rclose();
    EXPECT_EQ(r_unit0, 0);
    EXPECT_EQ(InputFile, nullptr);
    Rclose();  // with typed input current, only stays there
    EXPECT_EQ(r_unit0, 0);
    EXPECT_EQ(Reading_tty(), 1);
    std::remove(path.c_str());
}

TEST_F(LinkTest, ReadFileCharactersThenItsEnd) {
    const std::string path = temp_path("chars");
    spit(path, "a\xe9");
    ASSERT_EQ(Ropen(path.c_str()), 1);
    EXPECT_EQ(Readch(), 'a');
    EXPECT_EQ(Readch(), 0xe9);
    // The end is reported as a value of its own, distinct from the byte 0xe9 before it; igets
    // reports the same end as a null pointer.
    EXPECT_EQ(Readch(), kEndOfInput);
    char line[8];
    EXPECT_EQ(igets(line, sizeof line), nullptr);
    Rclose();
    std::remove(path.c_str());
}

TEST_F(LinkTest, WritetoTakesFormattedOutputButNotIwrite) {
    const std::string path = temp_path("wunit");
    ASSERT_EQ(Wopen(path.c_str(), "w"), 1);
    EXPECT_EQ(Writing_tty(), 0);
    // Set so that iwrite's text goes to the worksheet, where rec.output picks it up. The formatted
    // text goes to the open file all the same.
    printdirect = 1;
    iprintf("%d+%s", 1, "x");
    iwrite(5, "boxed");
    iflush();
    printdirect = 0;
    Wclose();
    EXPECT_EQ(slurp(path), "1+x");
    EXPECT_EQ(rec.output, "boxed");
    EXPECT_EQ(Writing_tty(), 1);
    std::remove(path.c_str());
}

// A flush follows the output: to the kernel as a flush message (whose answer
// is then handled), into the writeto file, or out of the worksheet's text.
TEST_F(LinkTest, FlushGoesWhereTheOutputGoes) {
    // Queued beforehand, because iflush waits for the kernel's answer to its flush message.
    send_text("answer");
    iflush();
    EXPECT_EQ(rec.output, "answer");
    // A flush message is the single word -1, which is four 0xff bytes on the pipe.
    EXPECT_EQ(drain(), std::string(4, '\xff'));
    EXPECT_TRUE(bufferempty(readdesc));

    printdirect = 1;
    const int flushes = rec.text_flushes;
    iflush();
    EXPECT_EQ(rec.text_flushes, flushes + 1);

    const std::string path = temp_path("flushed");
    ASSERT_EQ(Wopen(path.c_str(), "w"), 1);
    iprintf("%s", "kept");
    iflush();
    // The file is read while it is still open for writing, so the text can be there only because
    // iflush pushed it out. The count of worksheet flushes must not move.
    EXPECT_EQ(slurp(path), "kept");
    EXPECT_EQ(rec.text_flushes, flushes + 1);
    printdirect = 0;
    Wclose();
    std::remove(path.c_str());
}

// The piece is longer than the formatting buffer, so it is passed on in parts; the 5002 characters
// must arrive with nothing lost or doubled where the parts meet.
TEST_F(LinkTest, LongPieceReachesTheWorksheetWhole) {
    std::string text(5000, 'w');
    printdirect = 1;
    iprintf("<%s>", text.c_str());
    printdirect = 0;
    EXPECT_EQ(rec.output, "<" + text + ">");
}

TEST_F(LinkTest, PromptMakesARegionUnlessTheTextCameFromElsewhere) {
    int sensitive = 0;
    static int* made = &sensitive;
    wsservices.make_canvas_sensitive = [] { ++*made; };
    // KernelInitComplete stays set for the life of the process. The canvas is made sensitive by
    // the first prompt alone, so the expected count depends on whether an earlier test has already
    // prompted.
    const bool first = !KernelInitComplete;
    iprintprompt("> ");
    idoneparse();
    EXPECT_TRUE(ParseComplete);
    // The last argument, 1, marks the text as placed from elsewhere. The next prompt uses up that
    // mark without making a region; the one after it makes a region again and clears
    // ParseComplete, so three calls record two prompts.
    input_text_to_Orvek("placed;", 7, 1);
    iprintprompt("> ");  // no region for a placed statement; ParseComplete kept
    EXPECT_TRUE(ParseComplete);
    iprintprompt("> ");
    EXPECT_FALSE(ParseComplete);
    EXPECT_EQ(rec.prompts, (std::vector<std::string>{"> ", "> "}));
    EXPECT_EQ(sensitive, first ? 1 : 0);
    EXPECT_TRUE(KernelInitComplete);
}

TEST_F(LinkTest, StatusAndLogoTexts) {
    serve([] {
        DAG s = name("status");
        // The second number counts words of 4 bytes: 1000000 * 4 / 1024 = 3906.25, shown as 3906K.
        // The float is 125 * 10^-2 = 1.25 seconds, shown with one decimal as 1.2.
        setfld(s, 1, seq({Newint(0), Newint(1000000), New3(FLOAT, Newint(125), Newint(-2))}));
        return s;
    }());
    only_reply();
    EXPECT_EQ(rec.memory, "3906K");
    EXPECT_EQ(rec.time, "1.2 sec");
    std::string logo(200, 'L');
    printlogo(logo.c_str());
    // The caller's text is the third line, cut to 79 characters. The program makes up the first
    // two itself, so just their fixed parts are checked.
    EXPECT_EQ(std::string(LogoLines[2]), std::string(79, 'L'));
    EXPECT_EQ(std::string(LogoLines[0]).rfind("Orvek ", 0), 0u);
    EXPECT_NE(std::string(LogoLines[1]).find("POSIX X11 ("), std::string::npos);
}

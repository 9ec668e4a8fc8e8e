// Messages on the kernel pipes, served inside the test process.
#include "harness.h"

#include <signal.h>
#include <sys/wait.h>

#include "settings.h"

// The 5999 characters and a closing NUL fill the 1500 words exactly. The single flush shows that
// the chunks are joined into one message, not flushed one by one.
TEST_F(LinkTest, LongTextMessageIsPrintedWholeWithOneFlush) {
    // 1500 words: read in a chunk of 1024 words and one of 476.
    std::string text;
    for (int i = 0; text.size() < 1500 * 4 - 1; ++i) text += static_cast<char>('a' + i % 26);
    text.resize(1500 * 4 - 1);
    send_text(text);
    processdags();
    EXPECT_EQ(rec.output, text);
    EXPECT_EQ(rec.text_flushes, 1);
    EXPECT_EQ(drain(), "");  // text messages get no reply
    EXPECT_EQ(printdirect, 0);
}

TEST_F(LinkTest, FlushMessageFlushesTheOutputAndGetsNoReply) {
    send_words({-1});
    processdags();
    EXPECT_EQ(rec.text_flushes, 1);
    EXPECT_EQ(drain(), "");
}

// Closing the write end gives the reader an end of file. The second processdags call is there to
// show that the count stays at one: the dead pipe is not read and reported again.
TEST_F(LinkTest, EndOfPipeShowsTheNoticeAndStopsReading) {
    close(to_ws[1]);
    to_ws[1] = -1;
    processdags();
    processdags();
    EXPECT_EQ(rec.obituaries, 1);
}

TEST_F(LinkTest, PipeEndingInsideATextMessageKeepsWhatCame) {
    // Claims 10 words, sends 2.
    Word words[3] = {htobe32(10), 0, 0};
    // Seven characters leave the eighth byte of the two words zero, so the text that did arrive
    // ends in a NUL. The header claims 40 bytes of text and 8 follow.
    std::memcpy(&words[1], "abcdefg", 7);
    ASSERT_EQ(write(to_ws[1], words, sizeof words), static_cast<ssize_t>(sizeof words));
    close(to_ws[1]);
    to_ws[1] = -1;
    processdags();
    EXPECT_EQ(rec.output, "abcdefg");
    EXPECT_EQ(rec.obituaries, 1);
}

TEST_F(LinkTest, TextSentToTheKernelIsAnsweredByOneMessage) {
    // With printdirect clear, interface text goes to the kernel; the
    // kernel's next message (here a text to print) is handled right after.
    send_text("answer");
    // The answer has to be in the pipe before this call, because iprintf handles the kernel's next
    // message before it returns and nobody else in the test could write one.
    iprintf("%s=%d", "x", 42);
    EXPECT_EQ(rec.output, "answer");
    std::string bytes = drain();
    // "x=42" and its NUL are 5 bytes, rounded up to 2 words; with the count word in front that
    // makes 4 + 8 = 12 bytes.
    ASSERT_EQ(bytes.size(), 12u);
    Word n;
    std::memcpy(&n, bytes.data(), 4);
    EXPECT_EQ(be32toh(n), 2u);
    EXPECT_EQ(std::string(bytes.data() + 4, 4), "x=42");
    EXPECT_EQ(bytes.substr(8), std::string(4, '\0'));
}

TEST_F(LinkTest, LongPieceGoesToTheKernelInPartsOfTheFormattingBuffer) {
    std::string text(5000, 'q');
    // One waiting message for each of the three parts, since every text sent to the kernel is
    // followed by handling one message from it.
    send_words({-1});
    send_words({-1});
    send_words({-1});
    iprintf("%s", text.c_str());
    std::string bytes = drain();
    std::string received;
    std::size_t at = 0;
    int messages = 0;
    while (at + 4 <= bytes.size()) {
        Word n;
        std::memcpy(&n, bytes.data() + at, 4);
        n = be32toh(n);
        // The trip through c_str() drops the NUL and the padding at the end of each part, so that
        // the parts join up to the original text.
        received += std::string(bytes.data() + at + 4, n * 4).c_str();
        at += 4 + n * 4;
        ++messages;
    }
    EXPECT_EQ(received, text);
    EXPECT_EQ(messages, 3);  // 2047 + 2047 + 906 characters
}

TEST_F(LinkTest, ReplyGoesBackOnTheWriteDescriptor) {
    serve(call("getuserinterface", {name("wordsize")}));
    DAG reply = only_reply();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(type_of(reply), INTPOS);
    EXPECT_EQ(reply[1], 32u);
}

TEST_F(LinkTest, FailingRequestGetsNoReplyAndTheNextIsServed) {
    // The request unwinds to the recovery point, which sends nothing back.
    EXPECT_THROW(serve(call("writeto", {name("/nonexistent-dir/out")})), UserError);
    EXPECT_EQ(drain(), "");
    serve(call("getuserinterface", {name("wordsize")}));
    DAG reply = only_reply();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply[1], 32u);
}

TEST_F(LinkTest, InterruptSignalsTheKernelAndTheParseClearsIt) {
    // The child stands for the kernel. SIGINT ends it by default action even if it comes before
    // pause(), and _exit keeps it from running the rest of the test program.
    const pid_t kernel = fork();
    if (kernel == 0) {
        pause();
        _exit(0);
    }
    const pid_t saved = kernelpid;
    kernelpid = kernel;
    intr_flag = 0;
    gen_interrupt();
    int status = 0;
    waitpid(kernel, &status, 0);
    // Put back before the checks, so that nothing later signals a process id that has already been
    // reaped.
    kernelpid = saved;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_EQ(intr_flag, 1);
    // The parse request needs a statement to read; with "1;" typed it can finish and reply, and by
    // then the interrupt flag must be down again.
    rec.typed.push_back("1;");
    serve(New1(PARSEREQ));
    only_reply();
    EXPECT_EQ(intr_flag, 0);
}

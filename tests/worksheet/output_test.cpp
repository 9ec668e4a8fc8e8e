// Output capture without a display: the formatter width from the window
// size, the chunk list, and the pause wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "area.h"
#include "fonts.h"
#include "format.h"
#include "label.h"
#include "stream.h"
#include "kernel.h"
#include "settings.h"
#include "textregions.h"
#include "window.h"
#include "wsservices.h"

namespace {

class OutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_interface_areas();
        static FontEntry fixed;
        fixed.max_width = 6;
        fixed.line_height = 13;
        FontArray.assign(32, nullptr);
        FontArray[0] = &fixed;
        DefaultOutputFID = 0;
    }
};

TEST_F(OutputTest, ScreenWidthFollowsTheOutputWidth) {
    struct Case {
        int win_width, left, right, win_height, width, height;
    } cases[] = {
        {640, 0, 0, 420, 106, 32},
        {645, 10, 5, 13, 105, 1},
        {5, 0, 0, 12, 0, 0},
        {100, 60, 60, 100, 0, 7},  // margins wider than the window: no room, not a huge width
    };
    for (const Case& c : cases) {
        WinWidth = c.win_width;
        WinHeight = c.win_height;
        OutputLMargin = c.left;
        OutputRMargin = c.right;
        new_output_width();
        EXPECT_EQ(scrwidth, c.width) << c.win_width << " - " << c.left << " - " << c.right;
        EXPECT_EQ(scrheight, c.height) << c.win_height;
    }
    OutputLMargin = OutputRMargin = 0;
}

TEST_F(OutputTest, PrintedTextGathersInChunks) {
    output_printline("ab", 2);
    output_printline("", 0);
    output_printline("c", 1);  // fits the spare byte of the first chunk
    output_printline("de", 2);
    ASSERT_NE(OTLHead, nullptr);
    EXPECT_EQ(std::string(OTLHead->data, OTLHead->length), "abc");
    ASSERT_NE(OTLHead->next, nullptr);
    EXPECT_EQ(std::string(OTLTail->data, OTLTail->length), "de");
    EXPECT_EQ(OutputPendingLength, 5);

    SessionRegion* r = output_create(OUTPUT_TEXT);
    make_output_text(r);
    auto* d = static_cast<OutputRegionData*>(r->data);
    EXPECT_EQ(std::string(d->text->buffer, d->text->length), "abcde");
    EXPECT_EQ(OTLHead, nullptr);
    EXPECT_EQ(OutputPendingLength, 0);
    out_destroy(r);
    r->~SessionRegion();  // never in the list: freed here
    std::free(r);
}

TEST_F(OutputTest, NothingPrintsAgainWhileOutputIsPaused) {
    WinWidth = 640;
    init_output(OUTPUT_CHAR, Newint(5));
    SessionRegion* r = OutputRegion;
    ASSERT_NE(r, nullptr);
    output_printline("5\n", 2);
    make_output_text(r);

    static int prints = 0;
    static SessionRegion* held = nullptr;
    held = r;
    const WorksheetServices saved = wsservices;
    wsservices.init_output = [](int, DAG) -> Area* {
        prints++;
        return nullptr;
    };
    // What a click on the print-mode menu would do during the wait.
    wsservices.DoOneEvent = [] {
        reformat_output(held, 0, 0);
        PausedFlag = 0;
    };
    PausedFlag = 1;
    output_flush();
    wsservices = saved;
    EXPECT_EQ(prints, 0);
    EXPECT_EQ(PausedFlag, 0);
    auto* d = static_cast<OutputRegionData*>(r->data);
    ASSERT_NE(d->text, nullptr);
    EXPECT_EQ(std::string(d->text->buffer, d->text->length), "5\n");
    OutputRegion = nullptr;
    out_destroy(r);
}

// The print-mode menu while the kernel computes (text would go to the kernel)
// or while a writeto file is open: the region is printed again into itself,
// and the printing state is as before.
TEST_F(OutputTest, ReformatPrintsIntoTheRegionWhateverThePrintingState) {
    WinWidth = 640;
    init_output(OUTPUT_CHAR, Newint(5));
    SessionRegion* r = OutputRegion;
    ASSERT_NE(r, nullptr);
    output_printline("5\n", 2);
    make_output_text(r);
    OutputRegion = nullptr;

    const WorksheetServices saved = wsservices;
    wsservices.output_printline = output_printline;
    wsservices.init_output = init_output;
    wsservices.demand_text_flush = demand_text_flush;
    std::FILE* writeto = std::tmpfile();
    ASSERT_NE(writeto, nullptr);
    struct State {
        int printdirect;
        std::FILE* w_unit;
    } states[] = {{0, nullptr}, {0, writeto}, {1, writeto}, {1, nullptr}};
    for (const State& s : states) {
        printdirect = s.printdirect;
        w_unit = s.w_unit;
        reformat_output(r, 0, 0);
        EXPECT_EQ(printdirect, s.printdirect);
        EXPECT_EQ(w_unit, s.w_unit);
        EXPECT_EQ(pprint, 1);
        auto* d = static_cast<OutputRegionData*>(r->data);
        ASSERT_NE(d->text, nullptr) << s.printdirect;
        EXPECT_EQ(std::string(d->text->buffer, d->text->length), "5\n") << s.printdirect << " " << s.w_unit;
    }
    printdirect = 0;
    w_unit = nullptr;
    wsservices = saved;
    EXPECT_EQ(std::ftell(writeto), 0L) << "the reprint went into the writeto file";
    std::fclose(writeto);
    out_destroy(r);
    r->~SessionRegion();  // never in the list: freed here
    std::free(r);
}

std::string text(SessionRegion* r) {
    const TextLine* tl = static_cast<OutputRegionData*>(r->data)->text;
    return tl ? std::string(tl->buffer, tl->length) : std::string();
}

// A name made outside the name table, as the word stream's reader makes it.
DAG Name(const char* text) {
    DAG n = Newl2(static_cast<Word>(std::strlen(text) / 4 + 3), NAME);
    std::memcpy(name_text(n), text, std::strlen(text));
    return n;
}

// Each region keeps its result in an area of its own.  Printing those
// again with labels (the reformat commands, while the parser waits for the
// rest of a statement) must leave the DAG area, where the parser keeps what
// it has read so far, where it is.
TEST_F(OutputTest, ReformattingLabelledResultsLeavesTheDAGAreaInPlace) {
    WinWidth = 640;
    const WorksheetServices saved = wsservices;
    wsservices.output_printline = output_printline;
    static SessionRegion* made = nullptr;
    wsservices.init_output = [](int kind, DAG d) {
        Area* area = init_output(kind, d);
        made = OutputRegion;
        return area;
    };
    wsservices.demand_text_flush = demand_text_flush;
    pprint = 1;
    labelling = 1;
    minlabelwidth = 20;
    printdirect = 1;
    SessionRegion* regions[2] = {};
    for (SessionRegion*& r : regions) {
        DAG sum = Newl2(9, SUM);
        const char* names[] = {"alpha", "beta", "gamma", "delta"};
        for (Word i = 0; i < 4; ++i) {
            setfld(sum, 2 * i + 1, Name(names[i]));
            setfld(sum, 2 * i + 2, Newint(1));
        }
        DAG args = Newl2(5, EXPSEQ);
        for (Word i = 1; i <= 4; ++i) setfld(args, i, sum);
        DAG call = Newl2(3, FUNCTION);
        setfld(call, 1, Name("f"));
        setfld(call, 2, args);
        made = nullptr;
        prt(call, 0);  // a kernel's print request
        r = made;
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(nlabels, 1);
        OutputRegion = nullptr;
        preparestorage();  // the next parse request
    }
    const std::string before = text(regions[0]);
    ASSERT_NE(before.find("%1 := "), std::string::npos) << before;
    DAG pending = Name("unfinished");  // the statement read so far
    for (int round = 0; round < 2; ++round)
        for (SessionRegion* r : regions) {
            reformat_output(r, 1, 0);
            ASSERT_EQ(nlabels, 1);
            EXPECT_EQ(text(r), before);
        }
    const Word* held[] = {pending};
    EXPECT_EQ(area_holds(&dagarea, held, 1), 1u);
    EXPECT_STREQ(name_text(pending), "unfinished");
    printdirect = 0;
    wsservices = saved;
    for (SessionRegion* r : regions) {
        out_destroy(r);
        r->~SessionRegion();  // never in the list: freed here
        std::free(r);
    }
}

}  // namespace

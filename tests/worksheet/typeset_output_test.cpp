// Typeset output regions without a display: the X11 device's control block
// measures with the test device's fixed metrics (characters 8 pixels wide at
// the medium level, 16 high, line spacing 4).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fonts.h"
#include "format.h"
#include "layout.h"
#include "settings.h"
#include "textio.h"
#include "textregions.h"
#include "window.h"
#include "wsservices.h"

namespace {

DAG Name(const char* text) { return naminstall(text); }

DAG Digits(int n) {
    DAG d = Newl2(static_cast<Word>((n + 3) / 4 + 1), INTPOS);
    for (Word i = 1; i < length_of(d); ++i) d[i] = 1111;
    return d;
}

class TypesetOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_interface_areas();
        resettables();
        make_constants();
        static FontEntry fixed;
        fixed.max_width = 6;
        fixed.line_height = 13;
        FontArray.assign(32, nullptr);
        FontArray[0] = &fixed;
        DefaultOutputFID = 0;
    }
    WorksheetServices saved = wsservices;
    void SetUp() override {
        installTestDevice(400, 1);
        X11_lcb = Test_lcb;
        DeviceLCB = &X11_lcb;
        WinWidth = 400;
        WinHeight = 300;
        OutputLMargin = OutputRMargin = 0;
        new_output_width();
        wsservices.output_printline = output_printline;
        wsservices.init_output = init_output;
        wsservices.reinit_output = reinit_output;
        wsservices.xppFormat = xppFormat;
        wsservices.demand_text_flush = demand_text_flush;
        wsservices.layout_Label = layout_Label;
        printdirect = 1;
        pprint = 2;
    }
    void TearDown() override {
        while (FirstRegion != nullptr) {
            SessionRegion* r = FirstRegion;
            FirstRegion = r->next;
            if (r->type == OUTPUT_REGION) out_destroy(r); else if (r->type == INPUT_REGION) inp_destroy(r);
            r->~SessionRegion();
            std::free(r);
        }
        LastRegion = CursorRegion = nullptr;
        SessionLength = 0;
        wsservices = saved;
        printdirect = 0;
        pprint = 1;
        DeviceLCB = &Test_lcb;
    }
    static OutputRegionData* data(SessionRegion* r) { return static_cast<OutputRegionData*>(r->data); }
    static int Regions() {
        int n = 0;
        for (SessionRegion* r = FirstRegion; r; r = r->next) ++n;
        return n;
    }
};

TEST_F(TypesetOutputTest, APrintedResultIsTypesetIntoOneRegion) {
    prt(New3(FUNCTION, Name("f"), New2(EXPSEQ, Name("x"))), 0);
    ASSERT_EQ(Regions(), 1);
    SessionRegion* r = FirstRegion;
    ASSERT_EQ(r->type, OUTPUT_REGION);
    OutputRegionData* d = data(r);
    EXPECT_EQ(d->kind, OUTPUT_TYPESET);
    ASSERT_NE(d->layout, nullptr);
    EXPECT_EQ(d->layout->nlines, 1);
    EXPECT_EQ(static_cast<int>(r->height), 4 + 16 + 4);
    EXPECT_EQ(d->layout->lines[0]->indent, (400 - 34) / 2);
}

TEST_F(TypesetOutputTest, ALayoutFailureReusesTheRegionForCharacters) {
    // A statement is not typeset: the same region takes the character picture.
    prt(New2(STATSEQ, New3(ASSIGN, Name("x"), Newint(1))), 0);
    ASSERT_EQ(Regions(), 1);
    OutputRegionData* d = data(FirstRegion);
    EXPECT_EQ(d->kind, OUTPUT_CHAR);
    EXPECT_EQ(d->layout, nullptr);
    ASSERT_NE(d->text, nullptr);
    EXPECT_NE(std::string(d->text->buffer, d->text->length).find("x := 1"), std::string::npos);
}

TEST_F(TypesetOutputTest, ANarrowerWindowBreaksTheLinesAgain) {
    prt(Digits(100), 0);
    SessionRegion* r = FirstRegion;
    ASSERT_NE(r, nullptr);
    XppResult* layout = data(r)->layout;
    ASSERT_NE(layout, nullptr);
    const int before = layout->nlines;
    WinWidth = 200;
    new_output_width();
    out_resize(r);
    EXPECT_GT(layout->nlines, before);
    EXPECT_EQ(static_cast<int>(r->height), layout->total_height);
    for (int i = 0; i < layout->nlines; ++i) EXPECT_LE(layout->lines[i]->width, 200);
    // Back to the wide window: the first breaking again.
    WinWidth = 400;
    new_output_width();
    out_resize(r);
    EXPECT_EQ(layout->nlines, before);
}

TEST_F(TypesetOutputTest, ExportWritesTheCharacterFormAtWidth80) {
    WinWidth = 200;  // narrower than 80 characters of the output font
    new_output_width();
    DAG list = New2(LIST, New4(EXPSEQ, Name("aaaaaaaaaaaaaaaaaaaaaaaaa"), Name("bbbbbbbbbbbbbbbbbbbbbbbbb"),
                               Name("ccccccccccccccccccccc")));
    prt(list, 0);
    ASSERT_EQ(Regions(), 1);
    const int scr = scrwidth;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(out_export(FirstRegion, f), 0);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    // One row of 79 characters: the list fits width 80 in one line.
    EXPECT_NE(text.find("[aaaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbb, ccccccccccccccccccccc]"),
              std::string::npos)
        << text;
    EXPECT_EQ(scrwidth, scr);
    EXPECT_EQ(pprint, 2);
    EXPECT_EQ(OutputPendingLength, 0);
    EXPECT_EQ(Regions(), 1);
    EXPECT_EQ(data(FirstRegion)->kind, OUTPUT_TYPESET);
}

TEST_F(TypesetOutputTest, ConvertingToAnInputGivesTheOneLineForm) {
    prt(New3(EQUATION, Name("a"), Name("b")), 0);
    SessionRegion* r = FirstRegion;
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(out_transf(r, INPUT_REGION), 0);
    EXPECT_EQ(r->type, INPUT_REGION);
    TextLine* tl = input_text(r);
    ASSERT_NE(tl, nullptr);
    EXPECT_EQ(std::string(tl->buffer, tl->length), "a = b");
}

}  // namespace

namespace {

TEST_F(TypesetOutputTest, TheCursorStandsOnWholeLines) {
    prt(Digits(100), 0);  // three lines at width 400
    SessionRegion* r = FirstRegion;
    ASSERT_NE(r, nullptr);
    XppResult* layout = data(r)->layout;
    ASSERT_EQ(layout->nlines, 3);
    // A click on the second line's band, then on the first line's top
    // margin (above every line: the first line).
    out_startsel(r, 0, 0, 0, 5, layout->lines[1]->top + 3, 1);
    EXPECT_EQ(layout->cursor_line, 1);
    EXPECT_EQ(CursorRegion, r);
    EXPECT_EQ(CursorOffsetY, layout->lines[1]->top);
    EXPECT_EQ(CursorHeight, layout->lines[1]->height);
    out_startsel(r, 0, 0, 0, 5, 0, 1);
    EXPECT_EQ(layout->cursor_line, 0);
    out_key(r, KEY_DOWN, nullptr, 0, 0, 0, 0);
    out_key(r, KEY_DOWN, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(layout->cursor_line, 2);
    out_key(r, KEY_UP, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(layout->cursor_line, 1);
    out_key(r, KEY_REGION_END, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(layout->cursor_line, 2);
    out_key(r, KEY_REGION_START, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(CursorOffsetY, layout->lines[0]->top);
}

TEST_F(TypesetOutputTest, ScrollingGoesByLines) {
    prt(Digits(100), 0);
    SessionRegion* r = FirstRegion;
    XppResult* layout = data(r)->layout;
    ASSERT_EQ(layout->nlines, 3);
    const int top1 = layout->lines[1]->top;
    // The region's top 10 pixels into the second line: up by those 10.
    EXPECT_EQ(out_upline(r, -(top1 + 10)), 10);
    // Exactly at the second line's top: up to the first line's top.
    EXPECT_EQ(out_upline(r, -top1), top1 - layout->lines[0]->top);
    // The whole region in the window: 15 pixels down.
    EXPECT_EQ(out_dnline(r, 0), 15);
    // The window's bottom 5 pixels above the first line's bottom.
    WinHeight = layout->lines[0]->top + layout->lines[0]->height - 5;
    EXPECT_EQ(out_dnline(r, 0), 5);
}

}  // namespace

// Kernel text before the next statement gathers in one text region; a
// typeset result is closed before text printed after it, which goes into a
// region of its own after the result; a flush with nothing pending leaves an
// open character region open.
TEST_F(TypesetOutputTest, TextAndResultsLandInTheirOwnRegionsInOrder) {
    KernelInitComplete = false;
    IncTextOutputRegion = nullptr;
    CurrentInput = nullptr;
    auto text_of = [](SessionRegion* r) {
        TextLine* tl = data(r)->text;
        return tl ? std::string(tl->buffer, tl->length) : std::string();
    };

    output_printline("one\n", 4);
    demand_text_flush();
    output_printline("two\n", 4);
    output_flush();
    ASSERT_EQ(Regions(), 1);
    EXPECT_EQ(data(FirstRegion)->kind, OUTPUT_TEXT);
    EXPECT_EQ(text_of(FirstRegion), "one\ntwo\n");
    EXPECT_EQ(IncTextOutputRegion, FirstRegion);

    prt(New3(FUNCTION, Name("f"), New2(EXPSEQ, Name("x"))), 0);
    EXPECT_EQ(IncTextOutputRegion, nullptr) << "a result ends the gathering";
    output_printline("after\n", 6);
    demand_text_flush();
    ASSERT_EQ(Regions(), 3);
    SessionRegion* result = FirstRegion->next;
    EXPECT_EQ(data(result)->kind, OUTPUT_TYPESET);
    EXPECT_EQ(data(LastRegion)->kind, OUTPUT_TEXT);
    EXPECT_EQ(text_of(LastRegion), "after\n");

    // An open character region without text: neither flush closes it.
    init_output(OUTPUT_CHAR, Name("y"));
    SessionRegion* open = OutputRegion;
    demand_text_flush();
    output_flush();
    EXPECT_EQ(OutputRegion, open);
    EXPECT_EQ(Regions(), 3);
    output_printline("y\n", 2);
    demand_text_flush();
    EXPECT_EQ(OutputRegion, nullptr);
    ASSERT_EQ(Regions(), 4);
    EXPECT_EQ(LastRegion, open);
    EXPECT_EQ(text_of(open), "y\n");
    IncTextOutputRegion = nullptr;
}

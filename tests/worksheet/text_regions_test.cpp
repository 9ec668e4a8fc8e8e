// Input, comment and output regions without a display: output lists,
// conversions between the types and the plain-text forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixed_font.h"
#include "fonts.h"
#include "settings.h"
#include "textregions.h"
#include "window.h"

namespace {

InputRegionData* inp(SessionRegion* r) { return static_cast<InputRegionData*>(r->data); }
OutputRegionData* out(SessionRegion* r) { return static_cast<OutputRegionData*>(r->data); }
TextLine* text_of(SessionRegion* r) {
    switch (r->type) {
    case INPUT_REGION: return inp(r)->text;
    case COMMENT_REGION: return static_cast<CommentRegionData*>(r->data)->text;
    default: return out(r)->text;
    }
}
std::string text(SessionRegion* r) {
    TextLine* tl = text_of(r);
    return std::string(tl->buffer, tl->length);
}

class TextRegionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_fixed_font();
    }

    void SetUp() override {
        WinWidth = 400;
        InputLMargin = InputRMargin = 10;
        CommentLMargin = CommentRMargin = OutputLMargin = OutputRMargin = 0;
        prompt = "#";
        CurrentInput = LatestOutput = IncTextOutputRegion = nullptr;
    }

    // The regions stand outside the list: each is destroyed the way the list
    // destroys one, an output first leaving its input's list.
    void TearDown() override {
        for (SessionRegion* r : made) {
            switch (r->type) {
            case INPUT_REGION: inp_destroy(r); break;
            case COMMENT_REGION: com_destroy(r); break;
            default:
                input_del_from_outputs(r);
                out_destroy(r);
            }
            r->~SessionRegion();
            std::free(r);
        }
        made.clear();
        CurrentInput = LatestOutput = IncTextOutputRegion = nullptr;
    }

    SessionRegion* made_region() { return made.emplace_back(create_region()); }

    SessionRegion* input(const char* prompt_text, const std::string& body) {
        SessionRegion* r = made_region();
        init_input(r, 0, prompt_text);
        fill(r, body);
        return r;
    }

    SessionRegion* output(int kind, const std::string& body) {
        SessionRegion* r = made.emplace_back(output_create(kind));
        output_printline(body.data(), static_cast<int>(body.size()));
        make_output_text(r);
        return r;
    }

    static void fill(SessionRegion* r, const std::string& body) {
        TextLine* tl = text_of(r);
        tl_quick_append(tl, body.data(), static_cast<int>(body.size()));
        tl_wrapline(r, tl);
    }

    static std::string exported(SessionRegion* r) {
        char buffer[256] = {};
        std::FILE* f = fmemopen(buffer, sizeof buffer, "w");
        int result = r->type == INPUT_REGION     ? inp_export(r, f)
                     : r->type == COMMENT_REGION ? com_export(r, f)
                                                 : out_export(r, f);
        std::fclose(f);
        EXPECT_EQ(result, 0);
        return buffer;
    }

    std::vector<SessionRegion*> made;
};

TEST_F(TextRegionsTest, OutputsJoinTheCurrentInputInOrder) {
    SessionRegion* in = input(">", "a;");
    CurrentInput = in;
    SessionRegion* first = output(OUTPUT_TEXT, "1\n");
    SessionRegion* second = output(OUTPUT_TEXT, "2\n");
    EXPECT_EQ(input_add_to_outputs(first), in);       // placed after the input
    EXPECT_EQ(input_add_to_outputs(second), first);   // then after its last output
    EXPECT_EQ(LatestOutput, second);
    EXPECT_EQ(out(first)->input, in);

    input_del_from_outputs(first);
    EXPECT_EQ(out(first)->input, nullptr);
    ASSERT_NE(inp(in)->outputs, nullptr);
    EXPECT_EQ(inp(in)->outputs->output, second);
    EXPECT_EQ(inp(in)->outputs->next, nullptr);

    // Executing the input again without Replace mode keeps the outputs but
    // detaches them.
    ReplaceMode = 0;
    IncTextOutputRegion = second;
    input_act_init(in);
    EXPECT_EQ(out(second)->input, nullptr);
    EXPECT_EQ(inp(in)->outputs, nullptr);
    EXPECT_EQ(CurrentInput, in);
    EXPECT_EQ(LatestOutput, nullptr);
    EXPECT_EQ(IncTextOutputRegion, nullptr);

    CurrentInput = nullptr;
    SessionRegion* loose = output(OUTPUT_TEXT, "3\n");
    EXPECT_EQ(input_add_to_outputs(loose), nullptr);  // without an input: at the end
}

TEST_F(TextRegionsTest, ConvertsBetweenInputAndComment) {
    SessionRegion* r = input(">", "x + y");
    CurrentInput = r;
    SessionRegion* produced = output(OUTPUT_TEXT, "z\n");
    input_add_to_outputs(produced);

    EXPECT_EQ(inp_transf(r, OUTPUT_REGION), 1);
    ASSERT_EQ(inp_transf(r, COMMENT_REGION), 0);
    EXPECT_EQ(r->type, COMMENT_REGION);
    EXPECT_EQ(text(r), "x + y");
    EXPECT_TRUE(text_of(r)->flags & TL_WORDWRAP);
    EXPECT_EQ(out(produced)->input, nullptr);
    EXPECT_EQ(CurrentInput, nullptr);  // no output may join a comment

    EXPECT_EQ(com_transf(r, COMMENT_REGION), 1);
    ASSERT_EQ(com_transf(r, INPUT_REGION), 0);
    EXPECT_EQ(r->type, INPUT_REGION);
    EXPECT_STREQ(inp(r)->prompt, "#");  // the current prompt, not the old one
    EXPECT_EQ(text(r), "x + y");
    EXPECT_FALSE(text_of(r)->flags & TL_WORDWRAP);
}

TEST_F(TextRegionsTest, OutputBecomesInputOrCommentWithoutItsLastNewline) {
    for (int target : {INPUT_REGION, COMMENT_REGION}) {
        SessionRegion* r = output(OUTPUT_TEXT, "a\nb\n");
        IncTextOutputRegion = LatestOutput = r;
        ASSERT_EQ(out_transf(r, target), 0);
        EXPECT_EQ(r->type, target);
        EXPECT_EQ(text(r), "a\nb");
        // Further kernel text must not be appended to a region that is no
        // longer an output.
        EXPECT_EQ(IncTextOutputRegion, nullptr);
        EXPECT_EQ(LatestOutput, nullptr);
    }
    SessionRegion* r = output(OUTPUT_TEXT, "c\n");
    EXPECT_EQ(out_transf(r, SEPARATOR_REGION), 1);
    EXPECT_EQ(r->type, OUTPUT_REGION);
}

TEST_F(TextRegionsTest, PlainTextForms) {
    WinWidth = 60;  // comment and output lines of six bytes, input lines of four
    SessionRegion* comment = made_region();
    init_comment(comment, 0);
    fill(comment, "one two three");
    struct Case {
        SessionRegion* region;
        const char* form;
    } cases[] = {
        // an input's wrapped lines run on; a newline becomes "\" and a newline
        {input(">", "abcdef\ngh"), ">abcdef\\\ngh\n"},
        {input(nullptr, ""), "\n"},
        {comment, "# one \n# two \n# three\n"},
        {output(OUTPUT_TEXT, "abcdefgh\n"), "abcdefgh\n\n"},
        {output(OUTPUT_CHAR, "abcdefgh\n"), "abcdef\ngh\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(exported(c.region), c.form) << c.form;
}

}  // namespace

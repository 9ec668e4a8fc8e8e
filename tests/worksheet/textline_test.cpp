// The text-line editor without a display: a hand-made font (every byte 10
// pixels wide, '#' 60, lines 12 pixels high) and recording view hooks.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fonts.h"
#include "region.h"
#include "textline.h"

namespace {

struct Drawn {
    std::string text;
    int x, y;
    GC gc;
};
std::vector<Drawn> drawn;
struct Filled {
    int x, y, w, h;
    GC gc;
};
std::vector<Filled> filled;
struct Resized {
    int at, delta;
};
std::vector<Resized> resized;
struct Left {
    int dx, dy;
    bool down;
};
std::vector<Left> left_region;
int grab_result = 1;

GC const kText = reinterpret_cast<GC>(1), kErase = reinterpret_cast<GC>(2),
         kSel = reinterpret_cast<GC>(3);

class TextLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static XCharStruct chars[256];
        for (auto& c : chars) c = XCharStruct{0, 10, 10, 10, 2, 0};
        chars[static_cast<unsigned char>('#')] = XCharStruct{0, 60, 60, 10, 2, 0};
        static XFontStruct fs{};
        fs.min_char_or_byte2 = 0;
        fs.max_char_or_byte2 = 255;
        fs.per_char = chars;
        fs.min_bounds = chars[static_cast<unsigned char>('a')];
        fs.max_bounds = chars[static_cast<unsigned char>('#')];
        fs.ascent = 10;
        fs.descent = 2;
        static FontEntry entry;
        entry.fs = &fs;
        entry.ascent = 10;
        entry.line_height = 12;
        FontArray.assign(32, nullptr);
        FontArray[0] = &entry;
    }

    void SetUp() override {
        drawn.clear();
        filled.clear();
        resized.clear();
        left_region.clear();
        grab_result = 1;
        tl_hooks.draw_string = [](Drawable, GC gc, int x, int y, const char* s, int n) {
            drawn.push_back({std::string(s, n), x, y, gc});
        };
        tl_hooks.fill_rect = [](Drawable, GC gc, int x, int y, int w, int h) {
            filled.push_back({x, y, w, h, gc});
        };
        tl_hooks.resize_region = [](SessionRegion* r, int at, int delta) {
            resized.push_back({at, delta});
            r->height += delta;
        };
        tl_hooks.grab_selection = [](const char*, int) { return grab_result; };
        tl_hooks.cursor_to_next_region = [](SessionRegion*, int dx, int dy, int) {
            left_region.push_back({dx, dy, true});
        };
        tl_hooks.cursor_to_prev_region = [](SessionRegion*, int dx, int dy, int) {
            left_region.push_back({dx, dy, false});
        };
        tl_set_colours(kText, kErase, kSel);
        region.width = 50;  // five bytes a line
    }

    void TearDown() override {
        for (TextLine* tl : made) tl_destroy(tl);
    }

    TextLine* make(const std::string& text, bool wordwrap, int capacity = 0, char* buffer = nullptr) {
        TextLine* tl = tl_create(&region, 0, capacity, buffer, wordwrap ? TL_WORDWRAP : 0);
        tl_quick_append(tl, text.data(), static_cast<int>(text.size()));
        tl->cursor = 0;
        tl_wrapline(&region, tl);
        made.push_back(tl);
        return tl;
    }

    static std::vector<std::string> lines(const TextLine* tl) {
        std::vector<std::string> out;
        for (int i = 0; i < tl->line_count; i++)
            out.emplace_back(tl->buffer + tl->segments[i].start, tl->segments[i].length);
        return out;
    }

    static std::string text(const TextLine* tl) { return std::string(tl->buffer, tl->length); }

    SessionRegion region;
    std::vector<TextLine*> made;
};

TEST_F(TextLineTest, WrapsIntoDisplayLines) {
    struct Case {
        const char* text;
        bool wordwrap;
        std::vector<std::string> lines;
    } cases[] = {
        {"", false, {""}},
        {"", true, {""}},
        {"abc\n", false, {"abc", ""}},
        {"ab\n\ncd", false, {"ab", "", "cd"}},
        {"a\rb", false, {"a", "b"}},
        {"abcde", false, {"abcde"}},
        {"abcdefgh", false, {"abcde", "fgh"}},
        {"ab cdefg", false, {"ab cd", "efg"}},
        // a comment breaks after the last blank before the overflow, even
        // when the text up to the overflowing blank would fit
        {"ab cd ef", true, {"ab ", "cd ef"}},
        {"ab cdefg", true, {"ab ", "cdefg"}},
        {"abcdefgh", true, {"abcde", "fgh"}},
        {"abcde\nfg", true, {"abcde", "fg"}},
        // a byte wider than the line gets a line of its own; at the start of
        // a line it leaves an empty line before it
        {"a#b", false, {"a", "#", "b"}},
        {"#b", false, {"", "#", "b"}},
    };
    for (const Case& c : cases) {
        TextLine* tl = make(c.text, c.wordwrap);
        EXPECT_EQ(lines(tl), c.lines) << '"' << c.text << "\" wordwrap " << c.wordwrap;
        EXPECT_EQ(region.height, c.lines.size() * 12) << c.text;
    }
}

TEST_F(TextLineTest, RewrapReusesSegmentsWhenTheTextShrinks) {
    TextLine* tl = make("abcdefghijklmnop", false);
    EXPECT_EQ(tl->line_count, 4);
    tl->length = 3;
    tl_wrapline(&region, tl);
    EXPECT_EQ(lines(tl), std::vector<std::string>{"abc"});
    EXPECT_GE(tl->segments.size(), 4u);
}

// Text appended piece by piece (kernel output arriving in messages) is
// wrapped from the last display line only; the lines must be those of the
// whole text wrapped at once, with and without word wrap.
TEST_F(TextLineTest, AppendingInPiecesWrapsAsTheWholeText) {
    const char* pieces[] = {"ab", "c d", "efgh", "ij\n", "", "\nk", "lmnopqrstu", " v w",
                            "x#", "yz ", "abcdef\n", "g"};
    for (bool wordwrap : {false, true}) {
        SCOPED_TRACE(wordwrap ? "word wrap" : "any byte");
        std::string whole;
        TextLine* tl = make("", wordwrap, 4);  // a small buffer that must grow
        for (const char* p : pieces) {
            tl_append_text(&region, tl, p, static_cast<int>(std::strlen(p)));
            whole += p;
            const int height = static_cast<int>(region.height);
            TextLine* ref = make(whole, wordwrap);
            EXPECT_EQ(lines(tl), lines(ref)) << "after \"" << p << '"';
            EXPECT_EQ(height, ref->line_count * 12);
        }
        EXPECT_EQ(text(tl), whole);
        EXPECT_GE(tl->capacity, tl->length);
    }
}

TEST_F(TextLineTest, MatchesBrackets) {
    struct Case {
        const char* text;
        int cursor, expected;
    } cases[] = {
        {"(a(b)c)", 0, 6},  // nested pairs of the same kind are skipped
        {"(a(b)c)", 6, 0},
        {"(a(b)c)", 2, 4},
        {"(a[b)c]", 0, 4},  // other kinds are ignored while counting
        {"[(])", 0, 2},
        {"(ab", 0, 0},      // no partner: unmoved
        {"ab)", 2, 2},
        {"x(a)", 0, 1},     // not on a bracket: the nearest one
        {"a)b(c", 2, 3},    // forward first at equal distance
        {"(ab", 3, 0},      // at the end of the text
        {"abc", 1, 1},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        TextLine* tl = make(c.text, false);
        tl->cursor = c.cursor;
        tl_balance_paren(&region, tl);
        EXPECT_EQ(tl->cursor, c.expected) << c.text << " from " << c.cursor;
    }
}

TEST_F(TextLineTest, MovesTheCursor) {
    // Display lines "abcde" (soft wrap), "fgh" (newline), "xy".
    enum Move { LEFT, RIGHT, BOL, EOL, DOWN, UP, ORIGIN, END };
    struct Case {
        Move move;
        int from, expected;
    } cases[] = {
        {LEFT, 0, 0},   {LEFT, 3, 2},   {RIGHT, 11, 11}, {RIGHT, 3, 4},
        {BOL, 7, 5},    {BOL, 5, 5},    {BOL, 10, 9},
        {EOL, 1, 4},    // the end of a soft-wrapped line would show on the next one
        {EOL, 5, 8},    {EOL, 9, 11},
        {DOWN, 2, 7},   {DOWN, 4, 8},   // shorter line: its last position before the newline
        {DOWN, 8, 10},  // last line is shorter: its last byte
        {UP, 10, 6},    {UP, 7, 2},     {UP, 9, 5},
        {ORIGIN, 7, 0}, {END, 3, 11},
    };
    TextLine* tl = make("abcdefgh\nxy", false);
    ASSERT_EQ(lines(tl), (std::vector<std::string>{"abcde", "fgh", "xy"}));
    for (const Case& c : cases) {
        tl->cursor = c.from;
        switch (c.move) {
        case LEFT: tl_cursor_left(&region, tl); break;
        case RIGHT: tl_cursor_right(&region, tl); break;
        case BOL: tl_cursor_to_bol(&region, tl); break;
        case EOL: tl_cursor_to_eol(&region, tl); break;
        case DOWN: tl_next_line(&region, tl); break;
        case UP: tl_prev_line(&region, tl); break;
        case ORIGIN: tl_cursor_to_origin(&region, tl); break;
        case END: tl_cursor_to_end(&region, tl); break;
        }
        EXPECT_EQ(tl->cursor, c.expected) << "move " << c.move << " from " << c.from;
    }
    EXPECT_TRUE(left_region.empty());
}

TEST_F(TextLineTest, LeavesTheRegionAtItsFirstAndLastLine) {
    TextLine* tl = make("abcdefgh\nxy", false);
    tl->cursor = 10;  // on 'y' of the last line, x 10
    tl_next_line(&region, tl);
    tl->cursor = 2;   // on 'c' of the first line, x 20
    tl_prev_line(&region, tl);
    ASSERT_EQ(left_region.size(), 2u);
    EXPECT_TRUE(left_region[0].down);
    EXPECT_EQ(left_region[0].dx, 20);  // the cursor's x plus the width of its byte
    EXPECT_EQ(left_region[0].dy, 0);
    EXPECT_FALSE(left_region[1].down);
    EXPECT_EQ(left_region[1].dx, 30);
    EXPECT_LT(left_region[1].dy, 0);  // the previous region's last line
    EXPECT_EQ(tl->cursor, 2);
}

TEST_F(TextLineTest, PicksTheByteUnderThePointer) {
    TextLine* tl = make("abcdefgh\nxy", false);
    struct Case {
        int x, y, mode, expected;
    } cases[] = {
        {0, 0, 0, 0},    {4, 0, 0, 0},    {5, 0, 0, 1},    {14, 0, 0, 1},
        {-1, 0, 0, 0},    // left of the text: the first byte
        {0, -1, 0, -1},  {0, 36, 0, -1},  // above and below the lines
        {200, 12, 0, 8},   // right of a line ending in a newline: before the newline
        {200, 12, 1, 9},   // dragging past its end (beyond an em) goes past it
        {31, 12, 1, 8},
        {200, 0, 0, 4},    // a soft-wrapped line's last byte is not picked past
        {200, 0, 1, 5},
        {200, 24, 0, 11},  // right of the text's last byte: the end
        {12, 24, 0, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tl_pickchar_ofs(tl, c.x, c.y, c.mode), c.expected)
            << c.x << "," << c.y << " mode " << c.mode;
}

TEST_F(TextLineTest, StartingASelectionOutsideTheLines) {
    TextLine* tl = make("abc\nde", false);
    tl->cursor = 1;
    tl_start_selection(&region, tl, 0, 0, 0, 5, -3, 1);  // just above: nothing
    EXPECT_EQ(tl->cursor, 1);
    tl_start_selection(&region, tl, 0, 0, 0, 5, -12, 1);
    EXPECT_EQ(tl->cursor, 0);
    tl_start_selection(&region, tl, 0, 0, 0, 5, 100, 1);  // below the text: its end
    EXPECT_EQ(tl->cursor, 6);
    EXPECT_EQ(tl->sel_anchor, 6);
    EXPECT_FALSE(tl_exist_selection(tl));
}

// A selection made from the keyboard passes the cursor's own position: at
// the text's end it starts at the end, and the left edge of the last byte is
// that byte, not past it (as picking by pixel would have it there).
TEST_F(TextLineTest, SelectsFromTheCursorAtTheTextsEnd) {
    TextLine* tl = make("abcdefgh", false);  // "abcde" and "fgh"
    tl->cursor = 8;
    int x = 0, y = 0;
    tl_get_char_offsets(tl, tl->cursor, &x, &y);
    tl_start_selection(&region, tl, 0, 0, 0, x, y + 1, 1);
    EXPECT_EQ(tl->sel_anchor, 8);
    EXPECT_EQ(tl->cursor, 8);
    tl_cursor_left(&region, tl);
    tl_get_char_offsets(tl, tl->cursor, &x, &y);
    tl_perform_selection(&region, tl, 0, 0, 0, x, y + 1);
    EXPECT_EQ(tl->sel_start, 7);
    EXPECT_EQ(tl->sel_end, 8);
    tl_cursor_left(&region, tl);
    tl_get_char_offsets(tl, tl->cursor, &x, &y);
    tl_extend_selection(&region, tl, 0, 0, 0, x, y + 1);
    EXPECT_EQ(tl->sel_start, 6);
    EXPECT_EQ(tl->sel_end, 8);
    // The pointer at the same places picks by pixel once the cursor is
    // elsewhere.
    tl->cursor = 0;
    EXPECT_EQ(tl_pickchar_ofs(tl, 30, 13, 0), 7);
    EXPECT_EQ(tl_pickchar_ofs(tl, 20, 13, 1), 8);
}

TEST_F(TextLineTest, DragsAndExtendsTheSelection) {
    TextLine* tl = make("abcdefgh", false);
    tl_start_selection(&region, tl, 0, 0, 0, 20, 0, 1);  // anchor 2
    tl_perform_selection(&region, tl, 0, 0, 0, 35, 0);   // to 4
    EXPECT_EQ(tl->sel_start, 2);
    EXPECT_EQ(tl->sel_end, 4);
    char* bytes = nullptr;
    int n = 0;
    ASSERT_EQ(tl_get_selection(tl, &bytes, &n, XA_STRING), 1);
    EXPECT_EQ(std::string(bytes, n), "cd");
    EXPECT_EQ(tl_get_selection(tl, &bytes, &n, XA_STRING + 1), 0);

    tl_perform_selection(&region, tl, 0, 0, 0, 0, 0);  // crosses the anchor
    EXPECT_EQ(tl->sel_start, 0);
    EXPECT_EQ(tl->sel_end, 2);
    tl_perform_selection(&region, tl, 0, 0, 0, 20, 0);  // back onto the anchor
    EXPECT_FALSE(tl_exist_selection(tl));
    EXPECT_EQ(tl->sel_start, 2);

    tl_perform_selection(&region, tl, 0, 0, 0, 35, 0);
    tl_extend_selection(&region, tl, 0, 0, 0, 10, 12);  // second line, before 'g': 6
    EXPECT_EQ(tl->sel_start, 2);
    EXPECT_EQ(tl->sel_end, 6);
    tl_extend_selection(&region, tl, 0, 0, 0, 30, 0);  // inside, nearer the start
    EXPECT_EQ(tl->sel_start, 3);
    EXPECT_EQ(tl->sel_end, 6);
    tl_extend_selection(&region, tl, 0, 0, 0, 0, 0);
    EXPECT_EQ(tl->sel_start, 0);

    tl_full_selection(&region, tl, 0, 0, 0);
    EXPECT_EQ(tl->sel_end, 8);
    tl->cursor = 5;
    tl_kill_selection(&region, tl, 0, 0, 0, 1);
    EXPECT_EQ(tl->sel_start, 5);
    EXPECT_EQ(tl->sel_end, 5);
}

TEST_F(TextLineTest, SelectionIsDrawnOnlyWhenClaimed) {
    TextLine* tl = make("abcdef\nxy", false);
    tl_start_selection(&region, tl, 0, 0, 0, 0, 0, 1);
    grab_result = 0;
    drawn.clear();
    tl_perform_selection(&region, tl, 0, 0, 0, 20, 0);
    EXPECT_TRUE(drawn.empty());
    grab_result = 1;
    tl_full_selection(&region, tl, 0, 0, 0);
    ASSERT_FALSE(drawn.empty());
    for (const Drawn& d : drawn) EXPECT_EQ(d.gc, kSel);
    // the selected newline after "f" shows as a band to the right edge
    bool band = false;
    for (const Filled& f : filled) band |= f.gc == kText && f.y == 12 && f.x == 10 && f.w == 40;
    EXPECT_TRUE(band);
}

TEST_F(TextLineTest, EditsTheText) {
    TextLine* tl = make("abcd", false);
    tl->cursor = 2;
    tl_insert_string(&region, tl, 0, 0, 0, "XYZ", 3);
    EXPECT_EQ(text(tl), "abXYZcd");
    EXPECT_EQ(tl->cursor, 5);
    EXPECT_EQ(lines(tl), (std::vector<std::string>{"abXYZ", "cd"}));
    ASSERT_EQ(resized.size(), 1u);  // one line added below line 0
    EXPECT_EQ(resized[0].at, 12);
    EXPECT_EQ(resized[0].delta, 12);
    EXPECT_EQ(region.height, 24u);

    tl_backspace(&region, tl, 0, 0, 0);
    EXPECT_EQ(text(tl), "abXYcd");
    tl->cursor = 0;
    tl_delete(&region, tl, 0, 0, 0);
    EXPECT_EQ(text(tl), "bXYcd");
    tl->cursor = 1;
    tl_delete_to_eol(&region, tl, 0, 0, 0);
    EXPECT_EQ(text(tl), "b");
    EXPECT_EQ(region.height, 12u);
    tl_delete_all(&region, tl, 0, 0, 0);
    EXPECT_EQ(text(tl), "");
    EXPECT_EQ(tl->cursor, 0);
    tl_backspace(&region, tl, 0, 0, 0);  // nothing left to delete
    EXPECT_EQ(tl->cursor, 0);
}

TEST_F(TextLineTest, DeletesTheSelection) {
    TextLine* tl = make("abcdef", false);
    tl->sel_start = 1;
    tl->sel_end = 4;
    tl_delete_selection(&region, tl, 0, 0, 0);
    EXPECT_EQ(text(tl), "aef");
    EXPECT_EQ(tl->cursor, 1);
    EXPECT_FALSE(tl_exist_selection(tl));
}

TEST_F(TextLineTest, OwnedBufferGrowsAndForeignBufferRefusesOverflow) {
    TextLine* owned = make("", false, 4);
    owned->cursor = 0;
    tl_insert_string(&region, owned, 0, 0, 0, "abcdef", 6);
    EXPECT_EQ(text(owned), "abcdef");
    EXPECT_GE(owned->capacity, 6);

    char area_buffer[4];
    TextLine* foreign = make("ab", false, 4, area_buffer);
    ASSERT_TRUE(foreign->flags & TL_NOT_OWNED);
    foreign->cursor = 2;
    drawn.clear();
    filled.clear();
    tl_insert_string(&region, foreign, 0, 0, 0, "xyz", 3);
    EXPECT_EQ(text(foreign), "ab");
    EXPECT_EQ(foreign->cursor, 2);
    EXPECT_TRUE(drawn.empty());  // the text on screen is left alone
    EXPECT_TRUE(filled.empty());
    tl_insert_string(&region, foreign, 0, 0, 0, "xy", 2);
    EXPECT_EQ(text(foreign), "abxy");
}

// A byte wider than the region leaves an empty display line before it;
// editing on the line it starts must not make that empty line again.
TEST_F(TextLineTest, EditsAfterAnOverWideByteKeepTheLinesOfAFreshWrap) {
    struct Case {
        const char* text;
        int cursor;
        const char* insert;  // inserted at the cursor; null: the byte there deleted
    } cases[] = {
        {"#", 1, "a"},          // typing after it at the text's start
        {"#a", 2, "b"},
        {"\r\n#\r", 3, "x"},    // after it at a paragraph's start
        {"ab\n#", 4, "\n"},
        {"#\nb \n", 1, nullptr},  // joining its paragraph with the next
        {"x\n#\nb", 3, nullptr},
    };
    for (const Case& c : cases) {
        TextLine* tl = make(c.text, false);
        std::string want = c.text;
        tl->cursor = c.cursor;
        if (c.insert) {
            tl_insert_string(&region, tl, 0, 0, 0, c.insert, static_cast<int>(std::strlen(c.insert)));
            want.insert(static_cast<std::size_t>(c.cursor), c.insert);
        } else {
            tl_delete(&region, tl, 0, 0, 0);
            want.erase(static_cast<std::size_t>(c.cursor), 1);
        }
        const int height = static_cast<int>(region.height);
        TextLine* fresh = make(want, false);
        EXPECT_EQ(lines(tl), lines(fresh)) << '"' << c.text << "\" at " << c.cursor;
        EXPECT_EQ(height, fresh->line_count * 12) << '"' << c.text << "\" at " << c.cursor;
    }
}

TEST_F(TextLineTest, TypingRedrawsFromTheEditedByte) {
    TextLine* tl = make("abcd", false);
    tl->cursor = 1;
    drawn.clear();
    tl_insert_string(&region, tl, 0, 100, 200, "X", 1);
    // the old tail is erased, then the new one drawn at the edited column
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].text, "bcd");
    EXPECT_EQ(drawn[0].gc, kErase);
    EXPECT_EQ(drawn[1].text, "Xbcd");
    EXPECT_EQ(drawn[1].gc, kText);
    EXPECT_EQ(drawn[1].x, 110);
    EXPECT_EQ(drawn[1].y, 210);
}

TEST_F(TextLineTest, WordWrapErasesTheWordThatMovesDown) {
    TextLine* tl = make("ab cd", true);
    tl->cursor = 5;
    filled.clear();
    tl_insert_string(&region, tl, 0, 0, 0, "e", 1);
    EXPECT_EQ(lines(tl), (std::vector<std::string>{"ab ", "cde"}));
    bool erased = false;
    for (const Filled& f : filled) erased |= f.gc == kErase && f.y == 0 && f.x == 30;
    EXPECT_TRUE(erased);
}

TEST_F(TextLineTest, SplitsAndTransformsText) {
    TextLine* tl = make("abc\ndef", false);
    TextLine* copy = tl_duplicate(tl, nullptr);
    made.push_back(copy);
    SessionRegion other;
    other.width = 50;
    tl->cursor = 4;
    tl_split(&region, &other, tl, copy);
    EXPECT_EQ(text(tl), "abc\n");
    EXPECT_EQ(text(copy), "def");
    EXPECT_EQ(copy->cursor, 0);
    EXPECT_EQ(region.height, 24u);
    EXPECT_EQ(other.height, 12u);

    TextLine* small = make("", true, 2);
    tl_transform_text(&region, small, copy);
    EXPECT_EQ(text(small), "de");
    EXPECT_EQ(small->cursor, 0);
}

TEST_F(TextLineTest, ScrollsByLines) {
    TextLine* tl = make("a\nb\nc", false);
    tl_hooks.window_height = [] { return 30; };
    EXPECT_EQ(tl_scroll_upline(tl, -5), 5);
    EXPECT_EQ(tl_scroll_upline(tl, -12), 12);
    EXPECT_EQ(tl_scroll_downline(&region, tl, 0), 6);  // the line cut by the bottom
    EXPECT_EQ(tl_scroll_downline(&region, tl, -10), 12);  // bottom at 26: inside
    EXPECT_EQ(tl_scroll_downline(&region, tl, 4), 12 - (26 % 12));
    tl_hooks.window_height = [] { return 1 << 20; };
}

TEST_F(TextLineTest, NonWhiteText) {
    EXPECT_FALSE(tl_has_nonwhite(make(" \t\n\r", false)));
    EXPECT_TRUE(tl_has_nonwhite(make(" x ", false)));
}

// What the editor's drawing leaves in the region, five cells of 10 pixels a
// row (a '#' covers six, cut at the region's edge): strings drawn with the
// text GC show, the erase GC and filled rectangles clear, and a region
// resize moves the rows below as the window copy does.
struct Screen {
    std::vector<std::string> rows = std::vector<std::string>(256, std::string(5, ' '));
    void put(int x, int y, const std::string& s, bool erase) {
        int cell = x / 10;
        std::string& row = rows.at(static_cast<std::size_t>(y / 12));
        for (char c : s) {
            const int n = c == '#' ? 6 : 1;
            for (int k = 0; k < n && cell < static_cast<int>(row.size()); k++, cell++)
                row[static_cast<std::size_t>(cell)] = erase ? ' ' : (k == 0 ? c : '+');
        }
    }
    void clear(int x, int y, int w) {
        std::string& row = rows.at(static_cast<std::size_t>(y / 12));
        for (int cell = x / 10; cell < (x + w) / 10 && cell < static_cast<int>(row.size()); cell++)
            row[static_cast<std::size_t>(cell)] = ' ';
    }
    void resize(int at, int delta) {
        const auto row = rows.begin() + at / 12;
        if (delta > 0) {
            rows.insert(row, static_cast<std::size_t>(delta / 12), std::string(5, ' '));
        } else {
            rows.erase(row, row + (-delta / 12));
            rows.resize(256, std::string(5, ' '));
        }
        rows.resize(256, std::string(5, ' '));
    }
    // The rows the text's display lines should show.
    static std::vector<std::string> expected(const TextLine* tl) {
        Screen s;
        for (int i = 0; i < tl->line_count; i++) {
            const LineSegment& seg = tl->segments[i];
            s.put(0, i * 12, std::string(tl->buffer + seg.start, seg.length), false);
        }
        return {s.rows.begin(), s.rows.begin() + tl->line_count};
    }
};
Screen screen;

// Typing, deleting and deleting to the line's end anywhere in a text, over
// and over: the lines stay those a fresh wrap of the text gives, the region
// stays as high as its lines, and the screen shows them.  Bytes of every
// kind: letters, blanks, both newlines and a byte wider than a line.
TEST_F(TextLineTest, RandomEditsKeepTheLinesTheHeightAndTheScreen) {
    tl_hooks.draw_string = [](Drawable, GC gc, int x, int y, const char* s, int n) {
        screen.put(x, y - 10, std::string(s, n), gc == kErase);
    };
    tl_hooks.fill_rect = [](Drawable, GC gc, int x, int y, int w, int) {
        if (gc == kErase) screen.clear(x, y, w);
    };
    tl_hooks.resize_region = [](SessionRegion* r, int at, int delta) {
        screen.resize(at, delta);
        r->height += delta;
    };
    std::uint32_t seed = 2024;
    auto below = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    const char alphabet[] = "ab  #\n\r";
    for (int round = 0; round < 400; round++) {
        const bool wordwrap = round % 2 == 1;
        TextLine* tl = make("", wordwrap, 4);
        screen = Screen{};
        for (int step = 0; step < 30; step++) {
            tl->cursor = below(tl->length + 1);
            const std::string before(tl->buffer, static_cast<std::size_t>(tl->length));
            const int at = tl->cursor;
            std::string typed;
            switch (below(5)) {
            case 0:
            case 1:
                for (int n = 1 + below(3); n > 0; n--)
                    typed += alphabet[below(static_cast<int>(sizeof alphabet) - 1)];
                tl_insert_string(&region, tl, 0, 0, 0, typed.data(), static_cast<int>(typed.size()));
                break;
            case 2: tl_backspace(&region, tl, 0, 0, 0); break;
            case 3: tl_delete(&region, tl, 0, 0, 0); break;
            default: tl_delete_to_eol(&region, tl, 0, 0, 0); break;
            }
            const int height = static_cast<int>(region.height);
            const std::string now = text(tl);
            TextLine* fresh = make(now, wordwrap);
            const std::string what = ::testing::PrintToString(before) + " at " + std::to_string(at) +
                                     (typed.empty() ? " deleting" : " typing " + ::testing::PrintToString(typed)) +
                                     (wordwrap ? ", word wrap" : "");
            ASSERT_EQ(lines(tl), lines(fresh)) << what;
            ASSERT_EQ(height, fresh->line_count * 12) << what;
            ASSERT_EQ(std::vector<std::string>(screen.rows.begin(), screen.rows.begin() + tl->line_count),
                      Screen::expected(tl)) << what;
            region.height = static_cast<unsigned>(height);
        }
    }
}

}  // namespace

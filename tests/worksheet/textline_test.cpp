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
// row (a '#' covers six, cut at the region's edge), and which cells show
// selected: strings drawn with the text GC show, with the selection GC show
// selected, with the erase GC clear; a rectangle filled with the text GC is
// a selected band, with the others clear; a region resize moves the rows
// below as the window copy does.
struct Screen {
    static constexpr int kCells = 5;
    static std::vector<std::string> blank() { return std::vector<std::string>(256, std::string(kCells, ' ')); }
    std::vector<std::string> rows = blank(), lit = blank();
    void put(int x, int y, const std::string& s, GC gc) {
        const std::size_t row = static_cast<std::size_t>(y / 12);
        int cell = x / 10;
        for (char c : s) {
            for (int k = 0; k < (c == '#' ? 6 : 1) && cell < kCells; k++, cell++) {
                rows.at(row)[static_cast<std::size_t>(cell)] = gc == kErase ? ' ' : (k == 0 ? c : '+');
                lit.at(row)[static_cast<std::size_t>(cell)] = gc == kSel ? 'S' : ' ';
            }
        }
    }
    void fill(int x, int y, int w, GC gc) {
        const std::size_t row = static_cast<std::size_t>(y / 12);
        for (int cell = x / 10; cell < (x + w) / 10 && cell < kCells; cell++) {
            rows.at(row)[static_cast<std::size_t>(cell)] = ' ';
            lit.at(row)[static_cast<std::size_t>(cell)] = gc == kText ? 'S' : ' ';
        }
    }
    void resize(int at, int delta) {
        for (std::vector<std::string>* layer : {&rows, &lit}) {
            const auto row = layer->begin() + at / 12;
            if (delta > 0)
                layer->insert(row, static_cast<std::size_t>(delta / 12), std::string(kCells, ' '));
            else
                layer->erase(row, row + (-delta / 12));
            layer->resize(256, std::string(kCells, ' '));
        }
    }
    std::vector<std::string> shown(const std::vector<std::string>& layer, int n) const {
        return {layer.begin(), layer.begin() + n};
    }
    // What the text's display lines should show, and which cells selected.
    static Screen expected(const TextLine* tl) {
        Screen s;
        for (int i = 0; i < tl->line_count; i++) {
            const LineSegment& seg = tl->segments[i];
            int x = 0;
            for (int k = seg.start; k < seg.start + seg.length; k++) {
                const bool selected = k >= tl->sel_start && k < tl->sel_end;
                s.put(x, i * 12, std::string(1, tl->buffer[k]), selected ? kSel : kText);
                x += tl->buffer[k] == '#' ? 60 : 10;
            }
            const int nl = seg.start + seg.length;
            const bool newline = nl < tl->length && (tl->buffer[nl] == '\n' || tl->buffer[nl] == '\r');
            if (newline && nl >= tl->sel_start && nl < tl->sel_end)
                s.fill(x, i * 12, Screen::kCells * 10 - x, kText);
        }
        return s;
    }
};
Screen screen;

// Typing, deleting and deleting to the line's end anywhere in a text, over
// and over: the lines stay those a fresh wrap of the text gives, the region
// stays as high as its lines, and the screen shows them.  Bytes of every
// kind: letters, blanks, both newlines and a byte wider than a line.
TEST_F(TextLineTest, RandomEditsKeepTheLinesTheHeightAndTheScreen) {
    tl_hooks.draw_string = [](Drawable, GC gc, int x, int y, const char* s, int n) {
        screen.put(x, y - 10, std::string(s, n), gc);
    };
    tl_hooks.fill_rect = [](Drawable, GC gc, int x, int y, int w, int) { screen.fill(x, y, w, gc); };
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
            const Screen want = Screen::expected(tl);
            ASSERT_EQ(screen.shown(screen.rows, tl->line_count), want.shown(want.rows, tl->line_count))
                << what;
            region.height = static_cast<unsigned>(height);
        }
    }
}

// Dragging, extending, selecting all and ending selections at random places
// of random texts: after each step the cells shown selected are exactly the
// selected bytes, with a band to the region's edge after a selected newline.
// A selection starts as the region list starts one: the old one ended first.
TEST_F(TextLineTest, RandomSelectionsShowTheSelectedBytes) {
    tl_hooks.draw_string = [](Drawable, GC gc, int x, int y, const char* s, int n) {
        screen.put(x, y - 10, std::string(s, n), gc);
    };
    tl_hooks.fill_rect = [](Drawable, GC gc, int x, int y, int w, int) { screen.fill(x, y, w, gc); };
    std::uint32_t seed = 99;
    auto below = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    const char alphabet[] = "ab  #\n\r";
    for (int round = 0; round < 300; round++) {
        std::string body;
        for (int n = below(16); n > 0; n--) body += alphabet[below(static_cast<int>(sizeof alphabet) - 1)];
        TextLine* tl = make(body, round % 2 == 1);
        screen = Screen::expected(tl);
        const int height = tl->line_count * 12;
        for (int step = 0; step < 25; step++) {
            const int x = below(70) - 5, y = below(height + 30) - 15;
            const int op = below(7);
            switch (op) {
            case 0:
                tl_kill_selection(&region, tl, 0, 0, 0, 1);
                tl_start_selection(&region, tl, 0, 0, 0, x, y, 1);
                break;
            case 1:
            case 2: tl_perform_selection(&region, tl, 0, 0, 0, x, y); break;
            case 3: tl_extend_selection(&region, tl, 0, 0, 0, x, y); break;
            case 4: tl_full_selection(&region, tl, 0, 0, 0); break;
            case 5: tl_kill_selection(&region, tl, 0, 0, 0, 1); break;
            default:
                if (below(2)) tl_cursor_left(&region, tl); else tl_cursor_right(&region, tl);
                break;
            }
            const Screen want = Screen::expected(tl);
            const int n = tl->line_count;
            ASSERT_EQ(screen.shown(screen.lit, n), want.shown(want.lit, n))
                << ::testing::PrintToString(body) << " step " << step << " op " << op << " at " << x
                << "," << y << " selection " << tl->sel_start << ".." << tl->sel_end;
            ASSERT_EQ(screen.shown(screen.rows, n), want.shown(want.rows, n));
        }
    }
}

// Printing wraps the text anew with the printer's widths (here 100 units a
// byte, '#' 600) for the page width less both indents: one band and one
// string a line, at the left indent plus the band's x.  Regions other than
// inputs select their font first (the input handler has done so), and a
// band that starts a new page selects it again.
struct Printed {
    std::vector<std::string> lines;
    std::vector<int> xs;
    std::vector<int> fonts_before;  // font selections before each line
    int fonts = 0;
    int bands = 0;
    int new_page_at = -1;
};
Printed printed;

TEST_F(TextLineTest, PrintsTheTextWrappedForThePage) {
    const TextLinePrintHooks saved = tl_print_hooks;
    tl_print_hooks.PS_setfont = [](int) { ++printed.fonts; };
    tl_print_hooks.PScharWidth = [](int, int ch) { return ch == '#' ? 600 : 100; };
    tl_print_hooks.PSFreePageWidth = [] { return 1000; };
    tl_print_hooks.PSFontHeight = [](int) { return 1200; };
    tl_print_hooks.PSGetPageOffset = [](int height, int* x, int* y) {
        EXPECT_EQ(height, 1200);
        *x = 7;
        *y = 10000 - 1200 * printed.bands;
        return printed.bands++ == printed.new_page_at ? 1 : 0;
    };
    tl_print_hooks.PS_showstring = [](int x, int, const char* s, int n) {
        printed.lines.emplace_back(s, n);
        printed.xs.push_back(x);
        printed.fonts_before.push_back(printed.fonts);
    };
    struct Case {
        int type;
        const char* text;
        bool wordwrap;
        int left, right, new_page_at;
        std::vector<std::string> lines;
        std::vector<int> fonts_before;
    } cases[] = {
        // 1000 - 200 - 100: seven bytes a line, whatever the screen's width
        {INPUT_REGION, "abcdefghij", false, 200, 100, -1, {"abcdefg", "hij"}, {0, 0}},
        {COMMENT_REGION, "ab cdef gh", true, 200, 100, -1, {"ab ", "cdef gh"}, {1, 1}},
        {OUTPUT_REGION, "ab\n\ncd", false, 0, 0, 1, {"ab", "", "cd"}, {1, 2, 2}},
        {INPUT_REGION, "x#y", false, 400, 0, 0, {"x", "#", "y"}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        printed = Printed{};
        printed.new_page_at = c.new_page_at;
        TextLine* tl = make(c.text, c.wordwrap);
        region.type = c.type;
        tl_postscript(&region, tl, c.left, c.right);
        EXPECT_EQ(printed.lines, c.lines) << c.text;
        EXPECT_EQ(printed.fonts_before, c.fonts_before) << c.text;
        for (int x : printed.xs) EXPECT_EQ(x, c.left + 7) << c.text;
    }
    tl_print_hooks = saved;
}

// LaTeX gets the display lines as they are shown, each cut at 1536 bytes.
TEST_F(TextLineTest, WritesTheDisplayLinesToLaTeX) {
    const TextLinePrintHooks saved = tl_print_hooks;
    static std::vector<std::string> written;
    written.clear();
    tl_print_hooks.tex_outline = [](const char* s, int n) { written.emplace_back(s, n); };
    region.width = 10 * 2000;
    const std::string long_line(1700, 'a');
    TextLine* tl = make("ab\n\n" + long_line + "\ncd", false, 2048);
    tl_latex_dump(&region, tl);
    EXPECT_EQ(written, (std::vector<std::string>{"ab", "", long_line.substr(0, 1536), "cd"}));
    tl_print_hooks = saved;
}

}  // namespace

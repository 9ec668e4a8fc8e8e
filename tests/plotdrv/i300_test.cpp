// oploti300: the imPRESS document it writes, read back by a structural
// decoder of the commands the back end uses.
#include <gtest/gtest.h>

#include "backend_run.h"

using namespace backend_test;

namespace {

// Runs plots through the i300 back end and turns the bytes back into segments, pen widths and
// placed texts, which the tests compare with computed device coordinates. The decoder first
// demands the exact header and setup bytes, then steps through the commands, carrying the current
// position and whether a text is open. Bytes it does not know, or that come after the end command,
// clear well_formed. Segments are sorted at the end, so their order in the output does not matter,
// while pens and texts keep theirs.
struct I300Plot : BackendPlot {
    I300Plot() : BackendPlot("i300") {}
};

const std::string kHeader = "@document(language imPRESS)";
// The length is given because the bytes include NULs, and the literal is split before "cour14"
// because c would be read as another hex digit.
const std::string kSetup = std::string("\xcd\x7d\xcf\x02\xdd\x02\x01\x00" "cour14\0\xd0\x00\x46\xd2\x00\x23", 21);

// The document after its header and setup, command by command.
struct Document {
    bool well_formed = true;
    std::vector<Segment> segments;
    std::vector<int> pens;           // SET-PEN widths in order
    // Runs parallel to texts: one entry is added to both when a text opens.
    std::vector<std::array<int, 2>> text_at;
    std::vector<std::string> texts;  // blanks as ' '
    int pages = 0;
    bool ended = false;              // EOF last
};

// The unsigned casts stop a byte above 127 from spreading its sign into the high half; the 16-bit
// result is then signed, so ff ff is -1. The caller makes sure both bytes exist.
int be16(const std::string& s, std::size_t i) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(s[i]) << 8 |
                                     static_cast<unsigned char>(s[i + 1]));
}

Document decode(const std::string& s) {
    Document d;
    // The order matters: a string shorter than the header fails the first comparison, so the
    // second never starts past its end, which would throw.
    if (s.compare(0, kHeader.size(), kHeader) != 0 ||
        s.compare(kHeader.size(), kSetup.size(), kSetup) != 0) {
        d.well_formed = false;
        return d;
    }
    int h = 0, v = 0;
    bool in_text = false;
    for (std::size_t i = kHeader.size() + kSetup.size(); i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (d.ended) { d.well_formed = false; break; }
        // The record is 20 bytes: the first point at offsets 3 to 6, the second at 12 to 15, fixed
        // bytes around them. A command cut short fails its length test and falls to the last
        // branch as malformed.
        if (c == 230 && i + 20 <= s.size()) {
            // One segment: two one-vertex paths around 225 1, drawn, then 225 0.
            const std::string mid = s.substr(i + 7, 5), end = s.substr(i + 16, 4);
            if (s.substr(i, 3) != std::string("\xe6\x00\x01", 3) ||
                mid != std::string("\xe1\x01\xe6\x00\x01", 5) || end != std::string("\xea\x0d\xe1\x00", 4))
                d.well_formed = false;
            d.segments.push_back({be16(s, i + 3), be16(s, i + 5), be16(s, i + 12), be16(s, i + 14)});
            i += 20;
            // Characters after a line need a new position first.
            in_text = false;
        } else if (c == 232 && i + 2 <= s.size()) {
            d.pens.push_back(static_cast<unsigned char>(s[i + 1]));
            i += 2;
        } else if (c == 135 && i + 3 <= s.size()) {
            // Only stores h; the text opens at the vertical command, so the horizontal one has to
            // come before it.
            h = be16(s, i + 1);
            i += 3;
        } else if (c == 137 && i + 3 <= s.size()) {
            v = be16(s, i + 1);
            d.text_at.push_back({h, v});
            d.texts.emplace_back();
            in_text = true;
            // A blank must come as 128; a plain 32 is malformed.
            i += 3;
        } else if (c == 128 || (c > 32 && c < 127)) {
            if (!in_text) d.well_formed = false;
            else d.texts.back().push_back(c == 128 ? ' ' : static_cast<char>(c));
            ++i;
        } else if (c == 219) {
            ++d.pages;
            in_text = false;
            ++i;
        } else if (c == 255) {
            d.ended = true;
            ++i;
        } else {
            d.well_formed = false;
            break;
        }
    }
    std::sort(d.segments.begin(), d.segments.end());
    return d;
}

TEST_F(I300Plot, EveryPlotIsAWellFormedDocumentOfOnePage) {
    for (const NamedPlot& c : sample_plots(&area)) {
        const std::string out = drawn(c.plot);
        const Document d = decode(out);
        EXPECT_TRUE(d.well_formed) << c.name;
        EXPECT_FALSE(d.segments.empty()) << c.name;
        EXPECT_EQ(d.pages, 1) << c.name;
        EXPECT_TRUE(d.ended) << c.name;
        // The decoder would accept lines after the page end, so this pins the page end directly
        // before the final byte.
        EXPECT_EQ(out.substr(out.size() - 2), "\xdb\xff") << c.name;
    }
}

TEST_F(I300Plot, CoordinatesPensTextsAndTitle) {
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0, 0), p.v(1, 1)}, {0, 0, 0});  // black: the key starts at 0
    add_curve(p, {p.v(0, 1), p.v(1, 0)}, {0, 1, 1});  // cyan: pen 1
    add_text(p, 0.5, 0.5, "a b\xff\xdb");              // command bytes are not characters
    p.plot->title = p.text("My title");
    p.plot->axes->style = 2;  // BOX: the axes switch back to width 4
    const std::string out = drawn(p.plot);
    const Document d = decode(out);
    EXPECT_TRUE(d.well_formed);
    EXPECT_EQ(d.pages, 1);
    // The unit square covers 2480 x 1832 of 3100 x 2290, centred.
    EXPECT_NE(std::find(d.segments.begin(), d.segments.end(), Segment{310, 229, 2790, 2061}),
              d.segments.end());
    // The margins are (3100 - 2480) / 2 = 310 and (2290 - 1832) / 2 = 229, so y = 1 is at 229 +
    // 1832 = 2061.
    EXPECT_NE(std::find(d.segments.begin(), d.segments.end(), Segment{310, 2061, 2790, 229}),
              d.segments.end());
    ASSERT_GE(d.pens.size(), 2u);
    // The black curve writes no pen command, so cyan's is the first.
    EXPECT_EQ(d.pens[0], 1);
    EXPECT_EQ(d.pens[1], 4);
    ASSERT_GE(d.texts.size(), 2u);
    EXPECT_EQ(d.texts.front(), "a b");
    // The width counts all five bytes given, though three are printed: 1550 - 175 / 2 = 1463.
    EXPECT_EQ(d.text_at.front(), (std::array<int, 2>{1550 - 35 * 5 / 2, 1145 - 35}));
    EXPECT_EQ(d.texts.back(), "My title");
    EXPECT_EQ(d.text_at.back(), (std::array<int, 2>{(3101 - 35 * 8) / 2, 2219}));
    // Big-endian: the title's height 2219 is the bytes 8, 171.
    EXPECT_NE(out.find("\x89\x08\xab" "My\x80title"), std::string::npos);
}

// A title wider than the page starts at its left edge (88 characters fit).
TEST_F(I300Plot, ALongTitleStartsAtTheLeftEdge) {
    for (const std::size_t len : {88, 89, 200}) {
        PlotBuilder p = unit_plot(&area);
        p.plot->title = p.text(std::string(len, 'T'));
        const Document d = decode(drawn(p.plot));
        ASSERT_EQ(d.texts.size(), 1u);
        // 88 characters take 3080 units and start at 10; 89 take 3115, which gives -7 and so 0.
        const int centred = (3101 - 35 * static_cast<int>(len)) / 2;
        EXPECT_EQ(d.text_at[0], (std::array<int, 2>{centred < 0 ? 0 : centred, 2219})) << len;
        EXPECT_EQ(d.texts[0], std::string(len, 'T'));
    }
}

TEST_F(I300Plot, PointsAreDiamondsAndLongTextsStayWhole) {
    PlotBuilder p = unit_plot(&area);
    p.points({0.5, 0.5, 0.5, 0.5, 0, 0}, {p.v(0.5, 0.5)})->symbol = 4;
    add_text(p, 0.5, 0.5, std::string(300, 'w'));
    const Document d = decode(drawn(p.plot));
    EXPECT_TRUE(d.well_formed);
    // A diamond whatever the symbol: four segments around (1550, 1145).
    EXPECT_EQ(d.segments, (std::vector<Segment>{{1550, 1131, 1535, 1145},
                                                {1550, 1159, 1535, 1145},
                                                {1550, 1159, 1565, 1145},
                                                {1565, 1145, 1550, 1131}}));
    ASSERT_EQ(d.texts.size(), 1u);
    EXPECT_EQ(d.texts[0], std::string(300, 'w'));
    // 300 characters at 35 units are 10500 wide, so centring would start left of the page.
    EXPECT_EQ(d.text_at[0][0], 0);
}

}  // namespace

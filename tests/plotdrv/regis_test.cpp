// oplotregis: the ReGIS command stream it writes, read by a small parser of
// the command syntax the back end uses.
#include <gtest/gtest.h>

#include <cctype>

#include "backend_run.h"

using namespace backend_test;

namespace {

// The tests draw small plots through the back end and check its bytes, either literally or as the
// Commands that parse() makes of them. parse() strips the enter and leave sequences, then reads
// one command after another and stops at the first bad one. Tests therefore check well_formed
// before they rely on the list of commands.
struct RegisPlot : BackendPlot {
    RegisPlot() : BackendPlot("regis") {}
};

const std::string kEnter = "\x1bP0pS(E)S(C0)", kLeave = "\x1b\\";

// One parsed command: its letter and, for positions, the absolute position;
// for texts the string; for writing colours the index; for fills the
// vertices.
struct Command {
    // 'F' is parse()'s own mark for a P followed by a fill; the stream has no command of that
    // letter at the top level.
    char op;  // 'P', 'V', 'T', 'W', 'F'
    int x = 0, y = 0;
    std::string text;
    std::vector<std::array<int, 2>> fill;
};

struct Stream {
    bool well_formed = true;
    std::string error;
    std::vector<Command> commands;
};

// Parses the commands between the enter and leave sequences.
Stream parse(const std::string& all) {
    Stream st;
    // The parser carries on to the end of the current command, so a second failure there replaces
    // the first message.
    auto fail = [&](const std::string& why, std::size_t at) {
        st.well_formed = false;
        st.error = why + " at " + std::to_string(at);
    };
    // The length test keeps the two sequences from overlapping and the substr length below from
    // wrapping round.
    if (all.compare(0, kEnter.size(), kEnter) != 0 || all.size() < kEnter.size() + 2 ||
        all.compare(all.size() - 2, 2, kLeave) != 0) {
        fail("no enter or leave sequence", 0);
        return st;
    }
    const std::string s = all.substr(kEnter.size(), all.size() - kEnter.size() - 2);
    std::size_t i = 0;
    // "[x,y]" with unsigned numbers: a sign would make the position relative.
    auto position = [&](int* x, int* y) {
        if (i >= s.size() || s[i] != '[') return false;
        ++i;
        auto number = [&](int* v) {
            if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
            *v = 0;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                *v = *v * 10 + (s[i++] - '0');
            return true;
        };
        if (!number(x) || i >= s.size() || s[i++] != ',' || !number(y) || i >= s.size() ||
            s[i++] != ']')
            return false;
        return true;
    };
    while (i < s.size() && st.well_formed) {
        const std::size_t at = i;
        Command c;
        c.op = s[i++];
        if (c.op == 'P' || c.op == 'V') {
            if (!position(&c.x, &c.y)) fail("bad position", at);
            // The position before a fill is its first vertex: P[10,20]F(V(B)[30,20][30,40](E))
            // gives one 'F' with the vertices (10,20), (30,20) and (30,40). The bracket after B
            // may be absent.
            if (c.op == 'P' && s.compare(i, 5, "F(V(B") == 0) {
                c.op = 'F';
                i += 5;
                c.fill.push_back({c.x, c.y});
                s.compare(i, 1, ")") == 0 ? ++i : 0;
                int x, y;
                while (i < s.size() && s[i] == '[' && position(&x, &y)) c.fill.push_back({x, y});
                if (s.compare(i, 4, "(E))") != 0) fail("unterminated fill", at);
                i += 4;
            }
        } else if (c.op == 'T') {
            if (i >= s.size() || s[i++] != '\'') fail("no text string", at);
            // The first apostrophe ends the string; a doubled one is not read as an escape, so the
            // back end must replace those in labels.
            while (i < s.size() && s[i] != '\'') {
                if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7f) fail("control byte in text", i);
                c.text.push_back(s[i++]);
            }
            if (i >= s.size()) fail("unterminated text", at);
            ++i;
        } else if (c.op == 'W') {
            if (s.compare(i, 2, "(I") != 0 || i + 4 > s.size() || s[i + 3] != ')' ||
                s[i + 2] < '1' || s[i + 2] > '3')
                fail("bad writing colour", at);
            c.x = s[i + 2] - '0';
            i += 4;
        } else {
            fail(std::string("unknown command '") + c.op + "'", at);
        }
        // A command that failed is stored too, so the last entry may be half read.
        st.commands.push_back(c);
    }
    return st;
}

TEST_F(RegisPlot, EveryPlotIsAWellFormedCommandStream) {
    for (const NamedPlot& c : sample_plots(&area)) {
        const Stream st = parse(drawn(c.plot));
        EXPECT_TRUE(st.well_formed) << c.name << ": " << st.error;
        // An empty body also parses as well formed, so the count is what shows that something was
        // drawn.
        EXPECT_GT(st.commands.size(), 10u) << c.name;
    }
    // Filled surfaces come first, in W(I2), then the lines in W(I1).
    const Stream st = parse(drawn(plots::surface(&area, 6, 2)));
    ASSERT_TRUE(st.well_formed) << st.error;
    // Runs of fills or vectors shrink to one letter, but every W adds its index. W(I2) F F W(I1) P
    // V V gives "2F1V", so a repeated colour change or a fill after the lines would show.
    std::string kinds;
    for (const Command& c : st.commands)
        if (c.op == 'W') kinds += std::to_string(c.x);
        else if (c.op == 'F' && (kinds.empty() || kinds.back() != 'F')) kinds += 'F';
        else if (c.op == 'V' && (kinds.empty() || kinds.back() != 'V')) kinds += 'V';
    EXPECT_EQ(kinds, "2F1V");
}

TEST_F(RegisPlot, JoinedLinesGiveOnePositionAndTwoVectors) {
    PlotBuilder p = unit_plot(&area);
    add_curve(p, {p.v(0, 0), p.v(1, 0), p.v(1, 1)}, {1, 0, 0});
    add_curve(p, {p.v(0, 1), p.v(0, 0.5)}, {0, 0, 1});  // another colour, same W(I1)
    // The values follow from cutting to whole numbers before y is turned over: x 79.9 and 719.1
    // give 79 and 719, y 45.9 and 413.1 give 459 - 45 = 414 and 459 - 413 = 46.
    const std::string out = drawn(p.plot);
    // The unit square covers 639.2 x 367.2 of 799 x 459, centred; y downward.
    EXPECT_EQ(out, kEnter + "W(I1)P[79,414]V[719,414]V[719,46]P[79,46]V[79,230]" + kLeave);
}

TEST_F(RegisPlot, TitlesAndTextsAreCentredAndKeptOnTheScreen) {
    struct Case {
        std::size_t length;
        // Characters are 10 wide: ten take 100 and start at 400 - 50 = 350, while ninety would
        // take 900, more than the screen, and start at 0.
        int x;
    } titles[] = {{10, 350}, {90, 0}};
    for (const Case& c : titles) {
        PlotBuilder p = unit_plot(&area);
        p.plot->title = p.text(std::string(c.length, 'a'));
        const Stream st = parse(drawn(p.plot));
        ASSERT_TRUE(st.well_formed) << st.error;
        ASSERT_EQ(st.commands.size(), 3u);
        EXPECT_EQ(st.commands[0].x, c.x);
        EXPECT_EQ(st.commands[0].y, 9);
        // x is 0 for a T and 1 to 3 for a W, so the 350 can only come from a position.
        EXPECT_EQ(st.commands[2].x, c.x);
    }
    PlotBuilder p = unit_plot(&area);
    add_text(p, 1.1, 0.5, "it's\x1b[H\tend", ALIGNRIGHT);  // would run past the right edge
    p.plot->title = p.text("Don't\r\n");
    const Stream st = parse(drawn(p.plot));
    ASSERT_TRUE(st.well_formed) << st.error;
    ASSERT_EQ(st.commands.size(), 6u);
    EXPECT_EQ(st.commands[1].op, 'P');
    // Nine characters are left once the escape and the tab are dropped, so the text starts 90
    // before the right edge.
    EXPECT_EQ(st.commands[1].x, 799 - 10 * 9);
    EXPECT_EQ(st.commands[2].text, "it\"s[Hend");
    // In a title the apostrophe becomes a backquote, not the double quote used in plot texts, and
    // CR LF together become one space.
    EXPECT_EQ(st.commands[4].text, "Don`t ");
}

TEST_F(RegisPlot, PointsAreSmallDiamondsOrDots) {
    PlotBuilder p = unit_plot(&area);
    p.points({0.5, 0.5, 0.5, 0.5, 0, 0}, {p.v(0.5, 0.5)});
    p.points({0.5, 0.5, 0.5, 0.5, 0, 0}, {p.v(0.5, 0.5)})->symbol = 5;
    // Both points lie at the centre, (399,230). One is a vector of no length, the other a closed
    // diamond reaching one pixel to each side.
    EXPECT_EQ(drawn(p.plot), kEnter + "W(I1)P[399,230]V[399,230]"
                                      "P[398,230]V[399,231]V[400,230]V[399,229]V[398,230]" + kLeave);
}

}  // namespace

// The region font table on a private X server whose font path holds only
// the misc and 75 dpi fonts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fonts.h"
#include "support/xserver.h"

namespace {

// Namespace scope is needed because the handler set in SetUp is a lambda without captures, which
// can reach only static objects like this one.
std::vector<std::string> reports;

// One server and one connection serve the whole suite, while the font table, the three defaults
// and the reports are reset around each test.
class FontsTest : public ::testing::Test {
protected:
    // The first test's SetUp runs it (start_once).
    static void StartServer() {
        std::string name = server.start("640x480x24");
        ASSERT_FALSE(name.empty()) << "Xvfb did not start: " << server.failure();
        display = XOpenDisplay(name.c_str());
        ASSERT_NE(display, nullptr);
    }

    static void TearDownTestSuite() {
        // The connection is closed while the server still runs, since Xlib ends the process when
        // it finds its connection broken. It is null when StartServer failed.
        if (display) XCloseDisplay(display);
        server.stop();
    }

    void SetUp() override {
        // GoogleTest builds a new fixture object for each test, so the flag has to be static to
        // outlast the first one.
        static bool started = false;
        start_once(started, StartServer);
        // A failed assertion in StartServer returns only from that function. Asserting again here
        // keeps the test body from running without a display.
        ASSERT_NE(display, nullptr);
        reports.clear();
        // The text is copied into a string, so a message need not outlive the call.
        font_error_report = [](const char* m) { reports.emplace_back(m); };
        FontArray.clear();
        FontCount = 0;
        InputFont = CommentFont = OutputFont = FontEntry{};
    }

    // The table's fonts live as long as the program; a test gives back
    // what it loaded: the installed entries and the three defaults' fonts.
    void TearDown() override {
        // The table also points at these three globals, which must not be deleted, so the loop
        // over the table skips them and the second loop empties them.
        FontEntry* defaults[] = {&InputFont, &CommentFont, &OutputFont};
        for (FontEntry* e : FontArray)
            if (e && std::find(std::begin(defaults), std::end(defaults), e) == std::end(defaults)) {
                // This comes before the delete because it reads the font and name pointers out of
                // the entry.
                release(e);
                delete e;
            }
        for (FontEntry* e : defaults) {
            release(e);
            *e = FontEntry{};
        }
        FontArray.clear();
        FontCount = 0;
    }

    static void release(FontEntry* e) {
        // Only the font needs a null test, as free accepts null.
        if (e->fs) XFreeFont(display, e->fs);
        std::free(e->name);
        std::free(e->ps_name);
    }

    void start(const char* input, const char* comment, const char* output) {
        initFonts(display, DefaultFonts{{input, comment, output},
                                        {"Helvetica", "Helvetica-Oblique", "Courier"},
                                        {12, 12, 12}});
    }

    // The xname borrows the caller's literal, so it must be neither written nor freed. The family
    // is allocated because install_font gives it back and leaves the pointer null.
    static FontDescriptor descriptor(const char* xname) {
        FontDescriptor fd;
        fd.xname = const_cast<char*>(xname);
        fd.family = static_cast<char*>(std::malloc(8));
        std::strcpy(fd.family, "fixed");
        return fd;
    }

    static inline PrivateXServer server;
    static inline Display* display = nullptr;
};

TEST_F(FontsTest, LoadsTheThreeDefaults) {
    start("variable", "-adobe-courier-medium-o-normal--*-120-*", "fixed");
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(DefaultInputFID, 0);
    EXPECT_EQ(DefaultCommentFID, 1);
    EXPECT_EQ(DefaultOutputFID, 2);
    EXPECT_EQ(FontArray.size(), 32u);
    for (FontEntry* e : {&InputFont, &CommentFont, &OutputFont}) {
        ASSERT_NE(e->fs, nullptr) << e->name;
        EXPECT_EQ(e->line_height, e->fs->ascent + e->fs->descent);
        EXPECT_EQ(e->max_width, e->fs->max_bounds.width);
    }
    EXPECT_TRUE(isFontFixed(OutputFont.fs));
    EXPECT_TRUE(isFontFixed(CommentFont.fs));
    EXPECT_FALSE(isFontFixed(InputFont.fs));
    EXPECT_STREQ(CommentFont.ps_name, "Helvetica-Oblique");
}

TEST_F(FontsTest, MissingDefaultFallsBackToFixedAndSaysSo) {
    start("-nobody-nofont-medium-r-normal--*-120-*", "fixed", "fixed");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "Unable to load font: \"-nobody-nofont-medium-r-normal--*-120-*\"\n"
              "Substituted font: \"fixed\".");
    ASSERT_NE(InputFont.fs, nullptr);
    EXPECT_TRUE(isFontFixed(InputFont.fs));
}

TEST_F(FontsTest, InstalledFontsGrowTheTableAndNeverReplaceADefaultWithFixed) {
    start("variable", "fixed", "fixed");
    FontDescriptor fd = descriptor("-misc-fixed-medium-r-normal--13-*");
    install_font(&fd, 40);
    // 72 is 40 + 32: the table now reaches 32 slots from the requested index on.
    EXPECT_EQ(FontArray.size(), 72u);
    ASSERT_NE(FontArray[40], nullptr);
    EXPECT_NE(FontArray[40]->fs, nullptr);
    EXPECT_EQ(fd.family, nullptr);  // the descriptor's strings are given back

    FontDescriptor missing = descriptor("-nobody-nofont-medium-r-normal--*-120-*");
    install_font(&missing, DefaultInputFID);
    // The slot must still hold the address of the global itself, not of a new entry.
    EXPECT_EQ(FontArray[DefaultInputFID], &InputFont);
    EXPECT_EQ(reports.size(), 1u);  // the substitution was still shown

    FontDescriptor other = descriptor("-nobody-nofont-medium-r-normal--*-120-*");
    install_font(&other, 5);
    ASSERT_NE(FontArray[5], nullptr);  // not a default: "fixed" stands in
    EXPECT_TRUE(isFontFixed(FontArray[5]->fs));
}

TEST_F(FontsTest, MeasuresText) {
    start("variable", "fixed", "fixed");
    // Starting at -1 shows that the 0 expected below was really written by stringWidth.
    int overhang = -1;
    EXPECT_EQ(stringWidth(OutputFont.fs, "abc", 3, &overhang), 3 * OutputFont.max_width);
    EXPECT_EQ(overhang, 0);
    EXPECT_EQ(charWidth('M', OutputFont.fs), OutputFont.max_width);
    EXPECT_GT(charWidth('M', InputFont.fs), charWidth('i', InputFont.fs));
    EXPECT_EQ(stringWidth(InputFont.fs, "", 0, &overhang), 0);
}

}  // namespace

// The X11 device on a private X server whose font path holds the misc and
// 75 dpi fonts: the nine mathematics fonts of the application defaults,
// their metric fall-backs, the equalised heights, the delimiter glyphs and
// the drawing of a stretched brace.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "layout.h"
#include "support/xserver.h"
#include "xdevice.h"
#include "xrender.h"

namespace {

PrivateXServer server;
std::string display_name;
Display* display = nullptr;

XMathSetup setup(const char* fontsize) {
    XMathSetup s = default_math_setup(display);
    s.fontsize = fontsize;
    return s;
}

class XDeviceTest : public ::testing::Test {
protected:
    // The first test's SetUp runs it (start_once).
    static void StartServer() {
        display_name = server.start("640x480x24");
        ASSERT_FALSE(display_name.empty()) << "Xvfb did not start: " << server.failure();
        display = XOpenDisplay(display_name.c_str());
        ASSERT_NE(display, nullptr);
    }
    static void TearDownTestSuite() {
        if (display) XCloseDisplay(display);
        server.stop();
    }
    void SetUp() override {
        static bool started = false;
        start_once(started, StartServer);
        ASSERT_NE(display, nullptr);
    }
};

// First, while no fonts are loaded in this process: the child that ends
// leaves nothing behind.
TEST_F(XDeviceTest, AMissingSmallFontEndsTheProgram) {
    XMathSetup s = setup("medium");
    s.names[2][2] = "-nosuch-font-small";
    // The child talks to the server on a connection of its own.
    EXPECT_EXIT(
        {
            s.display = XOpenDisplay(display_name.c_str());
            xInitFonts(s);
        },
        testing::ExitedWithCode(255), "Unable to load a complete font set\\.");
}

TEST_F(XDeviceTest, FontsLoadWithTheirMetricFallBacks) {
    xInitFonts(setup("medium"));
    EXPECT_EQ(DeviceLCB, &X11_lcb);
    EXPECT_EQ(X11_lcb.minLevel, 0);
    EXPECT_EQ(X11_lcb.curLevel, 1);
    EXPECT_EQ(X11_lcb.contReserve, 30);
    for (int level = 0; level < 3; ++level) {
        for (int font = 0; font < 3; ++font) {
            XFontStruct* fs = xGetFdesc(font, level);
            ASSERT_NE(fs, nullptr);
            const int* f = MathFonts[font][level].facts;
            unsigned long v;
            // These fonts carry none of the properties the metrics prefer.
            ASSERT_FALSE(XGetFontProperty(fs, XInternAtom(display, "MIN_SPACE", False), &v));
            ASSERT_FALSE(XGetFontProperty(fs, XInternAtom(display, "SUPERSCRIPT_X", False), &v));
            ASSERT_FALSE(XGetFontProperty(fs, XInternAtom(display, "UNDERLINE_THICKNESS", False), &v));
            EXPECT_EQ(f[FF_MINSPACE], f[FF_SPACE]);
            EXPECT_GT(f[FF_SPACE], 0);
            if (fs->max_bounds.rbearing <= fs->max_bounds.width) EXPECT_EQ(f[FF_SUPX], 1);
            else EXPECT_GT(f[FF_SUPX], 0);
            EXPECT_GT(f[FF_SUPY], 0);
            EXPECT_EQ(f[FF_SUBX], 0);
            EXPECT_LT(f[FF_SUBY], 0);
            EXPECT_EQ(f[FF_ULPOS], static_cast<int>(0.5 * fs->descent));
            EXPECT_EQ(f[FF_ULTHICK], level == 0 ? 2 : 1);
            // One height and one ascent for the three fonts of a level.
            EXPECT_EQ(f[FF_HEIGHT], MathFonts[0][level].facts[FF_HEIGHT]);
            EXPECT_EQ(f[FF_ASCENT], MathFonts[0][level].facts[FF_ASCENT]);
            EXPECT_EQ(f[FF_HALF], f[FF_HEIGHT] / 2);
            EXPECT_GE(f[FF_HEIGHT], fs->ascent + fs->descent);
        }
    }
    EXPECT_GT(MathFonts[0][0].facts[FF_HEIGHT], MathFonts[0][1].facts[FF_HEIGHT]);
    EXPECT_GT(MathFonts[0][1].facts[FF_HEIGHT], MathFonts[0][2].facts[FF_HEIGHT]);
}

TEST_F(XDeviceTest, DelimiterGlyphsAreBuiltAtEveryLevel) {
    xInitFonts(setup("medium"));
    const std::uint32_t types[] = {XN_TALL_LPAREN, XN_TALL_RPAREN, XN_TALL_LBRACKET, XN_TALL_RBRACKET,
                                   XN_TALL_LBRACE, XN_TALL_RBRACE, XN_INTEGRAL};
    for (int level = 0; level < 3; ++level) {
        for (std::uint32_t t : types) {
            const VGlyphLevel* g = xGlyph(t, level);
            ASSERT_NE(g, nullptr);
            EXPECT_TRUE(g->usable) << t << " " << level;
            EXPECT_GT(g->width, 0);
            EXPECT_LE(g->width, 32);
            EXPECT_GT(g->stem_width, 0) << t << " " << level;
            const bool brace = t == XN_TALL_LBRACE || t == XN_TALL_RBRACE;
            EXPECT_EQ(g->min_height, g->top_height + g->bottom_height + (brace ? g->middle_height : 0));
            EXPECT_EQ(X11_lcb.minNoteHeight(t, level), g->min_height);
            // A notation box of the glyph is as wide as the glyph.
            EXPECT_EQ(X11_lcb.getNotationBox(t, level)->width, g->width);
        }
    }
}

TEST_F(XDeviceTest, PieceTrimmingAndStemAlignment) {
    struct Case {
        std::vector<std::uint32_t> rows;
        bool from_top;
        int kept;
    };
    const Case cases[] = {
        {{0x0F, 0x06, 0x06, 0x06}, false, 2},  // a top piece ending in its stem
        {{0x0F, 0x06}, false, 2},
        {{0x06, 0x06, 0x06, 0x0F}, true, 2},   // a bottom piece starting with its stem
        {{0x06, 0x06}, true, 1},
        {{0x01}, false, 1},
        {{}, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimmedRows(c.rows.data(), static_cast<int>(c.rows.size()), c.from_top), c.kept);
    EXPECT_EQ(stemOffset(0x06, 0x06), 0);
    EXPECT_EQ(stemOffset(0x06, 0x18), 2);
    EXPECT_EQ(stemOffset(0x18, 0x06), -2);
    EXPECT_EQ(stemOffset(0x06, 0x05), 0);  // no shift lines them up
}

// The rows of a brace drawn at height h, each as its set columns.
std::vector<std::uint32_t> braceRows(int h) {
    const VGlyphLevel* g = xGlyph(XN_TALL_LBRACE, 1);
    Pixmap pm = XCreatePixmap(display, DefaultRootWindow(display), 32, static_cast<unsigned>(h), 1);
    XGCValues v;
    v.foreground = 0;
    v.background = 0;
    GC gc = XCreateGC(display, pm, GCForeground | GCBackground, &v);
    XFillRectangle(display, pm, gc, 0, 0, 32, static_cast<unsigned>(h));
    XSetForeground(display, gc, 1);
    RenderGC = gc;
    render_VSymbol(XN_TALL_LBRACE, pm, 0, 0, 1, h);
    XImage* img = XGetImage(display, pm, 0, 0, 32, static_cast<unsigned>(h), 1, XYPixmap);
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < g->width; ++x)
            if (XGetPixel(img, x, y) & 1) rows[static_cast<std::size_t>(y)] |= std::uint32_t{1} << x;
    XDestroyImage(img);
    XFreeGC(display, gc);
    XFreePixmap(display, pm);
    RenderGC = nullptr;
    return rows;
}

TEST_F(XDeviceTest, ABraceStretchesItsStemAroundTheMiddlePiece) {
    xInitFonts(setup("medium"));
    const VGlyphLevel* g = xGlyph(XN_TALL_LBRACE, 1);
    const int m = g->min_height;
    // Gaps 4, 5, 6: the stems above the middle piece take 2, 2, 3 rows and
    // those below 2, 3, 3; an odd gap puts the extra row below.
    const std::vector<std::uint32_t> r4 = braceRows(m + 4), r5 = braceRows(m + 5), r6 = braceRows(m + 6);
    const int above4 = g->top_height + 2 + g->middle_height;
    for (int y = 0; y < above4; ++y) EXPECT_EQ(r4[y], r5[y]) << y;
    // Below the middle piece both end the same way, r5 one row lower.
    for (int y = above4; y < m + 4; ++y) EXPECT_EQ(r4[y], r5[y + 1]) << y;
    // From gap 5 to 6 the row is added above the middle piece.
    for (int y = 0; y < g->top_height + 2; ++y) EXPECT_EQ(r5[y], r6[y]) << y;
    for (int y = g->top_height + 2; y < m + 5; ++y) EXPECT_EQ(r5[y], r6[y + 1]) << y;
    // Ink reaches the top and the bottom row.
    EXPECT_NE(r5.front(), 0u);
    EXPECT_NE(r5.back(), 0u);
}

TEST_F(XDeviceTest, AMissingLargeFontLeavesMediumTheLargestLevel) {
    XMathSetup s = setup("large");
    s.names[0][0] = "-nosuch-font-large";
    testing::internal::CaptureStderr();
    xInitFonts(s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Failure loading font \"-nosuch-font-large\"\n");
    EXPECT_EQ(X11_lcb.minLevel, 1);
    EXPECT_EQ(X11_lcb.curLevel, 1);
    // Layouts never ask for the missing level: the label leaves start at
    // the smallest usable level number.
    EXPECT_NE(xGetFdesc(0, 1), nullptr);
}


// A font whose delimiter pieces are 40 pixels wide, in a font directory of
// its own added to the server's path for one test.
class WideFont {
public:
    static constexpr const char* kName = "-misc-widepieces-medium-r-normal--10-100-75-75-c-400-adobe-fontspecific";
    WideFont() {
        char tmpl[] = "/tmp/xdevice_fontsXXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        dir_ = tmpl;
        std::FILE* f = std::fopen((dir_ + "/wide.bdf").c_str(), "w");
        if (f == nullptr) return;
        const int codes[] = {0x20, 0xE6, 0xE8, 0xE9, 0xEB, 0xEC, 0xED, 0xEE, 0xF3,
                             0xF5, 0xF6, 0xF8, 0xF9, 0xFB, 0xFC, 0xFD, 0xFE};
        std::fprintf(f, "STARTFONT 2.1\nFONT %s\nSIZE 10 75 75\nFONTBOUNDINGBOX 40 10 0 -2\n"
                        "STARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 2\nENDPROPERTIES\nCHARS %zu\n",
                     kName, sizeof codes / sizeof *codes);
        for (int c : codes) {
            std::fprintf(f, "STARTCHAR c%02X\nENCODING %d\nSWIDTH 1000 0\nDWIDTH 40 0\nBBX 40 10 0 -2\nBITMAP\n", c, c);
            for (int row = 0; row < 10; ++row) std::fprintf(f, "%s\n", c == 0x20 ? "0000000000" : "FFFFFFFFFF");
            std::fprintf(f, "ENDCHAR\n");
        }
        std::fprintf(f, "ENDFONT\n");
        std::fclose(f);
        f = std::fopen((dir_ + "/fonts.dir").c_str(), "w");
        if (f == nullptr) return;
        std::fprintf(f, "1\nwide.bdf %s\n", kName);
        std::fclose(f);
        int n = 0;
        char** old = XGetFontPath(display, &n);
        std::vector<char*> path(old, old + n);
        saved_.assign(old, old + n);
        path.push_back(dir_.data());
        XSetFontPath(display, path.data(), static_cast<int>(path.size()));
        XFreeFontPath(old);
        XSync(display, False);
        ok_ = true;
    }
    ~WideFont() {
        if (ok_) {
            std::vector<char*> path;
            for (std::string& p : saved_) path.push_back(p.data());
            XSetFontPath(display, path.data(), static_cast<int>(path.size()));
            XSync(display, False);
        }
        if (!dir_.empty()) {
            unlink((dir_ + "/wide.bdf").c_str());
            unlink((dir_ + "/fonts.dir").c_str());
            rmdir(dir_.c_str());
        }
    }
    WideFont(const WideFont&) = delete;
    WideFont& operator=(const WideFont&) = delete;
    bool ok() const { return ok_; }

private:
    std::string dir_;
    std::vector<std::string> saved_;
    bool ok_ = false;
};

TEST_F(XDeviceTest, GlyphPiecesTooWideMakeTheirLevelUnusable) {
    WideFont wide;
    ASSERT_TRUE(wide.ok());
    XMathSetup s = setup("large");
    s.names[MF_SYMBOL][0] = WideFont::kName;
    testing::internal::CaptureStderr();
    xInitFonts(s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "character image exceeds 32 bits\n");
    // The large level is given up, not the program: "large" lays out as
    // medium, whose glyphs are whole.
    EXPECT_EQ(X11_lcb.minLevel, 1);
    EXPECT_EQ(X11_lcb.curLevel, 1);
    EXPECT_TRUE(xGlyph(XN_TALL_LPAREN, 1)->usable);
    EXPECT_FALSE(xGlyph(XN_TALL_LPAREN, 0)->usable);
}

TEST_F(XDeviceTest, MeasuredTextAlignsOnTheHalfHeight) {
    xInitFonts(setup("medium"));
    XppBox* b = allocBox(XN_LITERAL, 1);
    X11_lcb.measureString("f", MF_VARIABLE, 1, b);
    EXPECT_EQ(b->baseline, MathFonts[1][1].facts[FF_HALF]);
    EXPECT_GE(b->height, MathFonts[1][1].facts[FF_HEIGHT]);
    XppBox* wide = allocBox(XN_LITERAL, 1);
    X11_lcb.measureString("ff", MF_VARIABLE, 1, wide);
    EXPECT_GT(wide->width, b->width);
    // Character widths agree with the measured string of equal advance.
    XppBox* digits = allocBox(XN_LITERAL, 1);
    X11_lcb.measureString("0000000000", MF_NORMAL, 1, digits);
    EXPECT_EQ(digits->width, 10 * X11_lcb.mathCharWidth('0', MF_NORMAL, 1));
}

}  // namespace

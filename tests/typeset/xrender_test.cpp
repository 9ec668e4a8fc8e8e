// The X11 renderer on a private X server (misc and 75 dpi fonts, the
// default mathematics fonts at the medium size): typeset results are laid
// out, broken for a width and drawn line by line into bitmaps, as the output
// regions draw them, and the ink is read back.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "layout.h"
#include "print/printer_fixture.h"
#include "support/xserver.h"
#include "xdevice.h"
#include "xrender.h"

namespace {

using namespace printtest;

PrivateXServer server;
Display* display = nullptr;

// A 1-bit picture read back from the server.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> ink;
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] != 0;
    }
    bool anyIn(int x, int y, int w, int h) const {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (at(i, j)) return true;
        return false;
    }
};

// Runs draw(pixmap) into a cleared bitmap of w x h with RenderGC drawing ink.
template <class F>
Bitmap drawn(int w, int h, F draw) {
    Pixmap pm = XCreatePixmap(display, DefaultRootWindow(display), static_cast<unsigned>(w),
                              static_cast<unsigned>(h), 1);
    XGCValues v;
    v.foreground = 0;
    v.background = 0;
    GC gc = XCreateGC(display, pm, GCForeground | GCBackground, &v);
    XFillRectangle(display, pm, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSetForeground(display, gc, 1);
    RenderGC = gc;
    RenderFG = 1;
    RenderBG = 0;
    RenderOp = 0;
    HighLightOn = 0;
    RenderRightX = X11_lcb.availWidth;
    draw(pm);
    XImage* img = XGetImage(display, pm, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 1, XYPixmap);
    Bitmap b;
    b.width = w;
    b.height = h;
    b.ink.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                (XGetPixel(img, x, y) & 1) != 0;
    XDestroyImage(img);
    XFreeGC(display, gc);
    XFreePixmap(display, pm);
    RenderGC = nullptr;
    return b;
}

// Line n of a broken layout, drawn at the left edge of its own bitmap with
// the renderer state an output region sets for it.
Bitmap lineBitmap(const XppResult* r, int n) {
    const LineBlock* l = r->lines[n];
    return drawn(l->maxx - l->minx, l->height, [&](Drawable d) {
        MinX = std::int64_t{l->rootx} + l->minx;
        MaxX = std::int64_t{l->rootx} + l->maxx;
        RenderOfsX = MinX;
        xRenderExpr(l->root, d, l->rootx, l->rooty - l->miny);
    });
}

// The leaves (names and numbers) and tall brackets of the tree below box b
// at (x, y), with their positions in tree coordinates.
struct Leaf {
    std::int64_t x;
    int y;
    const XppBox* box;
};
bool bracket(const XppBox* b) { return b->type >= XN_TALL_LPAREN && b->type <= XN_INTEGRAL; }
void leaves(XppBox* b, std::int64_t x, int y, std::vector<Leaf>& out) {
    if (b == nullptr) return;
    if (leafKind(b->type) || (noteKind(b->type) && bracket(b))) {
        out.push_back({x, y, b});
        return;
    }
    if (noteKind(b->type)) return;
    const XppIBox* ib = ibox(b);
    for (int i = 0; i < ib->nnotes; ++i) leaves(ib->notes[i].box, x + ib->notes[i].x, y + ib->notes[i].y, out);
    for (int i = 0; i < ib->nops; ++i) leaves(ib->ops[i].box, x + ib->ops[i].x, y + ib->ops[i].y, out);
}
std::string label(const XppBox* b) {
    return leafKind(b->type) ? "\"" + std::string(lbox(b)->text) + "\"" : "bracket " + std::to_string(b->type);
}

// The pieces that draw ink (leaves and notations) of the tree below box b
// at (x, y).
void pieces(XppBox* b, std::int64_t x, int y, std::vector<Leaf>& out) {
    if (b == nullptr) return;
    if (leafKind(b->type) || (b->level & XB_LITERAL) || noteKind(b->type)) {
        out.push_back({x, y, b});
        return;
    }
    const XppIBox* ib = ibox(b);
    for (int i = 0; i < ib->nnotes; ++i) pieces(ib->notes[i].box, x + ib->notes[i].x, y + ib->notes[i].y, out);
    for (int i = 0; i < ib->nops; ++i) pieces(ib->ops[i].box, x + ib->ops[i].x, y + ib->ops[i].y, out);
}

class XRenderTest : public PrinterTest {
protected:
    Area area{};
    std::vector<XppResult*> results;

    static void StartServer() {
        const std::string name = server.start("640x480x24");
        ASSERT_FALSE(name.empty()) << "Xvfb did not start: " << server.failure();
        display = XOpenDisplay(name.c_str());
        ASSERT_NE(display, nullptr);
        xInitFonts(default_math_setup(display));
    }
    static void TearDownTestSuite() {
        if (display) XCloseDisplay(display);
        server.stop();
    }
    void SetUp() override {
        static bool started = false;
        start_once(started, StartServer);
        ASSERT_NE(display, nullptr);
        PrinterTest::SetUp();
        initarea(&area, 0, "TEST");
        CurrentArea = &area;
        DeviceLCB = &X11_lcb;
        X11_lcb.curLevel = 1;
    }
    void TearDown() override {
        for (XppResult* r : results) std::free(r);
        CurrentArea = nullptr;
        freearea(&area);
        PrinterTest::TearDown();
    }
    // The layout of d broken for an output width of w pixels.
    XppResult* Broken(DAG d, int w) {
        X11_lcb.availWidth = w;
        setMaxBoxWidth(&X11_lcb);
        XppResult* r = xpp_layout(0, d);
        if (r != nullptr) {
            results.push_back(r);
            line_break(r);
        }
        return r;
    }
};

DAG NodeOf(Word type, const std::vector<const Word*>& fields) {
    DAG n = Newl2(static_cast<Word>(fields.size() + 1), type);
    Word i = 1;
    for (const Word* f : fields) setfld(n, i++, f);
    return n;
}

// A sum of one-letter names, each with coefficient 1.
DAG NameSum(const std::string& names) {
    std::vector<const Word*> f;
    for (char c : names) {
        f.push_back(Nm(std::string(1, c)));
        f.push_back(I(1));
    }
    return NodeOf(SUM, f);
}

// (...((x + 1)^2 + 1)^2 ... + 1), n powers deep.
DAG Nest(int n) {
    DAG d = Sum({Nm("x"), I(1), I(1), I(1)});
    for (int i = 0; i < n; ++i) d = Sum({Pow(d, I(2)), I(1), I(1), I(1)});
    return d;
}

// (...((x)^2)^2 ...)^2, n powers deep.
DAG Tower(int n) {
    DAG d = Nm("x");
    for (int i = 0; i < n; ++i) d = Pow(d, I(2));
    return d;
}

// A broken line draws every name and number that lies wholly inside its
// window, wherever the line starts in a row of terms.
TEST_F(XRenderTest, EveryLineDrawsTheLeavesInsideItsWindow) {
    struct Case {
        const char* what;
        DAG expr;
        int width;
    };
    const Case cases[] = {
        {"a sum of 23 names", NameSum("abcdefghijklmnopqrstuvw"), 270},
        {"a sum of 23 names, wide", NameSum("abcdefghijklmnopqrstuvw"), 600},
        {"powers of sums 20 deep", Nest(20), 880},
        {"powers of powers 40 deep", Tower(40), 681},
        {"a call of long names", Fn(Nm("f"), {Nm("aaaaaaaaaa"), Nm("bbbbbbbbbbb"), Nm("ccccccccccc"),
                                              Nm("ddddddddddd"), Nm("eeeeeeeeee")}), 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XppResult* r = Broken(c.expr, c.width);
        ASSERT_NE(r, nullptr);
        ASSERT_GT(r->nlines, 1);
        // Every leaf shows whole on some line.
        std::vector<Leaf> all;
        leaves(r->root->box, r->root->x, r->root->y, all);
        std::set<std::tuple<std::int64_t, int, const XppBox*>> shown;
        for (int n = 0; n < r->nlines; ++n) {
            const LineBlock* l = r->lines[n];
            const Bitmap b = lineBitmap(r, n);
            std::vector<Leaf> ls;
            leaves(l->root->box, l->rootx, l->rooty, ls);
            const std::int64_t minx = std::int64_t{l->rootx} + l->minx, maxx = std::int64_t{l->rootx} + l->maxx;
            for (const Leaf& f : ls) {
                if (f.x < minx || f.x + f.box->width > maxx) continue;
                shown.insert({f.x, f.y, f.box});
                EXPECT_TRUE(b.anyIn(static_cast<int>(f.x - minx), f.y - l->miny, f.box->width, f.box->height))
                    << "line " << n << ": " << label(f.box) << " at " << f.x << " has no ink";
            }
        }
        for (const Leaf& f : all)
            EXPECT_EQ(shown.count({f.x, f.y, f.box}), 1u) << label(f.box) << " at " << f.x;
    }
}

// Drawing a whole result leaves every piece's ink in place: no sign, bar,
// bracket or text wipes out a neighbour it comes close to (a bound over a
// sum sign, an exponent beside a bracket).
TEST_F(XRenderTest, NoPieceWipesOutTheInkOfAnother) {
    const DAG f = Fn(Nm("f"), {Nm("x")});
    struct Case {
        const char* what;
        DAG expr;
    };
    const Case cases[] = {
        {"sum with limits", Fn(Nm("sum"), {Node(TABLEREF, {Nm("a"), Seq({Nm("k")})}),
                                           Node(EQUATION, {Nm("k"), Node(RANGE, {I(1), Nm("n")})})})},
        {"product with limits", Fn(Nm("product"), {Nm("k"), Node(EQUATION, {Nm("k"), Node(RANGE, {I(1), Nm("n")})})})},
        {"integral with limits", Fn(Nm("int"), {f, Node(EQUATION, {Nm("x"), Node(RANGE, {I(0), I(1)})})})},
        {"power tower", Pow(Nm("x"), Pow(Nm("y"), Pow(Nm("z"), Nm("w"))))},
        {"fraction", Prod({Sum({Nm("a"), I(1), Nm("b"), I(1)}), I(1), Sum({Nm("c"), I(1), Nm("d"), I(-1)}), I(-1)})},
        {"matrix", Fn(Nm("MATRIX"), {Node(LIST, {Seq({Node(LIST, {Seq({Rat(1, 2), I(2)})}),
                                                      Node(LIST, {Seq({I(3), Pow(Nm("y"), I(2))})})})})})},
    };
    for (int level = 0; level < 3; ++level)
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at level " + std::to_string(level));
        X11_lcb.curLevel = level;
        XppResult* r = Broken(c.expr, 600);
        ASSERT_NE(r, nullptr);
        XppBox* root = r->root->box;
        const int w = root->width + 16, h = root->height + 8;
        auto draw = [&](XppBox* b, std::int64_t x, int y) {
            return drawn(w, h, [&](Drawable d) {
                MinX = 0;
                MaxX = w;
                RenderOfsX = 0;
                render_expr(b, d, x, y);
            });
        };
        const Bitmap whole = draw(root, 0, 0);
        std::vector<Leaf> ps;
        pieces(root, 0, 0, ps);
        ASSERT_GT(ps.size(), 3u);
        int lost = 0, inked = 0;
        for (const Leaf& p : ps) {
            const Bitmap alone = draw(const_cast<XppBox*>(p.box), p.x, p.y);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (alone.at(x, y)) {
                        ++inked;
                        if (!whole.at(x, y)) ++lost;
                    }
        }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(lost, 0) << "pixels of pieces missing from the whole picture";
    }
}

// Lines of a long number split for the window keep all their ink, the
// continuation mark included, inside the window's width, at every size and
// at widths a few pixels apart.
TEST_F(XRenderTest, SplitLinesKeepTheirInkInsideTheWidth) {
    std::string digits;
    for (int i = 0; i < 100; ++i) digits += static_cast<char>('0' + i % 10);
    std::vector<std::string> outside;
    for (int level = 0; level < 3; ++level) {
        X11_lcb.curLevel = level;
        for (int width = 260; width <= 521; width += 9) {
            XppResult* r = Broken(Int(digits), width);
            ASSERT_NE(r, nullptr);
            ASSERT_GT(r->nlines, 1);
            for (int n = 0; n < r->nlines; ++n) {
                const LineBlock* l = r->lines[n];
                const Bitmap b = drawn(width + 40, l->height, [&](Drawable d) {
                    MinX = std::int64_t{l->rootx} + l->minx;
                    MaxX = std::int64_t{l->rootx} + l->maxx;
                    RenderOfsX = MinX - l->indent;
                    xRenderExpr(l->root, d, l->rootx, l->rooty - l->miny);
                });
                if (b.anyIn(width, 0, 40, l->height))
                    outside.push_back("level " + std::to_string(level) + " width " + std::to_string(width) +
                                      " line " + std::to_string(n));
                // The mark is there on every line but the last.
                EXPECT_EQ(b.anyIn(l->indent + l->width + 1, 0, width - l->indent - l->width - 1, l->height),
                          n + 1 < r->nlines)
                    << "level " << level << " width " << width << " line " << n;
            }
        }
    }
    std::string all;
    for (const std::string& o : outside) all += o + "\n";
    EXPECT_TRUE(outside.empty()) << outside.size() << " lines reach past the width:\n" << all;
}

}  // namespace

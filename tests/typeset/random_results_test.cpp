// Seeded random results through the typesetter, checked by outside tools:
// every kind of expression the layouts handle, nested and shared at random,
// deep and wide, laid out at several font sizes and widths.  For each
// result the box tree is sound (children inside their parents, no two
// children of a row on top of each other, lines one below the other), the
// EPS file renders in Ghostscript without error with its ink inside the
// declared box, the same input gives the same bytes twice, and the LaTeX of
// every result compiles in batch mode.
//
// RANDOM_RESULTS=first:count runs other seeds (the suite runs a few);
// RANDOM_RESULTS_DIR keeps the files there instead of a scratch folder;
// RANDOM_RESULTS_SHOW prints each result's one-line form first.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ink_box.h"
#include "latex.h"
#include "layout.h"
#include "print/printer_fixture.h"
#include "psdevice.h"
#include "settings.h"
#include "support/command_output.h"
#include "wsservices.h"

namespace {

using namespace printtest;
using testsupport::ink_box;
using testsupport::run;
using testsupport::slurp;

// A small deterministic generator (the same numbers with every library).
struct Rng {
    std::uint64_t s;
    explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x1234567) {}
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // A number from lo to hi other than 0.
    int nonzero(int lo, int hi) {
        const int v = lo + below(hi - lo + 1);
        return v != 0 ? v : 1;
    }
};

DAG SeqOf(const std::vector<DAG>& v) {
    DAG s = Newl2(static_cast<Word>(v.size() + 1), EXPSEQ);
    for (std::size_t i = 0; i < v.size(); ++i) setfld(s, static_cast<Word>(i + 1), v[i]);
    return s;
}
DAG FnOf(const std::string& name, const std::vector<DAG>& args) { return Node(FUNCTION, {Nm(name), SeqOf(args)}); }

// Random results.  Sub-results already made are reused now and then, so the
// DAG shares nodes the way the kernel's results do.
struct Gen {
    Rng r;
    std::vector<DAG> made;
    explicit Gen(std::uint64_t seed) : r(seed) {}

    std::string name() {
        static const char* const common[] = {"x", "y", "z", "n", "k", "f", "alpha", "beta", "abc", "x1", "f"};
        switch (r.below(8)) {
        case 0: {
            // Odd characters: TeX's and PostScript's specials, blanks.
            static const char odd[] = "_^#$%&{}~\\ ()<>[]/'\"`!@";
            std::string s;
            for (int i = r.below(6) + 1; i > 0; --i) s += odd[r.below(int(sizeof odd) - 1)];
            return s;
        }
        case 1: {
            // Latin-1 letters among ASCII ones.
            std::string s;
            for (int i = r.below(5) + 1; i > 0; --i) s += r.chance(50) ? char(0xC0 + r.below(64)) : char('a' + r.below(26));
            return s;
        }
        case 2:
            return r.chance(20) ? "" : std::string(1 + r.below(r.chance(10) ? 200 : 12), char('a' + r.below(26)));
        default:
            return common[r.below(int(sizeof common / sizeof *common))];
        }
    }
    DAG integer() {
        if (r.chance(70)) return I(r.below(2001) - 1000);
        std::string d(1 + r.below(r.chance(20) ? 400 : 30), '0');
        for (char& c : d) c = char('0' + r.below(10));
        d[0] = char('1' + r.below(9));
        return Int(r.chance(30) ? "-" + d : d);
    }
    DAG leaf() {
        switch (r.below(10)) {
        case 0: case 1: return integer();
        case 2: return Rat(r.nonzero(-20, 20), 2 + r.below(30));
        case 3: {
            std::string m = std::to_string(r.below(2000000) - 1000000);
            return Flt(m == "0" ? "7" : m, r.below(61) - 30);
        }
        case 4: return r.chance(50) ? Raw(PARAM, r.below(5) - 1) : Raw(LOCAL, r.below(4) + 1);
        default: return Nm(name());
        }
    }
    DAG range(int d) { return Node(RANGE, {expr(d), expr(d)}); }
    DAG eq(const std::string& var, int d) {
        return Node(EQUATION, {Nm(var), r.chance(70) ? range(d) : expr(d)});
    }
    std::vector<DAG> args(int d, int most) {
        std::vector<DAG> v;
        for (int i = r.below(most + 1); i > 0; --i) v.push_back(expr(d));
        return v;
    }
    DAG listOf(const std::vector<DAG>& v) { return Node(LIST, {SeqOf(v)}); }
    DAG matrix(int d) {
        const int rows = 1 + r.below(r.chance(10) ? 12 : 4), cols = 1 + r.below(r.chance(10) ? 12 : 4);
        std::vector<DAG> rv;
        for (int i = 0; i < rows; ++i) {
            std::vector<DAG> row;
            for (int j = 0; j < cols; ++j) row.push_back(r.chance(50) ? integer() : expr(d));
            rv.push_back(listOf(row));
        }
        return listOf(rv);
    }
    DAG special(int d) {
        const std::string v = r.chance(80) ? std::string(1, char('i' + r.below(4))) : name();
        switch (r.below(20)) {
        case 0: return FnOf(r.chance(50) ? "int" : "Int", {expr(d), r.chance(50) ? Nm(v) : eq(v, d)});
        case 1: return FnOf(r.chance(50) ? "sum" : "Product", {expr(d), r.chance(30) ? Nm(v) : eq(v, d)});
        case 2: {
            std::vector<DAG> a{expr(d)};
            for (int i = r.below(4) + 1; i > 0; --i) a.push_back(Nm(r.chance(70) ? "x" : "y"));
            return FnOf(r.chance(50) ? "diff" : "Diff", a);
        }
        case 3: {
            std::vector<DAG> a{expr(d), Node(EQUATION, {Nm(v), expr(d)})};
            if (r.chance(50)) a.push_back(Nm(r.chance(50) ? (r.chance(50) ? "left" : "right") : name()));
            return FnOf(r.chance(50) ? "limit" : "Limit", a);
        }
        case 4: return FnOf("exp", {r.chance(20) ? I(1) : expr(d)});
        case 5: return FnOf("abs", {expr(d)});
        case 6: return FnOf("factorial", {expr(d)});
        case 7: return FnOf("@@", {expr(d), expr(d)});
        case 8: return FnOf("@", args(d, 4));
        case 9: {
            static const char* const ops[] = {"mod", "union", "intersect", "&plus", "$", "&x"};
            return FnOf(ops[r.below(6)], args(d, 2));
        }
        case 10: return FnOf("MATRIX", {matrix(d)});
        case 11: return FnOf("VECTOR", {listOf(args(d, 6))});
        case 12: {
            std::vector<DAG> entries;
            for (int i = r.below(5); i > 0; --i) entries.push_back(Node(EQUATION, {expr(d), expr(d)}));
            std::vector<DAG> a;
            if (r.chance(50)) a.push_back(Nm(r.chance(50) ? "symmetric" : name()));
            a.push_back(listOf(entries));
            return FnOf("TABLE", a);
        }
        case 13: {
            std::vector<DAG> bounds, entries;
            for (int i = r.below(3) + 1; i > 0; --i) bounds.push_back(Node(RANGE, {I(r.below(5) - 2), I(r.below(9))}));
            for (int i = r.below(5); i > 0; --i) entries.push_back(Node(EQUATION, {Seq({I(r.below(4))}), expr(d)}));
            std::vector<DAG> a;
            if (r.chance(30)) a.push_back(Nm("sparse"));
            a.push_back(listOf(bounds));
            a.push_back(listOf(entries));
            return FnOf("ARRAY", a);
        }
        default: {
            std::vector<DAG> a = args(d, 3);
            return Node(FUNCTION, {r.chance(80) ? Nm(name()) : expr(d), SeqOf(a)});
        }
        }
    }
    DAG series(int d) {
        const int n = 1 + r.below(5);
        const bool order = r.chance(60);
        DAG s = Newl2(static_cast<Word>(2 + 2 * n), SERIES);
        setfld(s, 1, Nm(r.chance(80) ? "x" : name()));
        int e = r.below(3) - 1;
        for (int k = 0; k < n; ++k) {
            const bool last = k == n - 1;
            setfld(s, static_cast<Word>(2 + 2 * k), last && order ? FnOf("O", {I(1)}) : r.chance(60) ? integer() : expr(d));
            e += 1 + r.below(3);
            s[3 + 2 * k] = static_cast<Word>(e);
        }
        return s;
    }
    DAG composite(int d) {
        switch (r.below(22)) {
        case 0: case 1: {
            const int n = 1 + r.below(r.chance(10) ? 40 : 5);
            DAG s = Newl2(static_cast<Word>(2 * n + 1), SUM);
            for (int i = 0; i < n; ++i) {
                setfld(s, static_cast<Word>(2 * i + 1), expr(d));
                setfld(s, static_cast<Word>(2 * i + 2), r.chance(50) ? I(1) : r.chance(70) ? integer() : Rat(r.nonzero(-4, 4), 3));
            }
            return s;
        }
        case 2: case 3: {
            const int n = 1 + r.below(4);
            DAG p = Newl2(static_cast<Word>(2 * n + 1), PROD);
            for (int i = 0; i < n; ++i) {
                setfld(p, static_cast<Word>(2 * i + 1), expr(d));
                DAG e;
                switch (r.below(6)) {
                case 0: e = Rat(1, 2); break;
                case 1: e = Rat(-1, 2); break;
                case 2: e = Nm(name()); break;
                case 3: e = Flt("15", -1); break;
                default: e = I(r.nonzero(-3, 3));
                }
                setfld(p, static_cast<Word>(2 * i + 2), e);
            }
            return p;
        }
        case 4: return Pow(expr(d), r.chance(50) ? expr(d) : Rat(r.nonzero(-2, 2), 2 + r.below(3)));
        case 5: case 6: case 7: case 8: return special(d);
        case 9: {
            static const Word rel[] = {EQUATION, INEQUAT, LESSEQ, LESSTHAN, AND, OR, CATENATE, ASSIGN, RANGE};
            return Node(rel[r.below(9)], {expr(d), expr(d)});
        }
        case 10: return Node(NOT, {expr(d)});
        case 11: {
            std::vector<DAG> v = args(d, r.chance(10) ? 60 : 5);
            return Node(r.chance(50) ? LIST : SET, {SeqOf(v)});
        }
        case 12: return SeqOf(args(d, 4));
        case 13: return Node(TABLEREF, {r.chance(80) ? Nm(name()) : expr(d), SeqOf(args(d, 3))});
        case 14: return Node(UNEVAL, {expr(d)});
        case 15: return series(d);
        case 16: return Newl2(1, TABLE);
        default: return special(d);
        }
    }
    DAG expr(int d) {
        if (!made.empty() && r.chance(8)) return made[r.below(int(made.size()))];
        DAG e = d <= 0 || r.chance(35) ? leaf() : composite(d - 1);
        made.push_back(e);
        return e;
    }

    // A chain nested near or past the nesting limit.
    DAG deep() {
        const int depth = 2900 + r.below(300);
        const int kind = r.below(7);
        DAG e = Nm("x");
        for (int i = 0; i < depth; ++i) {
            switch (kind) {
            case 0: e = Pow(e, i % 2 ? Nm("y") : I(2)); break;
            case 1: e = FnOf("f", {e}); break;
            case 2: e = Node(LIST, {Seq({e})}); break;
            case 3: e = FnOf("sum", {Nm("a"), Node(EQUATION, {Nm("k"), Node(RANGE, {I(1), e})})}); break;
            case 4: e = Sum({e, I(1), Nm("y"), I(-1)}); break;
            case 5: e = Prod({e, I(1), Nm("y"), I(-1)}); break;
            default: e = FnOf("int", {e, Nm("x")}); break;
            }
        }
        return e;
    }
    // A result far wider than any line.
    DAG wide() {
        const int n = 100 + r.below(300);
        std::vector<DAG> v;
        for (int i = 0; i < n; ++i) v.push_back(r.chance(50) ? Nm(name()) : expr(1));
        switch (r.below(3)) {
        case 0: {
            DAG s = Newl2(static_cast<Word>(2 * n + 1), SUM);
            for (int i = 0; i < n; ++i) {
                setfld(s, static_cast<Word>(2 * i + 1), v[std::size_t(i)]);
                setfld(s, static_cast<Word>(2 * i + 2), I(r.nonzero(-2, 2)));
            }
            return s;
        }
        case 1: return listOf(v);
        default: return FnOf("f", v);
        }
    }
    static bool isDeep(int which) { return which % 13 == 5; }
    DAG result(int which) {
        if (isDeep(which)) return deep();
        if (which % 11 == 3) return wide();
        return expr(2 + r.below(4));
    }
};

// What went wrong, each kind of fault once (its first example and how
// often it was met): a kind is the message without its numbers.
struct Problems {
    std::vector<std::string> list;
    std::map<std::string, int> kinds;
    void add(const std::string& s) {
        std::string kind;
        for (char c : s.substr(s.find(':') == std::string::npos ? 0 : s.find(':'))) {
            if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
                if (kind.empty() || kind.back() != '#') kind += '#';
            } else {
                kind += c;
            }
        }
        if (kinds[kind]++ == 0) list.push_back(s);
    }
};

// The box tree of a layout: sizes are sound, every child lies inside its
// parent and no two children of one box cover each other (a child may touch
// its neighbour; the overbar of a radical is drawn by its sign).
void check_tree(const PDBox* root, Problems& p, const std::string& what) {
    std::set<const XppBox*> seen;
    std::vector<const XppBox*> todo{root->box};
    while (!todo.empty()) {
        const XppBox* b = todo.back();
        todo.pop_back();
        if (b == nullptr || !seen.insert(b).second) continue;
        if (b->width < 0 || b->height < 0)
            p.add(what + ": box of type " + std::to_string(b->type) + " has size " + std::to_string(b->width) + "x" +
                  std::to_string(b->height));
        if (leafKind(b->type) || noteKind(b->type)) continue;
        const XppIBox* ib = ibox(b);
        struct Child {
            const PDBox* pd;
            bool note;
        };
        std::vector<Child> kids;
        for (int i = 0; i < ib->nops; ++i) kids.push_back({&ib->ops[i], false});
        for (int i = 0; i < ib->nnotes; ++i) kids.push_back({&ib->notes[i], true});
        for (const Child& k : kids) {
            const XppBox* c = k.pd->box;
            if (c == nullptr) continue;
            todo.push_back(c);
            // Label blocks, tables, arrays and matrices of bracketed rows are
            // rows that the line breaker takes apart: each part goes on a
            // line of its own, below the first part the box measures.
            if (b->type == XK_LABELS || b->type == XK_TABLE || b->type == XK_ARRAY ||
                (b->type == XK_MATRIX && (b->level & XB_MULTILINE)))
                continue;
            if (k.pd->x < 0 || k.pd->y < 0 || std::int64_t{k.pd->x} + c->width > b->width ||
                std::int64_t{k.pd->y} + c->height > b->height)
                p.add(what + ": child " + std::to_string(c->type) + " at " + std::to_string(k.pd->x) + "," +
                      std::to_string(k.pd->y) + " size " + std::to_string(c->width) + "x" + std::to_string(c->height) +
                      " outside its parent " + std::to_string(b->type) + " " + std::to_string(b->width) + "x" +
                      std::to_string(b->height));
        }
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const PDBox* a = kids[i].pd;
            if (a->box == nullptr || a->box->width <= 0 || a->box->height <= 0) continue;
            for (std::size_t j = i + 1; j < kids.size(); ++j) {
                const PDBox* c = kids[j].pd;
                if (c->box == nullptr || c->box->width <= 0 || c->box->height <= 0) continue;
                // The lower limit of an integral tucks under the slanted
                // sign; the rows of a matrix grid start at its left edge,
                // under the bracket.
                if ((b->type == XK_INTEGRAL || b->type == XK_MATRIX) && kids[i].note != kids[j].note) continue;
                const std::int64_t ox = std::min<std::int64_t>(a->x + a->box->width, c->x + c->box->width) -
                                        std::max<std::int64_t>(a->x, c->x);
                const std::int64_t oy = std::min<std::int64_t>(a->y + a->box->height, c->y + c->box->height) -
                                        std::max<std::int64_t>(a->y, c->y);
                if (ox > 1 && oy > 1)
                    p.add(what + ": children " + std::to_string(a->box->type) + " and " + std::to_string(c->box->type) +
                          " of " + std::to_string(b->type) + " overlap by " + std::to_string(ox) + "x" +
                          std::to_string(oy));
            }
        }
    }
}

// Lines stack one below the other inside the total height (unless that
// height reached the clamp of extents).
void check_lines(const XppResult* r, Problems& p, const std::string& what) {
    if (r->total_height >= kMaxExtent) return;
    std::int64_t bottom = 0;
    for (int i = 0; i < r->nlines; ++i) {
        const LineBlock* l = r->lines[i];
        if (l->top < bottom) p.add(what + ": line " + std::to_string(i) + " starts above the line before it ends");
        if (l->width < 0 || l->height < 0 || l->maxx < l->minx) p.add(what + ": line " + std::to_string(i) + " has a bad window");
        bottom = std::int64_t{l->top} + l->height;
    }
    if (bottom > r->total_height) p.add(what + ": lines end below the total height");
}

class RandomResults : public PrinterTest {
protected:
    std::string dir;
    bool scratch = false;
    void SetUp() override {
        PrinterTest::SetUp();
        read_afm_dirs(nullptr, nullptr);
        psSetup = PSMathSetup{};
        // Without the fonts' metrics nothing is laid out, and nothing checked.
        ASSERT_EQ(psInitMathFonts("Times-Roman", "Times-Italic", "Symbol", 24), 0);
        wsservices.layout_Label = layout_Label;
        ASSERT_EQ(addNameTx("alpha symbol a"), 0);
        ASSERT_EQ(addNameTx("beta symbol b"), 0);
        if (const char* d = std::getenv("RANDOM_RESULTS_DIR")) {
            dir = d;
            mkdir(dir.c_str(), 0777);
        } else {
            char name[] = "/tmp/nyra-random-XXXXXX";
            ASSERT_NE(mkdtemp(name), nullptr);
            dir = name;
            scratch = true;
        }
    }
    void TearDown() override {
        clearNameTx();
        if (scratch) std::system(("rm -rf '" + dir + "'").c_str());
        PrinterTest::TearDown();
    }
};

TEST_F(RandomResults, TypesetCleanly) {
    int first = 1, count = 6;
    if (const char* e = std::getenv("RANDOM_RESULTS")) {
        ASSERT_EQ(std::sscanf(e, "%d:%d", &first, &count), 2);
    }
    Problems p;
    std::string latex_body;
    for (int seed = first; seed < first + count; ++seed) {
        Gen g(static_cast<std::uint64_t>(seed));
        DAG d = g.result(seed);
        const bool deep = Gen::isDeep(seed);
        labelling = seed % 3 == 0;
        const std::string tag = "seed " + std::to_string(seed);
        if (std::getenv("RANDOM_RESULTS_SHOW")) std::printf("%s: %s\n", tag.c_str(), P(d).substr(0, 2000).c_str());

        // The box tree at three widths and three root sizes.
        for (int root : {24, 12, 7}) {
            for (int width : {46800, 20000, 6000}) {
                const std::string what = tag + " size " + std::to_string(root) + " width " + std::to_string(width);
                LCB* saved = DeviceLCB;
                DeviceLCB = &PS_lcb;
                Area area{};
                XppResult* r = xppPostscript(d, root, width, &area);
                DeviceLCB = saved;
                if (r != nullptr) {
                    check_tree(r->root, p, what);
                    check_lines(r, p, what);
                    std::free(r);
                }
                freearea(&area);
            }
        }

        // The EPS file at every root size: Ghostscript renders it without a
        // word, its ink lies inside its box, and it is the same twice.
        for (int root : {24, 18, 12, 7}) {
            const std::string what = tag + " eps " + std::to_string(root);
            psSetup.root_sizes[0] = psSetup.root_sizes[1] = psSetup.root_sizes[2] = root;
            const std::string eps = dir + "/r" + std::to_string(seed) + "-" + std::to_string(root) + ".eps";
            const int rc = epsFormat(eps.c_str(), d);
            if (rc == -1) continue;  // no layout: the character form is used
            if (rc != 0) {
                p.add(what + ": epsFormat gave " + std::to_string(rc));
                continue;
            }
            const std::string text = slurp(eps);
            const std::string again = eps + ".again";
            if (epsFormat(again.c_str(), d) != 0 || slurp(again) != text) p.add(what + ": a second run differs");
            std::remove(again.c_str());
            double bw = 0, bh = 0;
            const std::size_t at = text.find("%%BoundingBox:");
            if (at == std::string::npos || std::sscanf(text.c_str() + at, "%%%%BoundingBox: 0 0 %lf %lf", &bw, &bh) != 2) {
                p.add(what + ": no bounding box");
                continue;
            }
            // Ghostscript's devices end at about 200 inches; so do pages.
            if (bw > 14400 || bh > 14400) continue;
            const std::string png = run("gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -r72 -sDEVICE=pnggray -sOutputFile=/dev/null '" +
                                        eps + "' 2>&1");
            if (!png.empty()) p.add(what + ": Ghostscript says " + png.substr(0, 300));
            double box[4];
            std::string out;
            if (!ink_box(eps, bw, bh, box, &out)) {
                p.add(what + ": no ink box: " + out.substr(0, 300));
                continue;
            }
            // An italic glyph may reach a little past its advance on either
            // side (the left overhang is kept to 15 units of the device).
            const double slack = 0.2 * root;
            if (box[2] > box[0] &&
                (box[0] < -slack || box[1] < -0.5 || box[2] > bw + slack || box[3] > bh + 0.5))
                p.add(what + ": ink " + std::to_string(box[0]) + " " + std::to_string(box[1]) + " " +
                      std::to_string(box[2]) + " " + std::to_string(box[3]) + " outside 0 0 " + std::to_string(bw) +
                      " " + std::to_string(bh));
        }
        psSetup = PSMathSetup{};

        // LaTeX at two widths; compiled together below.  TeX keeps no more
        // than 255 groups open, fewer than a result nested thousands deep.
        for (int width : {46800, 15000}) {
            if (deep) break;
            std::string tex;
            tex_begin_string(&tex);
            const bool ok = latexFormat(d, width);
            tex_end();
            if (ok) latex_body += "% " + tag + " width " + std::to_string(width) + "\n" + tex + "\\clearpage\n";
        }
        if (HasFatalFailure()) return;
    }
    labelling = 0;

    if (!latex_body.empty()) {
        std::ifstream sty(NYRA_SOURCE_DIR "/typeset/orvekqs.sty");
        std::ofstream(dir + "/orvekqs.sty") << sty.rdbuf();
        std::ofstream(dir + "/doc.tex") << "\\documentstyle[orvekqs]{article}\n\\begin{document}\n"
                                        << latex_body << "\\end{document}\n";
        run("cd '" + dir + "' && latex -interaction=batchmode doc.tex >/dev/null 2>&1");
        const std::string log = slurp(dir + "/doc.log");
        for (std::size_t at = log.find("\n!"); at != std::string::npos; at = log.find("\n!", at + 1))
            p.add("latex: " + log.substr(at + 1, std::min<std::size_t>(300, log.size() - at - 1)));
        if (log.find("Output written") == std::string::npos) p.add("latex wrote no output");
        // A line overfull by more than the text is wide is a disaster; LaTeX's
        // fonts measuring a little wider than the layout's are not.
        for (std::size_t at = log.find("Overfull \\hbox ("); at != std::string::npos; at = log.find("Overfull \\hbox (", at + 1)) {
            const double pt = std::atof(log.c_str() + at + 16);
            if (pt > 400) p.add("latex: " + log.substr(at, 80));
        }
    }
    for (const std::string& s : p.list) ADD_FAILURE() << s;
    for (const auto& [kind, n] : p.kinds) std::printf("%6d %s\n", n, kind.substr(0, 160).c_str());
}

}  // namespace

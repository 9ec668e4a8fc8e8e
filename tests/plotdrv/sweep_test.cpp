/*
 * Checks the hidden-surface sweep and the scene sort by feeding them small scenes and comparing
 * the outcome with answers worked out separately. A scene is built in its own area, run through
 * hidden() with a device whose callbacks record what is drawn, and then judged by number, length,
 * area or colour. The expected values are exact areas for simple shapes, a plain quicksort for the
 * order of ties, and a z-buffer or sampled visibility for random scenes. Colours double as
 * identities: the reference tests give triangle t the colour t + 1, which is also its id in the
 * z-buffer. Several tests also require the count of depth-tree nodes to be back at zero after a
 * sweep.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "area.h"
#include "depthtree.h"
#include "driver.h"
#include "hidden.h"
#include "scene.h"
#include "sweep.h"

namespace {

// In these scenes a smaller z is nearer to the viewer and a larger y is lower on the picture, so
// the vertex with the largest y is the bottom one.
struct V {
    double x, y, z;
};

// A scene built by hand in its own Area; lists are pushed at the head as the
// scene builder does.
struct SceneBuilder {
    // Must stay declared before sc: members are initialised in order of declaration, and
    // new_scene() needs the area already taken.
    Area* area = take_area(AREA_ALIGN8, "test-scene");
    scene* sc = new_scene(area);

    // Gives back the area that the scene's records were made from, so a result must not point into
    // the scene after this. Builders are passed by reference, because a copy would hold the same
    // area and give it back a second time.
    ~SceneBuilder() { give_area(area); }

    scene_vertex* vertex(V v) { return new_vertex(area, v.x, v.y, v.z); }

    // Makes a fresh vertex for each corner, so two polygons built this way share no vertex record
    // even where their coordinates agree. Pushing at the head means the list runs from the last
    // polygon added to the first.
    scene_polygon* polygon(std::vector<V> vs, Colour colour) {
        scene_polygon* p = new_polygon(area, static_cast<int>(vs.size()));
        for (std::size_t i = 0; i < vs.size(); ++i) p->v()[i] = vertex(vs[i]);
        p->colour = colour;
        p->next = sc->polygons;
        sc->polygons = p;
        ++sc->npolygons;
        return p;
    }
    // Stores the given vertex pointers, so neighbours can share corners and one vertex may occur
    // twice in a polygon. Callers spell out the vector's type, which tells this overload from the
    // one taking coordinates when the corners are a braced list.
    scene_polygon* polygon(std::vector<scene_vertex*> vs, Colour colour) {
        scene_polygon* p = new_polygon(area, static_cast<int>(vs.size()));
        for (std::size_t i = 0; i < vs.size(); ++i) p->v()[i] = vs[i];
        p->colour = colour;
        p->next = sc->polygons;
        sc->polygons = p;
        ++sc->npolygons;
        return p;
    }
    scene_line* line(V a, V b, Colour colour) {
        scene_line* l = new_line(area);
        l->v1 = vertex(a);
        l->v2 = vertex(b);
        l->colour = colour;
        l->next = sc->lines;
        sc->lines = l;
        ++sc->nlines;
        return l;
    }
    scene_point* point(V a, Colour colour) {
        scene_point* p = new_point(area);
        p->v = vertex(a);
        p->colour = colour;
        p->next = sc->points;
        sc->points = p;
        ++sc->npoints;
        return p;
    }
    scene_text* text(V a, const char* s, Colour colour) {
        scene_text* t = new_text(area);
        t->v = vertex(a);
        t->text = s;
        t->colour = colour;
        t->next = sc->texts;
        sc->texts = t;
        ++sc->ntexts;
        return t;
    }
};

// What the sweep drew, kept as numbers.
struct Drawn {
    struct Poly {
        std::vector<double> x, y;
        Colour colour;
        // Shoelace sum over the closed outline, with the index wrapping from the last corner to
        // the first. For (0,0), (1,0), (0,1) the terms are 0, 1 and 0, giving 1 / 2 = 0.5. The
        // absolute value makes the direction of the outline irrelevant.
        double area() const {
            double a = 0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                std::size_t j = (i + 1) % x.size();
                a += x[i] * y[j] - x[j] * y[i];
            }
            return std::fabs(a) / 2;
        }
    };
    struct Line {
        double x1, y1, x2, y2;
        Colour colour;
        double length() const { return std::hypot(x2 - x1, y2 - y1); }
    };
    std::vector<Poly> polys;
    std::vector<Line> lines;
    std::vector<std::pair<double, double>> points;
    std::vector<std::string> texts;

    // Adds the areas of separate pieces, so a spot drawn twice in one colour counts twice. That
    // makes overlap show up as too large an area.
    double area_of(Colour c) const {
        double a = 0;
        for (const auto& p : polys)
            if (p.colour == c) a += p.area();
        return a;
    }
    int pieces_of(Colour c) const {
        int n = 0;
        for (const auto& p : polys) n += p.colour == c;
        return n;
    }
    double length_of(Colour c) const {
        double s = 0;
        for (const auto& l : lines)
            if (l.colour == c) s += l.length();
        return s;
    }
};

// Runs the sweep and returns what it drew. The callbacks capture nothing and find their target
// through the static pointer, which is set to the local result before every run; two sweeps
// therefore cannot be recorded at the same time.
Drawn sweep(SceneBuilder& b) {
    static Drawn* out;
    Drawn d;
    out = &d;
    plot_device dev;
    dev.polygon = [](plot_device*, int n, const double* x, const double* y, Colour c) {
        // The corner arrays are copied during the call, so the record does not depend on how long
        // the sweep keeps them.
        out->polys.push_back({std::vector<double>(x, x + n), std::vector<double>(y, y + n), c});
    };
    dev.line = [](plot_device*, double x1, double y1, double x2, double y2, Colour c) {
        out->lines.push_back({x1, y1, x2, y2, c});
    };
    dev.point = [](plot_device*, double x, double y, Colour) { out->points.emplace_back(x, y); };
    dev.text = [](plot_device*, double, double, const char* t, int, Colour, int) { out->texts.emplace_back(t); };
    hidden(b.sc, nullptr, &dev);
    return d;
}

TEST(Sweep, OneTriangleIsOneOutlineFromItsBottomVertex) {
    SceneBuilder b;
    b.polygon(std::vector<V>{{0, -0.5, 1}, {0.5, 0.5, 1}, {-0.5, 0.4, 1}}, 0xff0000);
    Drawn d = sweep(b);
    ASSERT_EQ(d.polys.size(), 1u);
    const auto& p = d.polys[0];
    ASSERT_EQ(p.x.size(), 3u);
    EXPECT_DOUBLE_EQ(p.x[0], 0.5);  // the bottom vertex (largest y) comes first
    EXPECT_DOUBLE_EQ(p.y[0], 0.5);
    EXPECT_EQ(p.colour, 0xff0000u);
    // The doubled area is 0.5 * 0.9 + 0.5 * 1.0 = 0.95, and half of that is 0.475.
    EXPECT_NEAR(p.area(), 0.5 * 1.0 * 0.95, 1e-12);
}

// Lists of every length around the selection-sort limit, with many equal
// keys: each comes out ascending, with every record once and its count set.
TEST(SortScene, SortsEveryListByY) {
    for (int n : {0, 1, 2, 9, 10, 11, 57, 1000}) {
        std::mt19937 rng(n);
        // The range grows with n, so there are about three records to a key at every size: for n =
        // 1000 the keys run from 0 to 334.
        std::uniform_int_distribution<int> key(0, n / 3 + 1);
        SceneBuilder b;
        for (int i = 0; i < n; ++i) {
            const double y = key(rng);
            // The first corner has the smallest y of the polygon, as v1 has for the line below, so
            // the check can read the key from that place.
            b.polygon(std::vector<V>{{0, y, 0}, {1, y + 1, 0}, {0, y + 1, 0}}, 1);
            b.line({0, y, 0}, {1, y + 2, 0}, 1);
            b.point({0, y, 0}, 1);
            b.text({0, y, 0}, "t", 1);
        }
        b.sc->npolygons = b.sc->nlines = 0;  // recounted from the lists
        sortscene(b.sc);
        // Works for the four record types because each has a next pointer and y_of supplies the
        // key. Starting last at -1 lets the first record pass, since no key is below 0. Counting
        // the records as they are walked catches a list that lost some of them.
        auto check = [n](auto* head, std::int32_t count, auto y_of) {
            int seen = 0;
            double last = -1;
            for (auto* r = head; r; r = r->next, ++seen) {
                EXPECT_LE(last, y_of(r)) << n;
                last = y_of(r);
            }
            EXPECT_EQ(seen, n);
            EXPECT_EQ(count, n);
        };
        check(b.sc->polygons, b.sc->npolygons, [](const scene_polygon* p) { return p->v()[0]->y; });
        check(b.sc->lines, b.sc->nlines, [](const scene_line* l) { return l->v1->y; });
        check(b.sc->points, b.sc->npoints, [](const scene_point* p) { return p->v->y; });
        check(b.sc->texts, b.sc->ntexts, [](const scene_text* t) { return t->v->y; });
    }
}

// The sort written out plainly, on (key, record) pairs: bounded scans,
// one exchange at a time.
void reference_quicksort(std::vector<std::pair<double, const void*>>& a, int lo, int hi) {
    auto key = [&a](int i) { return a[i].first; };
    // Ranges of ten or more are partitioned; shorter ones fall through to the selection sort
    // below. Both the limit and the scan rules matter here, because they decide where equal keys
    // end up.
    while (hi - lo + 1 > 9) {
        const int mid = lo + (hi - lo) / 2;
        // Three compare-and-exchange steps put the first, middle and last keys in order, and the
        // fourth exchange moves the median to the front as the pivot. Keys 5, 2, 9 become 2, 5, 9
        // and then 5, 2, 9, with pivot 5.
        if (key(lo) > key(mid)) std::swap(a[lo], a[mid]);
        if (key(mid) > key(hi)) std::swap(a[mid], a[hi]);
        if (key(lo) > key(mid)) std::swap(a[lo], a[mid]);
        std::swap(a[lo], a[mid]);
        const double pivot = key(lo);
        // Both indexes start one place outside their scan because they are stepped before each
        // comparison; the first key looked at from the left is the one after the pivot.
        int i = lo, j = hi + 1;
        for (;;) {
            // The comparisons are strict, so both scans stop at a key equal to the pivot and such
            // records are exchanged too. Using <= instead would still sort, but would leave ties
            // in another order.
            while (key(++i) < pivot)
                if (i == hi) break;
            while (pivot < key(--j))
                if (j == lo) break;
            if (i >= j) break;
            std::swap(a[i], a[j]);
        }
        // When the scans have met, j is at the last key not above the pivot, so this exchange puts
        // the pivot in its final place and neither side needs to include it.
        std::swap(a[lo], a[j]);
        // Recursing into the smaller side and looping on the larger keeps the recursion depth
        // logarithmic in n, however uneven the partitions are.
        if (j - lo < hi - j) {
            reference_quicksort(a, lo, j - 1);
            lo = j + 1;
        } else {
            reference_quicksort(a, j + 1, hi);
            hi = j - 1;
        }
    }
    // Picks the first of several smallest keys, yet the exchange can still reorder ties: 2a, 2b, 1
    // becomes 1, 2b, 2a, because 2a is thrown to the place the 1 came from. An empty range, with
    // hi below lo, does nothing.
    for (int i = lo; i < hi; ++i) {
        int m = i;
        for (int j = i + 1; j <= hi; ++j)
            if (key(j) < key(m)) m = j;
        std::swap(a[i], a[m]);
    }
}

// Records with equal keys come out in exactly the order the plain quicksort
// leaves them, for lists short enough to be finished by the plain scans and
// long enough to be partitioned block by block, with keys from few values to
// all distinct, ascending, descending and in runs.
TEST(SortScene, EqualKeysComeOutAsThePlainQuicksortLeavesThem) {
    for (int n : {10, 40, 75, 200, 1000, 5000, 30000}) {
        for (int shape = 0; shape < 5; ++shape) {
            std::mt19937 rng(n * 7 + shape);
            SceneBuilder b;
            for (int i = 0; i < n; ++i) {
                double y;
                switch (shape) {
                case 0: y = std::uniform_int_distribution<int>(0, 3)(rng); break;
                case 1: y = std::uniform_int_distribution<int>(0, n / 4)(rng); break;
                case 2: y = std::uniform_real_distribution<double>(-1, 1)(rng); break;
                // Integer division gives runs of three equal keys, 0, 0, 0, 1, 1, 1 and so on. As
                // lines are pushed at the head, the list handed to the sort descends.
                case 3: y = i / 3; break;
                // A sawtooth: the keys climb through 50 values and start again, and the whole
                // pattern drops by one after every 500 records.
                default: y = (i % 50) - (i / 500); break;
                }
                b.line({0, y, 0}, {1, y + 1, 0}, 1);
            }
            std::vector<std::pair<double, const void*>> want;
            // The order has to be read before sortscene() relinks the list, since the outcome for
            // ties depends on the order going in.
            for (const scene_line* l = b.sc->lines; l; l = l->next) want.emplace_back(l->v1->y, l);
            reference_quicksort(want, 0, n - 1);
            sortscene(b.sc);
            std::vector<const void*> got;
            for (const scene_line* l = b.sc->lines; l; l = l->next) got.push_back(l);
            ASSERT_EQ(got.size(), want.size());
            // Compares record addresses rather than keys, so two tied records in the wrong order
            // fail even though the list is sorted.
            for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], want[i].second) << "n " << n << " shape " << shape << " at " << i;
        }
    }
}

// Half the cross product of two sides in the x, y plane; z is ignored because the drawn area is
// that of the projection.
double tri_area(V a, V b, V c) { return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2; }

TEST(Sweep, SmallTriangleInFrontSplitsTheLargeOne) {
    const V big[] = {{0, -0.9, 2}, {0.9, 0.8, 2}, {-0.9, 0.8, 2}};
    const V small[] = {{0, -0.2, 1}, {0.2, 0.3, 1}, {-0.2, 0.3, 1}};
    SceneBuilder b;
    b.polygon(std::vector<V>(big, big + 3), 1);
    b.polygon(std::vector<V>(small, small + 3), 2);
    Drawn d = sweep(b);
    EXPECT_EQ(d.pieces_of(2), 1);
    EXPECT_NEAR(d.area_of(2), tri_area(small[0], small[1], small[2]), 1e-12);
    // Left of the small one a piece closes where it closes; the rest goes on.
    EXPECT_EQ(d.pieces_of(1), 2);
    // The large triangle covers 1.53 and the small one 0.1, so 1.43 of the large one must remain,
    // spread over its two pieces.
    EXPECT_NEAR(d.area_of(1), tri_area(big[0], big[1], big[2]) - tri_area(small[0], small[1], small[2]), 1e-12);

    // The same small triangle behind the large one draws nothing.
    SceneBuilder behind;
    behind.polygon(std::vector<V>(big, big + 3), 1);
    behind.polygon(std::vector<V>{{0, -0.2, 3}, {0.2, 0.3, 3}, {-0.2, 0.3, 3}}, 2);
    Drawn e = sweep(behind);
    EXPECT_EQ(e.pieces_of(2), 0);
    EXPECT_EQ(e.pieces_of(1), 1);
    EXPECT_NEAR(e.area_of(1), tri_area(big[0], big[1], big[2]), 1e-12);
}

TEST(Sweep, TrianglesSharingAnEdgeAreBothDrawnWhole) {
    SceneBuilder b;
    scene_vertex* p = b.vertex({-0.5, -0.5, 1});
    scene_vertex* q = b.vertex({0.5, -0.4, 1});
    scene_vertex* r = b.vertex({0.4, 0.5, 1.2});
    scene_vertex* s = b.vertex({-0.6, 0.45, 1.1});
    // Both triangles use the same records for p and r, so the edge between them is common to both.
    // One piece for each shows that meeting this edge twice splits neither triangle.
    b.polygon(std::vector<scene_vertex*>{p, q, r}, 1);
    b.polygon(std::vector<scene_vertex*>{p, r, s}, 2);
    Drawn d = sweep(b);
    EXPECT_EQ(d.pieces_of(1), 1);
    EXPECT_EQ(d.pieces_of(2), 1);
    EXPECT_NEAR(d.area_of(1), tri_area({-0.5, -0.5, 0}, {0.5, -0.4, 0}, {0.4, 0.5, 0}), 1e-12);
    EXPECT_NEAR(d.area_of(2), tri_area({-0.5, -0.5, 0}, {0.4, 0.5, 0}, {-0.6, 0.45, 0}), 1e-12);
}

// A square from (-0.5, -0.5) to (0.5, 0.5) at depth z, as two triangles.
void square(SceneBuilder& b, double z, Colour colour) {
    // The triangles meet along the diagonal from p to r, which gives every test using the square
    // an inner edge that must leave no trace. Together they cover an area of 1.0.
    scene_vertex* p = b.vertex({-0.5, -0.5, z});
    scene_vertex* q = b.vertex({0.5, -0.5, z});
    scene_vertex* r = b.vertex({0.5, 0.5, z});
    scene_vertex* s = b.vertex({-0.5, 0.5, z});
    b.polygon(std::vector<scene_vertex*>{p, q, r}, colour);
    b.polygon(std::vector<scene_vertex*>{p, r, s}, colour);
}

// Lines across the square, behind it or in front; the hidden part of a line
// behind is the stretch from x = -0.5 to 0.5.
TEST(Sweep, LinesBehindPolygonsAreDrawnOnlyWhereUncovered) {
    struct Case {
        const char* what;
        Colour square;
        V a, b;
        double visible;  // expected visible length
        int pieces;
    };
    // The line spans x from -1 to 1 and the square hides x from -0.5 to 0.5, exactly half of it.
    // The length is about 2.01, so about 1.005 stays visible, in two pieces. The steep line has
    // the same length with x and y exchanged.
    const double slant = std::hypot(2.0, 0.2);  // from (-1, -0.1) to (1, 0.1)
    const Case cases[] = {
        {"sloped line behind", 0x00ff00, {-1, -0.1, 2}, {1, 0.1, 2}, slant / 2, 2},
        {"sloped line in front", 0x00ff00, {-1, -0.1, 0}, {1, 0.1, 0}, slant, 1},
        {"sloped line on the plane", 0x00ff00, {-1, -0.1, 1}, {1, 0.1, 1}, slant, 1},
        {"behind a polygon that only hides", COLOUR_HIDDEN, {-1, -0.1, 2}, {1, 0.1, 2}, slant / 2, 2},
        {"flat line behind", 0x00ff00, {-1, 0.05, 2}, {1, 0.05, 2}, 1.0, 2},
        {"flat line drawn right to left", 0x00ff00, {1, 0.05, 2}, {-1, 0.05, 2}, 1.0, 2},
        {"flat line in front", 0x00ff00, {-1, 0.05, 0}, {1, 0.05, 0}, 2.0, 1},
        {"steep line behind", 0x00ff00, {0.1, -1, 2}, {-0.1, 1, 2}, slant / 2, 2},
        {"line wholly behind", 0x00ff00, {-0.3, -0.3, 2}, {0.3, 0.2, 2}, 0.0, 0},
    };
    for (const Case& c : cases) {
        SceneBuilder b;
        square(b, 1, c.square);
        b.line(c.a, c.b, 0xff);
        Drawn d = sweep(b);
        EXPECT_NEAR(d.length_of(0xff), c.visible, 1e-9) << c.what;
        // A line in front must come out as one piece, although it crosses the square's sides and
        // its diagonal; the total length alone would not notice such cuts.
        EXPECT_EQ(static_cast<int>(d.lines.size()), c.pieces) << c.what;
        // A square with the hidden flag still covers the line but must not reach the device
        // itself, so here the test expects no polygon at all instead of the full area.
        if (c.square & COLOUR_HIDDEN) EXPECT_TRUE(d.polys.empty()) << c.what;
        else EXPECT_NEAR(d.area_of(c.square), 1.0, 1e-12) << c.what;
    }
}

TEST(Sweep, PointsAndTextsAreTestedAtTheirAnchor) {
    struct Case {
        V at;
        bool seen;
    };
    // The point (0.1, 0.2) lies inside the square, so only z decides there, and the offsets 1e-12
    // and 1e-9 fall on either side of the depth tolerance. At x = 0.9 nothing covers the anchor
    // and its depth is irrelevant.
    const Case cases[] = {
        {{0.1, 0.2, 1.0}, true},           // on the plane
        {{0.1, 0.2, 1.0 + 1e-12}, true},   // less than 2e-12 behind
        {{0.1, 0.2, 1.0 + 1e-9}, false},
        {{0.1, 0.2, 5.0}, false},
        {{0.1, 0.2, 0.5}, true},           // in front
        {{0.9, 0.2, 5.0}, true},           // beside the square
    };
    for (const Case& c : cases) {
        SceneBuilder b;
        square(b, 1, 0x00ff00);
        b.point(c.at, 0xff);
        b.text(c.at, "label", 0xff);
        Drawn d = sweep(b);
        EXPECT_EQ(d.points.size(), c.seen ? 1u : 0u) << c.at.x << " " << c.at.z;
        EXPECT_EQ(d.texts.size(), c.seen ? 1u : 0u) << c.at.x << " " << c.at.z;
    }
}

TEST(Sweep, DegeneratePrimitivesDrawNothingAndHarmNothing) {
    struct Case {
        const char* what;
        std::vector<V> poly;
    };
    const Case cases[] = {
        {"zero area", {{0, 0, 1}, {0.5, 0.5, 1}, {1, 1, 1}}},
        {"all vertices coincide", {{0.2, 0.2, 1}, {0.2, 0.2, 1}, {0.2, 0.2, 1}}},
        {"two coincident vertices", {{0, 0, 1}, {0.5, 0.5, 1}, {0.5, 0.5 + 1e-11, 1}}},
        {"seen edge-on", {{0, 0, 0}, {0.5, 0.5, 1}, {0.5 + 1e-7, 0.5 + 1e-7, -1}}},
        {"only horizontal edges", {{0, 0.3, 1}, {0.5, 0.3, 1}, {-0.5, 0.3 + 1e-12, 1}}},
        {"huge coordinates", {{0, -1e200, 1}, {1e200, 1e200, 1}, {-1e200, 1e200, 1}}},
        {"a vertex of 1e120", {{0, -1, 1}, {1e120, 1, 1}, {-1, 1, 1}}},
        {"fewer than three vertices", {{0, 0, 1}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SceneBuilder b;
        b.polygon(c.poly, 0x123456);
        b.line({-1, -1e-11, 1}, {-1 + 1e-11, 0, 1}, 0xff);  // shorter than 2e-10
        // This point has to be drawn in every case, which shows that the sweep carried on past the
        // degenerate polygon and line.
        b.point({0.1, 0.1, 0}, 0xff);
        Drawn d = sweep(b);
        EXPECT_TRUE(d.polys.empty()) << c.what;
        EXPECT_TRUE(d.lines.empty()) << c.what;
        EXPECT_EQ(d.points.size(), 1u) << c.what;
    }
    // A polygon with a repeated vertex is drawn without it.
    SceneBuilder b;
    b.polygon(std::vector<V>{{0, -0.5, 1}, {0.5, 0.5, 1}, {0.5, 0.5, 1}, {-0.5, 0.5, 1}}, 7);
    Drawn d = sweep(b);
    ASSERT_EQ(d.polys.size(), 1u);
    EXPECT_EQ(d.polys[0].x.size(), 3u);
    EXPECT_NEAR(d.area_of(7), 0.5, 1e-12);
}

// Hundreds of polygons stacked over one spot, their edges all crossing: the
// depth trees grow deep,
// and only the front one is seen.
TEST(Sweep, StackedCrossingPolygonsShowOnlyTheFront) {
    SceneBuilder b;
    const int n = 300;
    for (int i = 0; i < n; ++i) {
        // Each polygon is shifted by another 1e-5, up to about 0.003 for the last, so the edges
        // cross while the outlines nearly coincide. The front one has an area of 0.5; the others
        // can show only thin slivers beyond its edges, hence the loose limits below.
        const double e = i * 1e-5;
        b.polygon(std::vector<V>{{e, -0.5 - e, 1.0 + i}, {0.5 + e, 0.5, 1.0 + i}, {-0.5 + e, 0.5 + e, 1.0 + i}},
                  static_cast<Colour>(i + 1));
    }
    Drawn d = sweep(b);
    EXPECT_GT(d.area_of(1), 0.49);
    double rest = 0;
    for (const auto& p : d.polys)
        if (p.colour != 1) rest += p.area();
    EXPECT_LT(rest, 0.05);
    EXPECT_EQ(mv_nodes_left(), 0);
}

// Scenes full of coincidences: vertices on a coarse lattice (shared
// points, collinear and horizontal edges, coincident edges of different
// polygons, repeated vertices, polygons of up to 14 vertices), lines along
// the same lattice, a few far-out vertices.  The sweep must finish, draw
// only finite coordinates and give every depth-tree node back.
TEST(Sweep, LatticeScenesFinishWithFiniteOutput) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> lat(-4, 4), kind(0, 19), len(3, 14);
        // Coordinates are multiples of 0.25 from -1 to 1. That leaves just 81 places in x and y,
        // so coincidences are frequent, and such values are exact in binary, so they are true ties
        // rather than near misses.
        auto lv = [&] { return V{lat(rng) / 4.0, lat(rng) / 4.0, lat(rng) / 4.0}; };
        SceneBuilder b;
        std::vector<scene_vertex*> pool;
        for (int i = 0; i < 25; ++i) pool.push_back(b.vertex(lv()));
        for (int i = 0; i < 40; ++i) {
            // Of the twenty kinds, 0 to 8 make triangles, 9 to 11 polygons of 3 to 14 corners, 12
            // to 16 lines, 17 and 18 points, and 19 a triangle with a corner far outside. Kind 0
            // also carries the hidden flag.
            const int k = kind(rng);
            if (k < 12) {
                std::vector<scene_vertex*> vs;
                // Corners are picked with replacement from the pool, so polygons share vertex
                // records and one may hold the same vertex several times, even next to itself.
                for (int j = 0, n = k < 9 ? 3 : len(rng); j < n; ++j) vs.push_back(pool[rng() % pool.size()]);
                b.polygon(vs, static_cast<Colour>(i + 1) | (k == 0 ? COLOUR_HIDDEN : 0));
            } else if (k < 17) {
                b.line(lv(), lv(), 0xff);
            } else if (k < 19) {
                b.point(lv(), 0xfe);
            } else {
                b.polygon(std::vector<V>{lv(), {1e150, 0, 0}, lv()}, 3);
            }
        }
        Drawn d = sweep(b);
        for (const auto& p : d.polys)
            for (std::size_t j = 0; j < p.x.size(); ++j)
                ASSERT_TRUE(std::isfinite(p.x[j]) && std::isfinite(p.y[j])) << seed;
        for (const auto& l : d.lines)
            ASSERT_TRUE(std::isfinite(l.x1) && std::isfinite(l.y1) && std::isfinite(l.x2) && std::isfinite(l.y2)) << seed;
        EXPECT_EQ(mv_nodes_left(), 0) << seed;
    }
}

// ---- an independent reference: a z-buffer of the same triangles ----

struct Tri {
    V a, b, c;
};

constexpr int kRes = 240;  // pixels across [-1, 1]

// Samples lie in the middle of pixels: with 240 pixels of width 1/120, pixel 0 is sampled at -1 +
// 1/240.
double px_centre(int i) { return -1 + (i + 0.5) * 2.0 / kRes; }

// Projects the point on the segment's line and clamps the position to the two ends. For (2, 1) and
// the segment from (0, 0) to (1, 0), t is 2, clamped to 1, and the distance is the square root of
// 2. A segment of no length is treated as the point a.
double seg_dist(double x, double y, const V& a, const V& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

// Id (index + 1) of the nearest triangle at every pixel centre, 0 where
// none; and a mask of pixels within 1.5 pixels of any edge.
void zbuffer(const std::vector<Tri>& tris, std::vector<int>& id, std::vector<char>& edge) {
    id.assign(kRes * kRes, 0);
    edge.assign(kRes * kRes, 0);
    std::vector<double> depth(kRes * kRes, 1e300);
    const double band = 1.5 * 2.0 / kRes;
    for (std::size_t t = 0; t < tris.size(); ++t) {
        const Tri& T = tris[t];
        const double det = (T.b.x - T.a.x) * (T.c.y - T.a.y) - (T.c.x - T.a.x) * (T.b.y - T.a.y);
        // The box is widened by the band so that pixels just outside the triangle are still
        // visited and can be marked as close to an edge.
        const double lo_x = std::min({T.a.x, T.b.x, T.c.x}) - band, hi_x = std::max({T.a.x, T.b.x, T.c.x}) + band;
        const double lo_y = std::min({T.a.y, T.b.y, T.c.y}) - band, hi_y = std::max({T.a.y, T.b.y, T.c.y}) + band;
        for (int j = 0; j < kRes; ++j)
            for (int i = 0; i < kRes; ++i) {
                const double x = px_centre(i), y = px_centre(j);
                if (x < lo_x || x > hi_x || y < lo_y || y > hi_y) continue;
                const int k = j * kRes + i;
                // Marking comes before the inside test on purpose: a pixel near an edge is
                // doubtful from both sides. It stays marked even if a nearer triangle covers it.
                if (seg_dist(x, y, T.a, T.b) < band || seg_dist(x, y, T.b, T.c) < band ||
                    seg_dist(x, y, T.c, T.a) < band)
                    edge[k] = 1;
                // u, v and w are the shares of corners a, b and c, each a sub-triangle's area over
                // the whole. Numerator and det change sign together, so either winding works;
                // inside, all three are at least 0. With det at 0 the quotients mean nothing, and
                // the test below drops them.
                const double u = ((T.b.x - x) * (T.c.y - y) - (T.c.x - x) * (T.b.y - y)) / det;
                const double v = ((T.c.x - x) * (T.a.y - y) - (T.a.x - x) * (T.c.y - y)) / det;
                const double w = 1 - u - v;
                if (!(det != 0) || u < 0 || v < 0 || w < 0) continue;
                const double z = u * T.a.z + v * T.b.z + w * T.c.z;
                if (z < depth[k]) {
                    depth[k] = z;
                    id[k] = static_cast<int>(t) + 1;
                }
            }
    }
}

// Even-odd rule: counts the edges crossed by a ray towards larger x. An edge counts when exactly
// one of its ends has y above the ray, so a corner shared by two edges is not counted twice, and a
// horizontal edge is skipped before the division by its height.
bool inside(const Drawn::Poly& p, double x, double y) {
    bool in = false;
    const std::size_t n = p.x.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        if ((p.y[i] > y) != (p.y[j] > y) &&
            x < (p.x[j] - p.x[i]) * (y - p.y[i]) / (p.y[j] - p.y[i]) + p.x[i])
            in = !in;
    }
    return in;
}

struct Comparison {
    int compared = 0;
    int wrong = 0;
    int covered_twice = 0;
};

// Fills the drawn pieces into a pixel grid and compares it with the z-buffer. This works only if
// the polygon for tris[i] was given the colour i + 1, because colours are compared directly with
// ids and 0 means background.
Comparison compare_with_zbuffer(const std::vector<Tri>& tris, const Drawn& d) {
    std::vector<int> id;
    std::vector<char> edge;
    zbuffer(tris, id, edge);
    std::vector<int> got(kRes * kRes, 0);
    Comparison c;
    std::vector<char> twice(kRes * kRes, 0);
    for (const auto& p : d.polys) {
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (std::size_t i = 0; i < p.x.size(); ++i) {
            x0 = std::min(x0, p.x[i]);
            x1 = std::max(x1, p.x[i]);
            y0 = std::min(y0, p.y[i]);
            y1 = std::max(y1, p.y[i]);
        }
        for (int j = 0; j < kRes; ++j) {
            const double y = px_centre(j);
            if (y < y0 || y > y1) continue;
            for (int i = 0; i < kRes; ++i) {
                const double x = px_centre(i);
                if (x < x0 || x > x1 || !inside(p, x, y)) continue;
                const int k = j * kRes + i;
                if (got[k] != 0) twice[k] = 1;
                got[k] = static_cast<int>(p.colour);
            }
        }
    }
    for (int k = 0; k < kRes * kRes; ++k) {
        if (edge[k]) continue;
        ++c.compared;
        if (twice[k]) ++c.covered_twice;
        // A pixel covered by two pieces is wrong even if the later one has the right colour, since
        // visible pieces must not overlap.
        if (got[k] != id[k] || twice[k]) ++c.wrong;
    }
    return c;
}

V rnd_v(std::mt19937& rng, double zlo, double zhi) {
    std::uniform_real_distribution<double> xy(-0.95, 0.95), z(zlo, zhi);
    return {xy(rng), xy(rng), z(rng)};
}

// Random triangles, each tilted at random within a depth slab of its own, so
// that no two pierce each other and the z-buffer is exact away from edges.
TEST(SweepReference, RandomTrianglesMatchZBuffer) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        const int n = 5 + seed * 3;
        std::vector<int> order(n);
        for (int i = 0; i < n; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        SceneBuilder b;
        std::vector<Tri> tris;
        for (int t = 0; t < n; ++t) {
            // Each triangle keeps to a slab 0.9 deep with a gap of 0.1 before the next. The
            // shuffled order makes depth independent of the order in which triangles are added.
            const double zlo = order[t], zhi = order[t] + 0.9;
            Tri T{rnd_v(rng, zlo, zhi), rnd_v(rng, zlo, zhi), rnd_v(rng, zlo, zhi)};
            tris.push_back(T);
            b.polygon(std::vector<V>{T.a, T.b, T.c}, static_cast<Colour>(t + 1));
        }
        Drawn d = sweep(b);
        Comparison c = compare_with_zbuffer(tris, d);
        EXPECT_EQ(c.covered_twice, 0) << "seed " << seed;
        // Overlaps are not tolerated at all, but one pixel in a thousand may differ in colour; the
        // quotient is rounded down.
        EXPECT_LE(c.wrong, c.compared / 1000) << "seed " << seed << ": " << c.wrong << " of " << c.compared;
    }
}

// A height field seen from above at a slant, triangulated as the scene
// builder does: the surface folds over itself in projection but never
// pierces itself.
std::vector<Tri> surface(int cells, double theta, double phi, double freq) {
    auto f = [freq](double x, double y) { return std::sin(freq * x) * std::cos(freq * y) * std::exp(-(x * x + y * y) / 8); };
    const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
    // Turns the surface by theta about its vertical axis, then tilts it. The divisor 4.6 fits it
    // into the pixel range: a grid corner is at most 3 * sqrt(2), about 4.24, from the axis, which
    // gives about 0.92.
    auto view = [&](double x, double y, double z) {
        const double x1 = ct * x - st * y, y1 = st * x + ct * y;
        // Tilted by phi about the screen's x axis; depth grows away from the viewer.
        return V{x1 / 4.6, (sp * y1 - cp * 2 * z) / 4.6, cp * y1 + sp * 2 * z};
    };
    std::vector<V> grid;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) {
            const double x = -3 + 6.0 * i / cells, y = -3 + 6.0 * j / cells;
            grid.push_back(view(x, y, f(x, y)));
        }
    std::vector<Tri> tris;
    // Each row holds cells + 1 points, so with 8 cells at(1, 0) is entry 9.
    auto at = [&](int i, int j) { return grid[i * (cells + 1) + j]; };
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            // Both triangles of a cell use the diagonal from (i, j) to (i + 1, j + 1), so the
            // surface has no gaps; 10 cells a side give 200 triangles.
            tris.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            tris.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return tris;
}

TEST(SweepReference, SurfacesMatchZBuffer) {
    struct View {
        int cells;
        double theta, phi, freq;
    };
    // Views at 0 and 90 degrees give horizontal edges and coincident spans.
    const View views[] = {{10, 0.785, 0.785, 1}, {14, 0.3, 1.1, 2}, {12, 2.2, 0.5, 3},
                          {9, 0.785, 1.45, 1},   {8, 0.0, 0.0, 1},  {8, 0.0, M_PI / 2, 1},
                          {8, M_PI / 2, 0.3, 2}};
    for (const View& v : views) {
        // Neighbouring triangles carry copies of the grid points, so the sweep gets their common
        // edges as separate vertices with equal coordinates, unlike the shared records in the
        // square.
        std::vector<Tri> tris = surface(v.cells, v.theta, v.phi, v.freq);
        SceneBuilder b;
        for (std::size_t t = 0; t < tris.size(); ++t)
            b.polygon(std::vector<V>{tris[t].a, tris[t].b, tris[t].c}, static_cast<Colour>(t + 1));
        Drawn d = sweep(b);
        Comparison c = compare_with_zbuffer(tris, d);
        EXPECT_EQ(c.covered_twice, 0);
        EXPECT_LE(c.wrong, c.compared / 1000) << c.wrong << " of " << c.compared;
    }
}

// Lines and points among triangles, each in a depth slab of its own: a point
// of a line is seen when no triangle covering it lies in a nearer slab.
// Samples along every line (away from triangle edges) must be drawn exactly
// when seen, and so must the points (which lie between slabs).
TEST(SweepReference, LinesAndPointsAmongTrianglesMatchSampledVisibility) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(100 + seed);
        const int ntri = 12, nline = 12;
        // Triangles and lines draw their slabs from one shuffled sequence, so no two primitives
        // share a slab and a line cannot pierce a triangle.
        std::vector<int> order(ntri + nline);
        for (int i = 0; i < ntri + nline; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        SceneBuilder b;
        std::vector<Tri> tris;
        std::vector<std::pair<V, V>> lines;
        for (int t = 0; t < ntri; ++t) {
            const double zlo = order[t], zhi = order[t] + 0.9;
            Tri T{rnd_v(rng, zlo, zhi), rnd_v(rng, zlo, zhi), rnd_v(rng, zlo, zhi)};
            tris.push_back(T);
            b.polygon(std::vector<V>{T.a, T.b, T.c}, static_cast<Colour>(t + 1));
        }
        for (int k = 0; k < nline; ++k) {
            const double zlo = order[ntri + k], zhi = order[ntri + k] + 0.9;
            V a = rnd_v(rng, zlo, zhi), c = rnd_v(rng, zlo, zhi);
            if (k % 3 == 0) c.y = a.y;  // flat lines are walked at their start
            lines.emplace_back(a, c);
            b.line(a, c, static_cast<Colour>(0x10000 + k));
        }
        std::vector<V> points;
        std::uniform_int_distribution<int> slab(0, ntri + nline - 1);
        for (int k = 0; k < 30; ++k) {
            V p = rnd_v(rng, 0, 0);
            // Puts the point at 0.95 above a slab's start, in the gap between 0.9 and the next
            // slab, so no triangle passes through it.
            p.z = slab(rng) + 0.95;
            points.push_back(p);
            b.point(p, 0xfe);
        }
        Drawn d = sweep(b);
        // Tests a position against every triangle: it is hidden if one covering it is strictly
        // nearer there. The flag near_edge reports that the position is within 2e-3 of some edge,
        // where the answer is too delicate to compare, and callers then skip it.
        auto seen_at = [&](double x, double y, double z, bool& near_edge) {
            bool seen = true;
            near_edge = false;
            for (const Tri& T : tris) {
                if (seg_dist(x, y, T.a, T.b) < 2e-3 || seg_dist(x, y, T.b, T.c) < 2e-3 || seg_dist(x, y, T.c, T.a) < 2e-3)
                    near_edge = true;
                const double det = (T.b.x - T.a.x) * (T.c.y - T.a.y) - (T.c.x - T.a.x) * (T.b.y - T.a.y);
                const double u = ((T.b.x - x) * (T.c.y - y) - (T.c.x - x) * (T.b.y - y)) / det;
                const double v = ((T.c.x - x) * (T.a.y - y) - (T.a.x - x) * (T.c.y - y)) / det;
                if (u < 0 || v < 0 || u + v > 1) continue;
                if (u * T.a.z + v * T.b.z + (1 - u - v) * T.c.z < z) seen = false;
            }
            return seen;
        };
        int compared = 0, wrong = 0;
        for (const V& p : points) {
            bool near_edge;
            const bool seen = seen_at(p.x, p.y, p.z, near_edge);
            if (near_edge) continue;
            bool drawn = false;
            // Exact equality is intended: a point must reach the device with the very coordinates
            // it was given.
            for (const auto& q : d.points) drawn = drawn || (q.first == p.x && q.second == p.y);
            ++compared;
            wrong += drawn != seen;
        }
        for (int k = 0; k < nline; ++k) {
            const V a = lines[k].first, c = lines[k].second;
            // Takes 199 samples strictly between the ends. The colour 0x10000 + k ties drawn
            // pieces to their line, so a piece of another line passing through the same place is
            // not mistaken for this one.
            for (int i = 1; i < 200; ++i) {
                const double t = i / 200.0;
                const double x = a.x + t * (c.x - a.x), y = a.y + t * (c.y - a.y), z = a.z + t * (c.z - a.z);
                bool near_edge;
                const bool seen = seen_at(x, y, z, near_edge);
                if (near_edge) continue;
                bool drawn = false;
                for (const auto& l : d.lines)
                    if (l.colour == static_cast<Colour>(0x10000 + k) &&
                        seg_dist(x, y, {l.x1, l.y1, 0}, {l.x2, l.y2, 0}) < 1e-9)
                        drawn = true;
                ++compared;
                wrong += drawn != seen;
            }
        }
        // Half a percent of the samples may disagree, points and lines together. With at most 30 +
        // 12 * 199 = 2418 samples, that allows no more than 12.
        EXPECT_LE(wrong, compared / 200) << "seed " << seed << ": " << wrong << " of " << compared;
    }
}

}  // namespace

// PLOT and PLOT3D requests served over the kernel pipes: the records the
// structure parser and the option handlers build (caught by an in-process
// back end), and the message of every refusal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "plot_requests.h"
#include "plotlink.h"

namespace {

// The plot the back end received, while it is still alive.
std::function<void(const PlotData*, int outfd)> inspect;
// Counts the calls of capture. SetUp clears it, so a refused request leaves it at 0, and drawn
// compares it before and after a request to see that the plot got through.
int plots_drawn = 0;

// Stands in for a plot driver inside the test process, so the records can be examined directly
// instead of through a pipe. It runs in the middle of serving the request, and the expectations in
// inspect therefore run there too. The test on inspect is needed because calling an empty
// std::function throws.
void capture(const char*, const unsigned char*, const unsigned char*, const char*, int outfd, int dimension,
             PlotData* plot, const char*, int, int) {
    ++plots_drawn;
    EXPECT_EQ(plot->dimension, dimension);
    if (inspect) inspect(plot, outfd);
}

// The name must match the plotdev that SetUp chooses, or the request would not find this back end.
// The entry of null pointers closes the table.
const PlotDriverEntry kCapture[] = {{"capture", capture}, {nullptr, nullptr}};

// Routes plots to capture for the length of one test. A test normally calls drawn with a statement
// and a check. The statement is parsed and served, capture hands the finished plot to the check,
// and drawn then confirms that no message was printed and that the back end really ran.
class PlotParse : public PlotRequests {
protected:
    // Initialised when the fixture object is built, which is before SetUp replaces drivers.
    // GoogleTest builds a new object for each test, so the value saved here is the table TearDown
    // has to put back.
    const PlotDriverEntry* program_drivers = drivers;

    void SetUp() override {
        PlotRequests::SetUp();
        drivers = kCapture;
        plotdev = "capture";
        plotout = "terminal";
        plots_drawn = 0;
        // Tests store lambdas that refer to their own local variables, so a lambda left from an
        // earlier test must not be called again.
        inspect = nullptr;
    }
    // Puts the program's driver table back and drops the test's lambda before the base class
    // cleans up, since that lambda may refer to locals of a test body that has already returned.
    void TearDown() override {
        drivers = program_drivers;
        inspect = nullptr;
        PlotRequests::TearDown();
    }

    // Serves a plot that must reach the back end, and inspects it there.
    void drawn(const std::string& text, std::function<void(const PlotData*)> check) {
        // Adapts the one-argument check to the two arguments inspect receives. Holding check by
        // reference is enough because the request is served before this function returns.
        inspect = [&](const PlotData* p, int) { check(p); };
        // One test may call drawn several times without a reset in between, so the count is
        // compared with its value before this request and not with 1.
        const int before = plots_drawn;
        // An empty output means neither a warning nor an error was printed. The check runs inside
        // this call.
        EXPECT_EQ(messages(text), "") << text;
        // The expectations in check are skipped if the plot never arrives, and the test would then
        // pass without testing anything. This line catches that.
        EXPECT_EQ(plots_drawn, before + 1) << text;
        // The lambda refers to the parameter check, which ends with this call.
        inspect = nullptr;
    }
};

// Follows the first frame without testing for null, so it suits plots that hold at least one
// object. Empty plots end in a warning before they reach the back end, as the last rows of the
// refusal table show.
const PlotObject* first_object(const PlotData* p) { return p->first_frame->first; }

// Runs a table of statements that must not be drawn and compares the complete output of each. The
// expectations do not stop the loop, so one run reports each row that differs.
TEST_F(PlotParse, EachRefusalPrintsItsMessage) {
    // The message is the whole output of the request, compared exactly: the case of ERROR or
    // Error, trailing blanks and a missing newline all count. Where two messages are printed, as
    // for PROJECTION(1,2), they stand joined in one string.
    struct Row {
        const char* plot;
        const char* message;
    };
    // A name where a number belongs is an error, but FAIL marks an undefined value: POINTS([1,a])
    // is refused as non-numeric, while POINTS(FAIL, [FAIL, 1]) merely leaves nothing to draw.
    // Colour data must fit the place it is given: three points with two hues are refused, and so
    // are nine RGB numbers given as an option of the plot, although the same amount is accepted
    // inside a POINTS object of three points.
    const Row rows[] = {
        // structure
        {"PLOT(x)", "ERROR in nyra-plot: invalid structure "},
        {"PLOT(FOO(1))", "ERROR in nyra-plot: unknown element FOO\n"},
        {"PLOT(ANIMATE([POINTS([1,2])]), POINTS([1,2]))", "ERROR in nyra-plot:,invalid structure outside ANIMATE"},
        {"PLOT(ANIMATE([POINTS([1,2])]), ANIMATE([POINTS([1,2])]))", "At most one ANIMATE structure per plot"},
        {"PLOT(POINTS([1,2]), ANIMATE([POINTS([1,2])]))", "Plots containing ANIMATE cannot contain other objects"},
        {"PLOT(ANIMATE(POINTS([1,2])))", "ANIMATE must contain lists of objects"},
        {"PLOT(ANIMATE([x]))", "ERROR in nyra-plot: invalid structure "},
        {"PLOT(ANIMATE([TITLE(a)]))", "ERROR in nyra-plot: unknown element TITLE in ANIMATE\n"},
        // objects and vertices
        {"PLOT(POINTS([1,a]))", "Error in nyra-plot: Non-numeric vertex definition\n"},
        {"PLOT(CURVES([[1,2],x]))", "Error in nyra-plot: Non-numeric vertex definition\n"},
        {"PLOT(POINTS([1,2,3]))", "Error in nyra-plot: vertex requires two components\n"},
        {"PLOT3D(POINTS([1,2]))", "Error in nyra-plot: vertex requires three components\n"},
        {"PLOT(MESH(x))", "Error in nyra-plot: MESH must be a list of lists of vertices\n"},
        {"PLOT(MESH([]))", "Error in nyra-plot: MESH must be a list of lists of vertices\n"},
        {"PLOT(MESH([[[1,2]],[[1,2],[3,4]]]))", "Error in nyra-plot: MESH must be a list of lists of vertices\n"},
        {"PLOT(GRID(0..1, 0..1))", "Error in nyra-plot: GRID must have two ranges and a list of list of values\n"},
        {"PLOT(GRID(0..a, 0..1, [[1]]))", "Error in nyra-plot: GRID must have two ranges and a list of list of values\n"},
        {"PLOT(GRID(0..1, 0..1, [[1,2],[3]]))", "Error in nyra-plot: GRID must have two ranges and a list of list of values\n"},
        {"PLOT(GRID(0..1, 0..1, [[1,x]]))", "Error in nyra-plot: GRID must have two ranges and a list of list of values\n"},
        {"PLOT(GRID(1..0, 0..1, [[1]]))", "Error in nyra-plot: Invalid order on ranges in GRID\n"},
        {"PLOT3D(ISOSURFACE())", "Error in nyra-plot: ISOSURFACE must be a list of lists of lists of vertices\n"},
        {"PLOT3D(ISOSURFACE([[[[0,0,0]]]]))", "Error in nyra-plot: ISOSURFACE must be a list of lists of lists of vertices\n"},
        {"PLOT3D(ISOSURFACE([[[[0,0,0,1]],[]]]))", "Error in nyra-plot: ISOSURFACE must be a list of lists of lists of vertices\n"},
        {"PLOT(TEXT([1,2]))", "Error in nyra-plot: TEXT takes a location and a NAME\n"},
        {"PLOT(TEXT(a, b))", "Error in nyra-plot: TEXT takes a location and a NAME\n"},
        {"PLOT(POINTS([1,2], x))", "Error in nyra-plot: Object options take the form CLASS(VALUE)\n"},
        {"PLOT(POINTS([1,2], FOO(1)))", "Error in nyra-plot: Unknown object option FOO\n"},
        {"PLOT(TEXT([1,2], a, ALIGNLEFT, BELOW))", "Error in nyra-plot: Object options take the form CLASS(VALUE)\n"},
        {"PLOT(POINTS([1,2],[3,4],[5,6], COLOUR(HUE, 0.1, 0.2)))", "Error in nyra-plot: incorrect amount of HUE COLOUR data\n"},
        {"PLOT(POINTS([1,2],[3,4],[5,6]), COLOUR(RGB, 1,0,0, 0,1,0, 0,0,1))",
         "Error in nyra-plot: incorrect amount of RGB COLOUR data\n"},
        // plot options
        {"PLOT(AMBIENTLIGHT(1,1,1))", "Error in nyra-plot: AMBIENTLIGHT invalid in 2D plotting\n"},
        {"PLOT3D(AMBIENTLIGHT(1,1))", "Error in nyra-plot: AMBIENTLIGHT argument must be three numbers\n"},
        {"PLOT(AXESLABELS(x))", "Error in nyra-plot: AXESLABELS must contain two NAMEs\n"},
        {"PLOT3D(AXESLABELS(x, y))", "Error in nyra-plot: AXESLABELS must contain three NAMEs\n"},
        {"PLOT(AXESLABELS(x, y, z))", "Error in nyra-plot: invalid option on AXESLABELS\n"},
        {"PLOT(AXESSTYLE(1))", "Error in nyra-plot: AXESSTYLE argument must be a NAME\n"},
        {"PLOT(AXESSTYLE(FOO))", "Error in nyra-plot: Invalid AXESSTYLE argument FOO\n"},
        {"PLOT(AXESTICKS(x))", "Error in nyra-plot: invalid AXESTICKS parameter\n"},
        {"PLOT(AXESTICKS())", "Error in nyra-plot: AXESTICKS has wrong number of definitions\n"},
        {"PLOT3D(AXESTICKS(1, 2))", "Error in nyra-plot: AXESTICKS has wrong number of definitions\n"},
        {"PLOT(AXESTICKS(1, 2, 3, 4))", "Error in nyra-plot: AXESTICKS has wrong number of definitions\n"},
        {"PLOT(AXESTICKS(1, 2, x))", "Error in nyra-plot: invalid option on AXESTICKS\n"},
        {"PLOT(AXESTICKS([0,1,2], [a=1,b=2]))", "Error in nyra-plot: invalid AXESTICKS parameter\n"},
        {"PLOT(AXESTICKS([0,x], 1))", "Error in nyra-plot: invalid AXESTICKS parameter\n"},
        {"PLOT(COLOUR(1))", "Error in nyra-plot: COLOUR argument must be a NAME\n"},
        {"PLOT(COLOR(FOO))", "Error in nyra-plot: invalid COLOUR argument FOO\n"},
        {"PLOT(COLOUR(HUE))", "Error in nyra-plot: incorrect amount of HUE COLOUR data\n"},
        {"PLOT(COLOUR(HUE, a))", "Error in nyra-plot: invalid HUE COLOUR data\n"},
        {"PLOT(COLOUR(RGB, 1, 0))", "Error in nyra-plot: incorrect amount of RGB COLOUR data\n"},
        {"PLOT(COLOUR(RGB, 1, 0, a))", "Error in nyra-plot: invalid RGB COLOUR data\n"},
        {"PLOT(CONTOURS(5))", "Error in nyra-plot: CONTOURS invalid in 2D plotting\n"},
        {"PLOT3D(CONTOURS(1, 2))", "Error in nyra-plot: CONTOURS take exactly one parameter\n"},
        {"PLOT3D(CONTOURS(x))", "Error in nyra-plot: invalid CONTOURS parameter\n"},
        {"PLOT(CONTOURPLANE(x))", "Error in nyra-plot: CONTOURPLANE argument must be numeric\n"},
        {"PLOT(FONT(1))", "Error in nyra-plot: invalid FONT specification\n"},
        {"PLOT(FONT(TIMES, ROMAN))", "Error in nyra-plot: invalid FONT specification\n"},
        {"PLOT(FONT(TIMES, OBLIQUE, 10))", "Error in nyra-plot: invalid FONT specification\n"},
        {"PLOT(FONT(HELVETICA))", "Error in nyra-plot: invalid FONT specification\n"},
        {"PLOT(FONT(COURIER, ITALIC, 10))", "Error in nyra-plot: invalid FONT specification\n"},
        {"PLOT(FONT(SYMBOL, x))", "Error in nyra-plot: invalid FONT specification\n"},
        {"PLOT(FONT(PALATINO, 10))", "Error in nyra-plot: invalid FONT specification\n"},
        {"PLOT(GRIDSTYLE(1))", "Error in nyra-plot: GRIDSTYLE argument must be a NAME\n"},
        {"PLOT(GRIDSTYLE(HEXAGONAL))", "Error in nyra-plot: Invalid GRIDSTYLE argument HEXAGONAL\n"},
        {"PLOT(LIGHT(1,2,3,4,5))", "Error in nyra-plot: LIGHT invalid in 2D plotting\n"},
        {"PLOT3D(LIGHT(1,2,3))", "Error in nyra-plot: LIGHT argument must be five numbers\n"},
        {"PLOT(LIGHTMODEL(USER))", "Error in nyra-plot: LIGHTMODEL invalid in 2D plotting\n"},
        {"PLOT3D(LIGHTMODEL(1))", "Error in nyra-plot: LIGHTMODEL argument must a name\n"},
        {"PLOT3D(LIGHTMODEL(LIGHT_9))", "Error in nyra-plot: Unknown LIGHTMODEL\n"},
        {"PLOT(LINESTYLE(1.5))", "Error in nyra-plot: LINESTYLE argument must be an integer\n"},
        {"PLOT(LINESTYLE(-1))", "Error in nyra-plot: LINESTYLE argument must be an integer\n"},
        {"PLOT(PROJECTION(1,2,3))", "Error in nyra-plot: PROJECTION invalid in 2D plotting\n"},
        {"PLOT3D(PROJECTION(1,2,a))", "Error in nyra-plot: PROJECTION argument must be three numbers\n"},
        {"PLOT3D(PROJECTION(1,2))",
         "Warning in nyra-plot: PROJECTION arguments are obsolete\n"
         "Error in nyra-plot: PROJECTION argument must be three numbers\n"},
        {"PLOT(SCALING(1))", "Error in nyra-plot: SCALING argument must be a NAME\n"},
        {"PLOT(SCALING(FREE))", "Error in nyra-plot: Invalid SCALING argument FREE\n"},
        {"PLOT(STYLE(1))", "Error in nyra-plot: STYLE argument must be a NAME\n"},
        {"PLOT3D(STYLE(WIRE))", "Error in nyra-plot: invalid STYLE argument WIRE\n"},
        {"PLOT(STYLE(HIDDEN))", "Error in nyra-plot: invalid STYLE for 2D plotting \n"},
        {"PLOT(SYMBOL(1))", "Error in nyra-plot: SYMBOL argument must be a name\n"},
        {"PLOT(SYMBOL(STAR))", "Error in nyra-plot: invalid SYMBOL\n"},
        {"PLOT(THICKNESS(x))", "Error in nyra-plot: THICKNESS argument must be an integer\n"},
        {"PLOT(TITLE())", "Error in nyra-plot: TITLE must be a NAME\n"},
        {"PLOT(TITLE(1))", "Error in nyra-plot: TITLE must be a NAME\n"},
        {"PLOT(TITLE(a, b))", "Error in nyra-plot: invalid option on TITLE\n"},
        {"PLOT(VIEW(0..1))", "Error in nyra-plot: VIEW must contain numeric ranges\n"},
        {"PLOT(VIEW(0..1, a..b))", "Error in nyra-plot: VIEW must contain numeric ranges\n"},
        {"PLOT3D(VIEW(0..1, 0..1))", "Error in nyra-plot: VIEW must be three numeric ranges\n"},
        // nothing to draw
        {"PLOT()", "Warning in nyra-plot: empty plot\n"},
        {"PLOT(TITLE(a), AXESSTYLE(BOX))", "Warning in nyra-plot: empty plot\n"},
        {"PLOT(POINTS(FAIL, [FAIL, 1]))", "Warning in nyra-plot: empty plot\n"},
        {"PLOT(CURVES([FAIL, [2, FAIL]]))", "Warning in nyra-plot: empty plot\n"},
        {"PLOT(MESH([[FAIL]]))", "Warning in nyra-plot: empty plot\n"},
        {"PLOT(GRID(0..1, 0..1, [[FAIL, FAIL]]))", "Warning in nyra-plot: empty plot\n"},
        {"PLOT3D(ISOSURFACE([[[[0,0,0,1],[0,0,1,2]]]]))", "Warning in nyra-plot: empty plot\n"},
    };
    for (const Row& row : rows) {
        // Adds the statement to a failure report, since the line number is the same for all rows.
        SCOPED_TRACE(row.plot);
        EXPECT_EQ(messages(row.plot), row.message);
        // The count is not reset between rows, so a single plot that slipped through would also
        // fail the rows after it.
        EXPECT_EQ(plots_drawn, 0);
    }
    // The worksheet goes on serving requests after all of them.
    drawn("PLOT(POINTS([1,2]))", [](const PlotData* p) { EXPECT_EQ(first_object(p)->type, PLOT_POINTS); });
}

// Checks the order in which the plot's box is made: a range without width is first widened by 1 on
// both sides, then the low edge is moved out, and the high edge last.
TEST_F(PlotParse, PointsBoundingBoxWithItsMargins) {
    drawn("PLOT(POINTS([1,2],[3,2]))", [](const PlotData* p) {
        // The x values span 1..3, and 2 percent of that width of 2 is 0.04, so the low edge
        // becomes 0.96. The high edge moves by 2 percent of the range as it then stands, 3 - 0.96
        // = 2.04, which gives 3 + 0.0408 = 3.0408. Moving the high edge first, or both from the
        // same width, would give other numbers.
        EXPECT_DOUBLE_EQ(p->box[0], 0.96);
        EXPECT_DOUBLE_EQ(p->box[1], 3.0408);
        EXPECT_DOUBLE_EQ(p->box[2], 0.96);  // y 2..2 widened to 1..3 first
        EXPECT_DOUBLE_EQ(p->box[3], 3.0408);
        // A 2-D plot has z at 0..0, which is widened to -1..1 and then gets the same margins: -1 -
        // 0.04 and 1 + 0.0408.
        EXPECT_DOUBLE_EQ(p->box[4], -1.04);
        EXPECT_DOUBLE_EQ(p->box[5], 1.0408);
        // The object's own box keeps the bare extent of its points, without widening or margins.
        // These belong to the plot's box, so the values here can be compared exactly.
        const PlotObject* o = first_object(p);
        EXPECT_EQ(o->box[0], 1.0);
        EXPECT_EQ(o->box[1], 3.0);
        EXPECT_EQ(o->box[2], 2.0);
        EXPECT_EQ(o->data.points->n, 2);
    });
    // Negative coordinates and floats from the statement.
    drawn("PLOT(POINTS([-1,-2.5],[3,2]))", [](const PlotData* p) {
        // The minus signs reach the parser as part of the numbers because request folds negative
        // literals first. With x from -1 to 3 the width is 4 and the margin 0.08, hence the low
        // edge of -1.08.
        const PlotVertex* v = first_object(p)->data.points->vertices[0];
        EXPECT_EQ(v->x, -1.0);
        EXPECT_EQ(v->y, -2.5);
        EXPECT_DOUBLE_EQ(p->box[0], -1.08);
    });
}

// The defaults depend on the dimension: a 2-D plot starts with style 2, axes style 4 and no
// colouring, a 3-D plot with style 1, axes style 1 and shading by position. Style 2 is also the
// number that STYLE(PATCH) gives.
TEST_F(PlotParse, DefaultsOfBothDimensions) {
    drawn("PLOT(POINTS([1,2]))", [](const PlotData* p) {
        EXPECT_EQ(p->style, 2);
        EXPECT_EQ(p->axes->style, 4);
        EXPECT_EQ(p->colour->kind, COLOUR_NONE);
        EXPECT_EQ(p->gridstyle, 2);
        EXPECT_EQ(p->linestyle, 1);
        EXPECT_EQ(p->symbol, 0);
        EXPECT_EQ(p->frame_count, 1);
        EXPECT_EQ(p->orientation->angle1, 45.0);
        EXPECT_EQ(p->orientation->projection, 1.0);
        // A plot without VIEW has a null pointer here and not a copy of its box, so code that
        // reads the view has to test it first.
        EXPECT_EQ(p->view, nullptr);
        EXPECT_EQ(p->lightmodel, 0);
    });
    drawn("PLOT3D(POINTS([1,2,3]))", [](const PlotData* p) {
        EXPECT_EQ(p->style, 1);
        EXPECT_EQ(p->axes->style, 1);
        EXPECT_EQ(p->colour->kind, COLOUR_XYZSHADING);
        EXPECT_EQ(p->first_frame->first->data.points->vertices[0]->z, 3.0);
    });
}

// The form of the argument decides the kind of specification: a number asks for a count, a list of
// numbers gives positions, and a list of equations gives positions with labels.
TEST_F(PlotParse, TickSpecifications) {
    drawn("PLOT(POINTS([1,2]), AXESTICKS(5))", [](const PlotData* p) {
        ASSERT_NE(p->axes->xticks, nullptr);
        // A single argument serves all three axes through one pointer, so a change made through
        // one axis shows on the others.
        EXPECT_EQ(p->axes->xticks, p->axes->yticks);  // one shared specification
        EXPECT_EQ(p->axes->xticks, p->axes->zticks);
        EXPECT_EQ(p->axes->xticks->kind, TICKS_COUNT);
        EXPECT_EQ(p->axes->xticks->count, 5);
    });
    // The list [0,1,2] becomes three positions. In [1=a,2=b] the right sides become the label
    // texts.
    drawn("PLOT(POINTS([1,2]), AXESTICKS([0,1,2], [1=a,2=b]))", [](const PlotData* p) {
        const TickSpec* x = p->axes->xticks;
        EXPECT_EQ(x->kind, TICKS_POSITIONS);
        EXPECT_EQ(x->count, 3);
        EXPECT_EQ(x->values[2], 2.0);
        const TickSpec* y = p->axes->yticks;
        EXPECT_EQ(y->kind, TICKS_LABELLED);
        EXPECT_STREQ(y->labels[0], "a");
        EXPECT_STREQ(y->labels[1], "b");
        // Two arguments are enough in 2-D, and the z axis is then left without a specification.
        EXPECT_EQ(p->axes->zticks, nullptr);
    });
    // DEFAULT and an empty list differ: DEFAULT leaves the pointer null, while [] makes a
    // specification with a count of 0. CONTOURS accepts the same kind of list and yields the same
    // kind of record.
    drawn("PLOT3D(POINTS([1,2,3]), AXESTICKS(DEFAULT, [], [0.5=0.1]), CONTOURS([1,2]))", [](const PlotData* p) {
        EXPECT_EQ(p->axes->xticks, nullptr);
        EXPECT_EQ(p->axes->yticks->kind, TICKS_COUNT);
        EXPECT_EQ(p->axes->yticks->count, 0);
        // A numeric label is stored as text padded on the left: 0.1 becomes two blanks followed by
        // its three characters.
        EXPECT_STREQ(p->axes->zticks->labels[0], "  0.1");
        EXPECT_EQ(p->contours->kind, TICKS_POSITIONS);
    });
}

// Colour numbers outside 0..1 are moved to the nearer end and not refused. How many are needed
// depends on the scheme and on what is coloured.
TEST_F(PlotParse, ColoursAreClampedAndCountedPerElement) {
    drawn("PLOT(POINTS([1,2]), COLOUR(HUE, 0.5))",
          [](const PlotData* p) { EXPECT_EQ(p->colour->values[0], 0.5); });
    // COLOR is accepted as another spelling of COLOUR, and the hue 2 is cut to 1.0.
    drawn("PLOT(POINTS([1,2]), COLOR(HUE, 2))", [](const PlotData* p) {
        EXPECT_EQ(p->colour->kind, COLOUR_HUE);
        EXPECT_EQ(p->colour->values[0], 1.0);
    });
    // RGB takes three numbers a point, so three points need 3 * 3 = 9. The last one, -1, is raised
    // to 0.0. The colour stays with the object, and the plot's own colour keeps its default.
    drawn("PLOT(POINTS([1,2],[3,4],[5,6], COLOUR(RGB, 1,0,0, 0,1,0, 0,0,-1)))", [](const PlotData* p) {
        const PlotColour* c = first_object(p)->colour;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, COLOUR_RGB);
        EXPECT_EQ(c->count, 9);
        EXPECT_EQ(c->values[8], 0.0);
        EXPECT_EQ(p->colour->kind, COLOUR_NONE);
    });
    // Z_HUE names a shading scheme and carries no numbers, so the count is 0.
    drawn("PLOT3D(POINTS([1,2,3]), COLOUR(Z_HUE))", [](const PlotData* p) {
        EXPECT_EQ(p->colour->kind, COLOUR_ZHUE);
        EXPECT_EQ(p->colour->count, 0);
    });
}

// The font fields are positions in the font table counted from 1, and 0 stands for no entry. A
// field holding 2 therefore means fonts[1].
TEST_F(PlotParse, FontsAndTheFontTable) {
    drawn("PLOT(POINTS([1,2]), FONT(HELVETICA, 10), TITLE(t, FONT(HELVETICA, x)), "
          "AXESLABELS(a, b, FONT(SYMBOL)), AXESTICKS(1, 2, FONT(TIMES, BOLDITALIC, 14)))",
          [](const PlotData* p) {
              // Entries are numbered in the order the options are read: FONT gets 1, then TITLE 2,
              // AXESLABELS 3 and AXESTICKS 4.
              ASSERT_EQ(p->font_count, 4);
              EXPECT_EQ(p->default_font, 1);
              EXPECT_EQ(p->title_font, 2);
              EXPECT_EQ(p->label_font, 3);
              EXPECT_EQ(p->tick_font, 4);
              EXPECT_STREQ(p->fonts[0]->family, "helvetica");
              EXPECT_STREQ(p->fonts[0]->style, "");
              EXPECT_EQ(p->fonts[0]->size, 10);
              // The size given for the title is the name x, which for HELVETICA falls back to 12.
              // FONT(SYMBOL, x) is refused instead, as the table of refusals shows, while
              // FONT(SYMBOL) without a size also gets 12.
              EXPECT_EQ(p->fonts[1]->size, 12);
              EXPECT_STREQ(p->fonts[2]->family, "symbol");
              EXPECT_EQ(p->fonts[2]->size, 12);
              EXPECT_STREQ(p->fonts[3]->style, "bolditalic");
              EXPECT_STREQ(p->title, "t");
              EXPECT_STREQ(p->axes->ylabel, "b");
          });
    // More fonts than the first table holds, and FONT(DEFAULT).
    drawn("PLOT(POINTS([1,2]), FONT(COURIER, 1), FONT(COURIER, 2), FONT(COURIER, 3), FONT(COURIER, 4), "
          "FONT(COURIER, BOLDOBLIQUE, 5), FONT(COURIER, 6), FONT(COURIER, 7), FONT(DEFAULT))",
          [](const PlotData* p) {
              // Eight FONT options make seven entries, because FONT(DEFAULT) adds none and sets
              // default_font back to 0. Earlier entries stay in the table even though a later
              // option replaced them as the default.
              EXPECT_EQ(p->font_count, 7);
              EXPECT_EQ(p->default_font, 0);
              // Entry i must still hold size i + 1, which shows that the entries and their order
              // survive the growth of the table.
              for (int i = 0; i < 7; ++i) EXPECT_EQ(p->fonts[i]->size, i + 1);
              EXPECT_STREQ(p->fonts[4]->style, "boldoblique");
          });
    // One FONT(...) sub-expression shared by the title and the axes labels
    // makes one table entry.
    DAG font = call("FONT", {name("TIMES"), name("ROMAN"), Newint(9)});
    // Built by hand and not parsed from text, so that both options are certain to hold the very
    // same font expression.
    DAG shared = call("PLOT", {call("POINTS", {New2(LIST, seq({Newint(1), Newint(2)}))}),
                               call("TITLE", {name("t"), font}), call("AXESLABELS", {name("x"), name("y"), font})});
    // Set directly because drawn takes a statement text, and this request is already an
    // expression.
    inspect = [](const PlotData* p, int) {
        EXPECT_EQ(p->font_count, 1);
        EXPECT_EQ(p->title_font, 1);
        EXPECT_EQ(p->label_font, 1);
    };
    EXPECT_EQ(messages(shared), "");
    // Two plots through drawn and this one. It takes the place of the check drawn makes that the
    // back end was reached.
    EXPECT_EQ(plots_drawn, 3);
}

TEST_F(PlotParse, LightsAndTheLightModel) {
    // LIGHT takes two angles and three colour parts. The angles are kept as given, while the
    // colour parts are held to 0..1: 2 becomes 1.0 and -1 becomes 0.0. LIGHT_2 is stored as 3, and
    // the LIGHT that follows it leaves that number alone.
    drawn("PLOT3D(POINTS([1,2,3]), LIGHTMODEL(LIGHT_2), LIGHT(10, 20, 1, 2, -1))", [](const PlotData* p) {
        EXPECT_EQ(p->lightmodel, 3);
        ASSERT_NE(p->lights, nullptr);
        EXPECT_EQ(p->lights->angle2, 20.0);
        EXPECT_EQ(p->lights->green, 1.0);
        EXPECT_EQ(p->lights->blue, 0.0);
    });
    // A later plot without LIGHTMODEL starts with the flag clear.
    drawn("PLOT3D(POINTS([1,2,3]), LIGHT(1, 0, 1, 1, 1), LIGHT(2, 0, 1, 1, 1), AMBIENTLIGHT(0.5, 0.5, 0.5))",
          [](const PlotData* p) {
              // Giving a LIGHT without a LIGHTMODEL sets 1, whereas a plot with neither keeps 0.
              EXPECT_EQ(p->lightmodel, 1);
              EXPECT_EQ(p->lights->angle1, 2.0);  // the last one given is the head
              EXPECT_EQ(p->lights->next->angle1, 1.0);
              EXPECT_EQ(p->ambient->red, 0.5);
          });
}

// Besides the plain options this covers the two uses of PROJECTION that are drawn: a single
// number, which prints a warning, and three numbers.
TEST_F(PlotParse, ProjectionStyleAndOtherOptions) {
    rec.output.clear();
    // 1.0005 is close enough to 1 to count as no perspective, so the comparison behind this flag
    // has a tolerance. As the request prints a warning, drawn cannot be used for it: drawn demands
    // an empty output.
    inspect = [](const PlotData* p, int) { EXPECT_EQ(p->orientation->perspective, 0); };
    EXPECT_EQ(messages("PLOT3D(POINTS([1,2,3]), PROJECTION(1.0005))"),
              "Warning in nyra-plot: PROJECTION arguments are obsolete\n");
    // FUNCTION(anything) is accepted without a message and has no effect checked here, unlike an
    // unknown element such as FOO(1), which is refused.
    drawn("PLOT3D(POINTS([1,2,3]), PROJECTION(30, 60, 2), SCALING(CONSTRAINED), STYLE(CONTOUR), "
          "GRIDSTYLE(TRIANGULAR), SYMBOL(CROSS), THICKNESS(3), LINESTYLE(2), CONTOURPLANE(-0.5), "
          "AXESSTYLE(FRAME), TITLE(hello), FUNCTION(anything))",
          [](const PlotData* p) {
              // The angles are stored crosswise: the first argument, 30, goes to angle2 and the
              // second, 60, to angle1. The factor 2 differs from 1 and so turns perspective on.
              EXPECT_EQ(p->orientation->angle1, 60.0);
              EXPECT_EQ(p->orientation->angle2, 30.0);
              EXPECT_EQ(p->orientation->projection, 2.0);
              EXPECT_EQ(p->orientation->perspective, 1);
              EXPECT_EQ(p->orientation->scaling, 1);
              EXPECT_EQ(p->style, 7);
              EXPECT_EQ(p->gridstyle, 1);
              EXPECT_EQ(p->symbol, 3);
              EXPECT_EQ(p->thickness, 3);
              EXPECT_EQ(p->linestyle, 2);
              EXPECT_EQ(p->contour_plane, -0.5);
              EXPECT_EQ(p->axes->style, 3);
              EXPECT_STREQ(p->title, "hello");
          });
    drawn("PLOT(POINTS([1,2]), STYLE(LINE))", [](const PlotData* p) { EXPECT_EQ(p->style, 6); });
}

// A view holds the three low ends first and then the three high ends, so x is at 0 and 3, y at 1
// and 4, z at 2 and 5. The box stores low and high in pairs instead, and an index valid for one is
// wrong for the other.
TEST_F(PlotParse, ViewRangesAndDefaults) {
    // The given range -1..4 is used as it stands, with no margin added.
    drawn("PLOT(POINTS([1,2],[3,2]), VIEW(-1..4, DEFAULT))", [](const PlotData* p) {
        ASSERT_NE(p->view, nullptr);
        EXPECT_EQ(p->view[0], -1.0);  // xlo
        EXPECT_EQ(p->view[3], 4.0);   // xhi
        EXPECT_DOUBLE_EQ(p->view[1], 0.96);  // y from the box, after the margins
        EXPECT_DOUBLE_EQ(p->view[4], 3.0408);
    });
    drawn("PLOT3D(POINTS([0,0,0]), VIEW(0..1, 0..2, 0..3))", [](const PlotData* p) {
        EXPECT_EQ(p->view[2], 0.0);
        EXPECT_EQ(p->view[5], 3.0);
    });
}

TEST_F(PlotParse, ObjectsAndTheirData) {
    // Vertices are numbered through all the lists: the first holds 0 and 1, and the second starts
    // at 2. The empty third list still makes a piece, with a count of 0. Three hues fit here,
    // where there are three vertices as well as three lists.
    drawn("PLOT(CURVES([[0,0],[1,1]], [[2,2]], [], COLOUR(HUE, 0.1, 0.2, 0.3), LINESTYLE(4)))", [](const PlotData* p) {
        const PlotObject* o = first_object(p);
        EXPECT_EQ(o->type, PLOT_CURVES);
        const PlotCurvesData* c = o->data.curves;
        EXPECT_EQ(c->n, 3);
        EXPECT_EQ(c->k, 3);
        EXPECT_EQ(c->pieces->count, 2);
        EXPECT_EQ(c->pieces->next->indices[0], 2);
        EXPECT_EQ(c->pieces->next->next->count, 0);
        EXPECT_EQ(o->colour->count, 3);
        EXPECT_EQ(o->linestyle, 4);
        EXPECT_EQ(o->box[1], 2.0);
    });
    // Polygons are stored in the same curves record as CURVES, so the type is what tells the two
    // apart.
    drawn("PLOT(POLYGONS([[0,0],[1,0],[0,1]], STYLE(PATCH)))", [](const PlotData* p) {
        EXPECT_EQ(first_object(p)->type, PLOT_POLYGONS);
        EXPECT_EQ(first_object(p)->data.curves->n, 3);
        EXPECT_EQ(first_object(p)->style, 2);
    });
    // One undefined component makes the whole vertex undefined. The vertices lie row by row, so
    // row 1, column 0 of two columns is index 1 * 2 + 0 = 2, and that pointer is null. The box is
    // taken from the vertices that remain.
    drawn("PLOT3D(MESH([[[0,0,0],[0,1,1]],[[1,0,FAIL],[1,1,2]]], GRIDSTYLE(TRIANGULAR)))", [](const PlotData* p) {
        const PlotObject* o = first_object(p);
        EXPECT_EQ(o->data.mesh->nx, 2);
        EXPECT_EQ(o->data.mesh->ny, 2);
        EXPECT_EQ(o->data.mesh->vertices[2], nullptr);
        EXPECT_EQ(o->box[5], 2.0);
        EXPECT_EQ(o->gridstyle, 1);
    });
    // Two rows of three values are stored one after the other, which puts FAIL at index 1 * 3 + 1
    // = 4, where defined is 0. The y extent comes from the given range, -1..2, and the z extent
    // from the defined values, 1 to 6.
    drawn("PLOT3D(GRID(0..1, -1..2, [[1,2,3],[4,FAIL,6]], CONTOURPLANE(2)))", [](const PlotData* p) {
        const PlotObject* o = first_object(p);
        const PlotGridData* g = o->data.grid;
        EXPECT_EQ(g->nx, 2);
        EXPECT_EQ(g->ny, 3);
        EXPECT_EQ(g->defined[4], 0);
        EXPECT_EQ(g->values[5], 6.0);
        EXPECT_EQ(o->box[2], -1.0);
        EXPECT_EQ(o->box[3], 2.0);
        EXPECT_EQ(o->box[4], 1.0);
        EXPECT_EQ(o->box[5], 6.0);
        EXPECT_EQ(o->contour_given, 1);
        EXPECT_EQ(o->contour_plane, 2.0);
    });
    // The last index runs fastest: in lists of 1 by 2 by 2, element [0][1][0] is index 2 and its
    // fourth number, 1, is its value. A FAIL in the place of that fourth number makes the pointer
    // null just as a FAIL for the whole vertex does.
    drawn("PLOT3D(ISOSURFACE([[[[0,0,0,-1],FAIL],[[0,1,0,1],[0,1,1,FAIL]]]]))", [](const PlotData* p) {
        const PlotIsoData* s = first_object(p)->data.iso;
        EXPECT_EQ(s->nx, 1);
        EXPECT_EQ(s->ny, 2);
        EXPECT_EQ(s->nz, 2);
        EXPECT_EQ(s->vertices[1], nullptr);
        EXPECT_EQ(s->vertices[3], nullptr);
        EXPECT_EQ(s->values[2], 1.0);
        EXPECT_EQ(first_object(p)->box[3], 1.0);
    });
    drawn("PLOT(TEXT([1,2], `a label`, ALIGNLEFT, ALIGNRIGHT, ALIGNABOVE, FONT(COURIER, 8)))", [](const PlotData* p) {
        const PlotObject* o = first_object(p);
        EXPECT_STREQ(o->data.text->text, "a label");
        // Horizontal and vertical placement are separate flags in one number. ALIGNRIGHT replaces
        // the earlier ALIGNLEFT, while ALIGNABOVE is added to it.
        EXPECT_EQ(o->data.text->align, ALIGNRIGHT | ALIGNABOVE);
        EXPECT_EQ(o->font, 1);
    });
    // A text at an undefined point is left out.
    EXPECT_EQ(messages("PLOT(TEXT([FAIL, 1], a))"), "Warning in nyra-plot: empty plot\n");
}

TEST_F(PlotParse, AnimationFrames) {
    drawn("PLOT(ANIMATE([], [POINTS([1,2])], [POINTS([3,4]), TEXT([0,0], t)]))", [](const PlotData* p) {
        EXPECT_EQ(p->frame_count, 2);  // the empty leading frame is dropped
        EXPECT_EQ(p->first_frame->prev, nullptr);
        EXPECT_EQ(p->first_frame->first->data.points->vertices[0]->x, 1.0);
        EXPECT_EQ(p->last_frame->first->next->type, PLOT_TEXT);
        // Frames are linked in both directions, so dropping a frame has to leave prev correct as
        // well as the forward links.
        EXPECT_EQ(p->last_frame->prev, p->first_frame);
        // The x values are 1 and 3 from the points and 0 from the text's location, so the span is
        // 0..3 and the low margin 0.02 * 3 = 0.06.
        EXPECT_DOUBLE_EQ(p->box[0], -0.06);  // over every frame
    });
}

TEST_F(PlotParse, PlotOutputFile) {
    const std::string path = temp_path("plot_output");
    spit(path, "old contents");
    const std::string setting = path;
    plotout = setting.c_str();
    // Fixes the mask so that the mode checked below does not depend on the environment of the test
    // run. The old mask is put back afterwards.
    const mode_t mask = umask(022);
    int seen_fd = -1;
    inspect = [&](const PlotData*, int outfd) {
        seen_fd = outfd;
        EXPECT_EQ(write(outfd, "x", 1), 1);
    };
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "");
    // Descriptors 0, 1 and 2 are in use, so an opened file gets 3 or more.
    EXPECT_GE(seen_fd, 3);
    EXPECT_EQ(slurp(path), "x");  // truncated, then written
    std::remove(path.c_str());
    // The file was removed just before, so this request has to create it. Permissions are set at
    // creation, which is why the first request, writing to an existing file, could not show them.
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // 0666 less the umask
    umask(mask);
    std::remove(path.c_str());

    plotout = "/nonexistent-dir/plot.out";
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "Error in nyra-plot: Could not open file (/nonexistent-dir/plot.out)\n");
    plotout = "terminal";
    // Replaces the lambda that writes, as it would put its x on the terminal here.
    inspect = [&](const PlotData*, int outfd) { seen_fd = outfd; };
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "");
    // The setting terminal stands for standard error and opens no file.
    EXPECT_EQ(seen_fd, 2);
}

// A FIFO that nobody reads is refused at once, as any file that cannot be
// opened; one that is read takes the plot.  Should the open wait for a
// reader after all, the helper opens the read side after a few seconds, so
// the test fails instead of hanging.
TEST_F(PlotParse, PlotOutputFifoWithoutReaderIsRefused) {
    const std::string path = temp_path("plot_fifo");
    // mkfifo fails if the name already exists, for instance as a leftover of an earlier run.
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::promise<void> done;
    // Returns as soon as the test reports that it is done, and steps in when five seconds pass
    // without that.
    std::thread rescue([&path, finished = done.get_future()] {
        if (finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
        // With O_NONBLOCK, opening the read side of a FIFO succeeds at once even without a writer,
        // and it releases a writer that is waiting in open.
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        // Keeps the read side open until the test has finished, so that a writer just released
        // does not lose its reader again.
        finished.wait();
        if (fd >= 0) close(fd);
    });
    const std::string setting = path;
    plotout = setting.c_str();
    int seen_fd = -1;
    inspect = [&](const PlotData*, int outfd) { seen_fd = outfd; };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "Error in nyra-plot: Could not open file (" + path + ")\n");
    // The limit of 4 seconds lies below the helper's 5, so an open that had to be rescued cannot
    // pass as an immediate refusal.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(seen_fd, -1);
    // Must come before join: the helper ends when it sees this, and after its five seconds it
    // would wait for it without limit.
    done.set_value();
    rescue.join();

    // The reader has to exist before the request opens the FIFO for writing. Opening it without
    // blocking is needed because there is no writer yet and this same thread is the one that
    // serves the plot.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    inspect = [&](const PlotData*, int outfd) {
        seen_fd = outfd;
        EXPECT_EQ(write(outfd, "plot", 4), 4);
    };
    EXPECT_EQ(messages("PLOT(POINTS([1,2]))"), "");
    EXPECT_GE(seen_fd, 3);
    // The zeros end the string after the four bytes read, which the comparison as a C string
    // relies on.
    char got[8] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "plot");
    close(reader);
    plotout = "terminal";
    std::remove(path.c_str());
}

}  // namespace

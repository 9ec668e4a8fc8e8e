// The plot stream read field by field by an independent decoder written from
// the record tables (tests/plotrec/decode_plot.py), for a POINTS plot, CURVES
// with options, a 3-D GRID and a MESH with an ISOSURFACE.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plot_fixtures.h"
#include "support/command_output.h"

namespace {

// The process id keeps test processes that run at the same time from overwriting each other's
// streams. Within one process only the stem tells files apart. TempDir() already ends in a path
// separator, so the stem can follow it directly.
std::string temp_file(const char* stem) {
    return std::string(::testing::TempDir()) + stem + "_" + std::to_string(getpid());
}

// The decoder's dump of the stream that `write` produces.
template <class Write>
std::string decoded(const char* stem, Write write) {
    const std::string path = temp_file(stem);
    // O_TRUNC matters when an earlier process with the same id left a longer file behind: its tail
    // would otherwise be decoded as part of this stream.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return a string.
    EXPECT_GE(fd, 0);
    write(fd);
    // The descriptor belongs to this function and `write` only borrows it; a callback must not
    // close it. The decoder then opens the finished file by its path.
    close(fd);
    // 2>&1 puts the decoder's error output into r.out, so a Python traceback shows up in the
    // failure message below.
    const std::string command =
        std::string("python3 ") + NYRA_SOURCE_DIR + "/tests/plotrec/decode_plot.py " + path + " 2>&1";
    const testsupport::CommandResult r = testsupport::run_command(command);
    EXPECT_EQ(r.status, 0) << r.out;
    // Removed only after the decoder has run. A failed status above does not return early, so the
    // file goes away in that case too.
    std::remove(path.c_str());
    return r.out;
}

// The dump without its first line (the block lengths).
std::string fields(const std::string& dump) { return dump.substr(dump.find('\n') + 1); }
// The first line without its newline, such as "blocks 1024 1024". A dump with no newline comes
// back whole, since find gives npos and substr takes everything up to the end.
std::string blocks(const std::string& dump) { return dump.substr(0, dump.find('\n')); }

// The lines expected from the init record, which open each dump after the block lengths. `preplot`
// is written as the decoder prints it, a count and then the bytes in brackets, so three bytes read
// "3 [27 91 72]" and none read "0 []".
std::string init_lines(int dimension, const char* preplot = "0 []") {
    // An empty string still leaves the space after its field name, so "options " ends in a blank
    // that the comparison needs.
    return std::string("device x11\npreplot ") + preplot + "\npostplot 0 []\noptions \ndimension " +
           std::to_string(dimension) + "\noutput terminal\nheight 25\nwidth 79\n";
}

// The label stands between the axis name and "ticks", so an empty label leaves two spaces in a
// row. CurvesWithOptions sets labels and ticks of its own and spells these three lines out
// instead.
const char* const kDefaultAxes =
    "xlabel  ticks DEFAULT\n"
    "ylabel  ticks DEFAULT\n"
    "zlabel  ticks DEFAULT\n";

class StreamDecode : public ::testing::Test {
protected:
    // Holds what the plot builders allocate. Plots, and texts added to them later, are not freed
    // one by one: they stay valid until TearDown, so no pointer to them may outlive the test.
    Area area;
    void SetUp() override { initarea(&area, AREA_ALIGN8, "plot"); }
    void TearDown() override { freearea(&area); }
};

TEST_F(StreamDecode, PointsPlot) {
    PlotData* plot = points_plot(&area);
    InitFields init;
    // The one init field that differs from the defaults. The other tests leave out the InitFields
    // argument and expect an empty preplot.
    init.preplot = {27, 91, 72};
    const std::string dump = decoded("points", [&](int fd) { write_plot(fd, plot, init); });
    // The plot's box is wider than its object's. For x from 1 to 3, the low end drops by 2% of 2
    // to 0.96, and the high end rises by 2% of the 2.04 now between them to 3.0408. A range
    // without width is first opened by one on each side: y at 2 gives the same numbers as x, and z
    // at 0 gives -1.04 to 1.0408. The object's own box stays tight.
    EXPECT_EQ(fields(dump), init_lines(2, "3 [27 91 72]") +
                                "box 0.96 3.0408 0.96 3.0408 -1.04 1.0408\n"
                                "view none\n"
                                "style 2\n"
                                "title \n"
                                "orientation 45.0 45.0 1.0\n"
                                "perspective 0 scaling 0\n"
                                "axesstyle 4\n" +
                                kDefaultAxes +
                                "colour kind 8 values []\n"
                                "contours DEFAULT\n"
                                "ambient none\n"
                                "lightmodel 0\n"
                                "contourplane 0.0\n"
                                "gridstyle 2\n"
                                "symbol 0\n"
                                "thickness 0\n"
                                "linestyle 1\n"
                                "fonts default 0 title 0 labels 0 ticks 0\n"
                                "frames 1\n"
                                "object type 2 in frame 0\n"
                                " box 1.0 3.0 2.0 2.0 0.0 0.0\n"
                                " style 0 gridstyle 0 symbol 0\n"
                                " thickness 0 linestyle 0 font 0\n"
                                " name \n"
                                " points 2\n"
                                "  v 1.0 2.0 0.0\n"
                                "  v 3.0 2.0 0.0\n");
}

// Covers fields that are printed only when set: tick positions and labels, colour values, a font
// table, and an object's own contour plane and colour. The second object sets neither of those
// two, so its lines for them are absent rather than empty.
TEST_F(StreamDecode, CurvesWithOptions) {
    PlotData* plot = curves_plot(&area);
    const std::string dump = decoded("curves", [&](int fd) { write_plot(fd, plot); });
    // Font numbers count from 1 in the order of the "font" lines: the title's 2 and the curve's 2
    // are both times/bold/14, while 0 points to no entry. Pieces work differently, holding vertex
    // positions that count from 0, so 5 vertices split into 0 1 2 and 3 4.
    EXPECT_EQ(fields(dump), init_lines(2) +
                                "box -0.08 4.08 -0.08 4.08 -1.04 1.0408\n"
                                "view 0.0 0.0 0.0 4.0 4.0 0.0\n"
                                "style 6\n"
                                "title Curves\n"
                                "orientation 45.0 45.0 1.0\n"
                                "perspective 0 scaling 0\n"
                                "axesstyle 2\n"
                                "xlabel time ticks kind 1 count 3 at 0.0 1.0 2.0\n"
                                "ylabel dist ticks kind 2 count 2 at 1.0 2.0 labels a|b\n"
                                "zlabel  ticks kind 0 count 5\n"
                                "colour kind 6 values [1.0 0.0 0.0]\n"
                                "contours DEFAULT\n"
                                "ambient none\n"
                                "lightmodel 0\n"
                                "contourplane 0.0\n"
                                "gridstyle 2\n"
                                "symbol 3\n"
                                "thickness 2\n"
                                "linestyle 3\n"
                                "fonts default 1 title 2 labels 0 ticks 1\n"
                                "font helvetica//10\n"
                                "font times/bold/14\n"
                                "frames 1\n"
                                "object type 3 in frame 0\n"
                                " box 0.0 4.0 0.0 4.0 0.0 0.0\n"
                                " style 5 gridstyle 0 symbol 0\n"
                                " thickness 1 linestyle 2 font 2\n"
                                " contourplane 0.5\n"
                                " colour kind 7 values [0.25 0.75]\n"
                                " name \n"
                                " vertices 5\n"
                                "  v 0.0 0.0 0.0\n"
                                "  v 1.0 1.0 0.0\n"
                                "  v 2.0 0.0 0.0\n"
                                "  v 3.0 3.0 0.0\n"
                                "  v 4.0 4.0 0.0\n"
                                " pieces 2\n"
                                "  piece 0 1 2\n"
                                "  piece 3 4\n"
                                "object type 4 in frame 0\n"
                                " box 1.0 1.0 1.0 1.0 0.0 0.0\n"
                                " style 0 gridstyle 0 symbol 0\n"
                                " thickness 0 linestyle 0 font 0\n"
                                " name \n"
                                " text peak align 9 at 1.0 1.0 0.0\n");
}

// Sets what the other plots leave at their defaults: perspective, scaling, ambient light, two
// lights, a light model and a contour count.
TEST_F(StreamDecode, GridIn3D) {
    PlotData* plot = grid_plot(&area);
    const std::string dump = decoded("grid", [&](int fd) { write_plot(fd, plot); });
    // The fifth of the 2 x 3 grid values is undefined: the mask has a 0 there and the value is
    // sent as 0.0, so that six values still follow. It does not count towards the box, whose z
    // range starts at 1.0 and not at 0.0.
    EXPECT_EQ(fields(dump), init_lines(3) +
                                "box -0.02 1.0196 -0.04 2.0392 0.9 6.102\n"
                                "view none\n"
                                "style 1\n"
                                "title \n"
                                "orientation 60.0 30.0 2.0\n"
                                "perspective 1 scaling 1\n"
                                "axesstyle 1\n" +
                                kDefaultAxes +
                                "colour kind 1 values []\n"
                                "contours kind 0 count 8\n"
                                "ambient 0.5 0.5 0.5\n"
                                "light 10.0 20.0 1.0 0.0 0.0\n"
                                "light 30.0 40.0 0.0 1.0 0.0\n"
                                "lightmodel 1\n"
                                "contourplane 0.0\n"
                                "gridstyle 1\n"
                                "symbol 0\n"
                                "thickness 0\n"
                                "linestyle 1\n"
                                "fonts default 0 title 0 labels 0 ticks 0\n"
                                "frames 1\n"
                                "object type 0 in frame 0\n"
                                " box 0.0 1.0 0.0 2.0 1.0 6.0\n"
                                " style 0 gridstyle 0 symbol 0\n"
                                " thickness 0 linestyle 0 font 0\n"
                                " name \n"
                                " grid 2 x 3\n"
                                " defined 111101\n"
                                " values 1.0 2.0 3.0 4.0 0.0 6.0\n");
}

// Two objects in separate frames, numbered from 0. The box in the plot record is shared and spans
// both objects.
TEST_F(StreamDecode, MeshAndIsosurfaceInTwoFrames) {
    PlotData* plot = mesh_plot(&area);
    const std::string dump = decoded("mesh", [&](int fd) { write_plot(fd, plot); });
    // An undefined mesh vertex keeps its place in the list, so 2 x 2 still gives four entries. The
    // isosurface lists its 1 x 1 x 2 vertices first and then one value for each. Its x and y
    // ranges have no width and are printed as they are; the object's box is not opened up as a
    // plot's would be.
    EXPECT_EQ(fields(dump), init_lines(3) +
                                "box -0.02 1.0196 -0.02 1.0196 -0.02 1.0196\n"
                                "view none\n"
                                "style 1\n"
                                "title \n"
                                "orientation 45.0 45.0 1.0\n"
                                "perspective 0 scaling 0\n"
                                "axesstyle 1\n" +
                                kDefaultAxes +
                                "colour kind 1 values []\n"
                                "contours DEFAULT\n"
                                "ambient none\n"
                                "lightmodel 0\n"
                                "contourplane 0.0\n"
                                "gridstyle 2\n"
                                "symbol 0\n"
                                "thickness 0\n"
                                "linestyle 1\n"
                                "fonts default 0 title 0 labels 0 ticks 0\n"
                                "frames 2\n"
                                "object type 1 in frame 0\n"
                                " box 0.0 1.0 0.0 1.0 0.0 1.0\n"
                                " style 0 gridstyle 1 symbol 0\n"
                                " thickness 0 linestyle 0 font 0\n"
                                " name \n"
                                " mesh 2 x 2\n"
                                "  v 0.0 0.0 0.0\n"
                                "  v 0.0 1.0 1.0\n"
                                "  v 1.0 0.0 1.0\n"
                                "  v undefined\n"
                                "object type 7 in frame 1\n"
                                " box 0.0 0.0 0.0 0.0 0.0 1.0\n"
                                " style 0 gridstyle 0 symbol 0\n"
                                " thickness 0 linestyle 0 font 0\n"
                                " name \n"
                                " isosurface 1 x 1 x 2\n"
                                "  v 0.0 0.0 0.0\n"
                                "  v 0.0 0.0 1.0\n"
                                " values -1.0 1.0\n");
}

// A plot whose stream is exactly 2,048 bytes leaves as two full blocks and no
// empty third one; a smaller plot as one block of its size.
TEST_F(StreamDecode, BlockFraming) {
    PlotData* plot = points_plot(&area);
    // Must be written before the title changes below, because both streams come from the same plot
    // object.
    const std::string small = decoded("small", [&](int fd) { write_plot(fd, plot); });
    // The init record is 43 bytes (device 4+3, two counts 4 each, options 4,
    // dimension 4, output 4+8, height and width 4 each); the plot record 147
    // bytes before its frame, and the frame 126 (the object's byte 1, 124
    // bytes of object, the closing byte 0).
    EXPECT_EQ(blocks(small), "blocks 316");

    // The title was empty, so each character adds exactly one byte: 316 + 1,732 = 2,048, or two
    // blocks of 1,024. If the record's layout changes size, 316 has to change here as well as in
    // the expectation above.
    plot->title = plot_text(&area, std::string(2048 - 316, 't').c_str(), 2048 - 316);
    const std::string exact = decoded("exact", [&](int fd) { write_plot(fd, plot); });
    // A writer that flushed once more at the end, without checking for leftover bytes, would add a
    // third length here.
    EXPECT_EQ(blocks(exact), "blocks 1024 1024");
    // Shows that the added bytes were decoded as the title; its full length is already settled by
    // the block sizes.
    EXPECT_NE(fields(exact).find("title ttt"), std::string::npos);
}

}  // namespace

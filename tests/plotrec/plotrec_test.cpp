// The pipe buffer's framing and the plot records read back by the program's
// own reader: what the drivers rely on, and what bad input does.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "plot_fixtures.h"

namespace {

std::string last_error;
void record_error(const char* message) { last_error = message; }
void throw_error(const char* message) {
    last_error = message;
    throw std::runtime_error(message);
}

class PlotRec : public ::testing::Test {
protected:
    Area area;
    int p[2] = {-1, -1};

    void SetUp() override {
        initarea(&area, AREA_ALIGN8, "plot");
        last_error.clear();
        ASSERT_EQ(pipe(p), 0);
    }
    void TearDown() override {
        freearea(&area);
        for (int fd : p)
            if (fd >= 0) close(fd);
    }
    void close_writer() {
        close(p[1]);
        p[1] = -1;
    }

    // Every byte waiting in the pipe (the writer closed first).
    std::string raw() {
        close_writer();
        std::string bytes;
        char chunk[4096];
        ssize_t n;
        while ((n = read(p[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
        return bytes;
    }

    void put_raw(const std::string& bytes) {
        ASSERT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The plot sent through the pipe and read back with the program's reader.
    PlotData* round_trip(const PlotData* plot, PlotInit* init = nullptr) {
        write_plot(p[1], plot);
        close_writer();
        PipeBuffer* in = buffer_open(p[0], 'r', &area, throw_error);
        PlotInit scratch;
        recv_init(in, &area, init != nullptr ? init : &scratch);
        return plot_recv(in, &area);
    }
};

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

TEST_F(PlotRec, WritesWholeBlocksAndFlushesOnlyWhatIsPending) {
    PipeBuffer* out = buffer_open(p[1], 'w', &area, throw_error);
    const std::string bytes(2048, 'x');
    // In uneven pieces: the framing does not follow the writes.
    ASSERT_EQ(buffer_write(out, bytes.data(), 1000), 0);
    ASSERT_EQ(buffer_write(out, bytes.data(), 1048), 0);
    buffer_flush(out);
    buffer_flush(out);  // nothing pending: nothing written
    buffer_close(out);
    EXPECT_EQ(raw(), be32(1024) + std::string(1024, 'x') + be32(1024) + std::string(1024, 'x'));
}

TEST_F(PlotRec, ReadsAcrossBlockBoundaries) {
    put_raw(be32(3) + "abc" + be32(2) + "de" + be32(1) + "f");
    close_writer();
    PipeBuffer* in = buffer_open(p[0], 'r', &area, throw_error);
    char two[3] = {};
    char four[5] = {};
    buffer_read(in, two, 2);
    buffer_read(in, four, 4);  // "c" from the first block, "de" and "f" after it
    EXPECT_STREQ(two, "ab");
    EXPECT_STREQ(four, "cdef");
}

TEST_F(PlotRec, BufferInTheWrongModeChangesNothing) {
    PipeBuffer* out = buffer_open(p[1], 'w', &area, throw_error);
    PipeBuffer* in = buffer_open(p[0], 'r', &area, throw_error);
    char c = 'x';
    EXPECT_EQ(buffer_read(out, &c, 1), -1);
    EXPECT_EQ(buffer_write(in, &c, 1), -1);
    EXPECT_EQ(out->cursor, out->data);
    EXPECT_EQ(in->count, 0);
}

// Every field of the records survives the trip, in the receiver's shapes.
TEST_F(PlotRec, RoundTripOfEveryRecord) {
    PlotInit init;
    PlotData* got = round_trip(curves_plot(&area), &init);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(init.device, "x11");
    EXPECT_EQ(init.preplot, nullptr);
    EXPECT_EQ(init.options, nullptr);  // empty texts are null
    EXPECT_EQ(init.dimension, 2);
    EXPECT_STREQ(init.output, "terminal");
    EXPECT_EQ(got->area, &area);
    EXPECT_EQ(got->dimension, 0);  // left for the caller
    EXPECT_STREQ(got->title, "Curves");
    ASSERT_NE(got->view, nullptr);
    EXPECT_EQ(got->view[3], 4.0);
    EXPECT_STREQ(got->axes->xlabel, "time");
    EXPECT_EQ(got->axes->zlabel, nullptr);
    ASSERT_NE(got->axes->yticks, nullptr);
    EXPECT_EQ(got->axes->yticks->kind, TICKS_LABELLED);
    EXPECT_STREQ(got->axes->yticks->labels[1], "b");
    EXPECT_EQ(got->axes->zticks->count, 5);
    EXPECT_EQ(got->contours, nullptr);
    EXPECT_EQ(got->colour->kind, COLOUR_RGB);
    EXPECT_EQ(got->font_count, 2);
    EXPECT_STREQ(got->fonts[0]->style, "");
    EXPECT_EQ(got->fonts[1]->size, 14);
    EXPECT_EQ(got->tick_font, 1);
    ASSERT_EQ(got->frame_count, 1);
    PlotObject* c = got->first_frame->first;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, PLOT_CURVES);
    ASSERT_NE(c->name, nullptr);  // the object name is always a text
    EXPECT_STREQ(c->name, "");
    EXPECT_EQ(c->contour_plane, 0.5);
    EXPECT_EQ(c->colour->count, 2);
    EXPECT_EQ(c->data.curves->k, 2);
    EXPECT_EQ(c->data.curves->pieces->next->indices[1], 4);
    EXPECT_EQ(c->data.curves->vertices[4]->y, 4.0);
    PlotObject* t = c->next;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(got->first_frame->last, t);
    EXPECT_STREQ(t->data.text->text, "peak");
    EXPECT_EQ(t->data.text->align, ALIGNLEFT | ALIGNABOVE);
}

TEST_F(PlotRec, LightsArriveInReverseOrder) {
    PlotBuilder b(&area, 3);
    b.light(3, 0, 0, 0, 0);
    b.light(2, 0, 0, 0, 0);
    b.light(1, 0, 0, 0, 0);  // the head: sent first
    b.points({0, 0, 0, 0, 0, 0}, {b.v(0, 0, 0)});
    PlotData* got = round_trip(b.plot);
    ASSERT_NE(got, nullptr);
    std::string order;
    for (PlotLight* l = got->lights; l != nullptr; l = l->next) order += std::to_string(int(l->angle1));
    EXPECT_EQ(order, "321");
}

// The reader reads exactly the announced frames: an ISOSURFACE (whose
// polygon set never travels) does not stop it, and every frame links back.
TEST_F(PlotRec, FramesAfterAnIsosurfaceAreRead) {
    PlotData* plot = mesh_plot(&area);
    PlotBuilder more{&area, 3};
    more.plot = plot;
    more.new_frame();
    more.points({5, 5, 5, 5, 5, 5}, {more.v(5, 5, 5)});
    PlotData* got = round_trip(plot);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->frame_count, 3);
    PlotFrame* second = got->first_frame->next;
    EXPECT_EQ(second->prev, got->first_frame);
    EXPECT_EQ(second->first->type, PLOT_ISOSURFACE);
    EXPECT_EQ(second->first->data.iso->polygons, nullptr);
    EXPECT_EQ(second->first->data.iso->values[0], -1.0);
    EXPECT_EQ(got->last_frame, second->next);
    EXPECT_EQ(got->last_frame->first->data.points->vertices[0]->z, 5.0);
    EXPECT_EQ(got->first_frame->first->data.mesh->vertices[3], nullptr);
}

TEST_F(PlotRec, PreplotReachesTheDriverWithItsCount) {
    InitFields fields;
    fields.preplot = {7, 0, 255};
    write_plot(p[1], points_plot(&area), fields);
    close_writer();
    PipeBuffer* in = buffer_open(p[0], 'r', &area, throw_error);
    PlotInit init;
    recv_init(in, &area, &init);
    ASSERT_NE(init.preplot, nullptr);
    EXPECT_EQ(init.preplot[0], 3);
    EXPECT_EQ(init.preplot[1], 7);
    EXPECT_EQ(init.preplot[2], 0);
    EXPECT_EQ(init.preplot[3], 255);
    EXPECT_EQ(init.postplot, nullptr);
}

TEST_F(PlotRec, RepliesDoneErrorAndOverlongError) {
    PipeBuffer* out = buffer_open(p[1], 'w', &area, throw_error);
    plot_reply_error(out, "Error in device driver: plot terminated");
    plot_reply_error(out, std::string(600, 'm').c_str());
    plot_reply_done(out);
    close_writer();
    PipeBuffer* in = buffer_open(p[0], 'r', &area, throw_error);
    char text[kPlotReplyText + 1];
    ASSERT_TRUE(plot_recv_reply(in, text, sizeof text));
    EXPECT_STREQ(text, "Error in device driver: plot terminated");
    // The long text is kept to 511 bytes and the rest drained: the next
    // reply is read from its own first byte.
    ASSERT_TRUE(plot_recv_reply(in, text, sizeof text));
    EXPECT_EQ(std::string(text), std::string(511, 'm'));
    EXPECT_FALSE(plot_recv_reply(in, text, sizeof text));
    EXPECT_TRUE(last_error.empty());
}

// Bad input is reported through the callback, never read past its bounds.
TEST_F(PlotRec, MalformedStreamsAreRefused) {
    // The plot record of an empty 2-D plot up to its font count, unframed.
    std::string head;
    {
        int q[2];
        ASSERT_EQ(pipe(q), 0);
        PlotBuilder b(&area, 2);
        b.plot->frame_count = 0;
        PipeBuffer* out = buffer_open(q[1], 'w', &area, throw_error);
        plot_send(out, b.plot);
        buffer_flush(out);
        close(q[1]);
        char chunk[4096];
        ssize_t n = read(q[0], chunk, sizeof chunk);
        close(q[0]);
        ASSERT_GT(n, 12);
        head.assign(chunk + 4, static_cast<std::size_t>(n) - 4 - 8);  // without the two counts
    }
    auto block = [](const std::string& body) { return be32(static_cast<std::uint32_t>(body.size())) + body; };
    const std::string init = block(be32(0) + be32(0) + be32(0) + be32(0) + be32(2) + be32(0) + be32(25) + be32(79));
    auto frames = [&](const std::string& rest) { return init + block(head + be32(0) + rest); };
    // One frame of one object of the type, with its data.
    auto object = [&](char type, const std::string& data) {
        return frames(be32(1) + std::string(1, '\1') + std::string(1, type) + std::string(48 + 3, '\0') +
                      std::string(12, '\0') + std::string(2, '\0') + be32(0) + data);
    };
    const char* const read_failed = "buffer_read: read failed\n";
    const char* const invalid = "plot_recv: invalid plot record\n";
    struct Row {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Row rows[] = {
        {"empty stream", "", read_failed},
        {"short block length", std::string("\0\0", 2), read_failed},
        {"block length 0", be32(0) + "x", read_failed},
        {"block length 1025", be32(1025) + std::string(1025, '\0'), read_failed},
        {"negative block length", be32(0xffffffffu), read_failed},
        {"truncated block", be32(100) + "abc", read_failed},
        {"negative text length", block(be32(0xfffffff0u)), invalid},
        {"pre-plot of 81 bytes", block(be32(0) + be32(81)), invalid},
        {"negative font count", init + block(head + be32(0xffffffffu)), invalid},
        {"negative frame count", frames(be32(0xffffffffu)), invalid},
        {"frames announced, none sent", frames(be32(3)), read_failed},
        {"grid of 2^16 x 2^16", object(0, be32(65536) + be32(65536)), invalid},
        {"points count 2^24 + 1", object(2, be32((1u << 24) + 1)), invalid},
        {"curve index past the vertices", object(3, be32(1) + std::string(1, '\0') + be32(1) + be32(1) + be32(1)),
         invalid},
        {"negative curve index",
         object(3, be32(1) + std::string(1, '\0') + be32(1) + be32(1) + be32(0xffffffffu)), invalid},
        {"isosurface of 2^8 x 2^8 x 2^9", object(7, be32(256) + be32(256) + be32(512)), invalid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int q[2];
        ASSERT_EQ(pipe(q), 0);
        ASSERT_EQ(write(q[1], row.bytes.data(), row.bytes.size()), static_cast<ssize_t>(row.bytes.size()));
        close(q[1]);
        last_error.clear();
        PipeBuffer* in = buffer_open(q[0], 'r', &area, throw_error);
        EXPECT_THROW(
            {
                PlotInit fields;
                recv_init(in, &area, &fields);
                plot_recv(in, &area);
            },
            std::runtime_error);
        EXPECT_EQ(last_error, row.message);
        close(q[0]);
    }
}

// A callback that returns (the refusing child's) leaves the reader to stop at
// once, whatever the stream announced.
TEST_F(PlotRec, ReturningCallbackStopsTheReader) {
    put_raw(be32(8) + be32(0) + be32(0));  // a device word of length 0, then the pipe ends
    close_writer();
    PipeBuffer* in = buffer_open(p[0], 'r', &area, record_error);
    PlotInit init;
    recv_init(in, &area, &init);
    EXPECT_EQ(plot_recv(in, &area), nullptr);
    EXPECT_EQ(last_error, "buffer_read: read failed\n");
    EXPECT_TRUE(in->failed);
}

// A reader that has gone: the write fails through the callback (SIGPIPE is
// ignored, as in the worksheet program) and the diagnostic goes to standard
// error, never into the pipe.
TEST_F(PlotRec, WriteToAGoneReaderFails) {
    signal(SIGPIPE, SIG_IGN);
    close(p[0]);
    p[0] = -1;
    PipeBuffer* out = buffer_open(p[1], 'w', &area, throw_error);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_THROW(plot_reply_done(out), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "write returns: -1\n");
    EXPECT_EQ(last_error, "write failed");
}

}  // namespace

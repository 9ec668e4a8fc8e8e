// The driver program's own parts: the done reply, and a plot stream written
// byte by byte from the stream tables rather than by the shared writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "driver.h"
#include "driver_run.h"
#include "plot5.h"

using namespace driver_test;

namespace {

TEST(Disconnect, SendsTheDoneReplyOnce) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const int saved = dup(1);
    dup2(p[1], 1);
    disconnect(nullptr);
    disconnect(nullptr);
    dup2(saved, 1);
    close(saved);
    close(p[1]);
    char buf[64];
    const ssize_t n = read(p[0], buf, sizeof buf);
    close(p[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), kDone);
}

// Items of the stream, big-endian.
struct Bytes {
    std::string s;
    Bytes& byte(int v) {
        s += static_cast<char>(v);
        return *this;
    }
    Bytes& word(std::int32_t v) {
        for (int k = 3; k >= 0; --k) s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
        return *this;
    }
    Bytes& num(double d) {
        std::uint64_t u;
        std::memcpy(&u, &d, 8);
        for (int k = 7; k >= 0; --k) s += static_cast<char>((u >> (8 * k)) & 0xFF);
        return *this;
    }
    Bytes& text(const std::string& t) {
        word(static_cast<std::int32_t>(t.size()));
        s += t;
        return *this;
    }
};

TEST(HandWrittenStream, OnePointIsDrawnAtTheCentre) {
    Bytes b;
    // The init record.
    b.text("unix").word(0).word(0).text("").word(2).text("").word(25).word(79);
    // The plot record: box, no view, style POINT, no title, orientation, axes NONE.
    for (double d : {0.0, 2.0, 0.0, 2.0, -1.0, 1.0}) b.num(d);
    b.byte(0).byte(5).text("").num(45).num(45).num(1).byte(0).byte(0).byte(1);
    for (int axis = 0; axis < 3; ++axis) b.text("").byte(0);
    b.byte(8).word(0);        // default colour NONE
    b.byte(0);                // contours DEFAULT
    b.byte(0).byte(0);        // no ambient light, no lights
    b.byte(0).num(0);         // light model, contour plane
    b.byte(2).byte(0).word(0).word(1);  // gridstyle, symbol, thickness, linestyle
    for (int f = 0; f < 4; ++f) b.word(0);  // font indices
    b.word(0);                // no fonts
    b.word(1);                // one frame
    b.byte(1).byte(2);        // an object: POINTS
    for (double d : {1.0, 1.0, 1.0, 1.0, 0.0, 0.0}) b.num(d);
    b.byte(0).byte(0).byte(0).word(0).word(0).word(0).byte(0).byte(0).text("");
    b.word(1).byte(1).num(1).num(1).num(0);  // one vertex
    b.byte(0);                // end of the frame
    Bytes block;
    block.word(static_cast<std::int32_t>(b.s.size()));
    ASSERT_LE(b.s.size(), 1024u);
    DriverRun r = run_driver(std::string(NYRA_BIN_DIR) + "/oplotunix", block.s + b.s);
    EXPECT_EQ(r.reply, kDone) << r.errors;
    EXPECT_EQ(plot5::lines(r.output),
              (std::vector<std::string>{"s 0 0 4097 4097", "e", "f solid", "p 2048 2048", "m 0 0"}));
}

}  // namespace

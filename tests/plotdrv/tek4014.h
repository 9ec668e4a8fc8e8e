// A reader of the Tektronix 4014 streams the LN03 and Tektronix back ends
// write: GS starts a dark move to the next address and every further address
// draws to it; US enters alpha mode, where bytes are text up to the next GS;
// an escape takes the byte after it.  Addresses are 5 bytes (12 bits) or 4
// (10 bits, scaled to the 12-bit space as the terminal does); and the check
// that tek2plot draws what the reader finds.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "backend_run.h"

namespace tek4014 {

using backend_test::Segment;

struct Picture {
    std::vector<Segment> segments;               // sorted
    std::vector<std::array<int, 2>> text_at;     // where each text starts
    std::vector<std::string> texts;
    bool well_formed = true;                     // every byte read as the stream's syntax
};

inline Picture read(const std::string& s, bool twelve_bit) {
    Picture p;
    enum { ALPHA, MOVE, DRAW } mode = ALPHA;
    int x = 0, y = 0;
    const std::size_t width = twelve_bit ? 5 : 4;
    auto tag = [&](std::size_t i, int lo, int hi) {
        const auto c = static_cast<unsigned char>(s[i]);
        return c >= lo && c <= hi;
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 29) {
            mode = MOVE;
            ++i;
        } else if (c == 31) {
            mode = ALPHA;
            p.text_at.push_back({x, y});
            p.texts.emplace_back();
            ++i;
        } else if (c == 27) {
            // ESC and one byte, or a control sequence ESC [ ... final byte.
            if (i + 1 < s.size() && s[i + 1] == '[') {
                i += 2;
                while (i < s.size() && !tag(i, 0x40, 0x7E)) ++i;
                ++i;
            } else {
                i += 2;
            }
        } else if (c == '\n' || c == 0) {
            ++i;
        } else if (mode == ALPHA) {
            if (p.texts.empty() || c < 0x20) p.well_formed = false;
            else p.texts.back().push_back(static_cast<char>(c));
            ++i;
        } else {
            if (i + width > s.size()) {
                p.well_formed = false;
                break;
            }
            int X, Y;
            if (twelve_bit) {
                if (!tag(i, 0x20, 0x3F) || !tag(i + 1, 0x60, 0x7F) || !tag(i + 2, 0x60, 0x7F) ||
                    !tag(i + 3, 0x20, 0x3F) || !tag(i + 4, 0x40, 0x5F))
                    p.well_formed = false;
                const int hy = s[i] & 0x1F, ex = s[i + 1] & 0x1F, ly = s[i + 2] & 0x1F,
                          hx = s[i + 3] & 0x1F, lx = s[i + 4] & 0x1F;
                Y = hy << 7 | ly << 2 | (ex >> 2 & 3);
                X = hx << 7 | lx << 2 | (ex & 3);
            } else {
                if (!tag(i, 0x20, 0x3F) || !tag(i + 1, 0x60, 0x7F) || !tag(i + 2, 0x20, 0x3F) ||
                    !tag(i + 3, 0x40, 0x5F))
                    p.well_formed = false;
                Y = ((s[i] & 0x1F) << 5 | (s[i + 1] & 0x1F)) * 4;
                X = ((s[i + 2] & 0x1F) << 5 | (s[i + 3] & 0x1F)) * 4;
            }
            if (mode == DRAW) p.segments.push_back({x, y, X, Y});
            mode = DRAW;
            x = X;
            y = Y;
            i += width;
        }
    }
    std::sort(p.segments.begin(), p.segments.end());
    return p;
}

// What tek2plot draws of the stream, moved back into the terminal's own
// coordinates (it centres the 4096 x 3120 screen on a square page).
inline std::vector<Segment> tek2plot(const std::string& stream, int* status) {
    std::vector<Segment> segs =
        backend_test::svg_segments(backend_test::convert("tek2plot -T svg", stream, status));
    for (Segment& g : segs) {
        g[1] -= 488;
        g[3] -= 488;
    }
    std::sort(segs.begin(), segs.end());
    return segs;
}

// The stream of the plot `name` is well formed, draws something, and
// tek2plot draws exactly the segments the reader finds in it.
inline void expect_tek2plot_draws_it(const std::string& stream, bool twelve_bit,
                                     const std::string& name) {
    const Picture want = read(stream, twelve_bit);
    EXPECT_TRUE(want.well_formed) << name;
    EXPECT_FALSE(want.segments.empty()) << name;
    int status = -1;
    EXPECT_EQ(tek2plot(stream, &status), want.segments) << name;
    EXPECT_EQ(status, 0) << name;
}

}  // namespace tek4014

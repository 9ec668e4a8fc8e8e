// What the device back ends share: the one writer through which a back end
// sends its bytes, the coordinate conversion, the rewriting of filled surface
// styles for devices that cannot fill, the wait for the user at the terminal,
// and the cleaning of texts that a terminal would read as control codes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "driver.h"
#include "errors.h"
#include "pipeline.h"
#include "plotrec.h"
#include "scenebuild.h"

namespace devout {

// Bytes are gathered and written in large pieces (and before every wait for
// the user).  A failed write is reported on standard error with the device's
// message and the system's reason when the device reports failures, and the
// plot goes on either way.
class Writer {
public:
    Writer(int fd, const char* failure) : fd_(fd), failure_(failure) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { flush(); }

    void put(const void* bytes, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        while (n > 0) {
            const std::size_t k = std::min(n, kBuffer - used_);
            std::memcpy(pending_ + used_, p, k);
            used_ += k;
            p += k;
            n -= k;
            if (used_ == kBuffer) flush();
        }
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    void put(unsigned char c) {
        pending_[used_++] = c;
        if (used_ == kBuffer) flush();
    }
    void put16be(int v) {
        put(static_cast<unsigned char>((v >> 8) & 0xFF));
        put(static_cast<unsigned char>(v & 0xFF));
    }
    void put16le(int v) {
        put(static_cast<unsigned char>(v & 0xFF));
        put(static_cast<unsigned char>((v >> 8) & 0xFF));
    }
    [[gnu::format(printf, 2, 3)]] void format(const char* fmt, ...) {
        char buf[256];
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        if (n > 0) put(buf, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
    }
    // Pre- and post-plot strings: a count byte and that many bytes, or null.
    void counted(const unsigned char* bytes) {
        if (bytes != nullptr && bytes[0] != 0) put(bytes + 1, bytes[0]);
    }
    void flush() {
        std::size_t done = 0;
        while (done < used_) {
            const ssize_t n = ::write(fd_, pending_ + done, used_ - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (failure_ != nullptr)
                    std::fprintf(stderr, "%s: %s\n", failure_, std::strerror(n < 0 ? errno : EIO));
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        used_ = 0;
    }

private:
    static constexpr std::size_t kBuffer = 1 << 16;
    int fd_;
    const char* failure_;  // null: failures are not reported
    std::size_t used_ = 0;
    unsigned char pending_[kBuffer];
};

// A coordinate in device units, truncated toward zero.  False for a value that
// is not finite or lies far beyond any device (such a primitive is not drawn),
// so the conversion to an integer is always defined.
inline bool device_int(double v, double offset, double scale, int* out) {
    const double d = (v + offset) * scale;
    if (!(d > -1e6 && d < 1e6)) return false;
    *out = static_cast<int>(d);
    return true;
}

// A point in a back end's device units, through its record's scales and
// offsets (xscale, xoffset, yscale, yoffset); false when it is not drawn.
template <class State>
bool device_point(const State* s, double x, double y, int* X, int* Y) {
    return device_int(x, s->xoffset, s->xscale, X) && device_int(y, s->yoffset, s->yscale, Y);
}

inline int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Filled surface styles become line styles: HIDDEN in 3-D plots and LINE in
// 2-D plots for PATCH and PATCHNOGRID, CONTOUR for PATCHCONTOUR; in the plot's
// default and in every object of every frame.
inline int unfilled(int style, int dimension) {
    if (style == STYLE_PATCH || style == STYLE_PATCHNOGRID)
        return dimension == 3 ? STYLE_HIDDEN : STYLE_LINE;
    if (style == STYLE_PATCHCONTOUR) return STYLE_CONTOUR;
    return style;
}
inline void unfill_styles(PlotData* plot) {
    plot->style = unfilled(plot->style, plot->dimension);
    for (PlotFrame* f = plot->first_frame; f != nullptr; f = f->next)
        for (PlotObject* o = f->first; o != nullptr; o = o->next)
            o->style = unfilled(o->style, plot->dimension);
}

// Waits for two lines typed at the controlling terminal (the terminal is in
// canonical mode, so each read returns one line).  Without a controlling
// terminal there is nothing to wait for.
inline void wait_for_user() {
    const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    char line[1024];
    for (int i = 0; i < 2; ++i) {
        ssize_t n;
        do n = ::read(fd, line, sizeof line);
        while (n < 0 && errno == EINTR);
        if (n <= 0) break;
    }
    ::close(fd);
}

// A text for a terminal: control bytes (C0 and DEL) are dropped, since the
// terminal would act on them; a newline becomes a blank so words stay apart.
inline std::string terminal_text(const char* text, std::size_t limit = std::string::npos) {
    std::string out;
    if (text == nullptr) return out;
    for (const char* p = text; *p != '\0' && out.size() < limit; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n')
            out.push_back(' ');
        else if (c >= 0x20 && c != 0x7F)
            out.push_back(static_cast<char>(c));
    }
    return out;
}

// A text for a terminal that reads seven bits of each byte: besides the
// control bytes, the bytes that become control bytes with their top bit
// cleared (0x80 .. 0x9f and 0xff) are dropped.
inline std::string seven_bit_text(const char* text) {
    std::string out = terminal_text(text);
    std::erase_if(out, [](char ch) {
        const auto c = static_cast<unsigned char>(ch & 0x7F);
        return c < 0x20 || c == 0x7F;
    });
    return out;
}

// Text placement shared by the printer and terminal back ends: the left edge
// for an alignment (left of the anchor for ALIGNLEFT, the anchor for
// ALIGNRIGHT, centred otherwise), given the text's width in device units.
inline long aligned_x(long x, long width, int align) {
    if (align & ALIGNLEFT) return x - width;
    if (align & ALIGNRIGHT) return x;
    return x - width / 2;
}
// The bottom edge: below the anchor for ALIGNBELOW, the anchor for ALIGNABOVE,
// centred otherwise.
inline long aligned_y(long y, long height, int align) {
    if (align & ALIGNBELOW) return y - height;
    if (align & ALIGNABOVE) return y;
    return y - height / 2;
}

// Where a text of width x height device units anchored at (x, y) starts (its
// lower left corner), kept on a device `right` units wide and `top` high: a
// text past the right edge ends at it, one past the left or bottom edge starts
// at 0, and one that would reach above `top` stands on the line `top_line`.
struct TextCorner {
    long x, y;
};
inline TextCorner text_corner(long x, long y, long width, long height, int align, long right,
                              long top, long top_line) {
    long lx = aligned_x(x, width, align);
    if (lx + width > right) lx = right - width;
    if (lx < 0) lx = 0;
    long ly = aligned_y(y, height, align);
    if (ly < 0) ly = 0;
    if (ly + height > top) ly = top_line;
    return {lx, ly};
}

// A device that shows one picture refuses an animation: the connection to
// the worksheet program is closed first, then the message is the user's error.
inline void refuse_animation(PlotData* plot, const char* message) {
    if (plot->frame_count <= 1) return;
    disconnect(plot);
    userror(message);
}

// The whole plot through the frame pipeline, in three or two dimensions.
inline void draw_plot(Area* area, plot_device* dev, PlotData* plot) {
    if (plot->dimension == 3)
        generic3d(area, dev, plot);
    else
        generic2d(area, dev, plot);
}

// The scales and offsets of a device of width x height units that shows the
// window xmin .. xmax, ymin .. ymax centred, its extents covering the given
// parts of the device (CONSTRAINED scaling: the smaller scale on both axes).
struct Mapping {
    double xscale, xoffset, yscale, yoffset;
};
inline Mapping window_mapping(double xmin, double xmax, double ymin, double ymax, double xspan,
                              double yspan, double width, double height, bool constrained) {
    const double w = xmax - xmin, h = ymax - ymin;
    double xs = w > (w + h) * 2e-10 ? xspan / w : 1.0;
    double ys = h > (w + h) * 2e-10 ? yspan / h : 1.0;
    if (constrained) xs = ys = std::fmin(xs, ys);
    return {xs, (width / xs - xmin - xmax) * 0.5, ys, (height / ys - ymin - ymax) * 0.5};
}
inline bool constrained(const PlotData* plot) {
    return plot->orientation != nullptr && plot->orientation->scaling == 1;
}

// A back end's set_window: its record's scales and offsets (xscale, xoffset,
// yscale, yoffset) from window_mapping, scaled as its plot asks.
template <class State>
void set_window(State* s, double xmin, double xmax, double ymin, double ymax, double xspan,
                double yspan, double width, double height) {
    const Mapping m =
        window_mapping(xmin, xmax, ymin, ymax, xspan, yspan, width, height, constrained(s->plot));
    s->xscale = m.xscale;
    s->xoffset = m.xoffset;
    s->yscale = m.yscale;
    s->yoffset = m.yoffset;
}

}  // namespace devout

// Measuring boxes without laying them out (WidthUpTo, RowWidthUpTo,
// RowBreaks) gives what laying them out gives: random rows of pieces,
// nested rows that are taken apart, rows whose layout was put off, and
// pieces that are multi-line or kept whole, at several widths.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdint>
#include <vector>

#include "charfmt_fixture.h"
#include "printsettings.h"

namespace charfmt {
namespace {

struct Rng {
    std::uint32_t s;
    int below(int n) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<int>(s % static_cast<std::uint32_t>(n));
    }
};

// A random box: a piece of text, or a row of random boxes.
Box* RandomBox(Rng& r, int depth) {
    const int kind = r.below(10);
    if (depth == 0 || kind < 4) {
        const std::size_t n = static_cast<std::size_t>(r.below(kind == 0 ? 40 : 9));
        char* t = StringAlloc(n + 1);  // zeroed, and kept as long as the box
        for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<char>('a' + r.below(26));
        if (kind == 1 && n > 0) t[n / 2] = '\n';  // two rows
        Box* b = StrBox(t);
        if (kind == 2) b->flags |= BOX_KEEPWHOLE;
        return b;
    }
    Box* row = NewBox();
    const int n = 1 + r.below(6);
    for (int i = 0; i < n; ++i) AddTailBox(row, RandomBox(r, depth - 1));
    AlignBoxContents(row);
    if (kind == 9 && (row->flags & BOX_MULTILINE)) row->flags |= BOX_KEEPWHOLE;
    return row;
}

TEST_F(CharFmtTest, MeasuredWidthsAreTheLaidOutWidths) {
    int measured = 0;
    for (int width : {20, 37, 79}) {
        scrwidth = width;
        indentamt = width == 37 ? 2 : 4;
        Rng r{static_cast<std::uint32_t>(width) * 2654435761u};
        for (int trial = 0; trial < 400; ++trial) {
            PrintMarks marks;
            // A box on its own.
            {
                Box* b = RandomBox(r, 4);
                const int whole = WidthUpTo(b, INT_MAX);
                std::vector<int> upto;
                for (int limit = 0; limit <= width + 12; ++limit) upto.push_back(WidthUpTo(b, limit));
                const int real = Settled(b)->width;
                ASSERT_EQ(whole, real) << "width " << width << ", trial " << trial;
                for (int limit = 0; limit <= width + 12; ++limit) {
                    const int got = upto[static_cast<std::size_t>(limit)];
                    if (real < limit)
                        ASSERT_EQ(got, real) << "limit " << limit << ", trial " << trial;
                    else
                        ASSERT_GE(got, limit) << "limit " << limit << ", trial " << trial;
                }
            }
            // The row a layout would make of a few parts.
            {
                Box* parts[4];
                const int n = 1 + r.below(4);
                for (int i = 0; i < n; ++i) parts[i] = RandomBox(r, 3);
                const int limit = r.below(width + 10);
                const int whole = RowWidthUpTo(parts, n, INT_MAX);
                const int upto = RowWidthUpTo(parts, n, limit);
                const bool breaks = RowBreaks(parts, n);
                Box* row = NewBox();
                for (int i = 0; i < n; ++i) AddTailBox(row, parts[i]);
                AlignBoxContents(row);
                EXPECT_EQ(breaks, (row->flags & BOX_MULTILINE) != 0) << "trial " << trial;
                const int real = Settled(row)->width;
                ASSERT_EQ(whole, real) << "width " << width << ", trial " << trial;
                if (real < limit)
                    ASSERT_EQ(upto, real) << "trial " << trial;
                else
                    ASSERT_GE(upto, limit) << "trial " << trial;
                measured += breaks;
            }
        }
    }
    EXPECT_GT(measured, 100);  // rows that break were measured
}

// A layout that knows only the first pieces of a row may give up on them
// (FirstRowReaches): whenever it says the first row reaches the limit, the
// measurement of the whole row does too.  And it never answers from a
// piece it may not rely on.
TEST_F(CharFmtTest, AFirstRowThatReachesTheLimitMakesTheMeasurementReachIt) {
    int sure = 0;
    static const Box* doubtful = nullptr;
    for (int width : {20, 37, 79}) {
        scrwidth = width;
        indentamt = width == 37 ? 2 : 4;
        Rng r{static_cast<std::uint32_t>(width) * 40503u + 7u};
        for (int trial = 0; trial < 600; ++trial) {
            PrintMarks marks;
            Box* b = RandomBox(r, 4);
            const int limit = r.below(width + 6);
            const int lead = r.below(3) == 0 ? r.below(width) : -1;
            doubtful = nullptr;
            if (!FirstRowReaches(b, lead, limit, [](const Box* c) { return c->first == nullptr; })) continue;
            ++sure;
            if (lead < 0) {
                ASSERT_GE(WidthUpTo(b, limit), limit) << "width " << width << ", trial " << trial;
            } else {
                char* t = StringAlloc(static_cast<std::size_t>(lead) + 1);
                std::memset(t, 'v', static_cast<std::size_t>(lead));
                Box* parts[3] = {StrBox(t), StrBox(" = "), b};
                ASSERT_GE(RowWidthUpTo(parts, 3, limit), limit) << "width " << width << ", trial " << trial;
            }
            // The same row, with one of the pieces of its first row in doubt.
            Box* end = b;
            while ((end->flags & BOX_PENDING) && !(end->flags & BOX_FLAT)) end = end->first;
            doubtful = lead < 0 ? end->first : nullptr;
            if (doubtful != nullptr)
                EXPECT_FALSE(FirstRowReaches(b, lead, limit, [](const Box* c) { return c != doubtful; }))
                    << "width " << width << ", trial " << trial;
        }
    }
    EXPECT_GT(sure, 100);
}

}  // namespace
}  // namespace charfmt

// Measuring boxes without laying them out (WidthUpTo, RowWidthUpTo,
// RowBreaks) gives what laying them out gives: random rows of pieces,
// nested rows that are taken apart, rows whose layout was put off, and
// pieces that are multi-line or kept whole, at several widths.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <cstdint>
#include <functional>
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

// Runs trial(setting, t, width, r) for t = 0 .. 1,499 at each of twelve
// settings: three widths, each with four indents of continuation rows.  The
// random numbers of a setting start at (setting + first) * step + add.
void ForEachSetting(std::uint32_t first, std::uint32_t step, std::uint32_t add,
                    const std::function<void(int setting, int t, int width, Rng& r)>& trial) {
    for (int setting = 0; setting < 12; ++setting) {
        const int width = std::array{20, 37, 79}[static_cast<std::size_t>(setting % 3)];
        scrwidth = width;
        indentamt = std::array{0, 2, 4, 9}[static_cast<std::size_t>(setting / 3)];
        Rng r{(static_cast<std::uint32_t>(setting) + first) * step + add};
        for (int t = 0; t < 1500; ++t) trial(setting, t, width, r);
    }
}

// Whether the row of b, after `lead` characters and " = " when lead is not
// negative, is at least `limit` wide.
::testing::AssertionResult RowReaches(Box* b, int lead, int limit) {
    int width = 0;
    if (lead < 0) {
        width = WidthUpTo(b, limit);
    } else {
        char* t = StringAlloc(static_cast<std::size_t>(lead) + 1);
        std::memset(t, 'v', static_cast<std::size_t>(lead));
        Box* parts[3] = {StrBox(t), StrBox(" = "), b};
        width = RowWidthUpTo(parts, 3, limit);
    }
    if (width >= limit) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the row is " << width << " wide, short of " << limit;
}

// A layout that knows only the first pieces of a row may give up on them
// (RowsReach): whenever it says the rows reach the limit, the measurement
// of the whole row does too, whatever the indent of continuation rows.  And
// it never answers from a piece it may not rely on.
TEST_F(CharFmtTest, RowsThatReachTheLimitMakeTheMeasurementReachIt) {
    int sure = 0;
    static const Box* doubtful = nullptr;
    ForEachSetting(1, 40503u, 7u, [&](int setting, int trial, int width, Rng& r) {
        PrintMarks marks;
        Box* b = RandomBox(r, 4);
        const int limit = r.below(width + 6);
        const int lead = r.below(3) == 0 ? r.below(width) : -1;
        if (!RowsReach(b, lead, limit, [](const Box* c) { return c->first == nullptr; })) return;
        ++sure;
        ASSERT_TRUE(RowReaches(b, lead, limit)) << "setting " << setting << ", trial " << trial;
        // The same row, with the first of its pieces in doubt.
        if (lead < 0) {
            Box* end = b;
            while ((end->flags & BOX_PENDING) && !(end->flags & BOX_FLAT)) end = end->first;
            doubtful = end->first;
            EXPECT_FALSE(RowsReach(b, lead, limit, [](const Box* c) { return c != doubtful; }))
                << "setting " << setting << ", trial " << trial;
        }
    });
    EXPECT_GT(sure, 1000);
}

// A random row with `slot` somewhere in it, nested `depth` rows deep.
Box* RandomRowAround(Rng& r, int depth, const std::function<Box*()>& slot) {
    if (depth == 0) return slot();
    Box* row = NewBox();
    const int n = 1 + r.below(5), at = r.below(n);
    for (int i = 0; i < n; ++i) AddTailBox(row, i == at ? RandomRowAround(r, depth - 1, slot) : RandomBox(r, 2));
    return AlignBoxContents(row);
}

// A piece that stands for a part laid out elsewhere (a marker, as wide as
// the usable width and one more) may be followed by rows that reach the
// limit from wherever that part ends: whenever RowsReach says so, the row
// with any part of pieces in the marker's place reaches it too.
TEST_F(CharFmtTest, RowsAfterAStandInReachTheLimitWhateverItStandsFor) {
    int sure = 0;
    static const Box* marker = nullptr;
    ForEachSetting(3, 69069u, 11u, [&](int setting, int trial, int width, Rng& r) {
        PrintMarks marks;
        const int limit = width - r.below(8);
        const int lead = r.below(3) == 0 ? r.below(width) : -1;
        const int depth = 1 + r.below(4);
        const Rng start = r;
        Rng again = r;
        // The row with the marker, and the same row with a part of
        // pieces (of any width) in its place.
        Box* marked = RandomRowAround(r, depth, [&] {
            char* t = StringAlloc(static_cast<std::size_t>(width) + 2);
            std::memset(t, 'm', static_cast<std::size_t>(width) + 1);
            Box* b = StrBox(t);
            marker = b;
            return b;
        });
        Rng parts{start.s * 2246822519u + 1u};
        Box* whole = RandomRowAround(again, depth, [&] {
            Box* part = NewBox();
            const int n = 1 + parts.below(30);
            for (int i = 0; i < n; ++i) AddTailBox(part, RandomBox(parts, 1));
            return AlignBoxContents(part);
        });
        const auto clean = [](const Box* c) { return c->first == nullptr && c != marker; };
        const auto stands = [](const Box* c) { return c == marker; };
        if (!RowsReach(marked, lead, limit, clean, stands)) return;
        ++sure;
        ASSERT_TRUE(RowReaches(whole, lead, limit)) << "setting " << setting << ", trial " << trial;
    });
    EXPECT_GT(sure, 500);
}

}  // namespace
}  // namespace charfmt

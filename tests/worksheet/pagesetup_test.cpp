// The page setup dialog's unit conversions and proposed file name.
#include <gtest/gtest.h>

#include <string>

#include "pagesetup.h"

namespace {

// An inch is 72 points, so the values count 7200 to the inch. One centimetre is 7200 / 2.54 =
// 2834.6, rounded to 2835. Empty or non-numeric text gives 0, a negative length keeps its sign,
// and 1e12 stops at the largest int instead of overflowing.
TEST(PageSetup, TypedLengthsRoundToHundredthsOfAPoint) {
    struct Case {
        const char* text;
        int unit;  // 0 inches, 1 cm, 2 points
        int value;
    };
    const Case cases[] = {
        {"2.54", 1, 7200}, {"1", 1, 2835}, {"21", 1, 59528}, {"29.7", 1, 84189},
        {"1", 0, 7200}, {"0.5", 0, 3600}, {"8.5", 0, 61200},
        {"72", 2, 7200}, {"595.28", 2, 59528},
        {"", 0, 0}, {"abc", 1, 0}, {"-1", 0, -7200}, {"1e12", 0, 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(page_value_from_text(c.text, c.unit), c.value) << c.text << " unit " << c.unit;
}

// Inches and centimetres show two decimals, points none, so 59528 appears as 595 and loses its
// fraction.
TEST(PageSetup, LengthsShownInTheirUnit) {
    struct Case {
        int value, unit;
        const char* text;
    };
    const Case cases[] = {
        {7200, 0, "1.00"}, {7200, 2, "72"}, {7200, 1, "2.54"}, {59528, 2, "595"}, {84189, 1, "29.70"},
    };
    for (const Case& c : cases) EXPECT_EQ(page_value_text(c.value, c.unit), c.text) << c.value;
    // Shown and typed back, a length keeps its value to within the display's
    // precision.
    EXPECT_EQ(page_value_from_text(page_value_text(7200, 1).c_str(), 1), 7200);
}

// A name given first is used unchanged. Otherwise the second name has its extension replaced by
// .ps, and its stem is cut to 60 characters.
TEST(PageSetup, ProposedFileName) {
    EXPECT_EQ(ps_default_file_name(nullptr, nullptr), "session.ps");
    EXPECT_EQ(ps_default_file_name(nullptr, "notes.qs"), "notes.ps");
    EXPECT_EQ(ps_default_file_name(nullptr, "plain"), "plain.ps");
    EXPECT_EQ(ps_default_file_name("out.ps", "notes.qs"), "out.ps");
    EXPECT_EQ(ps_default_file_name(nullptr, (std::string(70, 'n') + ".qs").c_str()), std::string(60, 'n') + ".ps");
}

}  // namespace

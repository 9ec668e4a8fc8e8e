// The LaTeX setup dialog's proposals and its width field.
#include <gtest/gtest.h>

#include <string>

#include "texsetup.h"

namespace {

TEST(TexSetup, ProposedFileName) {
    EXPECT_EQ(tex_default_file_name("", nullptr), "session.tex");
    EXPECT_EQ(tex_default_file_name("", "notes.qs"), "notes.tex");
    EXPECT_EQ(tex_default_file_name("", "a.b.qs"), "a.b.tex");
    EXPECT_EQ(tex_default_file_name("", "plain"), "plain.tex");
    EXPECT_EQ(tex_default_file_name("last.tex", "notes.qs"), "last.tex");
    // The short name is cut to 120 characters before its extension goes.
    const std::string long_name(130, 'n');
    EXPECT_EQ(tex_default_file_name("", (long_name + ".qs").c_str()), std::string(120, 'n') + ".tex");
}

TEST(TexSetup, WidthInInchesAtLeastTwo) {
    struct Case {
        const char* text;
        int width;
    };
    const Case cases[] = {
        {"", 14400}, {"abc", 14400}, {"1", 14400}, {"2", 14400}, {"6.5", 46800},
        {"7", 50400}, {"-3", 14400}, {"1e30", 2147483647}, {"nan", 14400},
    };
    for (const Case& c : cases) EXPECT_EQ(tex_width_from_field(c.text), c.width) << c.text;
}

}  // namespace

// The font selector's tree of the server's names and the texts it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fontselect.h"

namespace {

// The tree as text: one node a line, indented by level.
std::string Dump(const FontNode* n, int level = 0) {
    std::string s;
    for (; n != nullptr; n = n->next) {
        s += std::string(static_cast<std::size_t>(level) * 2, ' ') + n->text + (n->xlfd ? "" : " (plain)") + "\n";
        s += Dump(n->child, level + 1);
    }
    return s;
}

TEST(FontTree, TypefaceStyleAndSizeLevels) {
    FontTree tree;
    build_font_tree({"-adobe-times-medium-r-normal--14-140-75-75-p-74-iso8859-1",
                     "-adobe-times-medium-r-normal--8-80-75-75-p-44-iso8859-1",
                     "-adobe-times-bold-i-normal--12-120-75-75-p-68-iso8859-1",
                     "-adobe-times-medium-r-normal--0-0-75-75-p-0-iso8859-1",
                     "fixed", "9x15",
                     "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1"},
                    tree);
    // Sizes of one style in numeric order (8 before 14); the scalable "0"
    // first; names that are not XLFD names are typefaces alone; plain
    // string order between typefaces.
    EXPECT_EQ(Dump(tree.root),
              "adobe-times\n"
              "  bold-i-normal-\n"
              "    12\n"
              "  medium-r-normal-\n"
              "    0\n"
              "    8\n"
              "    14\n"
              "misc-fixed\n"
              "  medium-r-semicondensed-\n"
              "    12\n"
              "9x15 (plain)\n"
              "fixed (plain)\n");
}

TEST(FontTree, ShownTextsAndTheAssembledName) {
    EXPECT_EQ(typeface_text("adobe-new century schoolbook"), "Adobe New Century Schoolbook");
    struct Case {
        const char* style;
        const char* shown;
    };
    const Case cases[] = {
        {"medium-r-normal-", "medium"},
        {"bold-i-normal-", "bold, italic"},
        {"medium-o-condensed-sans", "medium, oblique, condensed, sans"},
        {"demibold-ri-normal-", "demibold, reverse italic"},
        {"medium-ro-normal-", "medium, reverse oblique"},
    };
    for (const Case& c : cases) EXPECT_EQ(style_text(c.style), c.shown) << c.style;
    FontTree tree;
    build_font_tree({"-adobe-times-bold-i-normal--12-120-75-75-p-68-iso8859-1", "9x15"}, tree);
    const FontNode* times = tree.root;
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(assemble_font_name(times, times->child, "12"), "-adobe-times-bold-i-normal--*-120-*-*-*-*-*-*");
    EXPECT_EQ(assemble_font_name(times->next, nullptr, ""), "9x15");
}

}  // namespace

// Picture and separator regions and font descriptors without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fontdesc.h"
#include "picture.h"

namespace {

// The height follows from the byte count: at width 100 a row takes 13 bytes, so 26 bytes make two
// rows. The width must be positive, or the division is by zero.
Raster raster_of(int width, const std::vector<std::uint8_t>& bytes) {
    Raster r;
    r.width = width;
    r.bytes_per_row = (width + 7) / 8;
    r.height = static_cast<int>(bytes.size()) / r.bytes_per_row;
    r.data = bytes;
    return r;
}

}  // namespace

TEST(Picture, EmptyTopAndBottomRowsAreTrimmed) {
    struct Case {
        std::vector<std::uint8_t> in, out;
    } cases[] = {
        {{0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 2, 0}},  // width 16: 2 bytes a row
        {{0, 0, 0, 0}, {0, 0}},                                            // all empty: one row stays
        {{1, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 0, 1}},              // nothing to trim
        {{0, 0, 0x80, 0}, {0x80, 0}},                                      // side columns stay
    };
    for (const Case& c : cases) {
        Raster r = raster_of(16, c.in);
        trim_raster_rows(r);
        EXPECT_EQ(r.data, c.out);
        EXPECT_EQ(r.height, static_cast<int>(c.out.size()) / 2);
    }
}

// At 13 bytes a row the raster has 7 rows, and the region is 10 pixels taller than that. Centring
// gives (400 - 100) / 2 = 150; in a 60-pixel region the same sum would be negative, so the offset
// stays at 0.
TEST(Picture, RegionGeometryAndCentring) {
    Raster r = raster_of(100, std::vector<std::uint8_t>(13 * 7, 0xFF));
    SessionRegion region;
    picture_init(&region, None, 0, 0, 1, &r);
    EXPECT_EQ(region.type, PICTURE_REGION);
    EXPECT_EQ(region.height, 17u);
    region.width = 400;
    pic_resize(&region);
    EXPECT_EQ(static_cast<PictureRegionData*>(region.data)->x_offset, 150);
    region.width = 60;  // wider than the region: drawn from its left edge
    pic_resize(&region);
    EXPECT_EQ(static_cast<PictureRegionData*>(region.data)->x_offset, 0);
    pic_destroy(&region);
}

namespace {
// The hooks are set from lambdas without captures, so what they see has to go through globals.
std::string printed;
int band_height = 0;
}  // namespace

// A 100-pixel picture centred in a 400-pixel region prints at a quarter of
// the free page width, centred, its rows bit-reversed and inverted.
TEST(Picture, PostScriptImage) {
    picture_print_hooks.PSFreePageWidth = [] { return 46800; };
    picture_print_hooks.PSGetPageOffset = [](int h, int* x, int* top) {
        band_height = h;
        *x = 7200;
        *top = 10000;
        return 0;
    };
    picture_print_hooks.PSPhysicalPageLength = [] { return 79200; };
    // Text is appended on each call, so the order of the writes is checked along with their
    // content.
    picture_print_hooks.ps_write = [](const char* t, int n) { printed.append(t, n); };
    std::vector<std::uint8_t> bytes(13 * 2, 0);
    bytes[0] = 0x01;  // leftmost pixel black
    Raster r = raster_of(100, bytes);
    SessionRegion region;
    picture_init(&region, None, 0, 0, 1, &r);
    region.width = 400;
    pic_resize(&region);
    pic_ps(&region);
    EXPECT_EQ(band_height, 234 + 2000);
    // Lengths are in hundredths of a point. The width is 46800 / 4 = 11700 and the left edge 7200
    // + (46800 - 11700) / 2 = 24750, printed as 247.5. Two rows of 100 pixels scale to a height of
    // 234, and the band adds 1000 above and below: 79200 - 10000 - 1000 - 234 = 67966. The first
    // byte 0x01 reverses to 0x80 and inverts to 7f; the 25 zero bytes become ff.
    EXPECT_EQ(printed,
              "/imagestr 13 string def\n"
              "gsave 247.5 679.66 translate\n"
              "117 2.34 scale\n"
              "100 2 1 [100 0 0 -2 0 2]\n"
              "{currentfile imagestr readhexstring pop} image\n"
              "7f" + std::string(50, 'f') + "\ngrestore\n");
    // Rows of more than 37 bytes break after every 37th.
    printed.clear();
    // A 640-pixel row has 80 bytes, split 37 + 37 + 6, which gives lines of 74, 74 and 12 hex
    // digits. Bytes of 0xFF invert to 00.
    std::vector<char> wide = picture_postscript(raster_of(640, std::vector<std::uint8_t>(80, 0xFF)),
                                                0, 100, 100, 0, 0);
    const std::string text(wide.begin(), wide.end());
    const std::size_t data = text.find("image\n") + 6;
    EXPECT_EQ(text.substr(data), std::string(74, '0') + "\n" + std::string(74, '0') + "\n" +
                                     std::string(12, '0') + "\ngrestore\n");
    // The hooks are global, so they are put back to their defaults for whatever runs next.
    picture_print_hooks = PicturePrintHooks{};
    pic_destroy(&region);
}

// The point size comes from the tenths field, 140 giving 14, and is 12 when that field is 0. A
// short name such as 9x15 takes its size from the number after the x, and fixed falls back to 12.
// Demibold gives weight 6, which still suggests a face that is not bold.
TEST(FontDescriptor, NamesGiveFamilyWeightSizeFlagsAndPostScriptFont) {
    struct Case {
        const char* name;
        const char* family;
        int weight, size, flags;
        const char* ps;
    } cases[] = {
        {"-adobe-times-bold-i-normal--14-140-75-75-p-77-iso8859-1", "times", 8, 14, 0x60, "Times-BoldItalic"},
        {"-b&h-lucida-medium-r-normal-sans-12-120-75-75-p-71-iso8859-1", "lucida", 4, 12, 0, "Helvetica"},
        {"-adobe-helvetica-medium-o-normal--*-120-*", "helvetica", 4, 12, 0x20, "Helvetica-Oblique"},
        {"-adobe-courier-demibold-r-normal--*-0-*-*-*-*-*-*", "courier", 6, 12, 0x40, "Times-Roman"},
        {"-x-y-bold-ro-normal--10-100-75-75-p-1-x", "y", 8, 10, 0x70, "Times-BoldItalic"},
        {"9x15", "9x15", 4, 15, 0x40, "Times-Roman"},
        {"fixed", "fixed", 4, 12, 0x40, "Times-Roman"},
    };
    for (const Case& c : cases) {
        FontDescriptor fd;
        describe_font(c.name, nullptr, &fd);
        EXPECT_STREQ(fd.family, c.family) << c.name;
        EXPECT_EQ(fd.weight, c.weight) << c.name;
        EXPECT_EQ(fd.point_size, c.size) << c.name;
        EXPECT_EQ(fd.flags, c.flags) << c.name;
        EXPECT_STREQ(fd.suggested_ps, c.ps) << c.name;
        // Both strings belong to the caller and are released with free, once for each description.
        std::free(fd.family);
        std::free(fd.suggested_ps);
    }
}

// The loops must run in the order of the expected names: family outside, style inside. Bit 0 of
// the style selects bold and bit 1 the slant, so base 0x40 with style 3 has flags 0x60 and weight
// 8 and yields entry 7, Times-BoldItalic.
TEST(FontDescriptor, TheTwelveStandardFonts) {
    const char* expected[] = {
        "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
        "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
        "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    };
    int i = 0;
    for (int base : {0x80, 0x40, 0})
        for (int style : {0, 1, 2, 3}) {
            FontDescriptor fd;
            fd.flags = base | ((style & 2) ? 0x20 : 0);
            fd.weight = (style & 1) ? 8 : 4;
            char* name = choosePSFont(&fd);
            EXPECT_STREQ(name, expected[i++]);
            std::free(name);
        }
}

// Font descriptors: the server-independent description of a region font
// that worksheet files store, made from an X font name, and the X font name
// pattern that finds a similar font on another server.
#include "fontdesc.h"

#include <X11/Xlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "area.h"

namespace {

// The fields of an XLFD name ("-foundry-family-weight-slant-..."); empty
// when the name is not one (no leading "-" or fewer than eight "-").
std::vector<std::string_view> xlfd_fields(std::string_view name) {
    // The views point into the caller's name, so that string must outlive them. The leading "-"
    // counts among the eight, and a name that passes yields at least eight fields:
    // "-adobe-times-medium-r-normal--12-120-75-75-p-64-iso8859-1" gives f[1] "times", f[6] "12"
    // and f[7] "120".
    std::vector<std::string_view> fields;
    if (name.empty() || name[0] != '-') return fields;
    int dashes = 0;
    for (char c : name) dashes += c == '-';
    if (dashes < 8) return fields;
    std::size_t start = 1;
    for (;;) {
        std::size_t dash = name.find('-', start);
        fields.push_back(name.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    return fields;
}

// Whether field starts with word over the field's length (an empty field
// matches every word).
bool field_is(std::string_view field, std::string_view word) {
    // An abbreviated field matches too: "demi" counts as "demibold". Callers that treat an empty
    // field specially must test for it first.
    return word.substr(0, field.size()) == field;
}

}  // namespace

char* choosePSFont(const FontDescriptor* fd) {
    std::string name;
    // Fixed pitch outranks the serif bit, so a descriptor with both 0x80 and 0x40 becomes Courier.
    const char* base = (fd->flags & 0x80) ? "Courier" : (fd->flags & 0x40) ? "Times" : "Helvetica";
    name = base;
    bool appended = false;
    bool bold = fd->weight >= 7;
    if (bold) {
        name += "-Bold";
        appended = true;
    }
    if (fd->flags & 0x20) {
        // One hyphen introduces the whole style: weight 8 with 0x20 gives "Helvetica-BoldOblique",
        // weight 4 with 0x20 gives "Helvetica-Oblique". Weight 6, from a demibold name, stays
        // below the limit of 7 and adds no "-Bold".
        if (!bold) name += "-";
        name += std::strcmp(base, "Times") == 0 ? "Italic" : "Oblique";
        appended = true;
    }
    if (!appended && std::strcmp(base, "Times") == 0) name += "-Roman";
    return copy_string(name.c_str());
}

// Overwrites family and suggested_ps without freeing what they held; the new strings are the
// caller's to free.
void describe_font(const char* xname, XFontStruct* fs, FontDescriptor* fd) {
    const std::string_view name = xname ? xname : "";
    const std::vector<std::string_view> f = xlfd_fields(name);
    if (!f.empty()) {
        // foundry, family, weight, slant, setwidth, addstyle, pixels, points
        std::string_view family = f[1];
        fd->family = copy_string(std::string(family).c_str());
        fd->flags = family == "helvetica" ? 0 : 0x40;
        std::string_view weight = f[2];
        if (weight.empty() || field_is(weight, "medium"))
            fd->weight = 4;
        else if (field_is(weight, "bold"))
            fd->weight = 8;
        else if (field_is(weight, "demibold"))
            fd->weight = 6;
        else
            fd->weight = 4;
        std::string_view slant = f[3];
        // A slant of "ri" or "ro" sets 0x10 and then, with its "r" removed, 0x20 as well. A plain
        // "r" sets neither.
        if (slant.size() > 1 && slant[0] == 'r') {
            fd->flags |= 0x10;
            slant.remove_prefix(1);
        }
        if (!slant.empty() && (slant[0] == 'i' || slant[0] == 'o')) fd->flags |= 0x20;
        // An added style of "sans" clears the serif bit that a family other than helvetica was
        // given above.
        if (f.size() > 5 && f[5] == "sans") fd->flags &= ~0x40;
        // The field holds tenths of a point, so "120" gives 12. A zero, as in a scalable font's
        // name, falls back to 12.
        int points = f.size() > 7 ? std::atoi(std::string(f[7]).c_str()) / 10 : 0;
        fd->point_size = points == 0 ? 12 : points;
    } else {
        fd->family = copy_string(std::string(name).c_str());
        fd->flags = 0x40;
        fd->weight = 4;
        // The last run of digits in the name.
        std::size_t end = name.size();
        while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1]))) end--;
        std::size_t start = end;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) start--;
        int points = 0;
        // "9x15" gives 15 and "fixed" the default 12. The limit of six digits keeps the number
        // within an int.
        if (start < end && end - start <= 6) points = std::atoi(std::string(name.substr(start, end - start)).c_str());
        fd->point_size = points == 0 ? 12 : points;
    }
    // This has to come before choosePSFont, which reads the fixed-pitch bit, the other flags and
    // the weight.
    if (fs && isFontFixed(fs)) fd->flags |= 0x80;
    fd->suggested_ps = choosePSFont(fd);
}

const char* find_similar_font(FontDescriptor* fd) {
    static char pattern[256];
    if (!FontDisplay || !fd->suggested_ps) return nullptr;
    std::string family(fd->suggested_ps);
    // Only the base name goes into the pattern: "Times-Roman" becomes "Times".
    family = family.substr(0, family.find('-'));
    if (family.size() > 31) family.resize(31);
    const char spacing = (fd->flags & 0x80) ? 'm' : 'p';
    const char* slant = (fd->flags & 0x10) ? "ro" : (fd->flags & 0x20) ? "i" : "r";
    std::snprintf(pattern, sizeof pattern, "-*-%s-%s-%s-normal--*-%d0-*-*-%c-*-*-*", family.c_str(),
                  fd->weight < 7 ? "medium" : "bold", slant, fd->point_size, spacing);
    for (int attempt = 0; attempt < 2; attempt++) {
        // The second attempt drops weight and slant but keeps family, size and spacing.
        if (attempt == 1)
            std::snprintf(pattern, sizeof pattern, "-*-%s-*-*-normal--*-%d0-*-*-%c-*-*-*",
                          family.c_str(), fd->point_size, spacing);
        int count = 0;
        char** names = XListFonts(FontDisplay, pattern, 2, &count);
        // Only the count matters, so the list is freed at once.
        if (names) XFreeFontNames(names);
        if (count > 0) return pattern;
    }
    return nullptr;
}

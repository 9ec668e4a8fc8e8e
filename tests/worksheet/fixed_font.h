// Fixed-width fonts without a display: install_fixed_font makes region font
// 0 the default font of every text kind, each character 10 pixels wide,
// ascent 10, descent 2, lines 12 pixels high; a test that needs another size
// keeps a FixedFont of its own.
#pragma once

#include "fonts.h"

// A font entry whose every character is `width` pixels wide, with the given
// ascent and descent.  Keep it in static storage while FontArray points at it.
struct FixedFont {
    XCharStruct chars[256];
    XFontStruct fs{};
    FontEntry entry;

    FixedFont(int width, int ascent, int descent) {
        const auto w = static_cast<short>(width);
        for (auto& c : chars) c = XCharStruct{0, w, w, static_cast<short>(ascent), static_cast<short>(descent), 0};
        fs.max_char_or_byte2 = 255;
        fs.per_char = chars;
        fs.min_bounds = fs.max_bounds = chars[0];
        fs.ascent = ascent;
        fs.descent = descent;
        entry.fs = &fs;
        entry.max_width = width;
        entry.ascent = ascent;
        entry.line_height = ascent + descent;
    }
};

inline FontEntry& install_fixed_font() {
    static FixedFont font(10, 10, 2);
    FontArray.assign(32, nullptr);
    FontArray[0] = &font.entry;
    DefaultInputFID = DefaultCommentFID = DefaultOutputFID = 0;
    return font.entry;
}

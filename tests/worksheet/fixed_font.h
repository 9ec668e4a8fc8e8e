// A fixed-width font without a display, installed as region font 0 and the
// default font of every text kind: each character 10 pixels wide, ascent 10,
// descent 2, lines 12 pixels high.
#pragma once

#include "fonts.h"

inline FontEntry& install_fixed_font() {
    static XCharStruct chars[256];
    for (auto& c : chars) c = XCharStruct{0, 10, 10, 10, 2, 0};
    static XFontStruct fs{};
    fs.max_char_or_byte2 = 255;
    fs.per_char = chars;
    fs.min_bounds = fs.max_bounds = chars[0];
    fs.ascent = 10;
    fs.descent = 2;
    static FontEntry entry;
    entry.fs = &fs;
    entry.max_width = 10;
    entry.ascent = 10;
    entry.line_height = 12;
    FontArray.assign(32, nullptr);
    FontArray[0] = &entry;
    DefaultInputFID = DefaultCommentFID = DefaultOutputFID = 0;
    return entry;
}

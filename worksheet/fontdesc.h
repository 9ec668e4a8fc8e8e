// Font descriptors: what worksheet files store of a region font.
#pragma once

#include "fonts.h"

// A fresh string naming the standard PostScript font closest to fd.
char* choosePSFont(const FontDescriptor* fd);
// Fills family, weight, point size, flags and the suggested PostScript font
// of fd from an X font name (fs, when given, tells fixed pitch).
void describe_font(const char* xname, XFontStruct* fs, FontDescriptor* fd);
// An X font name pattern that the server can satisfy for fd, in a buffer the
// next call overwrites; null when none matches.
const char* find_similar_font(FontDescriptor* fd);

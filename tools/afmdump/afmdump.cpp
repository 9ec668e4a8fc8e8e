// Prints what the AFM reader makes of a file, for comparison with another
// reader: the parse result, font-wide values, every character metric
// record, the widths by code and the kerning count.
#include <cstdio>
#include <memory>

#include "afm.h"

// Parses the file twice, once for the full records and once for the tables by character code, and
// prints both as plain text lines. The exit status is 2 for a usage or open failure, 1 when either
// parse fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: afmdump file.afm\n");
        return 2;
    }
    std::FILE* fp = std::fopen(argv[1], "r");
    if (!fp) {
        std::perror(argv[1]);
        return 2;
    }
    std::unique_ptr<AFMInfo> all;
    int rc = parseFile(fp, all, AFM_GLOBAL | AFM_CHARMETRICS | AFM_PAIRKERN | AFM_TRACKKERN |
                                    AFM_COMPOSITES);
    // The first parse has moved the file position, so the second needs it back at the start.
    std::rewind(fp);
    std::unique_ptr<AFMInfo> widths;
    int rcw = parseFile(fp, widths, AFM_GLOBAL | AFM_WIDTHS);
    std::fclose(fp);
    std::printf("result %d %d\n", rc, rcw);
    // Both codes are already printed, so a failed parse still leaves a result line; past here both
    // objects are used without further checks.
    if (rc != AFM_OK || rcw != AFM_OK) return 1;
    const AFMGlobalInfo& g = *all->gfi;
    std::printf("FontName %s\n", g.fontName.c_str());
    std::printf("FontBBox %d %d %d %d\n", g.fontBBox[0], g.fontBBox[1], g.fontBBox[2],
                g.fontBBox[3]);
    std::printf("XHeight %d\nUnderlinePosition %d\nUnderlineThickness %d\n", g.xHeight,
                g.underlinePosition, g.underlineThickness);
    for (const AFMCharMetric& c : all->cmi)
        std::printf("C %d %s %d %d %d %d %d\n", c.code, c.name.c_str(), c.wx, c.charBBox[0],
                    c.charBBox[1], c.charBBox[2], c.charBBox[3]);
    // Unencoded characters, code -1 in an AFM file, appear only in the C lines.
    for (int code = 0; code < 256; ++code)
        if (widths->cwi[code] != 0 || widths->lbearing[code] != 0)
            std::printf("W %d %d %d\n", code, widths->cwi[code], widths->lbearing[code]);
    std::printf("KPX %d\n", all->numOfPairs());
    for (const AFMPairKern& k : all->pkd)
        std::printf("K %s %s %d\n", k.name1.c_str(), k.name2.c_str(), k.xamt);
    return 0;
}

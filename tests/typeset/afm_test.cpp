// The AFM reader: sections kept by the flags, the return codes, and the
// bounds on counts and character codes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "afm.h"

namespace {

// Feeds AFM text to the reader, mostly from memory and once through a temporary file, then checks
// the return code and the structure it filled. One well-formed sample serves three of the tests,
// which ask for different sections through the flags, so an edit to one of its records can break
// expectations in several places. The other tests build short texts of their own, among them a
// table of malformed ones. Each test owns its result through a unique_ptr that the reader fills by
// reference.
const char* kSmall =
    "StartFontMetrics 2.0\n"
    "Comment a comment: with ; separators\n"
    "FontName Test-Roman\n"
    "FullName Test Roman Regular\n"
    "Weight Medium\n"
    "ItalicAngle -12.5\n"
    "IsFixedPitch true\n"
    "FontBBox -168, -218 1000 898\n"
    "UnderlinePosition -100\n"
    "UnderlineThickness 50\n"
    "Notice Copyright (c) nobody; all rights kept\n"
    "EncodingScheme AdobeStandardEncoding\n"
    "CapHeight 662\nXHeight 450\nAscender 683\nDescender -217\n"
    "StartCharMetrics 5\n"
    "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
    "C 102 ; WX 333 ; N f ; B -12 0 434 683 ; L i fi ; L l fl ;\n"
    "C 65 ; W 722 0 ; N A ; B 15 0 706 674 ;\n"
    "C -1 ; WX 999 ; N space ; B 7 0 0 0 ;\n"
    "C -1 ; WX 444 ; N fi ; B 31 0 429 683 ;\n"
    "EndCharMetrics\n"
    "StartKernData\n"
    "StartTrackKern 1\nTrackKern -1 6 0 72 -0.5\nEndTrackKern\n"
    "StartKernPairs 2\nKPX A f -18\nKP f A -10 3\nEndKernPairs\n"
    "EndKernData\n"
    "StartComposites 1\nCC Aacute 2 ; PCC A 0 0 ; PCC acute 194 0 ;\nEndComposites\n"
    "EndFontMetrics\n";

// Passes the string's own length, so the reader gets an explicit end. A string built from a
// literal dies once the call is over, so later checks rely on info not pointing into the text.
int parse(const std::string& text, std::unique_ptr<AFMInfo>& info, int flags) {
    return parseBytes(text.data(), text.size(), info, flags);
}

TEST(Afm, GlobalsAndWidthsByCode) {
    std::unique_ptr<AFMInfo> info;
    ASSERT_EQ(parse(kSmall, info, AFM_GLOBAL | AFM_WIDTHS), AFM_OK);
    // Valid only because AFM_GLOBAL was asked for; without that flag gfi stays null.
    const AFMGlobalInfo& g = *info->gfi;
    EXPECT_EQ(g.afmVersion, "2.0");
    EXPECT_EQ(g.fontName, "Test-Roman");
    EXPECT_EQ(g.fullName, "Test Roman Regular");
    // The semicolon stays in the text: it separates fields in character records but not in a
    // global line.
    EXPECT_EQ(g.notice, "Copyright (c) nobody; all rights kept");
    EXPECT_FLOAT_EQ(g.italicAngle, -12.5f);
    EXPECT_TRUE(g.isFixedPitch);
    // The sample has a comma right after -168, which must neither spoil this number nor shift the
    // later ones.
    EXPECT_EQ(g.fontBBox[0], -168);
    EXPECT_EQ(g.fontBBox[3], 898);
    EXPECT_EQ(g.underlinePosition, -100);
    EXPECT_EQ(g.xHeight, 450);
    EXPECT_EQ(g.descender, -217);
    // One slot for each code from 0 to 255, which the indexing below depends on.
    ASSERT_EQ(info->cwi.size(), 256u);
    // The unencoded "space" (code -1) does not overwrite code 32.
    EXPECT_EQ(info->cwi[32], 250);
    // The unencoded space has a left edge of 7, so 0 here shows that the bearing also comes from
    // the record with code 32.
    EXPECT_EQ(info->lbearing[32], 0);
    EXPECT_EQ(info->cwi[102], 333);
    EXPECT_EQ(info->lbearing[102], -12);
    EXPECT_EQ(info->cwi[65], 722);  // from W
    // No record has code 66, and such slots read as zero.
    EXPECT_EQ(info->cwi[66], 0);
    // The sample does hold character metrics and kerning pairs, but sections not asked for stay
    // empty.
    EXPECT_TRUE(info->cmi.empty());
    EXPECT_TRUE(info->pkd.empty());
}

TEST(Afm, UnencodedSpaceGivesCode32NoWidth) {
    std::unique_ptr<AFMInfo> info;
    std::string text =
        "StartFontMetrics 2.0\nStartCharMetrics 1\nC -1 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
        "EndCharMetrics\nEndFontMetrics\n";
    ASSERT_EQ(parse(text, info, AFM_WIDTHS), AFM_OK);
    EXPECT_EQ(info->cwi[32], 0);
    EXPECT_EQ(info->gfi, nullptr);
}

TEST(Afm, MetricsKerningAndComposites) {
    std::unique_ptr<AFMInfo> info;
    ASSERT_EQ(parse(kSmall, info,
                    AFM_WIDTHS | AFM_CHARMETRICS | AFM_PAIRKERN | AFM_TRACKKERN | AFM_COMPOSITES),
              AFM_OK);
    EXPECT_TRUE(info->cwi.empty());  // character metrics replace the width arrays
    ASSERT_EQ(info->numOfChars(), 5);
    // Records are kept in file order, not indexed by code: the second one, at index 1, is the one
    // for code 102.
    const AFMCharMetric& f = info->cmi[1];
    EXPECT_EQ(f.code, 102);
    EXPECT_EQ(f.name, "f");
    EXPECT_EQ(f.charBBox[2], 434);
    ASSERT_EQ(f.ligs.size(), 2u);
    EXPECT_EQ(f.ligs[1].successor, "l");
    EXPECT_EQ(f.ligs[1].ligature, "fl");
    EXPECT_EQ(info->cmi[2].wy, 0);
    // Unlike the width arrays, this list has room for unencoded characters, which keep their -1.
    EXPECT_EQ(info->cmi[3].code, -1);
    ASSERT_EQ(info->numOfTracks(), 1);
    EXPECT_FLOAT_EQ(info->tkd[0].maxKernAmt, -0.5f);
    ASSERT_EQ(info->numOfPairs(), 2);
    EXPECT_EQ(info->pkd[0].xamt, -18);
    // KPX gives a horizontal amount alone, while KP gives both: "KP f A -10 3" leaves 3 here.
    EXPECT_EQ(info->pkd[1].yamt, 3);
    ASSERT_EQ(info->numOfComps(), 1);
    ASSERT_EQ(info->ccd[0].pieces.size(), 2u);
    EXPECT_EQ(info->ccd[0].pieces[1].pccName, "acute");
    EXPECT_EQ(info->ccd[0].pieces[1].deltax, 194);
}

TEST(Afm, FileWithoutCharacterSection) {
    std::unique_ptr<AFMInfo> info;
    EXPECT_EQ(parse("StartFontMetrics 2.0\nFontName X\nEndFontMetrics\n", info,
                    AFM_GLOBAL | AFM_WIDTHS),
              AFM_OK);
    EXPECT_EQ(info->gfi->fontName, "X");
}

TEST(Afm, ReadsFromAFile) {
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::fputs(kSmall, fp);
    // A stream just written to must be repositioned before it is read, and the reader has to start
    // at the first byte.
    std::rewind(fp);
    std::unique_ptr<AFMInfo> info;
    EXPECT_EQ(parseFile(fp, info, AFM_GLOBAL | AFM_WIDTHS), AFM_OK);
    std::fclose(fp);
    // Checked after the stream is closed, so the result must not depend on it.
    EXPECT_EQ(info->cwi[102], 333);
}

// Malformed files and the code each gives.
TEST(Afm, MalformedFilesAreRefused) {
    // Neither fragment is a whole file: even head + chars still lacks EndFontMetrics, which a case
    // has to add unless the early end is its point.
    const std::string head = "StartFontMetrics 2.0\nFontName X\n";
    const std::string chars = "StartCharMetrics 1\nC 65 ; WX 500 ; N A ; B 0 0 1 1 ;\nEndCharMetrics\n";
    struct Case {
        const char* what;
        std::string text;
        int flags;
        int expect;
    } cases[] = {
        {"empty file", "", 3, AFM_EARLY_EOF},
        {"ends in the global section", head, 3, AFM_EARLY_EOF},
        {"ends in the character section", head + "StartCharMetrics 1\nC 65 ; WX 5", 3,
         AFM_EARLY_EOF},
        {"no EndFontMetrics", head + chars, 3, AFM_EARLY_EOF},
        {"ends inside the kerning", head + chars + "StartKernPairs 1\nKPX A", 11, AFM_EARLY_EOF},
        {"unknown global keyword", "Bogus 1\n" + head + chars + "EndFontMetrics\n", 3,
         AFM_PARSE_ERROR},
        {"unknown character keyword",
         head + "StartCharMetrics 1\nC 65 ; Q 3 ; WX 500 ;\nEndCharMetrics\nEndFontMetrics\n", 3,
         AFM_PARSE_ERROR},
        {"unknown keyword after the characters", head + chars + "FontName Y\nEndFontMetrics\n", 3,
         AFM_PARSE_ERROR},
        {"negative character count", head + "StartCharMetrics -5\nEndCharMetrics\nEndFontMetrics\n",
         6, AFM_PARSE_ERROR},
        {"huge character count", head + "StartCharMetrics 2000000000\nEndFontMetrics\n", 6,
         AFM_PARSE_ERROR},
        {"character count not a number", head + "StartCharMetrics many\nEndFontMetrics\n", 6,
         AFM_PARSE_ERROR},
        {"more characters than announced",
         head + "StartCharMetrics 1\nC 65 ; WX 1 ;\nC 66 ; WX 2 ;\nEndCharMetrics\nEndFontMetrics\n",
         6, AFM_PARSE_ERROR},
        {"character code beyond 255",
         head + "StartCharMetrics 1\nC 300 ; WX 1 ;\nEndCharMetrics\nEndFontMetrics\n", 3,
         AFM_PARSE_ERROR},
        {"character code below -1",
         head + "StartCharMetrics 1\nC -7 ; WX 1 ;\nEndCharMetrics\nEndFontMetrics\n", 3,
         AFM_PARSE_ERROR},
        {"more kerning pairs than announced",
         head + chars + "StartKernPairs 1\nKPX A B 1\nKPX B A 2\nEndKernPairs\nEndFontMetrics\n", 8,
         AFM_PARSE_ERROR},
        {"huge kerning count", head + chars + "StartKernPairs 99999999\nEndFontMetrics\n", 8,
         AFM_PARSE_ERROR},
        {"composite with too many parts",
         head + chars + "StartComposites 1\nCC A 100000 ;\nEndComposites\nEndFontMetrics\n", 32,
         AFM_PARSE_ERROR},
        {"more composite pieces than announced",
         head + chars +
             "StartComposites 1\nCC A 1 ; PCC B 0 0 ; PCC C 0 0 ;\nEndComposites\nEndFontMetrics\n",
         32, AFM_PARSE_ERROR},
        // An early end wins over a parse error met before it.
        {"parse error then early end", "Bogus\n" + head, 3, AFM_EARLY_EOF},
    };
    for (const Case& c : cases) {
        // Fresh and null for each case, so a non-null pointer afterwards shows that this very call
        // made a result, even though it failed.
        std::unique_ptr<AFMInfo> info;
        EXPECT_EQ(parse(c.text, info, c.flags), c.expect) << c.what;
        EXPECT_NE(info, nullptr) << c.what;  // the partial result is the caller's to free
    }
}

TEST(Afm, ExtremeValuesAreBounded) {
    std::unique_ptr<AFMInfo> info;
    std::string big(10000, '7');
    std::string text = "StartFontMetrics 2.0\nFontName " + std::string(9000, 'x') +
                       "\nCapHeight " + big + "\nXHeight -" + big + "\nItalicAngle nan\n" +
                       "StartCharMetrics 1\nC 65 ; WX " + big + " ;\nEndCharMetrics\nEndFontMetrics\n";
    // Oversized values in ordinary fields are cut or clamped and the file is still accepted,
    // whereas an oversized section count is a parse error.
    ASSERT_EQ(parse(text, info, 3), AFM_OK);
    // The name has 9000 characters, so this holds only while kAfmTokenMax is no greater than that.
    EXPECT_EQ(info->gfi->fontName.size(), size_t(kAfmTokenMax));
    EXPECT_EQ(info->gfi->capHeight, INT_MAX);
    // The sign survives the overflow: too many digits after a minus give the lowest int, not the
    // highest.
    EXPECT_EQ(info->gfi->xHeight, INT_MIN);
    // A NaN would compare unequal even to itself, so the reader must turn it into a plain zero.
    EXPECT_EQ(info->gfi->italicAngle, 0.0f);
    EXPECT_EQ(info->cwi[65], INT_MAX);
}

}  // namespace

// Reader of Adobe Font Metrics files (the version 2.0 keywords) for the
// PostScript output: font-wide values, per-character widths and left
// bearings, character metrics, kerning and composites.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Return codes of parseFile.
inline constexpr int AFM_OK = 0;
inline constexpr int AFM_PARSE_ERROR = -1;
inline constexpr int AFM_EARLY_EOF = -2;
inline constexpr int AFM_NO_MEMORY = -3;

// Sections parseFile keeps (bit set).
inline constexpr int AFM_GLOBAL = 1;       // font-wide values
inline constexpr int AFM_WIDTHS = 2;       // widths and left bearings by code
inline constexpr int AFM_CHARMETRICS = 4;  // character metric records (no width arrays then)
inline constexpr int AFM_PAIRKERN = 8;
inline constexpr int AFM_TRACKKERN = 16;
inline constexpr int AFM_COMPOSITES = 32;

// Largest count a Start... keyword may announce, and the largest number of
// parts of one composite: a file asking for more is refused.
inline constexpr int kAfmMaxCount = 1 << 16;
inline constexpr int kAfmMaxParts = 256;
inline constexpr int kAfmTokenMax = 4095;

struct AFMGlobalInfo {
    std::string afmVersion, fontName, fullName, familyName, weight;
    float italicAngle = 0;
    bool isFixedPitch = false;
    int fontBBox[4] = {0, 0, 0, 0};  // llx lly urx ury
    int underlinePosition = 0, underlineThickness = 0;
    std::string version, notice, encodingScheme;
    int capHeight = 0, xHeight = 0, ascender = 0, descender = 0;
};

struct AFMLigature {
    std::string successor, ligature;
};

struct AFMCharMetric {
    int code = 0, wx = 0, wy = 0;
    std::string name;
    int charBBox[4] = {0, 0, 0, 0};
    std::vector<AFMLigature> ligs;
};

struct AFMTrackKern {
    int degree = 0;
    float minPtSize = 0, minKernAmt = 0, maxPtSize = 0, maxKernAmt = 0;
};

struct AFMPairKern {
    std::string name1, name2;
    int xamt = 0, yamt = 0;
};

struct AFMPcc {
    std::string pccName;
    int deltax = 0, deltay = 0;
};

struct AFMComposite {
    std::string ccName;
    int numOfPieces = 0;
    std::vector<AFMPcc> pieces;
};

struct AFMInfo {
    std::unique_ptr<AFMGlobalInfo> gfi;  // with AFM_GLOBAL
    std::vector<int> cwi;                // 256 widths by code, with AFM_WIDTHS
    std::vector<int> lbearing;           // 256 left bearings (llx) by code
    std::vector<AFMCharMetric> cmi;      // with AFM_CHARMETRICS
    std::vector<AFMTrackKern> tkd;
    std::vector<AFMPairKern> pkd;
    std::vector<AFMComposite> ccd;
    int numOfChars() const { return int(cmi.size()); }
    int numOfTracks() const { return int(tkd.size()); }
    int numOfPairs() const { return int(pkd.size()); }
    int numOfComps() const { return int(ccd.size()); }
};

// Reads fp into a new AFMInfo (also when an error is met, so that the caller
// sees how far it got); returns AFM_OK or the first error met, an early end
// of the file taking precedence.
int parseFile(std::FILE* fp, std::unique_ptr<AFMInfo>& out, int flags);

// The same over bytes in memory (the fuzz target and the tests).
int parseBytes(const char* data, std::size_t size, std::unique_ptr<AFMInfo>& out, int flags);

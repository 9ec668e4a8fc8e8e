/*
 * Parses Adobe Font Metrics text, from an open file or a block of memory, into a newly made
 * AFMInfo. A Reader cuts the input into tokens and lines, lookup() turns a token into a keyword,
 * and the Parser moves through the sections in file order: global values, character metrics, then
 * kerning and composites. The caller's flags decide what is stored, but unwanted values are still
 * read so that the next token is again a keyword. A malformed entry is recorded and parsing
 * continues, whereas input that ends inside a section unwinds to Parser::run() as EarlyEnd.
 */
#include "afm.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The keywords, sorted for the binary search of lookup().
enum Key {
    // Each enumerator is the index of its spelling in kKeys, so the two lists must change
    // together. NOPE comes last and serves both as the table size and as the result for an unknown
    // word.
    ASCENDER, CHARBBOX, CODE, COMPCHAR, CAPHEIGHT, COMMENT, DESCENDER, ENCODINGSCHEME,
    ENDCHARMETRICS, ENDCOMPOSITES, ENDFONTMETRICS, ENDKERNDATA, ENDKERNPAIRS, ENDTRACKKERN,
    FAMILYNAME, FONTBBOX, FONTNAME, FULLNAME, ISFIXEDPITCH, ITALICANGLE, KERNPAIR, KERNPAIRXAMT,
    LIGATURE, CHARNAME, NOTICE, COMPCHARPIECE, STARTCHARMETRICS, STARTCOMPOSITES,
    STARTFONTMETRICS, STARTKERNDATA, STARTKERNPAIRS, STARTTRACKKERN, TRACKKERN,
    UNDERLINEPOSITION, UNDERLINETHICKNESS, VERSION, XYWIDTH, XWIDTH, WEIGHT, XHEIGHT, NOPE
};

// The order is that of strcmp, by byte value, where capitals sort before small letters: "CC"
// precedes "CapHeight" and "WX" precedes "Weight". An entry out of order could be missed by the
// search.
constexpr std::array<const char*, NOPE> kKeys = {
    "Ascender", "B", "C", "CC", "CapHeight", "Comment", "Descender", "EncodingScheme",
    "EndCharMetrics", "EndComposites", "EndFontMetrics", "EndKernData", "EndKernPairs",
    "EndTrackKern", "FamilyName", "FontBBox", "FontName", "FullName", "IsFixedPitch",
    "ItalicAngle", "KP", "KPX", "L", "N", "Notice", "PCC", "StartCharMetrics",
    "StartComposites", "StartFontMetrics", "StartKernData", "StartKernPairs", "StartTrackKern",
    "TrackKern", "UnderlinePosition", "UnderlineThickness", "Version", "W", "WX", "Weight",
    "XHeight"};

// Binary search, case-sensitive and on the whole word. For "CC" the probes are 19 "ItalicAngle", 9
// "EndComposites", 4 "CapHeight", 1 "B", 2 "C" and then 3, which is COMPCHAR.
Key lookup(const char* word) {
    int lo = 0, hi = NOPE - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(word, kKeys[mid]);
        if (c == 0) return Key(mid);
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return NOPE;
}

// Newlines and semicolons count as plain separators, so token() doesn't see where a line or an
// entry ends; the parser relies on keywords alone for structure.
bool is_separator(int ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ',' || ch == ';';
}

// Reads tokens from a file or from bytes in memory.
class Reader {
public:
    // The file stays the caller's: it is read from its current position and not closed here. In
    // the memory form the bytes are not copied, so they must outlive the reader.
    Reader(std::FILE* fp) : fp_(fp) {}
    Reader(const char* data, std::size_t size) : data_(data), end_(data + size) {}

    // The next token, or null at the end of the input.  A token ends at a
    // separator or a ':'; characters beyond kAfmTokenMax are dropped.
    const char* token() {
        int ch;
        do ch = get();
        while (ch != EOF && is_separator(ch));
        if (ch == EOF) return nullptr;
        std::size_t n = 0;
        // The character that ends the token is consumed as well. A ':' is not skipped in front of
        // a token, so one standing alone yields an empty string, which lookup() answers with NOPE.
        while (ch != EOF && !is_separator(ch) && ch != ':') {
            if (n < kAfmTokenMax) buf_[n++] = char(ch);
            ch = get();
        }
        buf_[n] = '\0';
        // The result points into buf_, which the next token() or line() overwrites; a caller that
        // needs the text longer must copy it first.
        return buf_.data();
    }

    // The rest of the line after leading blanks and tabs, without trailing
    // blanks; null at the end of the input.
    const char* line() {
        int ch;
        do ch = get();
        while (ch == ' ' || ch == '\t');
        if (ch == EOF) return nullptr;
        std::size_t n = 0;
        while (ch != EOF && ch != '\n' && ch != '\r') {
            // Past the limit, characters are still read but not stored, so an overlong line is
            // consumed to its end and its tail isn't taken for keywords.
            if (n < kAfmTokenMax) buf_[n++] = char(ch);
            ch = get();
        }
        while (n > 0 && (buf_[n - 1] == ' ' || buf_[n - 1] == '\t')) --n;
        buf_[n] = '\0';
        return buf_.data();
    }

    // Leaves buf_ untouched and has no length limit. With "\r\n" it stops after the '\r'; the
    // remaining '\n' is skipped as a separator by the next token().
    void skip_line() {
        int ch;
        do ch = get();
        while (ch != EOF && ch != '\n' && ch != '\r');
    }

private:
    int get() {
        if (fp_) return std::getc(fp_);
        // Without the cast, a byte of 0xFF could become -1 where char is signed and be mistaken
        // for EOF.
        return data_ < end_ ? static_cast<unsigned char>(*data_++) : EOF;
    }

    std::FILE* fp_ = nullptr;
    const char* data_ = nullptr;
    const char* end_ = nullptr;
    // One byte more than kAfmTokenMax leaves room for the terminating zero.
    std::array<char, kAfmTokenMax + 1> buf_{};
};

// Thrown when the input ends inside a section.
struct EarlyEnd {};

// Parses one file; errors other than an early end are recorded (the first
// one wins) and reading goes on.
class Parser {
public:
    Parser(Reader& in, AFMInfo& info, int flags) : in_(in), info_(info), flags_(flags) {}

    // Runs the sections in order. A false result from globals() or char_metrics() means that the
    // metrics ended there or the count was refused, so error_ is already the final answer,
    // possibly AFM_OK.
    int run() {
        try {
            if (!globals()) return error_;
            const char* word = in_.token();
            if (!word) return AFM_EARLY_EOF;
            if (!char_metrics(count(word))) return error_;
            rest();
        } catch (const EarlyEnd&) {
            // An early end takes precedence over a parse error recorded before it.
            return AFM_EARLY_EOF;
        }
        return error_;
    }

private:
    void fail() {
        if (error_ == AFM_OK) error_ = AFM_PARSE_ERROR;
    }

    // For places where a value or keyword must follow; the exception saves every section loop from
    // testing for the end of input.
    const char* need_token() {
        const char* t = in_.token();
        if (!t) throw EarlyEnd{};
        return t;
    }
    // Returns a copy, so the text survives later reads into the shared buffer.
    std::string need_line() {
        const char* t = in_.line();
        if (!t) throw EarlyEnd{};
        return t;
    }
    Key need_key() { return lookup(need_token()); }

    // A number saturated to the int range (no overflow on long digit runs).
    static int to_int(const char* t) {
        errno = 0;
        // Text without leading digits gives 0, and a fraction is cut off: "12.7" becomes 12.
        // Neither is recorded as an error.
        long v = std::strtol(t, nullptr, 10);
        if (v > INT_MAX) return INT_MAX;
        if (v < INT_MIN) return INT_MIN;
        return int(v);
    }
    int next_int() { return to_int(need_token()); }
    float next_float() {
        double v = std::strtod(need_token(), nullptr);
        if (!(v == v)) return 0;  // NaN
        // Infinities and huge values are brought within the range of float before the narrowing,
        // since converting an out-of-range double is undefined.
        v = std::clamp(v, -1e30, 1e30);
        return float(v);
    }

    // A section count: negative or beyond kAfmMaxCount is refused.
    int count(const char* t) {
        // strtol leaves end at t when no digits were found, which tells a missing number from a
        // real 0. The -1 makes the caller stop, as a section can't be checked without its count.
        char* end = nullptr;
        long v = std::strtol(t, &end, 10);
        if (end == t || v < 0 || v > kAfmMaxCount) {
            fail();
            return -1;
        }
        return int(v);
    }

    // Up to StartCharMetrics; false when the file ends its metrics here.
    bool globals() {
        AFMGlobalInfo scratch;
        // Without AFM_GLOBAL there is no gfi, so the values go to a local record that is dropped
        // on return; the cases below need no test of their own.
        AFMGlobalInfo& g = info_.gfi ? *info_.gfi : scratch;
        for (;;) {
            switch (need_key()) {
            case STARTFONTMETRICS: g.afmVersion = need_token(); break;
            case COMMENT: in_.skip_line(); break;
            case FONTNAME: g.fontName = need_line(); break;
            case FULLNAME: g.fullName = need_line(); break;
            case FAMILYNAME: g.familyName = need_line(); break;
            case WEIGHT: g.weight = need_line(); break;
            case VERSION: g.version = need_line(); break;
            case NOTICE: g.notice = need_line(); break;
            case ENCODINGSCHEME: g.encodingScheme = need_line(); break;
            case ITALICANGLE: g.italicAngle = next_float(); break;
            case ISFIXEDPITCH: g.isFixedPitch = std::strcmp(need_token(), "true") == 0; break;
            case UNDERLINEPOSITION: g.underlinePosition = next_int(); break;
            case UNDERLINETHICKNESS: g.underlineThickness = next_int(); break;
            case CAPHEIGHT: g.capHeight = next_int(); break;
            case XHEIGHT: g.xHeight = next_int(); break;
            case ASCENDER: g.ascender = next_int(); break;
            case DESCENDER: g.descender = next_int(); break;
            case FONTBBOX:
                for (int& v : g.fontBBox) v = next_int();
                break;
            case STARTCHARMETRICS: return true;
            case ENDFONTMETRICS: return false;
            // Only the unknown word itself is passed over. Any values after it are looked up as
            // keywords in turn, until a known one appears.
            default: fail(); break;
            }
        }
    }

    // The character section of n entries; false when EndFontMetrics ended it.
    bool char_metrics(int n) {
        if (n < 0) return false;
        const bool records = flags_ & AFM_CHARMETRICS;
        // Full records take precedence: when both flags are set, the width tables are not filled.
        const bool widths = !records && (flags_ & AFM_WIDTHS);
        // The count has already been limited by count(), so a forged number can't request an
        // unbounded allocation here.
        if (records) info_.cmi.reserve(std::size_t(n));
        if (widths) {
            // Both tables are indexed by character code and start at 0, the value kept by codes
            // the file doesn't mention.
            info_.cwi.assign(256, 0);
            info_.lbearing.assign(256, 0);
        }
        AFMCharMetric scratch;
        AFMCharMetric* cur = nullptr;  // the record of the current "C" entry
        int code = -1, entries = 0;
        // Code -1 is accepted as an entry without a code, but it has no slot in the 256-element
        // tables. This test also keeps refused codes, such as 300, from indexing outside them.
        auto in_table = [&] { return code >= 0 && code < 256; };
        for (;;) {
            switch (need_key()) {
            case COMMENT: in_.skip_line(); break;
            case CODE: {
                code = next_int();
                if (code < -1 || code > 255) fail();
                // The declared count is an upper limit. With n = 2, a third "C" records an error
                // and is collected in scratch, so cmi never grows past n.
                if (++entries > n) {
                    fail();
                    cur = &scratch;
                } else if (records) {
                    cur = &info_.cmi.emplace_back();
                } else {
                    cur = &scratch;
                }
                *cur = AFMCharMetric{};
                // The preceding reset matters for scratch, which is reused from entry to entry and
                // would otherwise carry old values over.
                cur->code = code;
                break;
            }
            case XWIDTH: {
                // The number is read before cur is tested, because it must be consumed even when
                // no "C" has come yet. For "C 65 ; WX 722" in width mode, cwi[65] becomes 722.
                int wx = next_int();
                if (cur) cur->wx = wx;
                if (widths && in_table()) info_.cwi[std::size_t(code)] = wx;
                break;
            }
            case XYWIDTH: {
                int wx = next_int(), wy = next_int();
                if (cur) cur->wx = wx, cur->wy = wy;
                if (widths && in_table()) info_.cwi[std::size_t(code)] = wx;
                break;
            }
            case CHARNAME: {
                const char* name = need_token();
                if (cur) cur->name = name;
                break;
            }
            case CHARBBOX: {
                int box[4];
                for (int& v : box) v = next_int();
                if (cur) std::copy(box, box + 4, cur->charBBox);
                // The first of the four box numbers is the left edge, which is stored as the left
                // bearing.
                if (widths && in_table()) info_.lbearing[std::size_t(code)] = box[0];
                break;
            }
            case LIGATURE: {
                AFMLigature lig;
                lig.successor = need_token();
                lig.ligature = need_token();
                // Ligatures accumulate in full records only; otherwise both names are read just to
                // move past them.
                if (cur && records) cur->ligs.push_back(std::move(lig));
                break;
            }
            case ENDCHARMETRICS: return true;
            case ENDFONTMETRICS: return false;
            default: fail(); break;
            }
        }
    }

    void track_kerns(int n) {
        const bool keep = flags_ & AFM_TRACKKERN;
        int entries = 0;
        for (;;) {
            switch (need_key()) {
            case COMMENT: in_.skip_line(); break;
            case TRACKKERN: {
                AFMTrackKern t;
                t.degree = next_int();
                t.minPtSize = next_float();
                t.minKernAmt = next_float();
                t.maxPtSize = next_float();
                t.maxKernAmt = next_float();
                // The five values are consumed before the count is checked, so a surplus entry is
                // dropped whole and the loop resumes at the next keyword.
                if (++entries > n) fail();
                else if (keep) info_.tkd.push_back(t);
                break;
            }
            case ENDTRACKKERN: return;
            default: fail(); break;
            }
        }
    }

    void pair_kerns(int n) {
        const bool keep = flags_ & AFM_PAIRKERN;
        int entries = 0;
        for (;;) {
            Key key = need_key();
            switch (key) {
            case COMMENT: in_.skip_line(); break;
            case KERNPAIR:
            case KERNPAIRXAMT: {
                AFMPairKern p;
                p.name1 = need_token();
                p.name2 = need_token();
                p.xamt = next_int();
                // "KP" carries a horizontal and a vertical amount, "KPX" the horizontal one alone:
                // "KPX A V -80" sets xamt to -80 and leaves yamt as constructed.
                if (key == KERNPAIR) p.yamt = next_int();
                if (++entries > n) fail();
                else if (keep) info_.pkd.push_back(std::move(p));
                break;
            }
            case ENDKERNPAIRS: return;
            default: fail(); break;
            }
        }
    }

    void composites(int n) {
        const bool keep = flags_ & AFM_COMPOSITES;
        int entries = 0;
        AFMComposite scratch;
        AFMComposite* cur = nullptr;
        for (;;) {
            switch (need_key()) {
            case COMMENT: in_.skip_line(); break;
            case COMPCHAR: {
                // Copied into a string at once, because reading the piece count reuses the
                // reader's buffer.
                std::string name = need_token();
                int parts = next_int();
                if (parts < 0 || parts > kAfmMaxParts) {
                    fail();
                    parts = 0;
                }
                // The increment stands first in the condition so that entries are counted whether
                // or not they are kept. cur is set again for each "CC", so growth of ccd can't
                // leave it pointing at a moved element.
                cur = (++entries > n || !keep) ? &scratch : &info_.ccd.emplace_back();
                if (entries > n) fail();
                *cur = AFMComposite{};
                cur->ccName = std::move(name);
                cur->numOfPieces = parts;
                break;
            }
            case COMPCHARPIECE: {
                AFMPcc p;
                p.pccName = need_token();
                p.deltax = next_int();
                p.deltay = next_int();
                // A piece needs a preceding "CC" and may not exceed the number announced there.
                // After a refused count, which was set to 0, no piece is stored.
                if (!cur || int(cur->pieces.size()) >= cur->numOfPieces) fail();
                else if (cur != &scratch) cur->pieces.push_back(std::move(p));
                break;
            }
            case ENDCOMPOSITES: return;
            default: fail(); break;
            }
        }
    }

    // Kerning and composites up to EndFontMetrics.
    void rest() {
        for (;;) {
            const char* word = in_.token();
            if (!word) throw EarlyEnd{};
            switch (lookup(word)) {
            case COMMENT: in_.skip_line(); break;
            case STARTKERNDATA:
            // The kerning brackets carry no values, so the track and pair sections inside them are
            // handled directly by this loop.
            case ENDKERNDATA: break;
            case STARTTRACKKERN: {
                int n = count(need_token());
                // count() has already recorded the error; without a usable limit the rest of the
                // file is left unread.
                if (n < 0) return;
                track_kerns(n);
                break;
            }
            case STARTKERNPAIRS: {
                int n = count(need_token());
                if (n < 0) return;
                pair_kerns(n);
                break;
            }
            case STARTCOMPOSITES: {
                int n = count(need_token());
                if (n < 0) return;
                composites(n);
                break;
            }
            case ENDFONTMETRICS: return;
            default: fail(); break;
            }
        }
    }

    Reader& in_;
    AFMInfo& info_;
    int flags_;
    // Holds the first recorded error, and fail() doesn't replace it.
    int error_ = AFM_OK;
};

// Any earlier content of out is replaced before parsing starts. If the parse then fails, out keeps
// what was read up to that point, so the return code must be checked before the data is taken as
// complete.
int parse(Reader& in, std::unique_ptr<AFMInfo>& out, int flags) {
    try {
        out = std::make_unique<AFMInfo>();
        if (flags & AFM_GLOBAL) out->gfi = std::make_unique<AFMGlobalInfo>();
        Parser p(in, *out, flags);
        return p.run();
    } catch (const std::bad_alloc&) {
        return AFM_NO_MEMORY;
    } catch (const std::length_error&) {
        // Containers throw length_error for a size beyond their maximum; it is reported like
        // exhausted memory so that neither exception reaches the caller.
        return AFM_NO_MEMORY;
    }
}

}  // namespace

int parseFile(std::FILE* fp, std::unique_ptr<AFMInfo>& out, int flags) {
    Reader in(fp);
    return parse(in, out, flags);
}

// Here size alone marks the end of the input, so data needs no terminating zero.
int parseBytes(const char* data, std::size_t size, std::unique_ptr<AFMInfo>& out, int flags) {
    Reader in(data, size);
    return parse(in, out, flags);
}

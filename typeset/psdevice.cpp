// The PostScript device: AFM files by font name, PostScript output helpers,
// the mathematics fonts and PS_lcb, and the layout driver for PostScript.
#include "psdevice.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "layout.h"
#include "selfdir.h"

// ------------------------------------------------------------ AFM files

namespace {

// One entry of the font list. It starts with only the directory known; getAFMInfo fills info on
// the first request for the font and sets used on each successful one.
struct AFMFile {
    std::string dir;
    std::unique_ptr<AFMInfo> info;
    bool used = false;
};

// Pointers to entries, such as those find_afm returns, stay valid while other entries are added,
// but not past the clear in read_afm_dirs. The map's order also gives used_afm_fonts its name
// order.
std::map<std::string, AFMFile> afm_list;  // by file name = font name
std::vector<std::string> afm_dirs;
// Metrics read before the list was rebuilt: the device may still point to
// them, so they stay for the rest of the run.
std::vector<std::unique_ptr<AFMInfo>> afm_retired;

std::string program_afm_dir() {
    const std::string dir = program_dir();
    if (dir.empty()) return {};
    return dir + "/../share/xnyra/afm";
}

// Adds the regular files of one directory under their bare names. A directory that cannot be
// opened adds nothing, and stat follows symbolic links, so a link to a regular file counts.
void scan_dir(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // try_emplace leaves an existing entry alone, which is what lets an earlier directory win
        // over a later one with the same font name.
        afm_list.try_emplace(e->d_name, AFMFile{dir, nullptr, false});
    }
    closedir(d);
}

// The glyphs of ISO 8859-1 from code 160 on.
constexpr const char* kLatin1Glyphs[96] = {
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered",
    "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph",
    "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
    "onehalf", "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde",
    "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis",
    "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute",
    "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex",
    "Udieresis", "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde",
    "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis",
    "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde", "ograve", "oacute",
    "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex",
    "udieresis", "yacute", "thorn", "ydieresis"};
constexpr int kLatin1First = 160;

// Gives codes 160-255 of a standard-encoded font's widths and bearings those
// of its Latin-1 glyphs (zero for a glyph the font lacks, which shows
// nothing).
void latin1_metrics(std::FILE* fp, AFMInfo& info) {
    // A separate reading, because the metrics getAFMInfo holds are indexed by code, while these
    // glyphs must be found by name. by_name points into glyphs, so both live until the end of the
    // function.
    std::unique_ptr<AFMInfo> glyphs;
    const bool read = parseFile(fp, glyphs, AFM_CHARMETRICS) == AFM_OK;
    std::map<std::string, const AFMCharMetric*> by_name;
    if (read)
        for (const AFMCharMetric& cm : glyphs->cmi) by_name.try_emplace(cm.name, &cm);
    // Code 233, for example, is entry 73 of the table, "eacute", and gets that glyph's advance
    // width and the left edge of its bounding box.
    for (int code = kLatin1First; code < 256; ++code) {
        const auto it = by_name.find(kLatin1Glyphs[code - kLatin1First]);
        info.cwi[std::size_t(code)] = it == by_name.end() ? 0 : it->second->wx;
        info.lbearing[std::size_t(code)] = it == by_name.end() ? 0 : it->second->charBBox[0];
    }
}

// The re-encoded copies defined on the current page, and whether the
// encoding vector is.
std::vector<std::string> latin1_defined;
bool latin1_vector_defined = false;

// Falls back to Courier's entry, so callers may get an entry whose key is not the name they asked
// for. Null means that Courier is not in the list either.
AFMFile* find_afm(const char* name) {
    auto it = afm_list.find(name ? name : "");
    if (it == afm_list.end()) it = afm_list.find("Courier");
    return it == afm_list.end() ? nullptr : &it->second;
}

}  // namespace

void read_afm_dirs(const char* dirs, const char* orvek_dir) {
    for (auto& kv : afm_list)
        if (kv.second.info) afm_retired.push_back(std::move(kv.second.info));
    afm_list.clear();
    afm_dirs.clear();
    std::string list = dirs ? dirs : "";
    std::size_t at = 0;
    // Empty pieces are dropped: "a,,b" yields "a" and "b". The limit of 9 covers only this list;
    // the two directories added below come on top of it.
    while (at <= list.size() && afm_dirs.size() < 9) {
        std::size_t comma = list.find(',', at);
        std::string dir = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (comma != std::string::npos && !dir.empty() && dir.back() == '/') dir.pop_back();
        if (!dir.empty()) afm_dirs.push_back(dir);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // Skips an empty name, which program_afm_dir returns when the program's folder is unknown, and
    // a directory already in the list.
    auto add = [](const std::string& dir) {
        if (!dir.empty() && std::find(afm_dirs.begin(), afm_dirs.end(), dir) == afm_dirs.end())
            afm_dirs.push_back(dir);
    };
    if (orvek_dir) add(std::string(orvek_dir) + "/afm");
    add(program_afm_dir());
    for (const std::string& dir : afm_dirs) scan_dir(dir);
}

const std::vector<std::string>& afm_directories() { return afm_dirs; }

// find_afm returns only the entry, not its key, so the list is searched again by address for the
// file name. This way the Courier fallback opens Courier's file rather than one under the
// requested name. The caller closes the file.
std::FILE* openAFMfile(const char* name) {
    AFMFile* f = find_afm(name);
    if (!f) return nullptr;
    auto it = std::find_if(afm_list.begin(), afm_list.end(),
                           [f](const auto& kv) { return &kv.second == f; });
    return std::fopen((f->dir + "/" + it->first).c_str(), "r");
}

// The result belongs to the list, not to the caller. It remains usable after read_afm_dirs runs
// again, since that moves loaded metrics to afm_retired instead of freeing them.
AFMInfo* getAFMInfo(const char* name) {
    AFMFile* f = find_afm(name);
    if (!f) return nullptr;
    if (!f->info) {
        std::FILE* fp = openAFMfile(name);
        auto it = std::find_if(afm_list.begin(), afm_list.end(),
                               [f](const auto& kv) { return &kv.second == f; });
        if (!fp) {
            std::fprintf(stderr, "Failure opening metrics file for \"%s\"\n", it->first.c_str());
            return nullptr;
        }
        std::unique_ptr<AFMInfo> info;
        int rc = parseFile(fp, info, AFM_GLOBAL | AFM_WIDTHS);
        std::fclose(fp);
        // Only a complete reading counts as loaded: a failed one is tried
        // again next time rather than leaving half-read metrics in use.
        if (rc != AFM_OK || !info->gfi || info->cwi.size() != 256) {
            std::fprintf(stderr, "Failure loading metrics from \"%s\"\n", it->first.c_str());
            return nullptr;
        }
        // Done before the metrics are stored, so no caller sees the widths from 160 on change
        // later. The file is opened a second time because the first reading has closed it; if that
        // fails, the widths stay as first read.
        if (ps_reencodes(info.get())) {
            fp = openAFMfile(name);
            if (fp) {
                latin1_metrics(fp, *info);
                std::fclose(fp);
            }
        }
        f->info = std::move(info);
    }
    // Set on the entry found, so a font replaced by Courier puts Courier, not its own name, in the
    // list of used fonts.
    f->used = true;
    return f->info.get();
}

void clear_afm_used() {
    for (auto& kv : afm_list) kv.second.used = false;
}

std::vector<std::string> used_afm_fonts() {
    std::vector<std::string> names;
    for (const auto& kv : afm_list)
        if (kv.second.used) names.push_back(kv.first);
    return names;
}

// ------------------------------------------------------------ Latin-1

bool ps_reencodes(const AFMInfo* a) {
    // The size tests also protect latin1_metrics, which writes to codes 160-255 of both arrays
    // without checking them itself.
    return a && a->gfi && a->cwi.size() == 256 && a->lbearing.size() == 256 &&
           a->gfi->encodingScheme == "AdobeStandardEncoding";
}

// The cast matters: where plain char is signed, bytes from 128 on would compare as negative
// numbers and be missed.
bool ps_needs_latin1(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= kLatin1First) return true;
    return false;
}

// Writes at the current point of the output, so it has to be called before the string that uses
// the copy is begun, as PS_showstring does. The encoding vector is written once and shared by the
// copies that follow on the page.
std::string ps_latin1_font(const std::string& name) {
    const std::string copy = name + "-Latin1";
    if (!latin1_vector_defined) {
        // The standard encoding below 160, Latin-1 from there.
        PS_printf("/latin1enc StandardEncoding 256 array copy dup %d [", kLatin1First);
        for (int i = 0; i < 96; ++i) PS_printf("%s/%s", i % 8 == 0 ? "\n" : " ", kLatin1Glyphs[i]);
        PS_output("\n] putinterval def\n");
        latin1_vector_defined = true;
    }
    if (std::find(latin1_defined.begin(), latin1_defined.end(), copy) == latin1_defined.end()) {
        PS_printf("/%s /%s findfont dup length dict begin\n", copy.c_str(), name.c_str());
        // Copies each entry of the font dictionary except FID, which belongs to the original font;
        // definefont gives the copy its own.
        PS_output("{ 1 index /FID ne { def } { pop pop } ifelse } forall\n");
        PS_output("/Encoding latin1enc def currentdict end definefont pop\n");
        latin1_defined.push_back(copy);
    }
    return copy;
}

void ps_latin1_new_page() {
    latin1_defined.clear();
    latin1_vector_defined = false;
}

// ------------------------------------------------------------ output

std::FILE* PSFptr = nullptr;

// Writes the text as it stands, so a PostScript % needs no doubling here, while PS_printf takes %%
// for one. Both do nothing while PSFptr is null.
void PS_output(const char* text) {
    if (PSFptr) std::fputs(text, PSFptr);
}

void PS_printf(const char* format, ...) {
    if (!PSFptr) return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(PSFptr, format, ap);
    va_end(ap);
}

void PS_outputstring(const char* text, std::size_t n) {
    if (!PSFptr) return;
    char buf[2048];
    std::size_t k = 0;
    buf[k++] = '(';
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 on become a backslash and three octal digits: 0xE9 is written as \351.
        if (c >= 0x80) {
            std::snprintf(buf + k, 5, "\\%03o", c);
            k += 4;
        } else {
            // Escaped so that a parenthesis in the text cannot end the literal or leave it
            // unbalanced.
            if (c == '\\' || c == '(' || c == ')') buf[k++] = '\\';
            buf[k++] = char(c);
        }
        if (k > 2043) {
            // A backslash-newline continues the string without adding to it.
            buf[k++] = '\\';
            buf[k++] = '\n';
            std::fwrite(buf, 1, k, PSFptr);
            k = 0;
        }
    }
    buf[k++] = ')';
    std::fwrite(buf, 1, k, PSFptr);
}

// ------------------------------------------------------------ the device

PSMathSetup psSetup;
LCB PS_lcb;
void (*ps_font_error)(const char* message) = [](const char* message) {
    std::fprintf(stderr, "%s\n", message);
};

namespace {

// One mathematics font. The facts are kept in AFM units and scaled when asked for, so a change of
// size needs no reloading. The metrics belong to the AFM list.
struct PSMathFont {
    std::string name;
    AFMInfo* afm = nullptr;
    int facts[11] = {};
};
// Number, variable and symbol font, in the order psInitMathFonts takes their names.
PSMathFont ps_fonts[3];
// Point sizes of levels 0 to 2, replaced by each psInitMathFonts call.
int psFontSizes[3] = {24, 16, 10};
bool ps_fonts_loaded = false;
NotationCache ps_notes;

// composed, kComposedTypes and kComposedCodes run in parallel: index i is the same symbol in all
// three, so they must be changed together.
ComposedNote composed[9];
constexpr std::uint32_t kComposedTypes[9] = {159, 160, 163, 164, 161, 162, 165, 170, 171};
// The columns are plain, top, middle, extension and bottom, as load_fonts reads them; 0 means the
// symbol has no such piece.
constexpr int kComposedCodes[9][5] = {
    {0x28, 0xE6, 0, 0xE7, 0xE8}, {0x29, 0xF6, 0, 0xF7, 0xF8}, {0x5B, 0xE9, 0, 0xEA, 0xEB},
    {0x5D, 0xF9, 0, 0xFA, 0xFB}, {0x7B, 0xEC, 0xED, 0xEF, 0xEE}, {0x7D, 0xFC, 0xFD, 0xEF, 0xFE},
    {0xF2, 0xF3, 0, 0xF4, 0xF5}, {0xE5, 0, 0, 0, 0}, {0xD5, 0, 0, 0, 0}};

int lv(int level) { return level < 0 ? 0 : level > 2 ? 2 : level; }
// Unlike lv, which takes the nearest level, any font number out of range becomes the number font.
int fnt(int font) { return font < 0 || font > 2 ? 0 : font; }

// AFM units (thousandths of an em) at the level's size, in hundredths of a
// point.
std::int64_t scaled(std::int64_t v, int level) { return v * psFontSizes[lv(level)] / 10; }
// At 24 points a width of 500 units gives 500 * 24 / 10 = 1200, that is 12 points.
int scaled32(std::int64_t v, int level) { return clampExtent(scaled(v, level)); }

int afmWidth(int font, unsigned char ch) {
    const AFMInfo* a = ps_fonts[fnt(font)].afm;
    return a && a->cwi.size() == 256 ? a->cwi[ch] : 0;
}
int afmBearing(int font, unsigned char ch) {
    const AFMInfo* a = ps_fonts[fnt(font)].afm;
    return a && a->lbearing.size() == 256 ? a->lbearing[ch] : 0;
}

int psFontFact(int font, int level, int kind) {
    if (kind < 0 || kind > 10) return 0;
    return scaled32(ps_fonts[fnt(font)].facts[kind], level);
}

int psCharWidth(int ch, int font, int level) { return scaled32(afmWidth(font, static_cast<unsigned char>(ch)), level); }

// Adds up the widths in AFM units and scales once, so rounding does not build up over a long
// string. Height and baseline come from the font alone and are the same for any text. The result
// is how far the first glyph reaches left of its origin: a bearing of -50 at 24 points gives 120,
// a positive one 0.
int psMeasure(const char* text, int font, int level, XppBox* box) {
    font = fnt(font);
    std::int64_t sum = 0;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    for (const unsigned char* p = t; *p; ++p) sum += afmWidth(font, *p);
    box->width = scaled32(sum, level);
    box->height = scaled32(ps_fonts[font].facts[FF_HEIGHT], level);
    box->baseline = scaled32(ps_fonts[font].facts[FF_HALF], level);
    const int lb = t[0] ? afmBearing(font, t[0]) : 0;
    return lb < 0 ? scaled32(-lb, level) : 0;
}

void psNotationFacts(XppNBox* box, int level) {
    if (box->type < XN_DEVICE) {
        int font;
        const char* text = notationText(box->type, &font);
        box->bear = psMeasure(text, font, level, box);
        return;
    }
    // Types from XN_DEVICE on have no text to measure; psSizeNote works out their size once a
    // height is given.
    box->width = 0;
    box->height = 0;
    box->baseline = 0;
}

XppBox* psNotation(std::uint32_t type, int level) {
    return cachedNotationBox(ps_notes, type, level, psNotationFacts);
}

int psMinHeight(std::uint32_t, int) { return 0; }

// Fits a symbol to height h. A device-drawn glyph is either scaled, with its horizontal and
// vertical point sizes in dev[0] and dev[1], or composed of pieces, with 0 in both. Types that are
// neither in the composed table nor bars go to sizeNoteCommon.
void psSizeNote(XppBox* box, int level, int h) {
    XppNBox* nb = nbox(box);
    const int size = psFontSizes[lv(level)];
    const std::uint32_t t = box->type;
    const ComposedNote* c = psComposedNote(t);
    if (c) {
        const bool composable = t >= XN_TALL_LPAREN && t <= XN_INTEGRAL;
        const std::int64_t composed_height = scaled(c->piece_total, level);
        // A glyph without metrics (height 0) cannot be scaled: it is
        // composed, which draws nothing for missing pieces.
        if ((!composable || h < composed_height) && c->plain_height > 0) {
            // The point size at which the plain glyph is h tall. With h = 3000 and a plain height
            // of 1000 units, v is 30; the minimum of 1 keeps a small h from giving size 0.
            const int v = std::max(1, clampExtent(std::int64_t{h} * 10 / c->plain_height));
            // The integral, sigma and pi grow in both directions. The others keep the level's size
            // across, so a tall bracket does not get wider as well.
            const int hs = (t == XN_INTEGRAL || t == XN_SIGMA || t == XN_PI) ? v : size;
            nb->dev[0] = hs;
            nb->dev[1] = v;
            box->width = clampExtent(std::int64_t{c->plain_width} * hs / 10);
        } else {
            nb->dev[0] = nb->dev[1] = 0;
            box->width = scaled32(c->widest, level);
        }
    } else if (t == XN_LABSBAR || t == XN_RABSBAR) {
        box->width = psFontFact(MF_NORMAL, level, FF_ULTHICK) / 2;
    } else {
        sizeNoteCommon(box, level, h);
        return;
    }
    box->height = h;
    box->baseline = h / 2;
}

// Goes on after a missing font so that each one is reported in the same call, and only then fails.
bool load_fonts(const char* names[3]) {
    bool ok = true;
    for (int f = 0; f < 3; ++f) {
        AFMInfo* a = getAFMInfo(names[f]);
        if (!a) {
            char msg[512];
            std::snprintf(msg, sizeof msg, "Unable to load Postscript font\nmetrics for font \"%.400s\"",
                          names[f] ? names[f] : "");
            ps_font_error(msg);
            ok = false;
            continue;
        }
        PSMathFont& m = ps_fonts[f];
        m.name = names[f];
        m.afm = a;
        const AFMGlobalInfo& g = *a->gfi;
        const int height = g.fontBBox[3] - g.fontBBox[1];
        m.facts[FF_HEIGHT] = height;
        m.facts[FF_ASCENT] = g.fontBBox[3];
        m.facts[FF_SPACE] = m.facts[FF_MINSPACE] = a->cwi[32];
        m.facts[FF_SUPX] = 0;
        // An x-height of 448 gives a superscript shift of 403 and a subscript shift of -224. If
        // the x-height yields zero, half the font's height is used instead: 650 and -650 for a
        // height of 1300.
        m.facts[FF_SUPY] = int(g.xHeight * 0.9);
        if (m.facts[FF_SUPY] == 0) m.facts[FF_SUPY] = int(height * 0.5);
        m.facts[FF_SUBX] = 0;
        m.facts[FF_SUBY] = int(g.xHeight * -0.5);
        if (m.facts[FF_SUBY] == 0) m.facts[FF_SUBY] = int(height * -0.5);
        // AFM gives the position as negative below the baseline; the fact is positive downwards.
        m.facts[FF_ULPOS] = -g.underlinePosition;
        m.facts[FF_ULTHICK] = g.underlineThickness;
    }
    if (!ok) return false;
    int A = 0, H = 0;
    for (auto& m : ps_fonts) A = std::max(A, m.facts[FF_ASCENT]);
    for (auto& m : ps_fonts) {
        // Brings the three fonts to one ascent and one height, so that text in different fonts
        // shares a baseline. With ascents 900 and 1000 and heights 1100 and 1200, the first height
        // grows to 1200. This line needs the font's old ascent, so it must come before the next
        // one.
        m.facts[FF_HEIGHT] += A - m.facts[FF_ASCENT];
        m.facts[FF_ASCENT] = A;
        H = std::max(H, m.facts[FF_HEIGHT]);
    }
    for (auto& m : ps_fonts) {
        m.facts[FF_HEIGHT] = H;
        m.facts[FF_HALF] = H / 2;
    }
    // The pieces of the composed symbols, from the Symbol font's character
    // metrics.
    for (auto& c : composed) c = ComposedNote{};
    // Read again because getAFMInfo asks for no character metrics. If it cannot be opened, the
    // codes below are still set but the measurements stay zero.
    std::FILE* fp = openAFMfile(names[2]);
    std::unique_ptr<AFMInfo> sym;
    if (fp) {
        parseFile(fp, sym, AFM_WIDTHS | AFM_CHARMETRICS);
        std::fclose(fp);
    }
    for (int i = 0; i < 9; ++i) {
        ComposedNote& c = composed[i];
        // The order must match both the columns of kComposedCodes and the index of bbox, since p
        // is used for all three.
        int* codes[5] = {&c.plain, &c.top, &c.middle, &c.ext, &c.bottom};
        for (int p = 0; p < 5; ++p) {
            *codes[p] = kComposedCodes[i][p];
            if (!sym || *codes[p] == 0) continue;
            for (const AFMCharMetric& cm : sym->cmi)
                if (cm.code == *codes[p]) {
                    std::copy(cm.charBBox, cm.charBBox + 4, c.bbox[p]);
                    if (p == 0) c.plain_width = cm.wx;
                    break;
                }
        }
        c.plain_height = c.bbox[0][3] - c.bbox[0][1];
        // The extension (index 3) is left out, so the total is the height of the symbol without
        // any. psSizeNote scales the plain glyph for heights below it.
        for (int p : {1, 2, 4}) c.piece_total += c.bbox[p][3] - c.bbox[p][1];
        for (int p = 1; p < 5; ++p) c.widest = std::max(c.widest, c.bbox[p][2]);
    }
    return true;
}

}  // namespace

// The record is static and may be kept, but its measurements are zero until load_fonts has run.
const ComposedNote* psComposedNote(std::uint32_t type) {
    for (int i = 0; i < 9; ++i)
        if (kComposedTypes[i] == type) return &composed[i];
    return nullptr;
}

// The fonts are loaded by the first successful call only; later calls ignore the names and just
// change the sizes. After a failure the next call tries to load again.
int psInitMathFonts(const char* number_font, const char* variable_font, const char* symbol_font,
                    int root) {
    PS_lcb.fontFact = psFontFact;
    PS_lcb.mathCharWidth = psCharWidth;
    PS_lcb.measureString = psMeasure;
    PS_lcb.getNotationBox = psNotation;
    PS_lcb.minNoteHeight = psMinHeight;
    PS_lcb.sizeNote = psSizeNote;
    PS_lcb.firstIndent = psSetup.first_indent * 100;
    PS_lcb.subseqIndent = psSetup.subseq_indent * 100;
    PS_lcb.contReserve = 3600;
    if (root <= 0) root = psSetup.root_sizes[lv(X11_lcb.curLevel)];
    psFontSizes[0] = root;
    // Each level is two thirds of the one above, but at least min_size: root 24 gives 24, 16, 10,
    // and root 5 with a minimum of 4 gives 5, 4, 4.
    for (int i = 1; i < 3; ++i) psFontSizes[i] = std::max(psFontSizes[i - 1] * 2 / 3, psSetup.min_size);
    // The cached boxes were measured at the old sizes.
    ps_notes.flush();
    PS_lcb.minLevel = 0;
    PS_lcb.maxLevel = 2;
    if (ps_fonts_loaded) {
        // Marks the fonts as used again for the document's font list.
        for (const PSMathFont& m : ps_fonts) getAFMInfo(m.name.c_str());
        return 0;
    }
    const char* names[3] = {number_font, variable_font, symbol_font};
    if (!load_fonts(names)) return -1;
    ps_fonts_loaded = true;
    return 0;
}

// The name is empty until the fonts are loaded.
const char* psGetFid(int font) { return ps_fonts[fnt(font)].name.c_str(); }
const AFMInfo* psGetMetrics(int font) { return ps_fonts[fnt(font)].afm; }
int psGetFontSize(int level) { return psFontSizes[lv(level)]; }

XppResult* xppPostscript(DAG dag, int root, int width, Area* area) {
    const PSMathSetup& s = psSetup;
    if (psInitMathFonts(s.fonts[0], s.fonts[1], s.fonts[2], root) != 0) return nullptr;
    PS_lcb.availWidth = width;
    PS_lcb.curLevel = 0;
    initarea(area, 0, "PS_DAG");
    // The layout allocates from CurrentArea, so the caller's area takes its place here and the
    // previous one is put back on both ways out. symbolarea is likewise freed on both, while area
    // itself is left to the caller even after an exception.
    Area* previous = CurrentArea;
    CurrentArea = area;
    XppResult* result = nullptr;
    try {
        setMaxBoxWidth(&PS_lcb);
        setLineSpace(0);
        result = xpp_layout(0, dag);
        if (result) line_break(result);
    } catch (...) {
        freearea(&symbolarea);
        CurrentArea = previous;
        throw;
    }
    freearea(&symbolarea);
    CurrentArea = previous;
    return result;
}

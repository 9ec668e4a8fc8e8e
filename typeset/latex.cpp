// LaTeX output of typeset results.
#include "latex.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "area.h"
#include "layout.h"
#include "psdevice.h"
#include "safefile.h"
#include "xrender.h"

std::string TeXFileName;

namespace {

// ---------------------------------------------------------------- writer

std::FILE* texfile = nullptr;
std::string* texstring = nullptr;
int column = 0;
// The last bytes written closed a superscript group or were a quote.
bool superscriptClosed = false;

void put(const char* b, std::size_t n) {
    if (texstring != nullptr) texstring->append(b, n);
    else if (texfile != nullptr) std::fwrite(b, 1, n, texfile);
}

// Collects escaped output and hands it to tex_outbytes in pieces of at most
// 128 bytes, and before every multi-character replacement.
class Chunker {
public:
    void byte(char c) {
        if (n_ == sizeof buf_) flush();
        buf_[n_++] = c;
    }
    // An escaped character: its two bytes stay in one piece.
    void pair(char a, char b) {
        if (n_ + 2 > sizeof buf_) flush();
        buf_[n_++] = a;
        buf_[n_++] = b;
    }
    void replacement(const char* s) {
        flush();
        tex_outstr(s);
    }
    void flush() {
        if (n_ > 0) tex_outbytes(buf_, n_);
        n_ = 0;
    }

private:
    char buf_[128];
    std::size_t n_ = 0;
};

}  // namespace

void tex_begin_file(std::FILE* f) {
    texfile = f;
    texstring = nullptr;
    column = 0;
}

void tex_begin_string(std::string* out) {
    texstring = out;
    texfile = nullptr;
    column = 0;
}

void tex_end() {
    texfile = nullptr;
    texstring = nullptr;
    column = 0;
}

int tex_column() { return column; }

void tex_outbytes(const char* b, std::size_t n) {
    if (n == 0) return;
    superscriptClosed = false;
    if (column > 0 && column + n > 65 && b[0] != '\n') {
        put("\n", 1);
        column = 0;
    }
    put(b, n);
    const void* nl = nullptr;
    for (std::size_t i = n; i-- > 0;)
        if (b[i] == '\n') {
            nl = b + i;
            break;
        }
    if (nl != nullptr) column = static_cast<int>(b + n - static_cast<const char*>(nl) - 1);
    else column += static_cast<int>(n);
}

void tex_outstr(const char* text) { tex_outbytes(text, std::strlen(text)); }

namespace {

// The Latin-1 letters and signs (160-255) as text-mode commands that draw
// them from the document's fonts, which hold ASCII alone; null for the few
// those fonts have no glyph for.  Each stands apart from what follows it.
constexpr const char* kLatin1Commands[96] = {
    "~", "{!`}", nullptr, "{\\pounds}",  // A0
    nullptr, nullptr, nullptr, "{\\S}",  // A4
    "{\\\"{}}", "{\\copyright}", "$^{\\underline{\\rm a}}$", "$\\ll$",  // A8
    "$\\neg$", "\\-", nullptr, "{\\={}}",  // AC
    "$^\\circ$", "$\\pm$", "$^2$", "$^3$",  // B0
    "{\\'{}}", "$\\mu$", "{\\P}", "$\\cdot$",  // B4
    "{\\c{}}", "$^1$", "$^{\\underline{\\rm o}}$", "$\\gg$",  // B8
    "$\\frac{1}{4}$", "$\\frac{1}{2}$", "$\\frac{3}{4}$", "{?`}",  // BC
    "{\\`A}", "{\\'A}", "{\\^A}", "{\\~A}",  // C0
    "{\\\"A}", "{\\AA}", "{\\AE}", "{\\c{C}}",  // C4
    "{\\`E}", "{\\'E}", "{\\^E}", "{\\\"E}",  // C8
    "{\\`I}", "{\\'I}", "{\\^I}", "{\\\"I}",  // CC
    nullptr, "{\\~N}", "{\\`O}", "{\\'O}",  // D0
    "{\\^O}", "{\\~O}", "{\\\"O}", "$\\times$",  // D4
    "{\\O}", "{\\`U}", "{\\'U}", "{\\^U}",  // D8
    "{\\\"U}", "{\\'Y}", nullptr, "{\\ss}",  // DC
    "{\\`a}", "{\\'a}", "{\\^a}", "{\\~a}",  // E0
    "{\\\"a}", "{\\aa}", "{\\ae}", "{\\c{c}}",  // E4
    "{\\`e}", "{\\'e}", "{\\^e}", "{\\\"e}",  // E8
    "{\\`{\\i}}", "{\\'{\\i}}", "{\\^{\\i}}", "{\\\"{\\i}}",  // EC
    nullptr, "{\\~n}", "{\\`o}", "{\\'o}",  // F0
    "{\\^o}", "{\\~o}", "{\\\"o}", "$\\div$",  // F4
    "{\\o}", "{\\`u}", "{\\'u}", "{\\^u}",  // F8
    "{\\\"u}", "{\\'y}", nullptr, "{\\\"y}",  // FC
};

const char* latin1_command(unsigned char c) { return c >= 0xA0 ? kLatin1Commands[c - 0xA0] : nullptr; }

bool has_latin1(const char* t, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (latin1_command(static_cast<unsigned char>(t[i])) != nullptr) return true;
    return false;
}

// Text for a text-mode font.  Typewriter fonts hold ASCII at its own code,
// so \char gives the character itself.  The roman font of comments holds
// other glyphs at the codes of \ { } < > | _ ^ ~ (quotes, dashes, accents),
// so there those are written as the commands that draw the character.
std::string text_chars(const char* t, std::size_t n, bool roman) {
    std::string line;
    line.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        const char* command = latin1_command(c);
        if (roman) switch (c) {
            case '\\': command = "$\\backslash$"; break;
            case '{': command = "$\\{$"; break;
            case '}': command = "$\\}$"; break;
            case '<': command = "$<$"; break;
            case '>': command = "$>$"; break;
            case '|': command = "$|$"; break;
            case '^': command = "\\^{}"; break;
            case '~': command = "\\~{}"; break;
            case '#': command = "\\#"; break;
            case '$': command = "\\$"; break;
            case '%': command = "\\%"; break;
            case '&': command = "\\&"; break;
            case '_': command = "\\_"; break;
            default: break;
        }
        if (command != nullptr) {
            line += command;
        } else if (c == '\n' && i + 1 == n) {
            line += '\n';
        } else if (c < 0x20 || c > 0x7E || std::strchr("#$%&_{}~^\\", c) != nullptr) {
            char code[12];
            std::snprintf(code, sizeof code, "\\char\"%02X", c);
            line += code;
            // A hex digit after the code would be read as part of it.
            if (i + 1 < n && std::isxdigit(static_cast<unsigned char>(t[i + 1])) &&
                !std::islower(static_cast<unsigned char>(t[i + 1])))
                line += "{}";
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

// One line of region text.
void out_text_line(const char* t, std::size_t n, bool roman) {
    if (column != 0) {
        put("\n", 1);
        column = 0;
    }
    std::string line = text_chars(t, n, roman);
    if (n == 0 || t[n - 1] != '\n') line += '\n';
    put(line.data(), line.size());
    column = 0;
}

}  // namespace

void tex_outline(const char* t, std::size_t n) { out_text_line(t, n, false); }

void tex_outtextline(const char* t, std::size_t n) { out_text_line(t, n, true); }

void tex_outmathliteral(const char* t, std::size_t n) {
    Chunker out;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = t[i];
        const char next = i + 1 < n ? t[i + 1] : '\0';
        // What follows a replacement must not extend it: a letter would
        // lengthen the command's name, an octal digit the character code.
        const bool letter = std::isalpha(static_cast<unsigned char>(next)) != 0;
        const bool octal = next >= '0' && next <= '7';
        switch (c) {
        case ' ': out.replacement("\\:"); break;
        case '\\': out.replacement(letter ? "\\backslash " : "\\backslash"); break;
        case '~': out.replacement(octal ? "\\char'176{}" : "\\char'176"); break;
        case '^': out.replacement(octal ? "\\char'136{}" : "\\char'136"); break;
        case '#': case '$': case '%': case '&': case '_': case '{': case '}':
            out.pair('\\', c);
            break;
        default: out.byte(c); break;
        }
    }
    out.flush();
}

void tex_start_section(const char* name) {
    tex_outstr("\\begin{");
    tex_outstr(name);
    tex_outstr("}\n");
}

void tex_end_section(const char* name) {
    tex_outstr("\\end{");
    tex_outstr(name);
    tex_outstr("}\n");
}

namespace {

struct TexChar {
    unsigned char code;
    const char* command;
};
constexpr TexChar texcharmap[] = {
    {0x44, "\\Delta"}, {0x46, "\\Phi"}, {0x47, "\\Gamma"}, {0x4A, "\\vartheta"}, {0x4C, "\\Lambda"},
    {0x50, "\\Pi"}, {0x51, "\\Theta"}, {0x53, "\\Sigma"}, {0x56, "\\varsigma"}, {0x57, "\\Omega"},
    {0x58, "\\Xi"}, {0x59, "\\Psi"}, {0x61, "\\alpha"}, {0x62, "\\beta"}, {0x63, "\\chi"},
    {0x64, "\\delta"}, {0x65, "\\varepsilon"}, {0x66, "\\phi"}, {0x67, "\\gamma"}, {0x68, "\\eta"},
    {0x69, "\\iota"}, {0x6A, "\\varphi"}, {0x6B, "\\kappa"}, {0x6C, "\\lambda"}, {0x6D, "\\mu"},
    {0x6E, "\\nu"}, {0x70, "\\pi"}, {0x71, "\\theta"}, {0x72, "\\rho"}, {0x73, "\\sigma"},
    {0x74, "\\tau"}, {0x75, "\\upsilon"}, {0x76, "\\varpi"}, {0x77, "\\omega"}, {0x78, "\\xi"},
    {0x79, "\\psi"}, {0x7A, "\\zeta"}, {0xA5, "\\infty"}, {0xB6, "\\partial"}, {0xBD, "\\mid"},
    {0xC0, "\\aleph"}, {0xC1, "\\Im"}, {0xC2, "\\Re"}, {0xC3, "\\wp"},
};
static_assert(sizeof texcharmap / sizeof texcharmap[0] == 44);

}  // namespace

const char* tex_char_command(unsigned char code) {
    const TexChar* end = std::end(texcharmap);
    const TexChar* at = std::lower_bound(std::begin(texcharmap), end, code,
                                         [](const TexChar& e, unsigned char c) { return e.code < c; });
    return at != end && at->code == code ? at->command : nullptr;
}

// ---------------------------------------------------------------- walker

namespace {

int scriptDepth = 0;  // inside "^{" or "_{" groups
bool rowFlag = false; // a display-style group was opened in this matrix row
bool lineStarted = false;  // something was written on the current line

constexpr std::uint32_t kRational = codeOf(RATIONAL), kProd = codeOf(PROD), kPower = codeOf(POWER),
                        kTableRef = codeOf(TABLEREF), kSum = codeOf(SUM);

struct Kid {
    const PDBox* pd;
    std::int64_t x;  // absolute tree x
    bool note;
};

bool inside(std::int64_t x, const XppBox* b) { return x >= MinX && x + b->width <= MaxX; }
bool reaches(std::int64_t x, const XppBox* b) { return x + b->width > MinX && x < MaxX; }

void walk(const XppBox* box, std::int64_t x, bool clip);

// Operands and notations of an internal box in x order, only those that
// reach into the window when clipping.
std::vector<Kid> kids(const XppIBox* b, std::int64_t x, bool clip) {
    std::vector<Kid> k;
    // In a long row, the children wholly left of the window are skipped at
    // once and the search ends at the first child right of it.
    const bool ordered = clip && isOrderedRow(b, b->nops + b->nnotes);
    int i = 0;
    if (ordered)
        i = firstChildFrom(b->ops, b->nops, [&](std::int32_t cx, const XppBox* c) { return x + cx + c->width <= MinX; });
    else
        k.reserve(static_cast<std::size_t>(b->nops + b->nnotes));
    for (; i < b->nops; ++i) {
        if (b->ops[i].box == nullptr) continue;
        if (ordered && x + b->ops[i].x >= MaxX) break;
        if (!clip || reaches(x + b->ops[i].x, b->ops[i].box)) k.push_back({&b->ops[i], x + b->ops[i].x, false});
    }
    i = 0;
    if (ordered) i = firstChildFrom(b->notes, b->nnotes, [&](std::int32_t cx, const XppBox*) { return x + cx < MinX; });
    for (; i < b->nnotes; ++i) {
        if (b->notes[i].box == nullptr) continue;
        if (ordered && x + b->notes[i].x > MaxX) break;
        if (!clip || inside(x + b->notes[i].x, b->notes[i].box)) k.push_back({&b->notes[i], x + b->notes[i].x, true});
    }
    std::stable_sort(k.begin(), k.end(), [](const Kid& a, const Kid& c) { return a.x < c.x; });
    return k;
}

void child(const Kid& k, bool clip) { walk(k.pd->box, k.x, clip && !inside(k.x, k.pd->box)); }

// Writes children in turn with a thin space where they do not touch.
void row(const std::vector<Kid>& k, bool clip) {
    std::int64_t end = 0;
    for (std::size_t i = 0; i < k.size(); ++i) {
        if (i > 0 && k[i].x > end) tex_outstr("\\,");
        child(k[i], clip);
        end = k[i].x + k[i].pd->box->width;
    }
}

// A name holding Latin-1 letters: math fonts have no accents to put over a
// letter, so the name is set as text in a box, at the size of the math
// style it stands in.  Each box is one piece of the file: a line break
// inside it would be a space in the name.
void latin1Leaf(int font, const char* t, std::size_t n) {
    const std::string text = text_chars(t, n, true);
    tex_outstr("{\\mathchoice");
    for (const char* size : {"", "", "\\scriptsize", "\\tiny"}) {
        const std::string piece =
            std::string("{\\mbox{") + size + (font == MF_VARIABLE ? "\\it " : "\\rm ") + text + "}}";
        tex_outbytes(piece.data(), piece.size());
    }
    tex_outstr("}");
}

void leafText(const XppLBox* leaf, const char* t, std::size_t n) {
    const int font = leaf->fontbear >> 4;
    if ((font == MF_VARIABLE || font == MF_NORMAL) && has_latin1(t, n)) {
        latin1Leaf(font, t, n);
        return;
    }
    if (font == MF_VARIABLE) {
        tex_outstr(leaf->length >= 2 ? "{\\it " : "{");
        tex_outmathliteral(t, n);
    } else if (font == MF_NORMAL) {
        tex_outstr("{\\rm ");
        tex_outmathliteral(t, n);
    } else if (font == MF_SYMBOL) {
        tex_outstr("{");
        for (std::size_t i = 0; i < n; ++i) {
            const char* cmd = tex_char_command(static_cast<unsigned char>(t[i]));
            if (cmd != nullptr) {
                tex_outstr(" ");
                tex_outstr(cmd);
                if (i + 1 < n) tex_outstr(" ");
            } else {
                tex_outmathliteral(t + i, 1);
            }
        }
    } else {
        tex_outstr("{");
        tex_outmathliteral(t, n);
    }
    tex_outstr("}");
}

void leaf(const XppBox* box, std::int64_t x, bool clip) {
    const XppLBox* l = lbox(box);
    const char* t = l->text != nullptr ? l->text : "";
    std::size_t first = 0, n = static_cast<std::size_t>(std::max(l->length, 0));
    if (clip) {
        const int font = std::min(l->fontbear >> 4, 2), level = boxLevel(box);
        // Long texts start from the nearest running-width mark.
        std::int64_t at;
        std::size_t i = static_cast<std::size_t>(markBefore(l, x, MinX, &at));
        auto w = [&](std::size_t k) { return DeviceLCB->mathCharWidth(static_cast<unsigned char>(t[k]), font, level); };
        while (i < n && at + w(i) <= MinX) at += w(i++);
        first = i;
        while (i < n && at + w(i) <= MaxX) at += w(i++);
        n = i - first;
    }
    if (n == 0) return;
    lineStarted = true;
    const bool textLeaf = box->type == XN_LITERAL || box->type == codeOf(NAME) ||
                          box->type == codeOf(LOCAL) || box->type == codeOf(PARAM);
    if (textLeaf) leafText(l, t + first, n);
    else tex_outmathliteral(t + first, n);
}

const char* notationTex(std::uint32_t type) {
    switch (type) {
    case XN_PLUS: return " + ";
    case XN_MINUS: return " - ";
    case XN_UMINUS: return "-";
    case XN_LPAREN: return "(";
    case XN_RPAREN: return ")";
    case XN_LBRACE: return "\\{";
    case XN_RBRACE: return "\\}";
    case XN_LBRACKET: return "[";
    case XN_RBRACKET: return "]";
    case XN_SLASH: return "/";
    case XN_EQUALS: return "=";
    case XN_NOTEQUAL: return " \\neq ";
    case XN_LESS: return " < ";
    case XN_LESSEQ: return " \\leq ";
    case XN_AND: return " \\; {\\rm and} \\; ";
    case XN_NOT: return " \\; {\\rm not} \\; ";
    case XN_OR: return " \\; {\\rm or} \\; ";
    case XN_COMMA: return ", ";
    case XN_RANGE: return " .. ";
    case XN_ASSIGN: return " := ";
    case XN_ELLIPSIS: return " \\ldots ";
    case XN_COLON: return ";";
    case XN_ARROW: return " \\rightarrow ";
    case XN_LANGLE: return " \\langle ";
    case XN_RANGLE: return " \\rangle ";
    case XN_QUOTE: return "'";
    case XN_DOT: return ".";
    default: return " ? ";
    }
}

bool opening(std::uint32_t t) {
    return t == XN_TALL_LPAREN || t == XN_TALL_LBRACE || t == XN_TALL_LBRACKET || t == XN_LABSBAR || t == XN_SOLIDUS;
}
bool closing(std::uint32_t t) {
    return t == XN_TALL_RPAREN || t == XN_TALL_RBRACE || t == XN_TALL_RBRACKET || t == XN_RABSBAR;
}

void strut(const XppBox* box) {
    const int m = std::max(DeviceLCB->mathCharWidth(77, MF_NORMAL, boxLevel(box)), 1);
    const double h = 0.5 * (box->height * 0.5 / m);
    char text[80];
    std::snprintf(text, sizeof text, "height%.2fem width0em depth%.2fem", h, h);
    tex_outstr("{\\vrule ");
    tex_outstr(text);
    tex_outstr("}");
}

// The partner's position when it is a sibling; otherwise whether the
// parent lies wholly on the line tells.
bool partnerOnLine(const XppNBox* nb, const XppIBox* parent, std::int64_t px, bool clip) {
    const PDBox* p = nb->partner;
    if (p == nullptr || p->box == nullptr) return false;
    if (!clip) return true;
    if (parent != nullptr && p >= parent->notes && p < parent->notes + parent->nnotes)
        return inside(px + p->x, p->box);
    return parent != nullptr && inside(px, parent);
}

// TeX refuses a second superscript on one nucleus: a superscript (or a
// quote, which math mode sets as a prime) right after a superscript or a
// quote gets an empty nucleus of its own, as TeX's own recovery would.
void superscriptAgain() {
    if (superscriptClosed) tex_outstr("{}");
}

void notation(const XppBox* box, const XppIBox* parent, std::int64_t px, bool clip) {
    lineStarted = true;
    const std::uint32_t t = box->type;
    if (opening(t)) {
        switch (t) {
        case XN_TALL_LPAREN: tex_outstr(" \\left( "); break;
        case XN_TALL_LBRACE: tex_outstr(" \\left\\{ "); break;
        case XN_TALL_LBRACKET: tex_outstr(" \\left[ "); break;
        case XN_LABSBAR: tex_outstr(" \\left| "); break;
        default: tex_outstr(" \\left/ "); break;
        }
        tex_outstr("\\! ");
        if (!partnerOnLine(nbox(box), parent, px, clip)) {
            strut(box);
            tex_outstr(" \\right. \\! ");
        }
        return;
    }
    if (closing(t)) {
        if (!partnerOnLine(nbox(box), parent, px, clip)) {
            tex_outstr("\\! \\left. ");
            strut(box);
        }
        tex_outstr(" \\! ");
        switch (t) {
        case XN_TALL_RPAREN: tex_outstr(" \\right) "); break;
        case XN_TALL_RBRACE: tex_outstr(" \\right\\} "); break;
        case XN_TALL_RBRACKET: tex_outstr(" \\right] "); break;
        default: tex_outstr(" \\right| "); break;
        }
        return;
    }
    if (t == XN_QUOTE) superscriptAgain();
    tex_outstr(notationTex(t));
    // A prime takes a superscript after it only when nothing, not even the
    // line break of the writer, comes between.
    superscriptClosed = t == XN_QUOTE;
}

void scriptGroup(const char* open, const PDBox& pd, std::int64_t x, bool clip) {
    const bool superscript = open[0] == '^';
    if (superscript) superscriptAgain();
    tex_outstr(open);
    ++scriptDepth;
    if (pd.box != nullptr) walk(pd.box, x + pd.x, clip && !inside(x + pd.x, pd.box));
    --scriptDepth;
    tex_outstr("}");
    superscriptClosed = superscript;
}

bool onLine(const PDBox& pd, std::int64_t x, bool clip) {
    return pd.box != nullptr && (!clip || reaches(x + pd.x, pd.box));
}

void fraction(const XppIBox* b, std::int64_t x, bool clip) {
    const bool display = scriptDepth == 0;
    if (display) {
        tex_outstr("{\\displaystyle ");
        rowFlag = true;
    }
    tex_outstr("\\frac {");
    ++scriptDepth;
    std::int64_t end = 0;
    bool denominator = false, first = true;
    for (int i = 0; i < b->nops; ++i) {
        const PDBox& o = b->ops[i];
        if (!onLine(o, x, clip)) continue;
        const std::int64_t at = x + o.x;
        if (!first && !denominator && at < end) {
            tex_outstr("}{");
            denominator = true;
        } else if (!first && at > end) {
            tex_outstr("\\,");
        }
        walk(o.box, at, clip && !inside(at, o.box));
        end = at + o.box->width;
        first = false;
    }
    if (!denominator) tex_outstr("}{");
    --scriptDepth;
    tex_outstr(display ? "}}" : "}");
}

bool isFraction(const XppBox* box) {
    if (box->type == kRational) {
        const XppIBox* b = ibox(box);
        return b->nnotes == 1 && b->notes[0].box != nullptr && b->notes[0].box->type == XN_BAR;
    }
    if (box->type != kProd) return false;
    const XppIBox* b = ibox(box);
    return b->nnotes == 1 && b->notes[0].box != nullptr && b->notes[0].box->type == XN_BAR;
}

// A sum's sign that is not its first notation, written first on a line,
// gets an empty box before it so that LaTeX keeps it binary.
void generic(const XppIBox* b, std::int64_t x, bool clip) {
    const std::vector<Kid> k = kids(b, x, clip);
    std::int64_t end = 0;
    for (std::size_t i = 0; i < k.size(); ++i) {
        const XppBox* c = k[i].pd->box;
        if (i > 0 && k[i].x > end) tex_outstr("\\,");
        if (k[i].note && !lineStarted && b->type == kSum && (c->type == XN_PLUS || c->type == XN_MINUS) &&
            k[i].pd != &b->notes[0])
            tex_outstr("\\mbox{}");
        if (k[i].note && leafKind(c->type) == false) notation(c, b, x, clip);
        else child(k[i], clip);
        end = k[i].x + c->width;
    }
}

void bigOperator(const XppIBox* b, std::int64_t x, bool clip) {
    const bool display = scriptDepth == 0;
    if (display) {
        tex_outstr("{\\displaystyle");
        rowFlag = true;
    }
    lineStarted = true;
    switch (b->type) {
    case XK_INTEGRAL: tex_outstr(" \\int"); break;
    case XK_SUMSIGN: tex_outstr(" \\sum"); break;
    case XK_PRODSIGN: tex_outstr(" \\prod"); break;
    default: tex_outstr(" \\lim"); break;
    }
    if (b->type == XK_LIMIT) {
        // Variable, arrow, point and direction ("lim" itself is the command).
        tex_outstr("_{");
        ++scriptDepth;
        if (b->nops >= 1 && b->ops[0].box != nullptr) walk(b->ops[0].box, x + b->ops[0].x, false);
        if (b->nnotes >= 2 && b->notes[1].box != nullptr) notation(b->notes[1].box, b, x, false);
        if (b->nops >= 2 && b->ops[1].box != nullptr) walk(b->ops[1].box, x + b->ops[1].x, false);
        if (b->nnotes >= 3 && b->notes[2].box != nullptr) walk(b->notes[2].box, x + b->notes[2].x, false);
        --scriptDepth;
        tex_outstr("}");
    } else {
        if (b->nops >= 1) scriptGroup("_{", b->ops[0], x, clip);
        if (b->nops >= 2) scriptGroup("^{", b->ops[1], x, clip);
    }
    if (display) tex_outstr("} ");
}

void derivative(const XppIBox* b, std::int64_t x, bool clip) {
    lineStarted = true;
    tex_outstr("{\\frac {");
    ++scriptDepth;
    if (b->nops >= 1 && b->ops[0].box != nullptr) walk(b->ops[0].box, x + b->ops[0].x, false);
    tex_outstr("}{");
    for (int i = 1; i < b->nops; ++i) {
        if (i > 1) tex_outstr("\\,");
        if (i < b->nnotes && b->notes[i].box != nullptr) {
            const XppBox* s = b->notes[i].box;
            if (leafKind(s->type)) walk(s, x + b->notes[i].x, false);
            else notation(s, b, x, false);
        }
        if (b->ops[i].box != nullptr) walk(b->ops[i].box, x + b->ops[i].x, false);
    }
    --scriptDepth;
    tex_outstr("}}");
    (void)clip;
}

void matrix(const XppIBox* b, std::int64_t x, bool clip) {
    const XppBox* firstNote = b->nnotes > 0 ? b->notes[0].box : nullptr;
    const XppBox* lastNote = b->nnotes > 0 ? b->notes[b->nnotes - 1].box : nullptr;
    if (firstNote != nullptr && firstNote->type == XN_TALL_LBRACKET) tex_outstr(" \\left[ ");
    lineStarted = true;
    tex_outstr("\n{\\begin{array}");
    const XppIBox* row0 = b->nops > 0 ? ibox(b->ops[0].box) : nullptr;
    const bool commas = row0 != nullptr && row0->nnotes > 0;
    if (commas || row0 == nullptr) {
        tex_outstr("{c}\n");
    } else {
        std::string spec = "{";
        for (int j = 0; j < row0->nops; ++j) {
            bool integral = true;
            for (int k = 0; k < b->nops; ++k) {
                const XppIBox* r = ibox(b->ops[k].box);
                const XppBox* e = j < r->nops ? r->ops[j].box : nullptr;
                if (e == nullptr || (e->type != 1 && e->type != 2)) integral = false;
            }
            spec += integral ? 'r' : 'c';
        }
        spec += "}\n";
        tex_outstr(spec.c_str());
    }
    const bool saved = rowFlag;
    for (int k = 0; k < b->nops; ++k) {
        rowFlag = false;
        const XppIBox* r = ibox(b->ops[k].box);
        const std::int64_t rx = x + b->ops[k].x;
        if (commas) {
            generic(r, rx, false);
        } else {
            for (int j = 0; j < r->nops; ++j) {
                if (j > 0) tex_outstr(" & ");
                if (r->ops[j].box != nullptr) walk(r->ops[j].box, rx + r->ops[j].x, false);
            }
        }
        if (k + 1 < b->nops) {
            tex_outstr(" \\\\");
            if (rowFlag) tex_outstr(" [2ex]");
            tex_outstr("\n");
        }
    }
    rowFlag = saved;
    tex_outstr("\n\\end{array}}\n");
    if (lastNote != nullptr && lastNote->type == XN_TALL_RBRACKET) tex_outstr(" \\right] ");
    (void)clip;
}

void walk(const XppBox* box, std::int64_t x, bool clip) {
    if (box == nullptr) return;
    if (leafKind(box->type) || (box->level & XB_LITERAL)) {
        leaf(box, x, clip);
        return;
    }
    if (noteKind(box->type)) {
        notation(box, nullptr, x, clip);
        return;
    }
    const XppIBox* b = ibox(box);
    if (isFraction(box)) {
        fraction(b, x, clip);
    } else if (box->type == kPower || box->type == XK_COMPOSE) {
        if (b->nnotes == 1 && b->notes[0].box != nullptr && b->notes[0].box->type == XN_RADICAL) {
            lineStarted = true;
            tex_outstr("\\sqrt {");
            if (b->nops >= 1 && b->ops[0].box != nullptr) walk(b->ops[0].box, x + b->ops[0].x, false);
            tex_outstr("}");
        } else {
            if (b->nops >= 1 && onLine(b->ops[0], x, clip))
                walk(b->ops[0].box, x + b->ops[0].x, clip && !inside(x + b->ops[0].x, b->ops[0].box));
            if (b->nops >= 2 && onLine(b->ops[1], x, clip)) scriptGroup("^{", b->ops[1], x, clip);
        }
    } else if (box->type == XK_EXP) {
        // An exponent broken over lines shows on each line only its part,
        // as a power's does; the "e" stands on the first.
        if (b->nnotes >= 1 && onLine(b->notes[0], x, clip))
            walk(b->notes[0].box, x + b->notes[0].x, clip && !inside(x + b->notes[0].x, b->notes[0].box));
        if (b->nops >= 1 && onLine(b->ops[0], x, clip)) scriptGroup("^{", b->ops[0], x, clip);
    } else if (box->type == kTableRef) {
        tex_outstr("{");
        if (b->nops >= 1 && onLine(b->ops[0], x, clip))
            walk(b->ops[0].box, x + b->ops[0].x, clip && !inside(x + b->ops[0].x, b->ops[0].box));
        else
            tex_outstr("\\mbox{}");
        tex_outstr("_{");
        ++scriptDepth;
        std::vector<Kid> k = kids(b, x, clip);
        if (!k.empty() && !k.front().note && k.front().pd == &b->ops[0]) k.erase(k.begin());
        row(k, clip);
        --scriptDepth;
        tex_outstr("}}");
    } else if (box->type >= XK_INTEGRAL && box->type <= XK_LIMIT) {
        bigOperator(b, x, clip);
    } else if (box->type == XK_DERIV) {
        derivative(b, x, clip);
    } else if (box->type == XK_MATRIX && (box->level & XB_UNBREAKABLE)) {
        matrix(b, x, clip);
    } else {
        generic(b, x, clip);
    }
}

// The script group a child of a box is written in: '^' for the exponent of
// a power or exponential, '_' for the index of a table reference, 0 for
// none.
char scriptOf(const XppBox* box, const PDBox* child) {
    const XppIBox* b = ibox(box);
    if (box->type == kPower || box->type == XK_COMPOSE) {
        const bool radical = b->nnotes == 1 && b->notes[0].box != nullptr && b->notes[0].box->type == XN_RADICAL;
        return !radical && b->nops >= 2 && child == &b->ops[1] ? '^' : 0;
    }
    if (box->type == XK_EXP) return b->nops >= 1 && child == &b->ops[0] ? '^' : 0;
    if (box->type == kTableRef) return b->nops >= 1 && child == &b->ops[0] ? 0 : '_';
    return 0;
}

// For each line whose root lies inside script groups (the continuation
// lines of a broken exponent or index), those groups from the outside in:
// the line is set inside them, as the script is on the line where it
// starts.  One walk over the boxes, without recursion.
std::map<const PDBox*, std::string> lineScripts(const XppResult* r) {
    std::map<const PDBox*, std::string> scripts;
    for (int i = 0; i < r->nlines; ++i)
        if (r->lines[i]->root != nullptr && r->lines[i]->root != r->root) scripts.emplace(r->lines[i]->root, "");
    if (scripts.empty() || r->root == nullptr) return scripts;
    std::size_t left = scripts.size();
    std::vector<std::pair<const PDBox*, std::string>> stack;
    stack.emplace_back(r->root, "");
    while (!stack.empty() && left > 0) {
        const PDBox* const pd = stack.back().first;
        const std::string groups = std::move(stack.back().second);
        stack.pop_back();
        if (auto it = scripts.find(pd); it != scripts.end()) {
            it->second = groups;
            --left;
        }
        const XppBox* box = pd->box;
        if (box == nullptr || leafKind(box->type) || noteKind(box->type) || (box->level & XB_LITERAL)) continue;
        const XppIBox* b = ibox(box);
        auto push = [&](const PDBox* child) {
            const char group = scriptOf(box, child);
            stack.emplace_back(child, group != 0 ? groups + group : groups);
        };
        for (int i = 0; i < b->nops; ++i) push(&b->ops[i]);
        for (int i = 0; i < b->nnotes; ++i) push(&b->notes[i]);
    }
    return scripts;
}

void writeLine(const LineBlock* l, const std::string& scripts) {
    MinX = std::int64_t{l->rootx} + l->minx;
    MaxX = std::int64_t{l->rootx} + l->maxx;
    lineStarted = false;
    scriptDepth = 0;
    if (l->root == nullptr || l->root->box == nullptr) return;
    for (char group : scripts) tex_outstr(group == '^' ? "^{" : "_{");
    scriptDepth = static_cast<int>(scripts.size());
    walk(l->root->box, l->rootx, !inside(l->rootx, l->root->box));
    scriptDepth = 0;
    for (std::size_t i = 0; i < scripts.size(); ++i) tex_outstr("}");
}

}  // namespace

void tex_write_result(const XppResult* r) {
    if (r == nullptr || r->nlines <= 0) return;
    rowFlag = false;
    const std::map<const PDBox*, std::string> scripts = lineScripts(r);
    auto writeLineOf = [&scripts](const LineBlock* l) {
        const auto it = scripts.find(l->root);
        writeLine(l, it == scripts.end() ? std::string() : it->second);
    };
    if (r->nlines == 1) {
        tex_outstr("\\[\n");
        writeLineOf(r->lines[0]);
        // A line that wrote nothing (an empty name) leaves no blank line:
        // TeX takes one as the end of a paragraph, which display math refuses.
        tex_outstr(tex_column() == 0 ? "\\]\n" : "\n\\]\n");
        return;
    }
    auto extent = [](const LineBlock* l) { return std::int64_t{l->width} + l->indent; };
    bool firstWidest = true;
    for (int i = 1; i < r->nlines; ++i)
        if (extent(r->lines[i]) > extent(r->lines[0])) firstWidest = false;
    tex_outstr("\\begin{eqnarray*}\n\\lefteqn{");
    writeLineOf(r->lines[0]);
    tex_outstr("}");
    for (int i = 1; i < r->nlines; ++i) {
        tex_outstr(" \\\\");
        tex_outstr("\n & & ");
        writeLineOf(r->lines[i]);
    }
    if (firstWidest) {
        char pad[64];
        std::snprintf(pad, sizeof pad, "\\mbox{\\hspace{%dpt}}",
                      static_cast<int>((extent(r->lines[0]) - extent(r->lines[r->nlines - 1])) / 100));
        tex_outstr(pad);
    }
    tex_outstr("\n\\end{eqnarray*}\n");
}

bool latexFormat(DAG dag, int width) {
    // The PostScript device measures the layout; the screen's device and the
    // layout's area are put back however it ends.
    struct Restore {
        LCB* device = DeviceLCB;
        Area area{};
        ~Restore() {
            freearea(&area);
            DeviceLCB = device;
        }
    } restore;
    DeviceLCB = &PS_lcb;
    XppResult* r = xppPostscript(dag, 12, width, &restore.area);
    if (r == nullptr) return false;
    tex_write_result(r);
    std::free(r);
    return true;
}

void texRenderExpr(const XppResult* result) {
    // A FIFO that nobody reads is left alone at once (see epsFormat).
    std::FILE* f = fopen_nonblocking("test.tex", "w");
    if (f == nullptr) return;
    tex_begin_file(f);
    tex_outstr("\\documentstyle{article}\n");
    tex_outstr("\\begin{document}\n");
    tex_write_result(result);
    tex_outstr("\\end{document}\n");
    tex_end();
    std::fclose(f);
}

// A readable dump of a box tree and its lines (leaves and fixed notations
// with their font and text), for the box dump tool and the
// tests.  A box reached through several parents (a shared sub-expression) is
// written in full once, marked "#n", and referred to as "-> #n" elsewhere.
#include <cstdio>
#include <string>
#include <unordered_map>

#include "layout.h"

namespace {

// The type code itself is the index, so the order of the names is fixed: code 0 gives "?", code 9
// gives "PROD" and code 37, the last, gives "HASHTAB".
const char* const kDagNames[] = {
    "?",       "INTNEG", "INTPOS", "RATIONAL", "FLOAT",  "NAME",   "TABLEREF", "CATENATE",
    "POWER",   "PROD",   "SERIES", "SUM",      "FUNCTION", "UNEVAL", "EQUATION", "INEQUAT",
    "LESSEQ",  "LESSTHAN", "AND",  "NOT",      "OR",     "EXPSEQ", "LIST",     "LOCAL",
    "PARAM",   "PROC",   "RANGE",  "SET",      "TABLE",  "ASSIGN", "FOR",      "IF",
    "READ",    "SAVE",   "STATSEQ", "STOP",    "HASH",   "HASHTAB",
};
// Indexed by the distance from XK_MATRIX. kindName checks only the two end codes, not the size of
// this table, so a code added between them needs its name here at the same place.
const char* const kLayoutNames[] = {"matrix", "table", "array", "parens", "varopexpr", "labels", "scifloat",
                                    "special", "integral", "sumsign", "prodsign", "limit", "deriv",
                                    "exp", "compose"};

// A type outside both tables, other than a literal, becomes "N" and its decimal code; the longest
// 32-bit value makes 11 characters, which fits the buffer.
std::string kindName(std::uint32_t t) {
    if (t < sizeof kDagNames / sizeof *kDagNames) return kDagNames[t];
    if (t >= XK_MATRIX && t <= XK_COMPOSE) return kLayoutNames[t - XK_MATRIX];
    if (t == XN_LITERAL) return "literal";
    char b[16];
    std::snprintf(b, sizeof b, "N%u", static_cast<unsigned>(t));
    return b;
}

// Escapes quotes, backslashes and bytes outside printable ASCII, so that a text cannot break its
// line of the dump: a newline comes out as \x0A.
std::string quoted(const char* s) {
    std::string q = "\"";
    for (; *s != '\0'; ++s) {
        // Where char is signed, byte 0xE9 would otherwise be widened as a negative number and not
        // print as the two digits E9.
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            q += b;
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

struct Dumper {
    std::string out;
    std::unordered_map<const XppBox*, int> refs;
    std::unordered_map<const XppBox*, int> ids;
    int next_id = 0;

    // First pass: counts the places that point to each box. Children are entered on the first
    // visit only, so a box below a shared parent is still counted once, and the work grows with
    // the distinct boxes, not with the paths to them.
    void count(const XppBox* b) {
        if (b == nullptr) return;
        if (++refs[b] > 1) return;
        if (leafKind(b->type) || noteKind(b->type)) return;
        const XppIBox* ib = ibox(b);
        for (int i = 0; i < ib->nops; ++i) count(ib->ops[i].box);
        for (int i = 0; i < ib->nnotes; ++i) count(ib->notes[i].box);
    }

    // Second pass, which needs the finished counts: when a box first appears, it must already be
    // known whether another reference follows.
    void line(int depth, const PDBox& pd) {
        const XppBox* b = pd.box;
        char head[160];
        out.append(static_cast<std::size_t>(2 * depth), ' ');
        if (b == nullptr) {
            std::snprintf(head, sizeof head, "stub %d %d\n", pd.x, pd.y);
            out += head;
            return;
        }
        // Only boxes counted more than once get into ids, so this is a repeat of a shared box. The
        // position belongs to this occurrence; size and children stand at the full entry.
        if (auto it = ids.find(b); it != ids.end()) {
            std::snprintf(head, sizeof head, "%s %d %d -> #%d\n", kindName(b->type).c_str(), pd.x, pd.y,
                          it->second);
            out += head;
            return;
        }
        std::snprintf(head, sizeof head, "%s %d %d %d %d %d %02x", kindName(b->type).c_str(), pd.x, pd.y,
                      b->width, b->height, b->baseline, b->level);
        out += head;
        // The number is given before the children are written, so shared boxes are numbered in the
        // order in which they first appear.
        if (refs[b] > 1) {
            ids[b] = ++next_id;
            std::snprintf(head, sizeof head, " #%d", next_id);
            out += head;
        }
        // The font sits above the low four bits of fontbear: 0x25 prints as f2.
        if (leafKind(b->type)) {
            out += " f" + std::to_string(lbox(b)->fontbear >> 4) + " " + quoted(lbox(b)->text);
        } else if (noteKind(b->type) && b->type < XN_DEVICE) {
            int font;
            const char* text = notationText(b->type, &font);
            out += " f" + std::to_string(font) + " " + quoted(text);
        }
        out += "\n";
        if (leafKind(b->type) || noteKind(b->type)) return;
        const XppIBox* ib = ibox(b);
        for (int i = 0; i < ib->nops; ++i) line(depth + 1, ib->ops[i]);
        for (int i = 0; i < ib->nnotes; ++i) line(depth + 1, ib->notes[i]);
    }
};

}  // namespace

// A result without lines still gets its tree written, but no total height; a null result or root
// gives the fixed text alone.
std::string xpp_dump(const XppResult* r) {
    Dumper d;
    if (r == nullptr || r->root == nullptr) return "no layout\n";
    d.count(r->root->box);
    d.line(0, *r->root);
    char text[200];
    for (int i = 0; i < r->nlines; ++i) {
        const LineBlock* l = r->lines[i];
        std::snprintf(text, sizeof text, "line %d: indent %d top %d width %d height %d root %s at %d %d window %d %d %d\n",
                      l->index, l->indent, l->top, l->width, l->height,
                      l->root != nullptr && l->root->box != nullptr ? kindName(l->root->box->type).c_str() : "-",
                      l->rootx, l->rooty, l->minx, l->maxx, l->miny);
        d.out += text;
    }
    if (r->nlines > 0) {
        std::snprintf(text, sizeof text, "total height %d\n", r->total_height);
        d.out += text;
    }
    return d.out;
}

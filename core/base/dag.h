// The DAG store: expression nodes as arrays of 32-bit words.
//
// Word 0 of a node is its header: bits 0-16 the length in words (header
// included), bits 17-22 the type code, bits 23-31 flags that type and length
// tests ignore.  Pointer fields hold 32-bit arena references (see arena.h);
// use fld/setfld to follow and store them, and node[i] for raw words.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "area.h"
#include "arena.h"

using DAG = Word*;

// Type codes, already shifted into bits 17-22 as constructors take them.
constexpr Word typebits(Word code) { return code << 17; }
enum : Word {
    INTNEG = typebits(1), INTPOS = typebits(2), RATIONAL = typebits(3), FLOAT = typebits(4),
    NAME = typebits(5), TABLEREF = typebits(6), CATENATE = typebits(7), POWER = typebits(8),
    PROD = typebits(9), SERIES = typebits(10), SUM = typebits(11), FUNCTION = typebits(12),
    UNEVAL = typebits(13), EQUATION = typebits(14), INEQUAT = typebits(15),
    LESSEQ = typebits(16), LESSTHAN = typebits(17), AND = typebits(18), NOT = typebits(19),
    OR = typebits(20), EXPSEQ = typebits(21), LIST = typebits(22), LOCAL = typebits(23),
    PARAM = typebits(24), PROC = typebits(25), RANGE = typebits(26), SET = typebits(27),
    TABLE = typebits(28), ASSIGN = typebits(29), FOR = typebits(30), IF = typebits(31),
    READ = typebits(32), SAVE = typebits(33), STATSEQ = typebits(34), STOP = typebits(35),
    HASH = typebits(36), HASHTAB = typebits(37), FILLER = typebits(38), MEMBLOCK = typebits(39),
    ENDINPUT = typebits(40), PARSEREQ = typebits(41), DEBUGREQ = typebits(42),
};

constexpr Word TYPEMASK = 0x7e0000;
constexpr Word LENGTHMASK = 0x1ffff;
constexpr Word FLAGMASK = 0xff800000;

// Header access.  type_of gives the shifted type (compare with INTPOS ...),
// code_of the code 0..63.
inline Word type_of(const Word* p) { return p[0] & TYPEMASK; }
inline Word code_of(const Word* p) { return (p[0] >> 17) & 0x3f; }
inline Word length_of(const Word* p) { return p[0] & LENGTHMASK; }

// Pointer fields.
inline DAG fld(const Word* p, Word i) { return dagptr(p[i]); }
inline void setfld(Word* p, Word i, const Word* q) { p[i] = dagref(q); }

// A NAME's characters start at word 2; its value word may carry the kernel's
// assigned-value mark 2, which readers mask off.
inline char* name_text(Word* p) { return reinterpret_cast<char*>(p + 2); }
inline const char* name_text(const Word* p) { return reinterpret_cast<const char*>(p + 2); }
inline DAG name_value(const Word* p) { return dagptr(p[1] & ~Word{2}); }

// Whether field i of p holds a sub-DAG (or 0) rather than raw data: the
// digits of an integer, a LOCAL's or PARAM's number, a NAME's characters, a
// series' exponents.  Code that takes a field of a node whose type it has
// not checked must not follow a raw word as a node.
inline bool field_holds_node(const Word* p, Word i) {
    switch (type_of(p)) {
        case INTNEG: case INTPOS: case LOCAL: case PARAM: return false;
        case NAME: return i < 2;
        case SERIES: return i < 2 || i % 2 == 0;
        default: return true;
    }
}

// Null-safe tests of a field that may be empty.  The type of a node, 0 for an
// empty field; whether it has type t.
inline Word node_type(const Word* p) { return p != nullptr ? type_of(p) : 0; }
inline bool has_type(const Word* p, Word t) { return p != nullptr && type_of(p) == t; }
// A NAME's characters, never read past the node's own words (a name whose
// terminator is missing ends with its node).
inline std::string_view name_chars(const Word* p) {
    const Word len = length_of(p);
    if (len < 3) return {};
    const char* t = name_text(p);
    return {t, strnlen(t, (len - 2) * std::size_t{4})};
}
// Whether p is a NAME spelled text (names are compared by spelling: DAGs
// from the kernel are not interned).
inline bool spelled(const Word* p, std::string_view text) { return has_type(p, NAME) && name_chars(p) == text; }
// Whether p is the empty sequence (by shape, never by address).
inline bool is_empty_sequence(const Word* p) { return has_type(p, EXPSEQ) && length_of(p) == 1; }

// One field word for a constructor: a node (stored as its reference) or a raw
// word.  The literal 0 is the raw word 0, which is also the empty pointer.
struct Fld {
    Word w;
    constexpr Fld(Word v) : w(v) {}
    constexpr Fld(int v) : w(static_cast<Word>(v)) {}
    Fld(const Word* p) : w(dagref(p)) {}
    constexpr Fld(std::nullptr_t) : w(0) {}
};

// The flag pattern of new headers: 0 in this program and never changed.
extern Word genpat;

// Constructors (storage from the "DAG" area unless noted).
DAG get_space(Word n);
DAG New1(Word type);
DAG New2(Word type, Fld a);
DAG New3(Word type, Fld a, Fld b);
DAG New4(Word type, Fld a, Fld b, Fld c);
DAG New5(Word type, Fld a, Fld b, Fld c, Fld d);
DAG New6(Word type, Fld a, Fld b, Fld c, Fld d, Fld e);
DAG New7(Word type, Fld a, Fld b, Fld c, Fld d, Fld e, Fld f);
DAG New8(Word type, Fld a, Fld b, Fld c, Fld d, Fld e, Fld f, Fld g);
DAG New9(Word type, Fld a, Fld b, Fld c, Fld d, Fld e, Fld f, Fld g, Fld h);
DAG Newl1(Word len);
DAG Newl2(Word len, Word type);
DAG Newl3(Word len, Word type, Fld a);
DAG Newl4(Word len, Word type, Fld a, Fld b);
DAG Newl5(Word len, Word type, Fld a, Fld b, Fld c);
DAG Newl6(Word len, Word type, Fld a, Fld b, Fld c, Fld d);
DAG Newl7(Word len, Word type, Fld a, Fld b, Fld c, Fld d, Fld e);
DAG News(Word n);
DAG Newint(std::int32_t v);
DAG ovkalloc(Word n, Word type);

// Copies and growth; the source is never changed.
DAG copy(DAG dst, const Word* src);
DAG copyalg(const Word* p);
DAG permcopy(const Word* p);
DAG Append2(const Word* p, Fld w);
DAG Append3(const Word* p, Fld w1, Fld w2);
DAG enlarge(const Word* p, Word n);
DAG copyshrink(const Word* p, Word i);

// Deep copy into `area`, keeping shared sub-DAGs shared.  nullptr for a null
// p; COPY_FAILED when a node of a type outside 1..37 is met.
DAG CopyDAG(const Word* p, Area* area);
extern DAG const COPY_FAILED;

// Integers.
Word ilength(const Word* i);
DAG complint(DAG i);
int consneg(const Word* x);
DAG absalg(DAG x);
std::int32_t value(const Word* i);  // through NyraIntToInt (one-line printer)
inline DAG simpl(DAG x) { return x; }
inline DAG release(DAG x, Word) { return x; }
inline DAG ovkdisp(DAG x) { return x; }

// Predicates and searches (nodes compare by address).
int has(const Word* p, const Word* x);
int hasany(const Word* p, const Word* x);
int member(const Word* x, const Word* p);
int numboccur(const Word* p, const Word* x);

// Hash tables.  search gives the address of the (key, value) pair, or nullptr
// when the key is absent.
Word hash_bucket(Word key, Word tablelen);  // index of the bucket word, 1 .. L-1
Word* search(Word key, const Word* table);
Word* hashinsert(Word key, Fld value, DAG table);
void hashdelete(Word key, DAG table);
Word hashstring(const char* text);
Word hashalg(const Word* x);
void clearhash(DAG table);
Word hashcount(const Word* table);
DAG indices(const Word* t, int k);

// The name table and the predefined names.
constexpr int kPredefinedNames = 152;
enum : int {
    NM_DITTO1 = 0, NM_DITTO2 = 1, NM_DITTO3 = 2, NM_DIGITS = 5, NM_NORMALIZER = 10, NM_O = 11,
    NM_ORDER = 12, NM_TESTZERO = 16, NM_ANGLE = 18, NM_ARROW = 20, NM_AT = 21, NM_ATAT = 22,
    NM_FACTORIAL = 26, NM_FALSE = 27, NM_MOD = 37, NM_OPERATOR = 41, NM_PRINTLEVEL = 42,
    NM_TRUE = 48, NM_DOLLAR = 73, NM_SEQ = 129,
};
extern const char* const inistrings[kPredefinedNames + 1];  // ended by ""
extern DAG nametab;
extern DAG ininame[kPredefinedNames];

Word* srchname(const char* text);
DAG naminstall(const char* text);
void resettables();

// True when x is a NAME spelled like predefined name `index`.  DAGs read from
// the kernel are not interned, so printers compare names by spelling.
bool is_predefined(const Word* x, int index);

// Permanent constants, made once at start-up by make_constants.
extern DAG cons0, cons1, consm1, null, order1;
void make_constants();

#include "dag.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "errors.h"
#include "hashchain.h"

Word genpat = 0;

// ---------------------------------------------------------------- constructors

DAG get_space(Word n) { return WordAlloc(&dagarea, n); }

namespace {

DAG make(Word len, Word type, std::initializer_list<Fld> fields) {
    DAG p = get_space(len);
    p[0] = (type & TYPEMASK) + len + genpat;
    Word i = 1;
    for (Fld f : fields) p[i++] = f.w;
    return p;
}

}  // namespace

DAG New1(Word type) { return make(1, type, {}); }
DAG New2(Word type, Fld a) { return make(2, type, {a}); }
DAG New3(Word type, Fld a, Fld b) { return make(3, type, {a, b}); }
DAG New4(Word type, Fld a, Fld b, Fld c) { return make(4, type, {a, b, c}); }
DAG New5(Word type, Fld a, Fld b, Fld c, Fld d) { return make(5, type, {a, b, c, d}); }
DAG New6(Word type, Fld a, Fld b, Fld c, Fld d, Fld e) { return make(6, type, {a, b, c, d, e}); }
DAG New7(Word type, Fld a, Fld b, Fld c, Fld d, Fld e, Fld f) {
    return make(7, type, {a, b, c, d, e, f});
}
DAG New8(Word type, Fld a, Fld b, Fld c, Fld d, Fld e, Fld f, Fld g) {
    return make(8, type, {a, b, c, d, e, f, g});
}
DAG New9(Word type, Fld a, Fld b, Fld c, Fld d, Fld e, Fld f, Fld g, Fld h) {
    return make(9, type, {a, b, c, d, e, f, g, h});
}
DAG Newl1(Word len) { return make(len, 0, {}); }
DAG Newl2(Word len, Word type) { return make(len, type, {}); }
DAG Newl3(Word len, Word type, Fld a) { return make(len, type, {a}); }
DAG Newl4(Word len, Word type, Fld a, Fld b) { return make(len, type, {a, b}); }
DAG Newl5(Word len, Word type, Fld a, Fld b, Fld c) { return make(len, type, {a, b, c}); }
DAG Newl6(Word len, Word type, Fld a, Fld b, Fld c, Fld d) { return make(len, type, {a, b, c, d}); }
DAG Newl7(Word len, Word type, Fld a, Fld b, Fld c, Fld d, Fld e) {
    return make(len, type, {a, b, c, d, e});
}

DAG News(Word n) {
    DAG p = get_space(n);
    p[0] = genpat;
    return p;
}

DAG Newint(std::int32_t v) {
    Word type = v < 0 ? INTNEG : INTPOS;
    // The magnitude in 64 bits so that the most negative int is safe too.
    std::int64_t mag = v < 0 ? -static_cast<std::int64_t>(v) : v;
    if (mag < 10000) return New2(type, static_cast<Word>(mag));
    if (mag < 100000000) return New3(type, static_cast<Word>(mag % 10000), static_cast<Word>(mag / 10000));
    return New4(type, static_cast<Word>(mag % 10000), static_cast<Word>(mag / 10000 % 10000),
                static_cast<Word>(mag / 100000000));
}

DAG ovkalloc(Word n, Word type) { return Newl2(n + 1, type); }

// ---------------------------------------------------------------- copies

DAG copy(DAG dst, const Word* src) {
    std::memcpy(dst, src, length_of(src) * sizeof(Word));
    return dst;
}

DAG copyalg(const Word* p) { return copy(get_space(length_of(p)), p); }

DAG permcopy(const Word* p) { return copy(getmem(length_of(p)), p); }

DAG enlarge(const Word* p, Word n) {
    Word len = length_of(p);
    DAG q = get_space(len + n);
    std::memcpy(q, p, len * sizeof(Word));
    q[0] = (p[0] & ~LENGTHMASK) | (len + n);
    return q;
}

DAG Append2(const Word* p, Fld w) {
    DAG q = enlarge(p, 1);
    q[length_of(q) - 1] = w.w;
    return q;
}

DAG Append3(const Word* p, Fld w1, Fld w2) {
    DAG q = enlarge(p, 2);
    q[length_of(q) - 2] = w1.w;
    q[length_of(q) - 1] = w2.w;
    return q;
}

DAG copyshrink(const Word* p, Word i) {
    Word len = length_of(p);
    DAG q = get_space(len - 2);
    q[0] = (p[0] & ~LENGTHMASK) | (len - 2);
    for (Word k = 1; k < i; ++k) q[k] = p[k];
    for (Word k = i + 2; k < len; ++k) q[k - 2] = p[k];
    return q;
}

// ---------------------------------------------------------------- CopyDAG

namespace {

Word COPY_FAILED_WORD[1];  // a distinct address, never a node

// Inserts (key, value) into a HASHTAB whose chains live in `area`.
void area_hashinsert(Area* area, Word key, Word value, DAG table);

struct Copier {
    Area* area;
    std::unordered_map<Word, DAG> done;  // source reference -> copy
    bool failed = false;

    // Iterative over an explicit stack, so deep expressions do not exhaust
    // the machine stack.  A node is allocated when first met and filled once
    // all its sub-nodes are copied.
    DAG run(const Word* root) {
        struct Frame {
            const Word* src;
            DAG dst;
            Word next;  // next field to fill
        };
        std::vector<Frame> stack;
        DAG result = start(root, stack);
        while (!failed && !stack.empty()) {
            Frame& f = stack.back();
            Word len = length_of(f.src);
            if (f.next >= len) {
                if (type_of(f.src) == HASHTAB) rebuild_table(f);
                stack.pop_back();
                continue;
            }
            Word i = f.next++;
            if (raw_field(f.src, i)) {
                f.dst[i] = f.src[i];
                continue;
            }
            Word w = f.src[i];
            if (w == 0) {
                f.dst[i] = 0;
                continue;
            }
            Word* sub = dagptr(w);
            DAG dst = f.dst;  // start() may grow the stack and move f
            DAG c = start(sub, stack);
            dst[i] = dagref(c);
        }
        return failed ? COPY_FAILED : result;
    }

    // Gives the copy of p: the recorded one, or a new node pushed for filling.
    template <class Stack>
    DAG start(const Word* p, Stack& stack) {
        auto it = done.find(dagref(p));
        if (it != done.end()) return it->second;
        Word code = code_of(p);
        if (code < 1 || code > 37) {
            failed = true;
            return COPY_FAILED;
        }
        Word len = length_of(p);
        DAG c = WordAlloc(area, len);
        c[0] = p[0];
        done.emplace(dagref(p), c);
        stack.push_back({p, c, 1});
        return c;
    }

    // Which words of a node are raw data rather than sub-DAGs.
    static bool raw_field(const Word* p, Word i) {
        switch (type_of(p)) {
            case INTNEG: case INTPOS: case LOCAL: case PARAM: return true;
            case NAME: return i >= 2;
            case SERIES: return i >= 2 && i % 2 == 1;
            default: return false;
        }
    }

    // A table's entries are keyed by their index expressions' addresses; the
    // copies have new addresses, so the copied pairs are entered afresh.
    void rebuild_table(const auto& f) {
        Word len = length_of(f.src);
        std::vector<std::pair<Word, Word>> pairs;
        for (Word b = 1; b < len; ++b) {
            DAG chain = dagptr(f.dst[b]);
            if (chain == nullptr) continue;
            for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2)
                pairs.emplace_back(chain[k], chain[k + 1]);
            f.dst[b] = 0;
        }
        for (auto [key, val] : pairs) area_hashinsert(area, key, val, f.dst);
    }
};

}  // namespace

DAG const COPY_FAILED = COPY_FAILED_WORD;

DAG CopyDAG(const Word* p, Area* area) {
    if (p == nullptr) return nullptr;
    Copier c{area, {}};
    return c.run(p);
}

// ---------------------------------------------------------------- integers

Word ilength(const Word* i) {
    Word len = length_of(i);
    Word top = i[len - 1];
    Word digits = 0;
    while (top > 0) {
        ++digits;
        top /= 10;
    }
    return 4 * (len - 2) + digits;
}

DAG complint(DAG i) {
    if (length_of(i) == 2 && i[1] == 0) return i;
    DAG c = copyalg(i);
    c[0] ^= 0x60000;
    return c;
}

int consneg(const Word* x) {
    Word t = type_of(x);
    if (t == INTNEG) return 1;
    if (t == RATIONAL || t == FLOAT) {
        DAG n = fld(x, 1);
        return n != nullptr && type_of(n) == INTNEG;
    }
    return 0;
}

DAG absalg(DAG x) {
    if (!consneg(x)) return x;
    if (type_of(x) == INTNEG) return complint(x);
    return New3(type_of(x), complint(fld(x, 1)), fld(x, 2));
}

// ---------------------------------------------------------------- predicates

namespace {

bool is_number(const Word* x) {
    Word t = type_of(x);
    return t == INTNEG || t == INTPOS || t == RATIONAL || t == FLOAT;
}

// The fields a search for x goes into from p, in order: the terms of a sum
// or product (and its coefficients when x is a number), the fields of a
// series but its exponents, a table's entries, a hash table's values, every
// field of other non-leaf nodes.
template <class F>
void ForEachSearched(const Word* p, const Word* x, F f) {
    const Word len = length_of(p);
    auto go = [&](Word w) {
        if (w != 0) f(dagptr(w));
    };
    switch (type_of(p)) {
        case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case NAME: case LOCAL: case PARAM:
            return;
        case SUM: case PROD:
            if (is_number(x))
                for (Word k = 2; k < len; k += 2) go(p[k]);
            for (Word k = 1; k < len; k += 2) go(p[k]);
            return;
        case SERIES:
            go(p[1]);
            for (Word k = 2; k < len; k += 2) go(p[k]);
            return;
        case TABLE:
            if (len > 3) go(p[3]);
            return;
        case HASH:
            for (Word k = 2; k < len; k += 2) go(p[k]);
            return;
        default:
            for (Word k = 1; k < len; ++k) go(p[k]);
            return;
    }
}

// Occurrences of a (term, coefficient) pair x among the pairs of p.
int PairMatches(const Word* p, const Word* x) {
    const Word t = type_of(p);
    if ((t != SUM && t != PROD) || type_of(x) != t || length_of(x) != 3) return 0;
    int n = 0;
    for (Word k = 1; k + 1 < length_of(p); k += 2) n += p[k] == x[1] && p[k + 1] == x[2];
    return n;
}

}  // namespace

// Both walk the DAG with an explicit stack and visit each node once, however
// deep the DAG and however many paths lead to a shared node.
int has(const Word* p, const Word* x) {
    if (p == nullptr) return 0;
    std::vector<const Word*> stack{p};
    std::unordered_set<const Word*> seen{p};
    while (!stack.empty()) {
        const Word* q = stack.back();
        stack.pop_back();
        if (q == x || PairMatches(q, x) > 0) return 1;
        ForEachSearched(q, x, [&](const Word* c) {
            if (seen.insert(c).second) stack.push_back(c);
        });
    }
    return 0;
}

namespace {

// The occurrences of x in p counted once per path (saturating at INT_MAX):
// each node's count is the sum over its searched fields, found once.
int occurrences(const Word* p, const Word* x) {
    if (p == nullptr) return 0;
    std::unordered_map<const Word*, std::int64_t> count;
    std::vector<std::pair<const Word*, bool>> stack{{p, false}};
    while (!stack.empty()) {
        auto [q, expanded] = stack.back();
        stack.pop_back();
        if (!expanded && count.contains(q)) continue;
        if (q == x) {
            count[q] = 1;
            continue;
        }
        if (!expanded) {
            stack.push_back({q, true});
            ForEachSearched(q, x, [&](const Word* c) {
                if (!count.contains(c)) stack.push_back({c, false});
            });
            continue;
        }
        std::int64_t n = PairMatches(q, x);
        ForEachSearched(q, x, [&](const Word* c) { n = std::min<std::int64_t>(n + count.at(c), INT_MAX); });
        count[q] = n;
    }
    return static_cast<int>(count.at(p));
}

}  // namespace

int hasany(const Word* p, const Word* x) {
    if (type_of(x) != EXPSEQ) return has(p, x);
    for (Word k = length_of(x) - 1; k >= 1; --k)
        if (has(p, fld(x, k))) return 1;
    return 0;
}

int member(const Word* x, const Word* p) {
    if (type_of(x) != EXPSEQ) return x == p ? 1 : 0;
    for (Word k = 1; k < length_of(x); ++k)
        if (fld(x, k) == p) return static_cast<int>(k);
    return 0;
}

int numboccur(const Word* p, const Word* x) {
    if (type_of(x) != EXPSEQ) return occurrences(p, x);
    std::int64_t n = 0;
    for (Word k = 1; k < length_of(x); ++k) n = std::min<std::int64_t>(n + occurrences(p, fld(x, k)), INT_MAX);
    return static_cast<int>(n);
}

// ---------------------------------------------------------------- hash tables

Word hash_bucket(Word key, Word tablelen) {
    auto twice = static_cast<std::int32_t>(key * 2u);
    return static_cast<Word>(((twice >> 4) & static_cast<std::int32_t>(tablelen - 2)) + 1);
}

Word* search(Word key, const Word* table) {
    DAG chain = fld(table, hash_bucket(key, length_of(table)));
    if (chain == nullptr) return nullptr;
    Word len = length_of(chain);
    for (Word k = 1; k + 1 < len && chain[k] != 0; k += 2)
        if (chain[k] == key) return chain + k;
    return nullptr;
}

namespace {

void area_hashinsert(Area* area, Word key, Word value, DAG table) {
    hash_insert_pair(key, value, table, [area](Word n) { return WordAlloc(area, n); });
}

}  // namespace

Word* hashinsert(Word key, Fld value, DAG table) {
    return hash_insert_pair(key, value.w, table, [](Word n) { return get_space(n); });
}

void hashdelete(Word key, DAG table) {
    Word* pair = search(key, table);
    if (pair == nullptr) return;
    DAG chain = fld(table, hash_bucket(key, length_of(table)));
    Word last = 1;
    for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2) last = k;
    pair[0] = chain[last];
    pair[1] = chain[last + 1];
    chain[last] = 0;
    chain[last + 1] = 0;
}

Word hashstring(const char* text) {
    Word h = 1;
    for (const char* c = text; *c != '\0'; ++c)
        h = h * 1027u + static_cast<Word>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
    return h == 0 ? 1 : h;
}

Word hashalg(const Word* x) {
    Word t = type_of(x);
    Word len = length_of(x);
    Word h;
    if (t == NAME) {
        h = dagref(x);
    } else if ((t == SUM || t == PROD) && len > 3) {
        h = code_of(x);
        for (Word k = 1; k + 1 < len; k += 2) {
            Word e = x[k] * 1027u + x[k + 1];
            Word e2 = e + static_cast<Word>(static_cast<std::int32_t>(e) >> 4);
            h += e2 * (2u * e2 + 1u);
        }
    } else if (t == PROC) {
        h = x[3] + x[4] * 1027u + x[5] * 1054729u;
    } else {
        h = code_of(x);
        for (Word k = 1; k < len; ++k) h = h * 1027u + x[k];
    }
    return h == 0 ? 1 : h;
}

void clearhash(DAG table) {
    for (Word b = 1; b < length_of(table); ++b) {
        DAG chain = fld(table, b);
        if (chain == nullptr) continue;
        for (Word k = 1; k < length_of(chain); ++k) chain[k] = 0;
    }
}

Word hashcount(const Word* table) {
    Word n = 0;
    for (Word b = 1; b < length_of(table); ++b) {
        DAG chain = fld(table, b);
        if (chain == nullptr) continue;
        for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2) ++n;
    }
    return n;
}

DAG indices(const Word* t, int k) {
    DAG table = fld(t, 3);
    std::vector<Word> items;
    for (Word b = 1; b < length_of(table); ++b) {
        DAG chain = fld(table, b);
        if (chain == nullptr) continue;
        for (Word j = 1; j + 1 < length_of(chain) && chain[j] != 0; j += 2) {
            DAG e = dagptr(chain[k == 1 ? j + 1 : j]);
            if (type_of(e) != EXPSEQ) e = New2(EXPSEQ, e);
            items.push_back(dagref(New2(LIST, e)));
        }
    }
    DAG seq = Newl2(static_cast<Word>(items.size()) + 1, EXPSEQ);
    for (std::size_t j = 0; j < items.size(); ++j) seq[j + 1] = items[j];
    return seq;
}

// ---------------------------------------------------------------- names

const char* const inistrings[kPredefinedNames + 1] = {
    "\"", "\"\"", "\"\"\"", "ARRAY", "Catalan", "Digits", "E", "FAIL", "Float", "NULL",
    "Normalizer", "O", "Order", "Pi", "RootOf", "TABLE", "Testzero", "all", "angle", "args",
    "arrow", "@", "@@", "break", "builtin", "constants", "factorial", "false", "gamma",
    "getuserinterface", "infinity", "infolevel", "int", "lasterror", "leadterm", "libname", "ln",
    "mod", "nargs", "index/newtable", "next", "operator", "printlevel", "procname", "remember",
    "setuserinterface", "status", "trace", "true", "unknown", "ERROR", "Im", "RETURN", "Re",
    "SearchText", "abs", "addressof", "alias", "anames", "appendto", "array", "assemble",
    "assigned", "callback", "cat", "coeff", "coeffs", "convert", "degree", "denom", "diff",
    "disassemble", "divide", "$", "entries", "eval", "evalb", "evalf", "evalhf", "evaln",
    "expand", "frontend", "gc", "genpoly", "goto", "has", "hastype", "evalf/hypergeom",
    "icontent", "if", "igcd", "ilog10", "indets", "indices", "intersect", "int/series", "iquo",
    "irem", "isqrt", "lcoeff", "ldegree", "length", "lexorder", "lprint", "macro", "map", "max",
    "maxnorm", "member", "min", "minus", "modp", "modp1", "mods", "nops", "normal", "numboccur",
    "numer", "op", "order", "parse", "pointto", "print", "printf", "protect", "readlib",
    "readline", "searchtext", "select", "seq", "series", "sign", "sort", "sscanf", "ssystem",
    "subs", "subsop", "substring", "system", "table", "taylor", "tcoeff", "time", "traperror",
    "trunc", "type", "unames", "union", "unprotect", "userinfo", "words", "writeto", "",
};

DAG nametab = nullptr;
DAG ininame[kPredefinedNames];

namespace {

// The name table's 60 buckets use only 16 chains, so a statement with many
// names would search long chains.  Beside the table, once it holds more
// than a few chains' worth, an index from spelling to the place of the
// name's pair in its chain answers srchname at once.  nametab and its chains
// stay exactly as they are; naminstall is the only writer of both and
// resettables starts both afresh.
struct NameIndex {
    static constexpr std::size_t kBuildAt = 256;  // names before the index is used
    std::size_t names = 0;                        // names installed since resettables
    bool built = false;
    std::unordered_map<std::string, Word> pair_of;  // spelling -> offset of its pair in the chain
    // One bit per hash key (folded to 4096 bits) of every name installed:
    // a clear bit proves a name absent without walking its chain, which is
    // what most names of a statement are after a reset.
    std::array<std::uint64_t, 64> keys{};

    static Word key_bit(Word key) { return (key ^ (key >> 12) ^ (key >> 24)) & 4095; }
    bool may_hold(Word key) const { return (keys[key_bit(key) >> 6] >> (key_bit(key) & 63)) & 1; }

    void clear() {
        names = 0;
        built = false;
        // Clearing costs the bucket array, which a statement of many names
        // made large: a large one is dropped instead.
        if (pair_of.bucket_count() > 1024)
            pair_of = {};
        else if (!pair_of.empty())
            pair_of.clear();
        keys.fill(0);
    }
    void add(const char* text, Word key, Word offset) {
        ++names;
        keys[key_bit(key) >> 6] |= std::uint64_t{1} << (key_bit(key) & 63);
        if (built) {
            pair_of.emplace(text, offset);
        } else if (names > kBuildAt) {
            build();
        }
    }
    void build() {
        built = true;
        for (Word b = 1; b < length_of(nametab); ++b) {
            DAG chain = fld(nametab, b);
            if (chain == nullptr) continue;
            for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2)
                pair_of.emplace(name_text(fld(chain, k + 1)), k);
        }
    }
} nameindex;

Word* scan_chain(const char* text, Word key) {
    DAG chain = fld(nametab, hash_bucket(key, length_of(nametab)));
    if (chain == nullptr) return nullptr;
    for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2)
        if (chain[k] == key && std::strcmp(name_text(fld(chain, k + 1)), text) == 0) return chain + k;
    return nullptr;
}

Word* search_name(const char* text, Word key) {
    if (!nameindex.built) return nameindex.may_hold(key) ? scan_chain(text, key) : nullptr;
    auto it = nameindex.pair_of.find(text);
    if (it == nameindex.pair_of.end()) return nullptr;
    return fld(nametab, hash_bucket(key, length_of(nametab))) + it->second;
}

}  // namespace

Word* srchname(const char* text) { return search_name(text, hashstring(text)); }

DAG naminstall(const char* text) {
    const Word key = hashstring(text);
    if (Word* pair = search_name(text, key)) return dagptr(pair[1]);
    auto n = static_cast<Word>(std::strlen(text));
    DAG name = Newl2(n / 4 + 3, NAME);
    std::memcpy(name_text(name), text, n);
    Word* pair = hashinsert(key, name, nametab);
    nameindex.add(text, key, static_cast<Word>(pair - fld(nametab, hash_bucket(key, length_of(nametab)))));
    return name;
}

namespace {

// Every reset installs the same names in the same order into a fresh table,
// so it makes the same allocations and the same chains each time.  The
// first reset installs them one by one and records, per name, its node's
// length, its bucket, the place of its pair and the chain it allocated (a
// new chain or a grown one); later resets repeat exactly those allocations
// in that order and fill the chains in one go, with no search.  The table
// and every address handed out are the same as installing them again.
struct PredefinedScript {
    struct Step {
        Word key;
        Word bucket;
        Word pair;        // offset of the name's pair in its final chain
        Word name_words;  // length of the NAME node
        Word chain_words; // length of the chain allocated by this insert, 0 if none
        Word text_bytes;
    };
    bool recorded = false;
    Step steps[kPredefinedNames];
    std::array<std::uint64_t, 64> keys{};  // the index's key bits after the names

    void record() {
        for (int i = 0; i < kPredefinedNames; ++i) {
            const char* text = inistrings[i];
            Step& st = steps[i];
            st.key = hashstring(text);
            st.bucket = hash_bucket(st.key, length_of(nametab));
            const DAG before = fld(nametab, st.bucket);
            ininame[i] = naminstall(text);
            const DAG after = fld(nametab, st.bucket);
            st.chain_words = after != before ? length_of(after) : 0;
            st.name_words = length_of(ininame[i]);
            st.text_bytes = static_cast<Word>(std::strlen(text));
            Word* pair = srchname(text);
            st.pair = static_cast<Word>(pair - after);
        }
        keys = nameindex.keys;
        recorded = true;
    }

    void replay() {
        for (int i = 0; i < kPredefinedNames; ++i) {
            const Step& st = steps[i];
            DAG name = get_space(st.name_words);
            name[0] = NAME + st.name_words + genpat;
            std::memcpy(name_text(name), inistrings[i], st.text_bytes);
            ininame[i] = name;
            if (st.chain_words != 0) {
                DAG chain = get_space(st.chain_words);
                chain[0] = HASH + st.chain_words + genpat;
                setfld(nametab, st.bucket, chain);
            }
        }
        for (int i = 0; i < kPredefinedNames; ++i) {
            const Step& st = steps[i];
            Word* pair = fld(nametab, st.bucket) + st.pair;
            pair[0] = st.key;
            pair[1] = dagref(ininame[i]);
        }
        static_assert(kPredefinedNames <= NameIndex::kBuildAt, "the index is not built for the predefined names");
        nameindex.names = kPredefinedNames;
        nameindex.keys = keys;
    }
} predefined;

}  // namespace

void resettables() {
    nametab = Newl2(60, HASHTAB);
    nameindex.clear();
    if (predefined.recorded)
        predefined.replay();
    else
        predefined.record();
}

bool is_predefined(const Word* x, int index) {
    return spelled(x, inistrings[index]);
}

// ---------------------------------------------------------------- constants

DAG cons0, cons1, consm1, null, order1;

void make_constants() {
    // Every level is permanent: the "DAG" area is emptied at each parse
    // request, so no sub-node of a constant may live there.
    cons0 = permcopy(Newint(0));
    cons1 = permcopy(Newint(1));
    consm1 = permcopy(Newint(-1));
    null = permcopy(New1(EXPSEQ));
    DAG o = permcopy(ininame[NM_O]);
    o[1] = 0;
    DAG args = permcopy(New2(EXPSEQ, cons1));
    order1 = permcopy(New3(FUNCTION, o, args));
}

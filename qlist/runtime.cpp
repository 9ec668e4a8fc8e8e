/*
 * Holds the lister's data: a storage manager for word blocks, the nodes built in them, hash
 * tables, the name table and the values present at start-up. Nodes come from get_space, which
 * looks in the free lists before it takes a new chunk, and go back through release. Names and hash
 * chains are nodes too, so storage_reset drops everything at once. The global tables depend on
 * each other: make_nametab has to run before initialize, and initialize builds integers and names
 * before the procedures that refer to them.
 */
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lister {

// Gets the cause before anything is printed. A hook that throws takes control away from fatal;
// after one that returns, the program still ends with status 1.
void (*fatal_hook)(const std::string& cause) = nullptr;

void fatal(const std::string& cause) {
    if (fatal_hook != nullptr) fatal_hook(cause);
    // Output already waiting in the buffer goes out ahead of the message.
    std::fflush(stdout);
    std::fprintf(stderr, "Serious error, probable cause: %s\n", cause.c_str());
    std::exit(1);
}

// ================================================================ storage

namespace {

// Beside nametab's chains, which are kept as the table's record, every name
// is also found by its spelling at once: a file may hold a million names.
std::unordered_map<std::string_view, DAG>& name_index() {
    static std::unordered_map<std::string_view, DAG> index;
    return index;
}

// Free list heads (arena references): 1..8 hold blocks of exactly that many
// words, 9..12 blocks of 9-17, 18-33, 34-139 and 140 or more words.  Word 0
// of a free block links to the next one; blocks of 9 or more words keep
// their size in word 1.
Word freelist[kFreeHeads];

Word* allstorage = nullptr;  // newest system chunk; word 0 links, word 1 its size
// Words and number of the chunks taken so far; the extra zero word behind a chunk is not counted.
std::int64_t totalmem = 0;
std::int64_t nchunks = 0;

// The most recent sequences that were given room to grow, newest first.
DAG apl[kGrowingSlots];

// The list for blocks of n words, from 9 up: 17 gives 9, 18 gives 10, 140 gives 12. A smaller n
// also gives 9, which lets get_space go on to larger blocks when the exact list is empty.
int size_class(Word n) {
    if (n < 18) return 9;
    if (n < 34) return 10;
    if (n < 140) return 11;
    return 12;
}

Word* block_at(Word ref) { return dagptr(ref); }

// A block that is freed or has moved must leave apl. Its address may be handed out again, and
// append_words would then trust a tail that it did not write.
void forget_growing(const Word* p) {
    for (DAG& slot : apl)
        if (slot == p) slot = nullptr;
}

// Takes the first block of list `cls` whose size is exactly n or larger than
// n + 2 (the rest of a block one or two words larger could not hold a free
// block of its own).  nullptr when none fits.
Word* take_from_class(int cls, Word n) {
    Word* prev = nullptr;
    for (Word ref = freelist[cls]; ref != 0;) {
        Word* b = block_at(ref);
        const Word s = b[1];
        if (s == n || s > n + 2) {
            // Unlinked before breakup runs, because breakup may put the rest of the block on this
            // same list.
            if (prev == nullptr)
                freelist[cls] = b[0];
            else
                prev[0] = b[0];
            return s == n ? b : breakup(b, s, n);
        }
        prev = b;
        ref = b[0];
    }
    return nullptr;
}

}  // namespace

// Hands out the first n words of a block of size words and frees the others. The size must be at
// least n; when they are equal, release gets 0 words and does nothing.
Word* breakup(Word* block, Word size, Word n) {
    Word rest = size - n;
    Word* p = block + n;
    // With n 4 and size 20 the rest is 16 words: the loop cuts blocks while more than 6 words
    // remain, so it makes three, and the last 4 words go to release. The limit of 129 blocks
    // leaves the remainder of a big chunk whole for other sizes.
    if (n >= 2 && n <= 7 && rest >= n + 3) {
        // Pre-split a run of n-word blocks for the requests that follow,
        // linked in address order onto the exact list.
        Word first = 0;
        Word* last = nullptr;
        for (int k = 0; k < 129 && rest > n + 2; ++k) {
            if (last == nullptr)
                first = dagref(p);
            else
                last[0] = dagref(p);
            last = p;
            p += n;
            rest -= n;
        }
        if (last != nullptr) {
            // The end of the new run is joined to the old list, so blocks that were already free
            // stay reachable.
            last[0] = freelist[n];
            freelist[n] = first;
        }
    }
    release(p, rest);
    return block;
}

// Gives n words with whatever they held before, such as old free-list links, so the caller has to
// fill in the header and each field. A request for 0 words becomes 1, since a free block needs a
// word for its link.
DAG get_space(Word n) {
    if (n > kMaxNodeWords) fatal("object too large");
    if (n == 0) n = 1;
    if (n < 9 && freelist[n] != 0) {
        Word* b = block_at(freelist[n]);
        freelist[n] = b[0];
        return b;
    }
    for (int cls = size_class(n); cls < kFreeHeads; ++cls)
        if (Word* b = take_from_class(cls, n)) return b;
    // A new system chunk; its first two words are the chunk header.  One
    // word more than the chunk is asked for and left 0, so that a look at
    // the word after the last node of a chunk never leaves the chunk.
    const Word words = (n + 16382) / kSystemChunk * kSystemChunk;
    Word* chunk = arena_alloc(std::size_t{words} + 1);
    if (chunk == nullptr) fatal("ran out of memory");
    // The link to the previous chunk is what storage_reset follows to give them all back.
    chunk[0] = dagref(allstorage);
    chunk[1] = words;
    allstorage = chunk;
    totalmem += words;
    ++nchunks;
    return breakup(chunk + 2, words - 2, n);
}

// Frees n words at p, with n the true size of the block, as nothing here checks it. A null p or a
// size of 0 or less is ignored. The block's first word, and the second from 9 words up, are
// overwritten at once, so nothing may be read from it afterwards.
void release(Word* p, std::int64_t n) {
    if (n <= 0 || p == nullptr) return;
    forget_growing(p);
    const Word size = static_cast<Word>(n);
    if (size <= 8) {
        p[0] = freelist[size];
        freelist[size] = dagref(p);
        return;
    }
    p[1] = size;
    const int cls = size_class(size);
    Word head = freelist[cls];
    // A larger block goes behind the first one, so small blocks tend to be tried first. Freeing
    // 12, 15 and then 10 words on an empty list gives the order 10, 12, 15.
    if (head != 0 && block_at(head)[1] < size) {
        // The list's first block stays first; the new one follows it.
        p[0] = block_at(head)[0];
        block_at(head)[0] = dagref(p);
    } else {
        p[0] = head;
        freelist[cls] = dagref(p);
    }
}

StorageCounts storage_counts() { return {totalmem, nchunks}; }

std::size_t free_blocks(int head) {
    std::size_t k = 0;
    for (Word ref = freelist[head]; ref != 0; ref = block_at(ref)[0]) ++k;
    return k;
}

bool is_growing(const Word* seq) { return std::find(std::begin(apl), std::end(apl), seq) != std::end(apl); }

// Frees all chunks, which makes every DAG obtained earlier invalid. make_nametab and then
// initialize have to run again before names, shared integers or the predefined tables are used.
// The index is emptied first because its keys point into the chunks.
void storage_reset() {
    name_index().clear();
    nametab = nullptr;
    while (allstorage != nullptr) {
        // The link is read before the chunk that holds it is freed.
        Word* next = dagptr(allstorage[0]);
        arena_free(allstorage);
        allstorage = next;
    }
    std::fill(std::begin(freelist), std::end(freelist), 0);
    std::fill(std::begin(apl), std::end(apl), nullptr);
    totalmem = 0;
    nchunks = 0;
}

// ================================================================ nodes

DAG make_node(Word type, std::initializer_list<Fld> fields) {
    // The length counts the header: an empty EXPSEQ has length 1, one with two fields has length
    // 3.
    const auto len = static_cast<Word>(fields.size() + 1);
    DAG p = get_space(len);
    p[0] = (type & TYPEMASK) + len + genpat;
    Word i = 1;
    for (Fld f : fields) p[i++] = f.w;
    return p;
}

// The length must be at least 1, or the size of the memset wraps round. The fields are cleared
// because get_space gives words with old contents.
DAG make_zeroed(Word len, Word type) {
    DAG p = get_space(len);
    p[0] = (type & TYPEMASK) + len + genpat;
    std::memset(p + 1, 0, (len - 1) * sizeof(Word));
    return p;
}

// Moves p to a block n words longer, with zeros in the new words, and frees the old block. The
// caller must replace its references to p by the result; with n 0 the result is p itself.
DAG enlarge(DAG p, Word n) {
    if (n == 0) return p;
    const Word len = length_of(p);
    if (len + n > kMaxNodeWords) fatal("object too large");
    DAG q = get_space(len + n);
    std::memcpy(q, p, len * sizeof(Word));
    std::memset(q + len, 0, n * sizeof(Word));
    q[0] = (len + n) | type_of(p) | genpat;
    release(p, len);
    return q;
}

namespace {

// Up to this length, header included, a sequence that is not growing is copied on append instead
// of being given room.
constexpr Word kShortSequence = 6;

// Puts seq in the first slot and drops what stood in the last one. A dropped sequence stays valid,
// but its spare words are no longer trusted, so the next append to it copies it.
void make_newest(DAG seq) {
    forget_growing(seq);
    std::move_backward(std::begin(apl), std::end(apl) - 1, std::end(apl));
    apl[0] = seq;
}

// Appends the k words of w to seq.  A sequence with spare room ends in a
// FILLER header that covers the spare words; it is only trusted while the
// sequence is one of the growing ones, whose tails this manager wrote.
DAG append_words(DAG seq, const Word* w, Word k) {
    const Word len = length_of(seq);
    if (len + k > kMaxNodeWords) fatal("object too large");
    const bool growing = is_growing(seq);
    // The short original is neither changed nor freed, so other nodes may go on sharing it. In the
    // other cases seq may be extended in place or released, so callers must continue with the
    // returned DAG.
    if (!growing && len <= kShortSequence) {
        DAG q = get_space(len + k);
        std::memcpy(q, seq, len * sizeof(Word));
        std::memcpy(q + len, w, k * sizeof(Word));
        q[0] = (seq[0] & ~LENGTHMASK) | (len + k);
        return q;
    }
    Word spare = 0;
    DAG q = seq;
    // This looks one word past the node, which stays inside the arena thanks to the extra word
    // behind each chunk.
    const Word tail = seq[len];
    if (growing && (tail & TYPEMASK) == FILLER && (tail & LENGTHMASK) * 2 < len &&
        (tail & LENGTHMASK) >= k) {
        spare = tail & LENGTHMASK;
    } else {
        // Room grows with the length, so a long run of appends copies seldom. With length 10 and
        // one word to add, extra is 6: the block gets 16 words, the length becomes 11 and a FILLER
        // of 5 follows. Five more single appends fit in place, and the next one enlarges again.
        Word extra = (len / 5) * 2 + 2;
        extra = std::max(extra, k);
        // The check at the top guarantees that the capped room still holds the k words.
        extra = std::min<Word>(extra, kMaxNodeWords - len);
        q = enlarge(seq, extra);
        // enlarge counted the spare words in the length, so the header is set back to the words
        // really used.
        q[0] = (q[0] & ~LENGTHMASK) | len;
        spare = extra;
    }
    std::memcpy(q + len, w, k * sizeof(Word));
    q[0] = (q[0] & ~LENGTHMASK) | (len + k);
    spare -= k;
    if (spare == 0) {  // the room is used up
        forget_growing(q);
    } else {
        make_newest(q);
        q[len + k] = FILLER | spare;
    }
    return q;
}

}  // namespace

DAG Append2(DAG seq, Fld w) { return append_words(seq, &w.w, 1); }

DAG Append3(DAG seq, Fld w1, Fld w2) {
    const Word w[2] = {w1.w, w2.w};
    return append_words(seq, w, 2);
}

// The area is the body of a MEMBLOCK node, and the caller gets the address behind its header. The
// header takes one of the kMaxNodeWords words, so n must be smaller than that.
Word* getmem(std::size_t n) {
    if (n >= kMaxNodeWords) fatal("object too large");
    return make_zeroed(static_cast<Word>(n + 1), MEMBLOCK) + 1;
}

// Takes only addresses that getmem returned, since the size is read from the header one word
// before p. Null is ignored.
void freemem(Word* p) {
    if (p == nullptr) return;
    release(p - 1, length_of(p - 1));
}

// The two functions go in as a pair, because freemem relies on the header that getmem writes.
void use_for_areas() {
    areastorage.chunk_words = 511;
    areastorage.big_request = 255;
    areastorage.get = getmem;
    areastorage.give_back = freemem;
}

// ================================================================ integers

DAG cons[140];
// Entry k holds -(k + 1): -1 is at 0 and -140 at 139.
DAG consneg_[140];
DAG cons0, cons1, consm1, cons10, consh, sqrtm1;

namespace {

// Digits are in base 10000 with the lowest first: -123456789 becomes INTNEG with 6789, 2345, 1.
// The 64-bit argument lets the smallest 32-bit value be negated without overflow.
DAG make_integer(std::int64_t v) {
    const Word type = v < 0 ? INTNEG : INTPOS;
    const std::int64_t mag = v < 0 ? -v : v;
    if (mag < 10000) return make_node(type, {static_cast<Word>(mag)});
    if (mag < 100000000)
        return make_node(type, {static_cast<Word>(mag % 10000), static_cast<Word>(mag / 10000)});
    return make_node(type, {static_cast<Word>(mag % 10000), static_cast<Word>(mag / 10000 % 10000),
                            static_cast<Word>(mag / 100000000)});
}

}  // namespace

// Values from -140 to 139 share one node each once initialize has run, so the result must not be
// modified. Other values get a new node at each call.
DAG Newint(std::int32_t v) {
    if (v >= 0 && v <= 139 && cons[v] != nullptr) return cons[v];
    if (v < 0 && v >= -140 && consneg_[-v - 1] != nullptr) return consneg_[-v - 1];
    return make_integer(v);
}

// The inverse of make_integer. Anything that is not an integer node of one to three digits, or
// does not fit in 32 bits, ends in fatal.
std::int32_t intvalue(const Word* i) {
    const Word t = type_of(i);
    const Word len = length_of(i);
    if ((t != INTPOS && t != INTNEG) || len < 2 || len > 4) fatal("integer too large in context");
    for (Word k = 1; k < len; ++k)
        if (i[k] >= 10000) fatal("integer too large in context");
    const std::int64_t d0 = i[1];
    const std::int64_t d1 = len > 2 ? i[2] : 0;
    const std::int64_t d2 = len > 3 ? i[3] : 0;
    if (len == 4) {
        const std::int64_t high = d1 + d2 * 10000;
        // The limit is tested on the digits: 2147483648 splits into high 214748 and d0 3648, which
        // is accepted for INTNEG and refused for INTPOS.
        if (high > 214748 || (high == 214748 && (d0 > 3648 || (d0 == 3648 && t == INTPOS))))
            fatal("integer too large in context");
    }
    const std::int64_t mag = d0 + d1 * 10000 + d2 * 100000000;
    return static_cast<std::int32_t>(t == INTNEG ? -mag : mag);
}

// ================================================================ hash tables

DAG new_hashtab(Word len) { return make_zeroed(len, HASHTAB); }

// Word 0 of a table is its header, so buckets run from 1 to tablelen - 1. With length 138, key
// 1000 gives 1000 % 137 + 1 = 42. A table needs a length of at least 2, or the division is by
// zero.
Word bucket_of(Word key, Word tablelen) { return key % (tablelen - 1) + 1; }

// Returns the address of the key word, with the value in the word after it, or nullptr. A zero key
// ends the used pairs, so 0 cannot serve as a key. The address goes stale when hashinsert enlarges
// the chain.
Word* search(Word key, const Word* table) {
    const DAG chain = fld(table, bucket_of(key, length_of(table)));
    if (chain == nullptr) return nullptr;
    const Word len = length_of(chain);
    for (Word k = 1; k + 1 < len && chain[k] != 0; k += 2)
        if (chain[k] == key) return chain + k;
    return nullptr;
}

Word* hashinsert(Word key, Fld value, DAG table) {
    const Word tlen = length_of(table);
    const Word b = bucket_of(key, tlen);
    DAG chain = fld(table, b);
    if (chain == nullptr) {
        // A new chain has room for three pairs, the first of them filled.
        chain = make_node(HASH, {key, value, 0, 0, 0, 0});
        setfld(table, b, chain);
        return chain + 1;
    }
    Word len = length_of(chain);
    // This word is the key of the last pair but one. Growing as soon as it is used keeps the last
    // pair zero, which ends the chain for every search. The third insert into a chain of 7 words
    // adds 10, giving 17; the added count is even, so pairs stay whole.
    if (chain[len - 4] != 0) {
        chain = enlarge(chain, (len / 10) * 2 + 10);
        setfld(table, b, chain);
        len = length_of(chain);
    }
    Word k;
    // Tables of these two lengths replace the value of a key they already hold. In the others a
    // repeated key gets a further pair, and search finds the earlier one.
    if (tlen == 80 || tlen == 252) {
        for (k = 1; k + 1 < len && chain[k] != key && chain[k] != 0; k += 2) {
        }
    } else {
        // The used pairs are a prefix of the chain: find its end by halving.
        Word lo = 0, hi = (len - 1) / 2;
        // On that third insert, with 17 words and two pairs used, hi goes 8, 4, 2, then lo becomes
        // 2, and k is 5, the first free key.
        while (lo < hi) {
            const Word mid = (lo + hi) / 2;
            if (chain[2 * mid + 1] != 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        k = 2 * lo + 1;
    }
    chain[k] = key;
    chain[k + 1] = value.w;
    return chain + k;
}

// The chains stay allocated at their size and only their pairs are zeroed, so later inserts fill
// them again from the first pair.
void clearhash(DAG table) {
    for (Word b = 1; b < length_of(table); ++b) {
        const DAG chain = fld(table, b);
        if (chain != nullptr) std::memset(chain + 1, 0, (length_of(chain) - 1) * sizeof(Word));
    }
}

// ================================================================ names

Word hashstring(const char* text) {
    Word h = 1;
    // Characters are widened as signed, so bytes from 128 up count as negative whatever the
    // platform's plain char is. "a" gives 1664525 + 97 = 1664622.
    for (const char* c = text; *c != '\0'; ++c)
        h = h * 1664525u + static_cast<Word>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
    // Zero would read as an unused pair in a chain, so it is replaced by 1.
    return h == 0 ? 1 : h;
}

DAG nametab = nullptr;

// Must run before the first name is entered. The index is emptied along with the table because
// enter_name adds a name to both. The length 138 is not one of those for which hashinsert
// replaces, so two spellings with the same hash keep separate pairs.
void make_nametab() {
    name_index().clear();
    nametab = new_hashtab(138);
}

DAG findname(const char* text) {
    auto& index = name_index();
    auto it = index.find(text);
    return it == index.end() ? nullptr : it->second;
}

// Gives the address of the name's pair in nametab, not the NAME itself. The node is compared as
// well as the hash, since different spellings can share a hash.
Word* srchname(const char* text) {
    const DAG name = findname(text);
    if (name == nullptr) return nullptr;
    const Word key = hashstring(text);
    const DAG chain = fld(nametab, bucket_of(key, length_of(nametab)));
    for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2)
        if (chain[k] == key && chain[k + 1] == dagref(name)) return chain + k;
    return nullptr;
}

// The caller must have found with findname that the spelling is new, as duplicates are not checked
// here. The text must be complete by now, since its hash and its place in the index are taken from
// it.
void enter_name(DAG name) {
    // The key of the index is the node's own text, which lives as long as
    // the NAME: names are never given back once entered.
    const char* text = name_text(name);
    hashinsert(hashstring(text), name, nametab);
    name_index().emplace(std::string_view(text), name);
}

DAG naminstall(const char* text) {
    const std::size_t n = std::strlen(text);
    if (n > kMaxNameChars) fatal("name too long");
    if (DAG existing = findname(text)) return existing;
    // One word for the header, one for the value, and n / 4 + 1 for the text, which leaves room
    // for the ending zero. "diff" takes 4 words, with 8 bytes for its text. The value starts as 0,
    // meaning none.
    DAG name = make_zeroed(static_cast<Word>(n / 4 + 3), NAME);
    std::memcpy(name_text(name), text, n);
    enter_name(name);
    return name;
}

// ================================================================ start-up

const char* const inistrings[kListerNames] = {
    "\"", "\"\"", "\"\"\"", "ARRAY", "Catalan", "Digits", "E", "FAIL", "Float", "I", "NULL",
    "Normalizer", "O", "Order", "Pi", "TABLE", "Testzero", "all", "angle", "args", "arrow",
    "break", "builtin", "constants", "factorial", "false", "gamma", "getuserinterface",
    "infinity", "infolevel", "integrate", "lasterror", "leadterm", "libname", "mod", "nargs",
    "next", "operator", "printlevel", "procname", "remember", "setuserinterface", "status",
    "true", "unknown",
    // From here on every name is a built-in procedure.
    "ERROR", "Im", "RETURN", "Re", "abs", "addressof", "alias", "anames", "appendto", "array",
    "assemble", "assigned", "callback", "cat", "coeff", "coeffs", "convert", "degree", "denom",
    "diff", "disassemble", "divide", "$", "entries", "eval", "evalb", "evalf", "evalhf", "evaln",
    "expand", "frontend", "gc", "genpoly", "has", "hastype", "evalf/hypergeom", "icontent", "if",
    "igcd", "ilog10", "indets", "indices", "intersect", "int/series", "iquo", "irem", "isqrt",
    "lcoeff", "ldegree", "length", "lexorder", "lprint", "macro", "map", "max", "maxnorm",
    "member", "min", "minus", "modp", "modp1", "mods", "nops", "normal", "numer", "op", "order",
    "parse", "pointto", "print", "printf", "readlib", "readline", "readstat", "seq", "series",
    "sign", "sort", "sscanf", "subs", "subsop", "substring", "system", "table", "taylor",
    "tcoeff", "time", "traperror", "trunc", "type", "unames", "union", "userinfo", "words",
    "writeto",
};

// Entry i belongs to tyname[i]. A spelling that is also in inistrings, such as "series", leads to
// the same NAME node in both tables.
const char* const tystrings[kTypeNames] = {
    "+", "name", "integer", "*", "**", "^", "fraction", "rational", "float", "numeric",
    "indexed", "function", "series", "list", "set", "string", "equation", "=", "algebraic",
    "constant", "and", "not", "or", "procedure", "range", "..", "!", ".", "<", "<=", "<>",
    "uneval", "boolean", "relation", "polynom", "ratpoly", "radical", "anything", "complex",
};

// Names of the kernel's library: each reads its procedure from the library
// when first used.
const char* const systrings[kLibraryNames] = {
    "@", "@@", "int", "ln", "trace", "Ai", "Bi", "Beta", "Ci", "Ei", "Chi", "D", "Diff", "Int",
    "Limit", "Sum", "Product", "Psi", "Si", "Shi", "Zeta", "W", "arccos", "arccosh", "arccot",
    "arccoth", "arccsc", "arccsch", "arcsec", "arcsech", "arcsin", "arcsinh", "arctan",
    "arctanh", "argument", "asympt", "bernoulli", "binomial", "ceil", "chrem", "coeftayl",
    "collect", "combine", "conjugate", "content", "cos", "cosh", "cot", "coth", "csc", "csch",
    "csgn", "dilog", "discrim", "dsolve", "erf", "erfc", "euler", "exp", "expandoff",
    "expandon", "extrema", "factor", "factors", "fnormal", "floor", "frac", "fsolve", "galois",
    "gcd", "gcdex", "hermite", "ifactor", "ifactors", "iperfpow", "iroot", "irreduc", "iscont",
    "isprime", "isqrfree", "ithprime", "latex", "lcm", "lhs", "limit", "log", "log10", "lsolve",
    "match", "maximize", "minimize", "mtaylor", "nextprime", "norm", "numtheory", "optimize",
    "pdesolve", "piecewise", "plot", "plot3d", "polar", "powmod", "prem", "prevprime",
    "primpart", "product", "quo", "radsimp", "rand", "randpoly", "ratrecon", "realroot", "rem",
    "residue", "resultant", "rhs", "root", "roots", "round", "rsolve", "sec", "sech", "signum",
    "simplify", "sin", "sinh", "singular", "solve", "sqrfree", "sqrt", "sturm", "sturmseq",
    "sum", "tan", "tanh", "testeq", "transform", "unapply", "unassign", "with", "write",
    "writedata", "readdata", "interp", "invlaplace", "laplace", "linalg", "student", "stats",
    "orthopoly", "fourier", "invfourier", "mellin", "rationalize", "split", "symmdiff", "zip",
    "ztrans",
};

DAG ininame[kListerNames];
DAG tyname[kTypeNames];
// The PROC nodes of the built-ins that have the remember option, in the order in which initialize
// lists them.
DAG builtrem[8];
DAG null_, emptyset, emptylist;
DAG simpltab, aliastab;
DAG startup_libname;
double powBASE[7];
double ipowBASE[7];

int predefined_index(const char* text) {
    // Built on the first call and kept. It points at string constants and holds no nodes, so it
    // remains valid after storage_reset.
    static const auto* index = [] {
        auto* m = new std::unordered_map<std::string_view, int>;
        for (int i = 0; i < kListerNames; ++i) m->emplace(inistrings[i], i);
        return m;
    }();
    auto it = index->find(text);
    return it == index->end() ? -1 : it->second;
}

namespace {

// The text must be one of inistrings, because an unknown one would give index -1. ininame must be
// filled before the result is used.
DAG named(const char* text) { return ininame[predefined_index(text)]; }

// A built-in procedure: options EXPSEQ(builtin) (and remember for some), no
// parameters, locals, remember table or description, its index as body.
DAG builtin_proc(int index, bool remember) {
    DAG options = remember ? make_node(EXPSEQ, {named("builtin"), named("remember")})
                           : make_node(EXPSEQ, {named("builtin")});
    return make_node(PROC, {null_, null_, options, null_, Newint(index), null_, null_});
}

DAG library_path_value(const char* libpath) {
    const std::string_view path(libpath);
    // A single path becomes a plain NAME, while "/a,/b" becomes an EXPSEQ of the two names. Commas
    // at an end or side by side produce an empty name.
    if (path.find(',') == std::string_view::npos) return naminstall(libpath);
    DAG seq = make_node(EXPSEQ, {});
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = path.find(',', start);
        // Copied into a string because naminstall needs a zero at the end of each piece.
        const std::string piece(path.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                   : comma - start));
        seq = Append2(seq, naminstall(piece.c_str()));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return seq;
}

}  // namespace

// Needs an empty name table from make_nametab. The order of the steps matters: the constants serve
// the nodes after them, null_ and the predefined names serve the procedures, and readlib has its
// final value before the library names refer to it.
void initialize(const char* libpath) {
    simpltab = new_hashtab(1232);
    aliastab = new_hashtab(252);

    for (int k = 0; k < 140; ++k) {
        cons[k] = nullptr;
        consneg_[k] = nullptr;
    }
    for (int k = 0; k < 140; ++k) cons[k] = make_integer(k);
    for (int k = 0; k < 140; ++k) consneg_[k] = make_integer(-(k + 1));
    cons0 = cons[0];
    cons1 = cons[1];
    cons10 = cons[10];
    consm1 = consneg_[0];
    null_ = make_node(EXPSEQ, {});
    emptyset = make_node(SET, {null_});
    emptylist = make_node(LIST, {null_});
    consh = make_node(RATIONAL, {cons1, cons[2]});
    sqrtm1 = make_node(PROD, {consm1, consh});

    // All names are installed before any procedure is made, since builtin_proc looks up "builtin"
    // and "remember" among them.
    for (int i = 0; i < kListerNames; ++i) ininame[i] = naminstall(inistrings[i]);
    for (int i = kFirstBuiltin; i < kListerNames; ++i) ininame[i][1] = dagref(builtin_proc(i, false));

    for (int i = 0; i < kTypeNames; ++i) tyname[i] = naminstall(tystrings[i]);

    int r = 0;
    // These eight get a second procedure that replaces the one from the loop above, with the same
    // index as body and remember among its options.
    for (const char* text : {"diff", "divide", "evalf", "expand", "frontend", "normal", "readlib", "series"}) {
        const int i = predefined_index(text);
        ininame[i][1] = dagref(builtin_proc(i, true));
        builtrem[r++] = fld(ininame[i], 1);
    }
    named("NULL")[1] = dagref(null_);

    // Kept apart from the name's value, so the starting path is still known after a file assigns
    // libname.
    startup_libname = library_path_value(libpath);
    named("libname")[1] = dagref(startup_libname);

    const DAG readlib = named("readlib");
    for (const char* text : systrings) {
        const DAG name = naminstall(text);
        // The value of ln, for example, is the call readlib('ln'). The UNEVAL keeps the name as an
        // argument; without it, evaluating the argument would lead back to this same call.
        name[1] = dagref(make_node(FUNCTION, {readlib, make_node(EXPSEQ, {make_node(UNEVAL, {name})})}));
    }

    // "int" is a library name entered just above, so integrate leads to it and through it to the
    // library.
    named("integrate")[1] = dagref(naminstall("int"));
    named("printlevel")[1] = dagref(cons1);
    DAG constants = make_node(EXPSEQ, {});
    for (const char* text : {"false", "gamma", "infinity", "true", "Catalan", "E", "Pi"})
        constants = Append2(constants, named(text));
    named("constants")[1] = dagref(constants);
}

// Fills tables that hold plain numbers and no nodes, so they outlast storage_reset and need no
// second run. Entry k is 10000^k in powBASE and 10000^-(k+1) in ipowBASE: for k 1 that is 10000
// and 1e-8.
void initialize_once() {
    double p = 1.0;
    for (int k = 0; k < 7; ++k) {
        powBASE[k] = p;
        ipowBASE[k] = 1.0 / (p * 10000.0);
        p *= 10000.0;
    }
}

}  // namespace lister

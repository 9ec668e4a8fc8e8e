#include "dagtext.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "errors.h"
#include "hashchain.h"

// One character per type code; 0 for the codes that have no written form.
// The same table drives writer and reader.  None of the characters is a
// decimal digit or an upper-case A-F, so a hexadecimal number always ends at
// the next type character.
static constexpr char kTypeChar[64] = {
    0,   'i', 'j', '/', 'e', 'n', 'b', '.', '^', '*', '_', '+', '(', 'u', '=', '>',
    '$', '<', '&', '!', '|', ',', '[', 'l', 'a', '@', '~', '%', 't', ':', 'f', '?',
    'r', 's', ';', 0,   '#', 'h',
};

namespace {

// Lengths a node of each type may have when read: at least min, at most max,
// and for the types made of pairs the parity that makes the pairs whole.
enum Parity : unsigned char { ANY, ODD, EVEN };
struct LengthRule {
    Word min, max;
    Parity parity;
};

constexpr Word kMaxLen = LENGTHMASK;

LengthRule length_rule(Word code) {
    switch (code) {
        case 1: case 2: return {2, kMaxLen, ANY};             // integers
        case 5: return {3, kMaxLen, ANY};                     // NAME
        case 9: case 11: return {3, kMaxLen, ODD};            // PROD, SUM
        case 10: return {2, kMaxLen, EVEN};                   // SERIES
        case 13: case 19: case 22: case 23: case 24: case 27: case 32: case 33:
            return {2, 2, ANY};                               // one field
        case 21: case 34: return {1, kMaxLen, ANY};           // EXPSEQ, STATSEQ
        case 25: return {7, 8, ANY};                          // PROC
        case 28: return {4, 4, ANY};                          // TABLE
        case 30: return {5, 7, ODD};                          // FOR: 4 or 6 fields
        case 31: return {3, kMaxLen, ANY};                    // IF
        case 36: return {1, kMaxLen, ODD};                    // HASH
        case 37: return {2, kMaxLen, ANY};                    // HASHTAB
        default: return {3, 3, ANY};                          // two fields
    }
}

// The candidate name delimiters, in the order they are tried.
constexpr unsigned char kDelimiters[24] = {
    0x60, 0x22, 0x27, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x2D,
    0x5F, 0x3D, 0x2B, 0x3B, 0x3A, 0x2C, 0x2E, 0x2F, 0x3F, 0x5C, 0x7C, 0x7F,
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

// ------------------------------------------------------------------ writer

// Node reference -> position + 1 (0: not written yet), in pages of 4096
// words of the arena.  Nodes of one expression lie close together in their
// areas, so few pages are touched and a lookup is two array steps.
class PositionIndex {
public:
    std::int64_t& slot(Word ref) {
        Word page = ref >> 14;  // 4096 words of 4 bytes
        if (page != last_page_) {
            auto& p = pages_[page];
            if (!p) p = std::make_unique<std::int64_t[]>(4096);
            last_page_ = page;
            last_ = p.get();
        }
        return last_[(ref >> 2) & 4095];
    }

private:
    std::unordered_map<Word, std::unique_ptr<std::int64_t[]>> pages_;
    Word last_page_ = ~Word{0};
    std::int64_t* last_ = nullptr;
};

class Writer {
public:
    long run(const Word* root) {
        begin(root);
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            const Word* p = f.p;
            Word len = length_of(p);
            Word t = type_of(p);
            if (t == NAME) {
                if (f.next == 1) {
                    f.next = 2;
                    begin(name_value(p));  // may grow the stack: f is not used again
                    continue;
                }
                stack_.pop_back();
                put_name(name_chars(p));
                pos_ += len - 2;
                continue;
            }
            if (f.next >= len) {
                stack_.pop_back();
                continue;
            }
            Word i = f.next++;
            if (t == SERIES && i >= 3 && i % 2 == 1) {  // a raw exponent word
                put('x');
                put_hex(p[i]);
                ++pos_;
            } else if (t == HASH && i % 2 == 1) {  // a key: 0, or the index expression
                put('x');
                if (p[i] == 0) {
                    put('0');
                    ++pos_;
                } else {
                    begin(dagptr(p[i]));
                }
            } else {
                begin(fld(p, i));
            }
        }
        flush();
        return pos_;
    }

private:
    struct Frame {
        const Word* p;
        Word next;  // next field to write
    };

    // Writes the start of node p, and all of it when it has no sub-nodes;
    // otherwise pushes a frame that writes its fields.
    void begin(const Word* p) {
        char tc = p == nullptr ? 0 : kTypeChar[code_of(p)];
        if (tc == 0) {  // a null field, or a type with no written form
            put('\\');
            return;
        }
        std::int64_t& slot = positions_.slot(dagref(p));
        if (slot != 0) {
            put('p');
            put_hex(static_cast<Word>(slot - 1));
            ++pos_;
            return;
        }
        slot = pos_ + 1;
        Word len = length_of(p);
        put(tc);
        put_hex(len);
        ++pos_;
        Word t = type_of(p);
        if (t == INTNEG || t == INTPOS || t == LOCAL || t == PARAM) {
            put('x');
            char digits[16];
            for (std::int64_t k = std::int64_t{len} - 1; k >= 1; --k) {
                // Each word as "%04ld" of its signed 32-bit value: PARAM -1
                // is "-001".
                Word w = p[k];
                if (w <= 9999) {
                    for (int j = 3; j >= 0; --j, w /= 10) digits[j] = static_cast<char>('0' + w % 10);
                    out_.append(digits, 4);
                } else {
                    std::snprintf(digits, sizeof digits, "%04ld",
                                  static_cast<long>(static_cast<std::int32_t>(w)));
                    out_ += digits;
                }
            }
            if (len > 1) pos_ += len - 1;
            return;
        }
        if (t == NAME && len < 3) {  // no room for a value and a text
            put('\\');
            put_name({});
            return;
        }
        stack_.push_back({p, 1});
    }

    // The name between delimiters: the first candidate that does not occur in
    // it.  Bytes the reader would skip or take as an escape are escaped with
    // "~"; bytes of 0x80 and above, and the delimiter itself when every
    // candidate occurs, as "~h" and two hexadecimal digits.
    void put_name(std::string_view text) {
        bool seen[256] = {};
        for (char c : text) seen[static_cast<unsigned char>(c)] = true;
        unsigned char delim = kDelimiters[0];
        bool escape_delim = true;
        for (unsigned char d : kDelimiters) {
            if (!seen[d]) {
                delim = d;
                escape_delim = false;
                break;
            }
        }
        put(static_cast<char>(delim));
        for (char ch : text) {
            auto b = static_cast<unsigned char>(ch);
            if (b >= 0x80 || (escape_delim && b == delim)) {
                put('~');
                put('h');
                put(kHexDigits[b >> 4]);
                put(kHexDigits[b & 15]);
            } else if (b < 0x21) {
                put('~');
                put(static_cast<char>(b + 64));
            } else if (b == '{') {
                out_ += "~(";
            } else if (b == '}') {
                out_ += "~)";
            } else if (b == '~') {
                out_ += "~~";
            } else {
                put(ch);
            }
        }
        put(static_cast<char>(delim));
    }

    void put(char c) {
        out_ += c;
        if (out_.size() >= 4096) flush();
    }

    void put_hex(Word v) {  // as "%lX" of the 32-bit value
        char buf[8];
        int n = 0;
        do {
            buf[n++] = kHexDigits[v & 15];
            v >>= 4;
        } while (v != 0);
        while (n > 0) out_ += buf[--n];
    }

    void flush() {
        if (out_.empty()) return;
        dagtextstream.put_text(out_.c_str());
        out_.clear();
    }

    std::vector<Frame> stack_;
    PositionIndex positions_;
    long pos_ = 0;
    std::string out_;
};

// ------------------------------------------------------------------ reader

// The next byte that carries meaning: blanks, line ends, control bytes and
// bytes of 0x80 and above are skipped.  -1 at the end of the text.
int getsig() {
    for (;;) {
        int c = dagtextstream.get_byte();
        if (c == -1) return -1;
        if (c >= 0x21 && c <= 0x7F) return c;
    }
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Word code_of_char(int c) {
    static const auto table = [] {
        std::array<unsigned char, 128> t{};
        for (Word code = 1; code < 64; ++code)
            if (kTypeChar[code] != 0) t[static_cast<unsigned char>(kTypeChar[code])] = static_cast<unsigned char>(code);
        return t;
    }();
    return c >= 0 && c < 128 ? table[c] : 0;
}

struct ReadFailed {};

// The global names of procedures, shared by DetermLocals and the reader.
class LocalsFinder {
public:
    LocalsFinder(const Word* acc, const Word* excluded, const Word* params)
        : excluded_(excluded), params_(params) {
        for_elements(acc, [this](const Word* e) {
            if (e != nullptr && type_of(e) == NAME) known_.emplace(name_chars(e));
        });
    }

    // The new names of the body, in the order first met.
    std::vector<const Word*> walk(const Word* body) {
        std::vector<const Word*> found;
        std::unordered_set<const Word*> visited;
        std::vector<const Word*> stack{body};
        while (!stack.empty()) {
            const Word* p = stack.back();
            stack.pop_back();
            // A node met again proposes only names already taken.
            if (p == nullptr || !visited.insert(p).second) continue;
            Word t = type_of(p);
            if (t == NAME || t == PROC) continue;
            const Word* cand = nullptr;
            if (t == ASSIGN || t == FOR) {
                cand = fld(p, 1);
            } else if (t == FUNCTION) {
                cand = seq_variable(p);
            } else if (t != IF && t != STATSEQ && !has_seq(p)) {
                continue;
            }
            while (cand != nullptr && type_of(cand) == TABLEREF) cand = fld(cand, 1);
            if (cand != nullptr && type_of(cand) == NAME && wanted(cand)) {
                known_.emplace(name_chars(cand));
                found.push_back(cand);
            }
            push_fields(p, stack);
        }
        return found;
    }

private:
    template <class F>
    static void for_elements(const Word* x, F f) {
        if (x == nullptr) return;
        if (type_of(x) != EXPSEQ) {
            f(x);
            return;
        }
        for (Word k = 1; k < length_of(x); ++k) f(fld(x, k));
    }

    // The loop variable of seq(expr, i = range).
    static const Word* seq_variable(const Word* p) {
        if (!is_predefined(fld(p, 1), NM_SEQ)) return nullptr;
        const Word* args = fld(p, 2);
        if (args == nullptr || type_of(args) != EXPSEQ || length_of(args) != 3) return nullptr;
        const Word* eq = fld(args, 2);
        if (eq == nullptr || type_of(eq) != EQUATION) return nullptr;
        const Word* v = fld(eq, 1);
        return v != nullptr && type_of(v) == NAME ? v : nullptr;
    }

    bool wanted(const Word* name) {
        std::string_view text = name_chars(name);
        if (known_.count(std::string(text)) != 0) return false;
        bool out = false;
        for_elements(excluded_, [&](const Word* e) { out = out || spelled(e, text); });
        for_elements(params_, [&](const Word* e) {
            out = out || spelled(e, text) ||
                  (e != nullptr && type_of(e) == RANGE && spelled(fld(e, 1), text));
        });
        if (out) return false;
        for (int idx : {NM_DIGITS, NM_NORMALIZER, NM_ORDER, NM_TESTZERO, NM_MOD, NM_PRINTLEVEL})
            if (is_predefined(name, idx)) return false;
        return text != "_Env";
    }

    // The sub-nodes of p in field order, raw words left out.
    static void sub_nodes(const Word* p, std::vector<const Word*>& out, bool terms_only) {
        Word len = length_of(p);
        switch (type_of(p)) {
            case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case NAME: case LOCAL: case PARAM:
                return;
            case SUM: case PROD:
                // `has` looks for a name among the terms and factors only.
                for (Word k = 1; k < len; k += terms_only ? 2 : 1) out.push_back(fld(p, k));
                return;
            case SERIES:
                for (Word k = 1; k < len; k += k == 1 ? 1 : 2) out.push_back(fld(p, k));
                return;
            case HASH:
                for (Word k = 2; k < len; k += 2) out.push_back(fld(p, k));
                return;
            case TABLE:
                if (terms_only) {
                    if (len > 3) out.push_back(fld(p, 3));
                    return;
                }
                [[fallthrough]];
            default:
                for (Word k = 1; k < len; ++k) out.push_back(fld(p, k));
        }
    }

    static void push_fields(const Word* p, std::vector<const Word*>& stack) {
        std::vector<const Word*> subs;
        sub_nodes(p, subs, false);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) stack.push_back(*it);
    }

    // True when a NAME spelled "seq" occurs in p (searched as `has` searches:
    // a name's value, raw words and the keys of tables are not looked into).
    // Results are kept, so the whole body is searched at most once.
    bool has_seq(const Word* root) {
        std::vector<std::pair<const Word*, bool>> stack{{root, false}};
        std::vector<const Word*> subs;
        while (!stack.empty()) {
            auto [p, expanded] = stack.back();
            if (p == nullptr || memo_.count(p) != 0) {
                stack.pop_back();
                continue;
            }
            subs.clear();
            sub_nodes(p, subs, true);
            if (!expanded) {
                stack.back().second = true;
                for (const Word* s : subs)
                    if (s != nullptr && memo_.count(s) == 0) stack.push_back({s, false});
                continue;
            }
            stack.pop_back();
            bool found = is_predefined(p, NM_SEQ);
            for (const Word* s : subs) found = found || (s != nullptr && memo_[s]);
            memo_[p] = found;
        }
        return root != nullptr && memo_[root];
    }

    const Word* excluded_;
    const Word* params_;
    std::unordered_set<std::string> known_;  // spellings already in the result
    std::unordered_map<const Word*, bool> memo_;
};

class Reader {
public:
    explicit Reader(Area* area) : area_(area) {}

    DAG run() {
        Word value = 0;
        bool produced = item(value);
        for (;;) {
            if (produced) {
                if (stack_.empty()) return dagptr(value);
                words_.push_back(value);
            }
            produced = advance(value);
        }
    }

private:
    struct Frame {
        Word code;
        Word len;
        std::size_t base;  // index of the node's header in words_
        std::size_t pos;   // the node's position
        DAG name = nullptr;  // the top NAME's node, made before its value is read
    };

    // Spare character words of names allowed per unit read so far.  A unit
    // is an item (a node, a reference or a null), a character of a name's
    // text or a data word: what the text holds, not how it is spelled, so
    // the text written back for an expression (with the shortest escapes)
    // pays for the same words as the text it was read from.  Every unit
    // takes at least one byte.
    static constexpr std::size_t kSpareWordsPerUnit = 16;

    [[noreturn]] static void fail() { throw ReadFailed{}; }

    int next() {
        int c = getsig();
        if (c < 0) fail();
        return c;
    }

    void expect(int c) {
        if (next() != c) fail();
    }

    Word hex() {
        long v = ReadHexNumber();
        if (v < 0) fail();
        return static_cast<Word>(v);
    }

    // Reads one item where a node is expected.  True with the node in value
    // when it is complete; false when a frame was pushed for its fields.
    bool item(Word& value) {
        int c = next();
        ++units_;
        if (c == '\\') {
            value = 0;
            return true;
        }
        if (c == 'p') {
            Word at = hex();
            ++pos_;
            // Only a node completely read may be referred to: a reference to
            // one still being read would make the expression a cycle.  The
            // exception is a NAME that is the whole expression, whose value
            // may lead back to it (a table holding itself, sent as the value
            // of its name): its node exists before its value is read.  Every
            // cycle then passes through the top node, so writing the
            // expression again refers back to that node alone.
            if (stack_.empty() || at >= nodes_.size() || nodes_[at] == 0) fail();
            value = nodes_[at];
            return true;
        }
        Word code = code_of_char(c);
        if (code == 0) fail();
        Word len = hex();
        LengthRule rule = length_rule(code);
        if (len < rule.min || len > rule.max) fail();
        if ((rule.parity == ODD && len % 2 == 0) || (rule.parity == EVEN && len % 2 != 0)) fail();
        std::size_t at = pos_++;
        if (nodes_.size() <= at) nodes_.resize(at + 1, 0);
        if (code == 1 || code == 2 || code == 23 || code == 24) {
            value = dagref(read_data(code, len));
            nodes_[at] = value;
            return true;
        }
        if (stack_.size() >= kDagTextMaxDepth) fail();
        stack_.push_back({code, len, words_.size(), at});
        words_.push_back(typebits(code) | len);
        if (code == 5 && at == 0) {
            DAG name = alloc(len);
            stack_.back().name = name;
            nodes_[at] = dagref(name);
        }
        return false;
    }

    // An integer, LOCAL or PARAM: "x", then the data words from the last to
    // the first, four characters each.
    DAG read_data(Word code, Word len) {
        expect('x');
        DAG node = alloc(len);
        node[0] = typebits(code) | len;
        const bool is_int = code == 1 || code == 2;
        units_ += len - 1;
        for (Word k = len - 1; k >= 1; --k) {
            char text[4];
            for (char& ch : text) ch = static_cast<char>(next());
            long v = 0;
            bool neg = !is_int && text[0] == '-';
            for (int j = neg ? 1 : 0; j < 4; ++j) {
                if (text[j] < '0' || text[j] > '9') fail();
                v = v * 10 + (text[j] - '0');
            }
            node[k] = static_cast<Word>(static_cast<std::int32_t>(neg ? -v : v));
        }
        pos_ += len - 1;
        return node;
    }

    DAG alloc(Word n) {
        // The area unwinds with "user interface is out of memory" when full.
        try {
            return WordAlloc(area_, n);
        } catch (const UserError&) {
            fail();
        }
    }

    // Reads what the top frame needs next.  True when a node was completed
    // (into value); false when a sub-node's frame was pushed.
    bool advance(Word& value) {
        for (;;) {
            Frame& f = stack_.back();
            Word i = static_cast<Word>(words_.size() - f.base);
            if (f.code == 5) {  // NAME: the value, then the text
                if (i == 1) return item(value);
                read_name(f);
                return finish(value);
            }
            if (i >= f.len) return finish(value);
            if (f.code == 10 && i >= 3 && i % 2 == 1) {  // SERIES exponent
                expect('x');
                words_.push_back(hex());
                ++pos_;
                continue;
            }
            if (f.code == 36 && i % 2 == 1) {  // HASH key: 0, or a node
                expect('x');
                int c = next();
                dagtextstream.unget_byte(c);
                if (hex_value(c) < 0) return item(value);
                if (hex() != 0) fail();  // a bare key word refers to nothing here
                // A data word, as the null item the same key may be read
                // from: the writer gives every empty key this way.
                ++units_;
                words_.push_back(0);
                ++pos_;
                continue;
            }
            return item(value);
        }
    }

    // The delimited text of a NAME.  The node keeps its written length: a
    // name may have more character words than its text needs (the word
    // stream takes such names as they come), and the words after the text
    // stay zero.
    void read_name(const Frame& f) {
        int delim = next();
        std::string text;
        const std::size_t room = (f.len - 2) * std::size_t{4} - 1;
        for (;;) {
            int c = next();
            if (c == '~') {
                int e = next();
                if (e == '(') {
                    c = '{';
                } else if (e == ')') {
                    c = '}';
                } else if (e == '~') {
                    c = '~';
                } else if (e == 'h') {
                    int hi = hex_value(next());
                    int lo = hex_value(next());
                    if (hi < 0 || lo < 0) fail();
                    c = hi * 16 + lo;
                } else {
                    c = (e - 64) & 0xFF;
                }
                if (c == 0) fail();  // a name's text ends at its first NUL
            } else if (c == delim) {
                break;
            }
            if (text.size() >= room) fail();
            text += static_cast<char>(c);
        }
        // Character words beyond those the text needs take no bytes of the
        // text, so a few bytes could ask for names of 2^17 words each; the
        // expression gets such words only as far as what was read so far
        // pays for them.
        units_ += text.size();
        spare_ += f.len - (text.size() / 4 + 3);
        if (spare_ > kSpareWordsPerUnit * units_) fail();
        std::size_t at = words_.size();
        words_.resize(f.base + f.len, 0);
        std::memcpy(&words_[at], text.data(), text.size());
        pos_ += f.len - 2;
    }

    bool finish(Word& value) {
        Frame f = stack_.back();
        stack_.pop_back();
        const bool proc7 = f.code == 25 && f.len == 7;
        DAG node = f.name != nullptr ? f.name : alloc(proc7 ? 8 : f.len);
        std::memcpy(node, &words_[f.base], f.len * sizeof(Word));
        words_.resize(f.base);
        if (proc7) node[7] = dagref(globals(node));
        if (f.code == 37) node = rebuild(node);
        value = dagref(node);
        nodes_[f.pos] = value;
        return true;
    }

    // The global names of a procedure read without them: the names its body
    // assigns that are neither locals nor parameters.
    DAG globals(const Word* proc) {
        const Word* locals = fld(proc, 2);
        if (locals != nullptr && type_of(locals) == LIST) locals = fld(locals, 1);  // as the parser makes it
        LocalsFinder finder(locals, null, fld(proc, 1));
        std::vector<const Word*> names = finder.walk(fld(proc, 5));
        if (names.empty()) return null;
        auto len = static_cast<Word>(names.size() + 1);
        DAG seq = alloc(len);
        seq[0] = EXPSEQ | len;
        for (Word k = 1; k < len; ++k) setfld(seq, k, names[k - 1]);
        return seq;
    }

    // A table's keys are its index expressions, which now have new
    // addresses, so every pair is entered afresh under its key's bucket.
    DAG rebuild(DAG table) {
        Word len = length_of(table);
        DAG fresh = alloc(len);
        fresh[0] = table[0];
        for (Word b = 1; b < len; ++b) {
            const Word* chain = fld(table, b);
            if (chain == nullptr) continue;
            if (type_of(chain) != HASH) fail();
            for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2)
                hash_insert_pair(chain[k], chain[k + 1], fresh, [this](Word n) { return alloc(n); });
        }
        return fresh;
    }

    Area* area_;
    std::vector<Frame> stack_;
    std::vector<Word> words_;  // the words of the nodes being read, stacked
    std::vector<Word> nodes_;  // position -> node read there (0: none yet)
    std::size_t pos_ = 0;
    std::size_t units_ = 0;  // items, text characters and data words read
    std::size_t spare_ = 0;  // spare character words of the names read
};

Word READDAG_FAILED_WORD[1];  // a distinct address, never a node

}  // namespace

DagTextStream dagtextstream;

DAG const READDAG_FAILED = READDAG_FAILED_WORD;

long WriteDAG(const Word* dag, std::FILE* /*file*/) {
    Writer w;
    return w.run(dag);
}

DAG ReadDAG(std::FILE* /*file*/, Area* area) {
    try {
        Reader r(area);
        return r.run();
    } catch (const ReadFailed&) {
        return READDAG_FAILED;
    } catch (const std::bad_alloc&) {
        return READDAG_FAILED;
    }
}

long ReadHexNumber() {
    long v = 0;
    int digits = 0;
    for (;;) {
        int c = getsig();
        int h = hex_value(c);
        if (h < 0) {
            if (c >= 0) dagtextstream.unget_byte(c);
            break;
        }
        if (++digits > 8) return -1;
        v = v * 16 + h;
    }
    return digits == 0 ? -1 : v;
}

DAG DetermLocals(const Word* node, const Word* acc, const Word* excluded, const Word* params) {
    LocalsFinder finder(acc, excluded, params);
    std::vector<const Word*> names = finder.walk(node);
    Word have = acc == nullptr ? 1 : length_of(acc);
    DAG out = Newl2(have + static_cast<Word>(names.size()), EXPSEQ);
    for (Word k = 1; k < have; ++k) out[k] = acc[k];
    for (std::size_t j = 0; j < names.size(); ++j) setfld(out, have + static_cast<Word>(j), names[j]);
    return out;
}

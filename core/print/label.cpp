#include "label.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "area.h"
#include "format.h"
#include "lineprint.h"
#include "printsettings.h"
#include "display.h"

// ------------------------------------------------------------ symbol table

namespace {
// Chained hash table over the entries, keyed by node identity.  The bucket
// count doubles whenever the entries outnumber the buckets, so chains stay
// short however many distinct nodes a result has.  A node has at most one
// entry in the table, so the order within a chain is of no account.
constexpr std::size_t kFirstBuckets = 512;  // a power of two
std::vector<SymEntry*> buckets;             // empty when the table is clear
std::size_t nentries = 0;

SymEntry** bucket(const Word* dag) {
    // Fibonacci hashing: node addresses are multiples of the word size, so
    // their low bits alone would fill few buckets; the top bits of the
    // product mix all of them.
    const std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(dag)) *
                            0x9E3779B97F4A7C15ull;
    return &buckets[static_cast<std::size_t>(h >> (64 - std::countr_zero(buckets.size())))];
}

}  // namespace

void Link(SymEntry* e) {
    if (nentries >= buckets.size()) {
        std::vector<SymEntry*> old(std::max(kFirstBuckets, 2 * buckets.size()));
        old.swap(buckets);
        for (SymEntry* o : old)
            while (o != nullptr) {
                SymEntry* next = o->next;
                SymEntry** head = bucket(o->key);
                o->next = *head;
                *head = o;
                o = next;
            }
    }
    SymEntry** head = bucket(e->key);
    e->next = *head;
    *head = e;
    ++nentries;
}

void Unlink(SymEntry* e) {
    for (SymEntry** p = bucket(e->key); *p != nullptr; p = &(*p)->next)
        if (*p == e) {
            *p = e->next;
            e->next = nullptr;
            --nentries;
            return;
        }
}

// Label texts %1, %2, ... in the "string" area.
const char* LabelText(int n) {
    char* t = StringAlloc(16);
    std::snprintf(t, 16, "%%%d", n);
    return t;
}


namespace {

bool IsUnit(const Word* d) {
    return d != nullptr && length_of(d) == 2 && d[1] == 1 &&
           (type_of(d) == INTPOS || type_of(d) == INTNEG);
}
}  // namespace

namespace {
void DropJournal();
}

// Releases the buckets too: the entries they point to are in the "symbol"
// area, which is freed or rolled back after every result.
void ClearSymTab() {
    std::vector<SymEntry*>().swap(buckets);
    nentries = 0;
    DropJournal();
}

SymEntry* Lookup(const Word* dag) {
    if (buckets.empty()) return nullptr;
    for (SymEntry* e = *bucket(dag); e != nullptr; e = e->next)
        if (e->key == dag) return e;
    return nullptr;
}

SymEntry* Enter(DAG dag) {
    if (SymEntry* e = Lookup(dag)) return e;
    SymEntry* e = AreaNew<SymEntry>(&symbolarea);
    e->key = dag;
    Link(e);
    return e;
}

namespace {
// What StoreFormatted changed since JournalFormatted, to be undone.
struct Change {
    SymEntry* entry;
    std::int64_t value;
    Box* box;
    bool made;
};
std::vector<Change> journal;
bool journaling = false;

// An emptied table has nothing to undo (also after a print that unwound).
void DropJournal() {
    std::vector<Change>().swap(journal);
    journaling = false;
}
}  // namespace

void JournalFormatted() {
    journal.clear();
    journaling = true;
}

void UndoFormatted() {
    for (auto c = journal.rbegin(); c != journal.rend(); ++c) {
        if (c->made) {
            Unlink(c->entry);
        } else {
            c->entry->value = c->value;
            c->entry->box = c->box;
        }
    }
    DropJournal();
}

void StoreFormatted(DAG dag, int value, Box* box) {
    SymEntry* e = Lookup(dag);
    const bool made = e == nullptr;
    if (made) e = Enter(dag);
    if (journaling) journal.push_back({e, e->value, e->box, made});
    e->value = value;
    e->box = box;
    if (box != nullptr) box->flags |= BOX_STORED;
}

Box* CheckFormatted(const Word* dag, int* value) {
    SymEntry* e = Lookup(dag);
    if (e == nullptr) return nullptr;
    *value = static_cast<int>(e->value);
    return e->box;
}

// ------------------------------------------------------------- label table

int nlabels = 0;
int nextlabel = 1;
DAG LabelCandidateDAG = nullptr;
DAG LabelledDAG = nullptr;
int symbol_area_releases = 0;

namespace {
std::vector<DAG> labellist;  // label n at element n - 1
bool have_labellist = false;
// The nodes at which the width walk stopped, kMaxNesting levels deep: they
// print as kUnprintable wherever they occur, also inside label definitions,
// which are formatted from the top again.
std::vector<DAG> cutoff;
}  // namespace

void InitLabelling() { nextlabel = 1; }

void initlabtab() {
    labellist.assign(1, nullptr);
    have_labellist = true;
    nlabels = 0;
}

void addlabel(int n, DAG dag) {
    if (n < 1) return;
    nlabels = n;
    if (labellist.size() < static_cast<std::size_t>(n) + 1) labellist.resize(static_cast<std::size_t>(n) + 1);
    labellist[static_cast<std::size_t>(n) - 1] = dag;
}

void MakeLabel(DAG dag) {
    if (nextlabel == 1) {
        initlabtab();
        LabelledDAG = LabelCandidateDAG;
    }
    addlabel(nextlabel, dag);
    nextlabel += 1;
}

DAG getlabel(int n) {
    if (!have_labellist || n < 1 || n > nlabels) return nullptr;
    DAG d = labellist[static_cast<std::size_t>(n) - 1];
    return d != nullptr ? copyalg(d) : nullptr;
}

DAG IGetlabel(const Word* intdag) {
    if (intdag == nullptr || length_of(intdag) < 2) return nullptr;
    if (length_of(intdag) > 2) {
        Printf1("Error, label number too large.");
        return nullptr;
    }
    return getlabel(static_cast<int>(intdag[1]));
}

// ---------------------------------------------------------- counting walk

namespace {
bool IsBinary(Word t) {
    switch (t) {
    case TABLEREF: case CATENATE: case POWER: case FUNCTION: case EQUATION: case INEQUAT:
    case LESSEQ: case LESSTHAN: case AND: case OR: case RANGE: case ASSIGN:
        return true;
    default:
        return false;
    }
}

// Whether the counting walk counts a node or walks through it.  Deeper than
// the top a NAME is neither.
bool Walked(const Word* d) {
    switch (type_of(d)) {
    case PROD: case SUM: case EXPSEQ: case LIST: case SET: case SERIES: case UNEVAL: case NOT:
    case TABLE: case HASH: case HASHTAB:
        return true;
    default:
        return IsBinary(type_of(d));
    }
}

DAG TopTable(const Word* d) {
    if (type_of(d) != NAME || !explcall) return nullptr;
    DAG v = name_value(d);
    return v != nullptr && type_of(v) == TABLE ? v : nullptr;
}

// Calls f on every node the counting walk goes on to from d.
template <class F>
void ForEachCounted(DAG d, bool top, F f) {
    const Word L = length_of(d);
    switch (type_of(d)) {
    case NAME:
        if (top) f(TopTable(d));
        break;
    case PROD: case SUM: case EXPSEQ: case LIST: case SET:
        for (Word i = 1; i < L; ++i) f(fld(d, i));
        break;
    case SERIES:
        for (Word i = 2; i < L; i += 2) f(fld(d, i));
        break;
    case UNEVAL: case NOT:
        f(opnd(d, 1));
        break;
    case TABLE:
        f(opnd(d, 3));
        break;
    case HASH:
        for (Word i = 1; i + 1 < L && d[i] != 0; i += 2) f(fld(d, i + 1));
        break;
    case HASHTAB:
        for (Word i = 1; i < L; ++i)
            if (d[i] != 0) f(fld(d, i));
        break;
    default:
        if (IsBinary(type_of(d))) {
            f(opnd(d, 1));
            f(opnd(d, 2));
        }
        break;
    }
}

// Node types whose layout formats only fields that the counting walk also
// follows (or none).  The statement printer's nodes and series (whose
// variable the walk skips) are formatted along other roads.
bool FormattedAlongTheWalk(const Word* d) {
    switch (type_of(d)) {
    case LOCAL: case PARAM: case PROC: case FOR: case IF: case STATSEQ: case SERIES:
        return false;
    default:
        return true;
    }
}

// Nodes formatted as a whole, without formatting fields of theirs.
bool Leaf(const Word* d) {
    switch (type_of(d)) {
    case INTPOS: case INTNEG: case RATIONAL: case FLOAT: case NAME:
        return true;
    default:
        return false;
    }
}

// Open-addressed map from node references (0 never is one) to numbers:
// two words a slot, where a table of the standard library takes five or
// more words a node.
class RefMap {
public:
    static constexpr std::uint32_t kAbsent = UINT32_MAX;
    void clear() {
        std::vector<Word>().swap(keys_);
        std::vector<std::uint32_t>().swap(values_);
        count_ = 0;
    }
    // The value of ref, set to `value` when ref is new; and whether it was.
    std::pair<std::uint32_t, bool> try_emplace(Word ref, std::uint32_t value) {
        if (2 * (count_ + 1) > keys_.size()) grow();
        const std::size_t i = find(ref);
        if (keys_[i] == ref) return {values_[i], false};
        keys_[i] = ref;
        values_[i] = value;
        ++count_;
        return {value, true};
    }
    std::uint32_t get(Word ref) const {
        if (keys_.empty()) return kAbsent;
        const std::size_t i = find(ref);
        return keys_[i] == ref ? values_[i] : kAbsent;
    }

private:
    std::vector<Word> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t count_ = 0;
    std::size_t find(Word ref) const {
        const std::size_t mask = keys_.size() - 1;
        std::size_t i = (static_cast<std::size_t>(ref) * 0x9E3779B1u >> 7) & mask;
        while (keys_[i] != 0 && keys_[i] != ref) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Word> oldkeys(std::max<std::size_t>(64, 2 * keys_.size()), 0);
        std::vector<std::uint32_t> oldvalues(oldkeys.size(), 0);
        oldkeys.swap(keys_);
        oldvalues.swap(values_);
        for (std::size_t k = 0; k < oldkeys.size(); ++k)
            if (oldkeys[k] != 0) {
                const std::size_t i = find(oldkeys[k]);
                keys_[i] = oldkeys[k];
                values_[i] = oldvalues[k];
            }
    }
};

class RefSet {
public:
    void clear() { map_.clear(); }
    void insert(Word ref) { map_.try_emplace(ref, 0); }
    bool contains(Word ref) const { return map_.get(ref) != RefMap::kAbsent; }

private:
    RefMap map_;
};

// Whether every box is kept, and else the nodes whose boxes are kept (the
// nodes reached by several paths), or those whose boxes are not (reached
// once, when they are fewer: a node the walk did not reach then counts as
// reached several times).
bool keep_all = true;
bool shared_are_noted = true;
RefSet shared;

bool Counted(const Word* d, bool top) {
    switch (type_of(d)) {
    case NAME: return top && TopTable(d) != nullptr;
    case HASH: case HASHTAB: return false;
    default: return Walked(d);
    }
}

std::int64_t SatAdd(std::int64_t a, std::int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// The nodes of the counting walk by number (the top is 0), and how the walk
// enters each: the number of edges into it and, for a single edge, the node
// it comes from.  Path counts grow as 2^depth and saturate; these decide
// exactly whether a node's count equals its parent's.
struct Walk {
    RefMap index;                      // node reference -> number
    std::vector<Word> nodes;           // number -> node reference
    std::vector<std::int64_t> count;   // paths to a counted node, -1 once labelled; 0: not counted
    std::vector<std::uint32_t> edges;  // edges into each node
    std::vector<std::uint32_t> from;   // the node of the last edge into it
    void clear() {
        index.clear();
        std::vector<Word>().swap(nodes);
        std::vector<std::int64_t>().swap(count);
        std::vector<std::uint32_t>().swap(edges);
        std::vector<std::uint32_t>().swap(from);
    }
};
Walk walk;

// The count of a node that the walk counted, or null.
std::int64_t* CountOf(const Word* d) {
    const std::uint32_t u = walk.index.get(dagref(d));
    if (u == RefMap::kAbsent || walk.count[u] == 0) return nullptr;
    return &walk.count[u];
}

// Whether every path to d passes through its walk ancestor p, and only one
// path leads from p to d, so that both have the same count.
bool SameCount(const Word* d, const Word* p) {
    for (;;) {
        const std::uint32_t u = walk.index.get(dagref(d));
        if (u == RefMap::kAbsent || u >= walk.edges.size() || walk.edges[u] != 1) return false;
        const Word* q = dagptr(walk.nodes[walk.from[u]]);
        if (q == p) return true;
        if (type_of(q) != HASH && type_of(q) != HASHTAB) return false;
        d = q;
    }
}
}  // namespace

namespace {
// Every counted node gets the number of paths by which the walk from the top
// reaches it (walk.count).  The paths are counted over the graph in
// topological order, so a shared node is visited once however many paths
// lead to it.
void CountPaths(DAG top) {
    keep_all = true;
    shared.clear();
    walk.clear();
    if (top == nullptr) return;
    std::vector<Word>& nodes = walk.nodes;
    nodes.push_back(dagref(top));
    std::vector<std::uint32_t> start, edges;
    walk.index.try_emplace(dagref(top), 0);
    // The leaves the walk reaches, each with the node it is reached from.
    std::vector<std::uint64_t> leaves;
    bool along = !explcall && FormattedAlongTheWalk(top);
    for (std::uint32_t u = 0; u < nodes.size(); ++u) {
        start.push_back(static_cast<std::uint32_t>(edges.size()));
        ForEachCounted(dagptr(nodes[u]), u == 0, [&](DAG c) {
            if (c == nullptr) return;
            if (!Walked(c)) {
                if (Leaf(c))
                    leaves.push_back(static_cast<std::uint64_t>(dagref(c)) << 32 | u);
                else if (!FormattedAlongTheWalk(c))
                    along = false;
                return;
            }
            if (!FormattedAlongTheWalk(c)) along = false;
            auto [v, fresh] = walk.index.try_emplace(dagref(c), static_cast<std::uint32_t>(nodes.size()));
            if (fresh) nodes.push_back(dagref(c));
            edges.push_back(v);
        });
    }
    start.push_back(static_cast<std::uint32_t>(edges.size()));

    const std::size_t n = nodes.size();
    std::vector<std::uint32_t> indegree(n, 0);
    for (std::uint32_t v : edges) ++indegree[v];
    std::vector<std::int64_t> paths(n, 0);
    std::vector<std::uint32_t> ready;
    paths[0] = 1;
    if (indegree[0] == 0) ready.push_back(0);
    while (!ready.empty()) {
        const std::uint32_t u = ready.back();
        ready.pop_back();
        for (std::uint32_t k = start[u]; k < start[u + 1]; ++k) {
            const std::uint32_t v = edges[k];
            paths[v] = SatAdd(paths[v], paths[u]);
            if (--indegree[v] == 0) ready.push_back(v);
        }
    }
    std::vector<std::uint32_t>().swap(indegree);
    walk.edges.assign(n, 0);
    walk.from.assign(n, 0);
    for (std::uint32_t u = 0; u < n; ++u)
        for (std::uint32_t k = start[u]; k < start[u + 1]; ++k) {
            ++walk.edges[edges[k]];
            walk.from[edges[k]] = u;
        }
    std::vector<std::uint32_t>().swap(start);
    std::vector<std::uint32_t>().swap(edges);

    // The nodes reached by more than one path: walked nodes by their count,
    // leaves by the number of edges into them and their parents' counts.
    // Whichever of them and the nodes reached once are fewer are noted.
    if (along) {
        keep_all = false;
        std::sort(leaves.begin(), leaves.end());
        auto each = [&](auto f) {
            for (std::size_t u = 0; u < n; ++u) f(nodes[u], paths[u] != 1);
            for (std::size_t i = 0; i < leaves.size();) {
                std::size_t j = i + 1;
                while (j < leaves.size() && leaves[j] >> 32 == leaves[i] >> 32) ++j;
                const auto parent = static_cast<std::uint32_t>(leaves[i]);
                f(static_cast<Word>(leaves[i] >> 32), j - i > 1 || paths[parent] != 1);
                i = j;
            }
        };
        std::size_t many = 0, once = 0;
        each([&](Word, bool several) { ++(several ? many : once); });
        shared_are_noted = many <= once;
        each([&](Word ref, bool several) {
            if (several == shared_are_noted) shared.insert(ref);
        });
    }
    std::vector<std::uint64_t>().swap(leaves);

    for (std::size_t u = 0; u < n; ++u)
        if (!Counted(dagptr(nodes[u]), u == 0)) paths[u] = 0;
    walk.count.swap(paths);
}
}  // namespace

// The counts, in the table too.
void CountReferences(DAG top) {
    CountPaths(top);
    for (std::size_t u = 0; u < walk.nodes.size(); ++u)
        if (walk.count[u] != 0) Enter(dagptr(walk.nodes[u]))->value = walk.count[u];
}

bool KeepsFormatted(const Word* dag) {
    return keep_all || shared.contains(dagref(dag)) == shared_are_noted;
}

void KeepAllFormatted() {
    keep_all = true;
    shared.clear();
}

// ------------------------------------------------------------ width walk

namespace {
std::int64_t Sat(std::int64_t w) { return std::min<std::int64_t>(w, INT_MAX / 4); }

template <class F>
void ForEachElement(DAG seq, F f) {
    if (seq == nullptr) return;
    if (type_of(seq) != EXPSEQ) {
        f(seq, nullptr);
        return;
    }
    for (Word i = 1; i < length_of(seq); ++i) f(fld(seq, i), seq);
}

std::int64_t FunctionWidth(DAG d) {
    DAG f = opnd(d, 1), args = opnd(d, 2);
    const int nargs = args != nullptr && type_of(args) == EXPSEQ ? static_cast<int>(length_of(args)) - 1 : -1;
    if (nargs == 2 && node_type(fld(args, 2)) == EQUATION &&
        (spelled(f, "Sum") || spelled(f, "sum") || spelled(f, "Product") || spelled(f, "product"))) {
        const bool sumname = name_text(f)[1] == 'u';
        DAG eq = fld(args, 2);
        DAG rhs = opnd(eq, 2);
        std::int64_t h = LabelPass(rhs, eq);
        h = Sat(h + LabelPass(fld(args, 1), args));
        std::int64_t w = h + (sumname ? 5 : 10);
        if (h > (sumname ? 14 : 18) && rhs != nullptr && type_of(rhs) != RANGE) {
            std::int64_t* count = CountOf(rhs);
            if (count != nullptr && *count != -1) {
                MakeLabel(rhs);
                *count = -1;
                w = 2;
            }
        }
        return w;
    }
    if (nargs == 1 && spelled(f, "MATRIX") && node_type(fld(args, 1)) == LIST) {
        DAG rows = opnd(fld(args, 1), 1);
        if (rows != nullptr && type_of(rows) == EXPSEQ && length_of(rows) > 1 &&
            node_type(fld(rows, 1)) == LIST) {
            std::int64_t w = 0;
            ForEachElement(rows, [&](DAG row, DAG rowparent) {
                std::int64_t s = 3;
                if (node_type(row) == LIST)
                    ForEachElement(opnd(row, 1), [&](DAG e, DAG p) { s = Sat(s + LabelPass(e, p ? p : row) + 3); });
                else
                    s = Sat(s + LabelPass(row, rowparent) + 3);
                w = std::max(w, s);
            });
            return w;
        }
    }
    std::int64_t w = LabelPass(f, d) + 3;
    ForEachElement(args, [&](DAG a, DAG p) { w = Sat(w + LabelPass(a, p ? p : d)); });
    return w;
}

// The estimated printed width of d; `atonce` is set for nodes that are
// never labelled.
std::int64_t Width(DAG d, DAG parent, bool& atonce) {
    const Word L = length_of(d);
    std::int64_t w = 0;
    atonce = false;
    switch (type_of(d)) {
    case INTNEG: case INTPOS:
        atonce = true;
        return std::max<Word>(ilength(d), 1);
    case RATIONAL:
        atonce = true;
        return std::max({std::int64_t{LabelPass(opnd(d, 1), d)}, std::int64_t{LabelPass(opnd(d, 2), d)}, std::int64_t{4}});
    case FLOAT:
        atonce = true;
        return LabelPass(opnd(d, 1), d);
    case NAME:
        atonce = true;
        if (pdepth == 1) {
            if (DAG t = TopTable(d)) {
                LabelPass(t, d);
                return 0;
            }
        }
        return static_cast<std::int64_t>(std::strlen(name_text(d)));
    case SUM:
        for (Word i = 1; i < L; ++i)
            if (i % 2 == 1 || !IsUnit(fld(d, i))) w = Sat(w + LabelPass(fld(d, i), d) + 2);
        return w;
    case PROD: {
        std::int64_t num = 0, den = 0;
        for (Word i = 1; i + 1 < L; i += 2) {
            DAG e = fld(d, i + 1);
            const std::int64_t we = IsUnit(e) ? 0 : LabelPass(e, d);
            const std::int64_t f = Sat(LabelPass(fld(d, i), d) + we + 1);
            if (IsNonNegative(e))
                num = Sat(num + f);
            else
                den = Sat(den + f);
        }
        return std::max(num, den);
    }
    case SERIES:
        for (Word i = 2; i < L; i += 2) w = Sat(w + LabelPass(fld(d, i), d) + 5);
        return w;
    case FUNCTION:
        return FunctionWidth(d);
    case UNEVAL: case LIST: case SET:
        return Sat(LabelPass(opnd(d, 1), d) + 2);
    case NOT:
        return Sat(LabelPass(opnd(d, 1), d) + 4);
    case EXPSEQ:
        for (Word i = 1; i < L; ++i) w = Sat(w + LabelPass(fld(d, i), d) + 2);
        return w;
    case TABLE:
        LabelPass(opnd(d, 3), d);
        return scrwidth;
    case HASH:
        atonce = true;
        for (Word i = 1; i + 1 < L && d[i] != 0; i += 2) LabelPass(fld(d, i + 1), parent);
        return 0;
    case HASHTAB:
        atonce = true;
        for (Word i = 1; i < L; ++i)
            if (d[i] != 0) LabelPass(fld(d, i), parent);
        return 0;
    default:
        if (IsBinary(type_of(d))) return Sat(LabelPass(opnd(d, 1), d) + LabelPass(opnd(d, 2), d) + 3);
        atonce = true;
        return 0;
    }
}
}  // namespace

int LabelPass(DAG d, DAG parent) {
    if (d == nullptr) return 0;
    if (std::int64_t* c = CountOf(d); c != nullptr && *c == -1) return 2;
    if (fmtnest >= kMaxNesting && Walked(d)) {
        cutoff.push_back(d);
        return static_cast<int>(std::strlen(kUnprintable));
    }
    bool atonce = false;
    int w;
    {
        FormatLevel level;
        w = static_cast<int>(Sat(Width(d, parent, atonce)));
    }
    if (atonce) return w;

    std::int64_t* self = CountOf(d);
    std::int64_t* up = parent != nullptr ? CountOf(parent) : nullptr;
    if (self == nullptr || up == nullptr) return w;
    const bool saturated = *self == INT64_MAX || *up == INT64_MAX;
    if (saturated ? SameCount(d, parent) : *up >= *self) return w;
    const std::int64_t count = *self;
    if ((w > minlabelwidth && count > 3) ||
        (static_cast<std::int64_t>(w) > 2 * static_cast<std::int64_t>(minlabelwidth) && count > 2)) {
        MakeLabel(d);
        *self = -1;
        return 2;
    }
    return w;
}

void LabelDAG(DAG dag) {
    LabelCandidateDAG = dag;
    cutoff.clear();
    CountPaths(dag);
    LabelPass(dag, nullptr);
    walk.clear();
    ClearSymTab();
    freearea(&symbolarea);
    ++symbol_area_releases;
}

void StoreLabels() {
    for (DAG d : cutoff) StoreFormatted(d, 0, StrBox(kUnprintable));
    for (int i = 1; i < nextlabel; ++i)
        StoreFormatted(labellist[static_cast<std::size_t>(i) - 1], prec(2, 0), StrBox(LabelText(i)));
}

// ---------------------------------------------------------- definitions

// The DAG area is handed over only when labels lie in it; the label area is
// released only when neither the labels nor the labelled DAG lie in it.  A
// DAG printed again (it moved into the label area when it was printed
// first) keeps its labels where they are, and the DAG of an output region,
// which lives in the region's own area, moves nothing: the DAG area the
// parser is filling stays where it is.
void KeepDAGAreaForLabels(const char* freshname) {
    std::vector<const Word*> held;
    held.reserve(static_cast<std::size_t>(nextlabel));
    if (LabelledDAG != nullptr) held.push_back(LabelledDAG);
    for (int i = 1; i < nextlabel; ++i) held.push_back(labellist[static_cast<std::size_t>(i) - 1]);
    std::sort(held.begin(), held.end(), [](const Word* a, const Word* b) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    });
    held.erase(std::unique(held.begin(), held.end()), held.end());
    const std::size_t indag = area_holds(&dagarea, held.data(), held.size());
    if (indag == 0) return;
    if (indag < held.size() && area_holds(&labelarea, held.data(), held.size()) > 0)
        area_adopt(&dagarea, &labelarea);
    else
        freearea(&labelarea);
    labelarea = dagarea;
    labelarea.name = "label";
    initarea(&dagarea, 0, freshname);
    resettables();
}

// ---------------------------------------------------------- typesetter

DAG xppStoreLabels(DAG x) {
    for (int i = 1; i < nextlabel; ++i) resultdisplay.layout_Label(labellist[static_cast<std::size_t>(i) - 1], i);
    return x;
}

int xppNumLabels() { return nextlabel - 1; }

int xppNumCutoffs() { return static_cast<int>(cutoff.size()); }

DAG xppGetCutoffDAG(int i) {
    return i >= 0 && static_cast<std::size_t>(i) < cutoff.size() ? cutoff[static_cast<std::size_t>(i)] : nullptr;
}

DAG xppGetLabelledDAG(int n) {
    return n >= 1 && n < nextlabel ? labellist[static_cast<std::size_t>(n) - 1] : nullptr;
}

DAG xppSaveLabels(DAG x) {
    if (nextlabel > 1) KeepDAGAreaForLabels("LB_DAG");
    return x;
}

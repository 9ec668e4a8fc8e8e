// Reading the help index and searching it.
#include "helpindex.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Parses an indented text index into a tree of nodes and searches that tree by keyword. The reader
// takes the lines one at a time: split_entry cuts a line into fields, then its tab count links the
// node to an earlier entry as sibling or child. A faulty line is reported and skipped, and reading
// goes on. The nodes vector owns the nodes, while child, next and the search results are plain
// pointers that clear or a new read leaves dangling.
HelpIndex HelpTree;

namespace {

constexpr int kLineBuffer = 512;  // a line holds at most 510 characters and its newline
constexpr int kMaxLevels = 10;

void reportf(void (*report)(const char*), const char* format, int line) {
    char message[200];
    std::snprintf(message, sizeof message, format, line);
    if (report != nullptr) report(message);
}

// Splits an entry (after its tabs) into its fields; false when it does not
// end in a newline or holds fewer than two backslashes.
bool split_entry(HelpIndexNode* node, const char* text, std::size_t n) {
    // The newline shows that fgets took the line whole. A line longer than the buffer arrives
    // without one and is refused, as is a last line that lacks it.
    if (n == 0 || text[n - 1] != '\n') return false;
    // The field pointers set below point into this string, so line must not change afterwards and
    // the node must stay at its address.
    node->line.assign(text, n - 1);
    char* s = node->line.data();
    char* first = std::strchr(s, '\\');
    if (first == nullptr) return false;
    char* second = std::strchr(first + 1, '\\');
    if (second == nullptr) return false;
    *first = '\0';
    *second = '\0';
    node->label = s;
    node->topic = first + 1;
    node->description = second + 1;
    if (char* third = std::strchr(second + 1, '\\')) {
        *third = '\0';
        node->keywords = third + 1;
    }
    return true;
}

// Tries the text at each offset. lowered must already be in lower case; an empty one matches any
// non-null hay, and a null hay, as for an entry without keywords, does not match.
bool contains_folded(const char* hay, const std::string& lowered) {
    if (hay == nullptr) return false;
    const std::size_t n = std::strlen(hay), m = lowered.size();
    if (m > n) return false;
    for (std::size_t i = 0; i + m <= n; ++i) {
        std::size_t k = 0;
        while (k < m && std::tolower(static_cast<unsigned char>(hay[i + k])) == lowered[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

}  // namespace

HelpIndex::~HelpIndex() { clear(); }

void HelpIndex::clear() {
    for (HelpIndexNode* n : nodes) delete n;
    nodes.clear();
    root = nullptr;
    levels = 0;
    entries = 0;
}

void read_help_index(std::FILE* f, HelpIndex& index, void (*report)(const char*)) {
    index.clear();
    // last[k] is the latest entry accepted at level k, and depth is the level of the latest
    // accepted entry, so slots 0 to depth are filled. With levels 0, 1, 2, 1 the fourth entry
    // becomes the next of the second.
    HelpIndexNode* last[kMaxLevels] = {};
    int depth = -1;
    char buffer[kLineBuffer];
    for (int line = 1; std::fgets(buffer, sizeof buffer, f) != nullptr; ++line) {
        // A NUL inside the line ends it where fgets cannot tell: the length
        // is where the bytes it stored end.
        const std::size_t n = std::strlen(buffer);
        int level = 0;
        while (static_cast<std::size_t>(level) < n && buffer[level] == '\t') ++level;
        if (level >= kMaxLevels) {
            reportf(report, "Nesting level in Help Browser Index\nfile exceeds allowed maximum (line %d)", line);
            continue;
        }
        index.levels = std::max(index.levels, level + 1);
        auto* node = new HelpIndexNode;
        node->level = level;
        if (!split_entry(node, buffer + level, n - static_cast<std::size_t>(level))) {
            delete node;
            reportf(report, "Malformed Help Browser Index, or\nline entry too long (line %d)", line);
            continue;
        }
        if (level <= depth) {
            last[level]->next = node;
        } else if (level == depth + 1) {
            if (depth < 0) index.root = node;
            else last[depth]->child = node;
        } else {
            delete node;
            reportf(report, "Nesting error in Help Browser\nIndex file (line %d)", line);
            continue;
        }
        last[level] = node;
        depth = level;
        index.nodes.push_back(node);
        ++index.entries;
    }
}

std::vector<const HelpIndexNode*> help_search(const HelpIndex& index, const std::string& text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<const HelpIndexNode*> found;
    // Depth first, children before the entry, without recursion: a stack of
    // chains still to walk.
    struct Frame {
        const HelpIndexNode* node;
        bool children_done;
    };
    std::vector<Frame> stack;
    if (index.root != nullptr) stack.push_back({index.root, false});
    while (!stack.empty()) {
        Frame& top = stack.back();
        const HelpIndexNode* n = top.node;
        if (!top.children_done) {
            // Set before the push, because push_back may move the frames and leave top dangling.
            top.children_done = true;
            if (n->child != nullptr) {
                stack.push_back({n->child, false});
                continue;
            }
        }
        stack.pop_back();
        if (n->topic != nullptr && n->description != nullptr &&
            (contains_folded(n->description, lowered) || contains_folded(n->topic, lowered) ||
             contains_folded(n->keywords, lowered)))
            found.push_back(n);
        // Pushed after the pop, so a long run of siblings does not deepen the stack.
        if (n->next != nullptr) stack.push_back({n->next, false});
    }
    auto key = [](const HelpIndexNode* n) { return std::make_pair(std::string_view(n->topic), std::string_view(n->description)); };
    // unique drops adjacent equals, so it needs the sort; a stable sort makes the entry met first
    // in the walk the one that is kept.
    std::stable_sort(found.begin(), found.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
    found.erase(std::unique(found.begin(), found.end(), [&](auto* a, auto* b) { return key(a) == key(b); }), found.end());
    return found;
}

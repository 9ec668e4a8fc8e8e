#include "printvariant.h"

#include <cstring>

namespace {

// Words the kernel's reader takes as keywords, sorted for bisection.
constexpr const char* kReserved[] = {
    "and",   "by",   "description", "do",     "done", "elif",    "else",  "end",
    "fi",    "for",  "from",        "global", "if",   "in",      "intersect", "local",
    "minus", "mod",  "not",         "od",     "option", "options", "or",  "proc",
    "quit",  "read", "save",        "stop",   "then", "to",      "union", "while",
};

PrintVariant interface_variant() {
    PrintVariant v;
    v.reserved_words = kReserved;
    v.names[PN_O] = inistrings[NM_O];
    v.names[PN_FACTORIAL] = inistrings[NM_FACTORIAL];
    v.names[PN_FALSE] = inistrings[NM_FALSE];
    v.names[PN_TRUE] = inistrings[NM_TRUE];
    return v;
}

}  // namespace

PrintVariant printvariant = interface_variant();

bool is_print_name(const Word* x, PrintName role) {
    const char* spelling = printvariant.names[role];
    return x != nullptr && spelling != nullptr && type_of(x) == NAME && std::strcmp(name_text(x), spelling) == 0;
}

bool is_reserved_word(const char* text) {
    const auto words = printvariant.reserved_words;
    int lo = 0, hi = static_cast<int>(words.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = std::strcmp(text, words[static_cast<std::size_t>(mid)]);
        if (c == 0) return true;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return false;
}

#include "lprint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format.h"
#include "lineprint.h"
#include "output.h"
#include "printsettings.h"
#include "printvariant.h"
#include "runtime.h"

namespace lister {

namespace {

// The kernel's reserved words as the lister's printer knows them, sorted:
// "description" and "global" are not among them.
constexpr const char* kReservedWords[] = {
    "and",  "by",    "do",     "done",    "elif", "else", "end",  "fi",  "for",   "from",
    "if",   "in",    "intersect", "local", "minus", "mod", "not", "od",  "option", "options",
    "or",   "proc",  "quit",   "read",    "save", "stop", "then", "to",  "union", "while",
};

// The lister has no layouts of its own for calls: the statement printer lays
// out the calls of a procedure's text, and a call that reaches the formatter
// cannot be listed.
Box* call_reaches_formatter(int, DAG, int*) {
    std::fflush(stdout);
    std::fputs("ERROR: printing special functions shouldn't happen\n - special code not present\n", stderr);
    std::exit(1);
}

void queue_assignment(DAG assign) { MakeRemTables(assign, 1); }

bool quote_outside(const char* text) { return SimpleNeedsQuotes(text); }

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

void paint_row(const char* text, int length) {
    Printn(text, static_cast<std::size_t>(length));
    mendline();
}

// The remember tables queued while one result was formatted: an expression
// sequence of (name, remember table) pairs, or nullptr.
DAG remembered = nullptr;
// The TABLE through which a queued remember table is printed as the entries
// of a table; made on first use.
DAG rem_table_node = nullptr;

}  // namespace

bool SimpleNeedsQuotes(const char* text) {
    if (*text == '\0') return false;
    bool slash = false;
    for (const char* c = text; *c != '\0'; ++c) {
        const auto u = static_cast<unsigned char>(*c);
        if (!is_letter(u) && !is_digit(u) && u != '/' && u != '_') return false;
        slash = slash || u == '/';
    }
    return slash || is_digit(static_cast<unsigned char>(text[0]));
}

void init_printers(int verbose) {
    printsettings = PrintSettings{};
    pprint = 1;
    labelling = 1;
    minlabelwidth = 20;
    scrwidth = 79;
    indentamt = 4;
    verboseproc = verbose;
    BreakLongLines = 1;

    PrintVariant v;
    v.quote_outside = quote_outside;
    v.escape_esc = false;
    v.cut_looks_past_blanks = false;
    v.global_clause = false;
    v.reserved_words = kReservedWords;
    v.text_rows_at_newlines = false;
    v.float_call_form = true;
    v.exponent_value = [](const Word* e) -> std::int64_t { return intvalue(e); };
    v.format_call = call_reaches_formatter;
    v.proc_assigned = queue_assignment;
    v.names[PN_O] = inistrings[predefined_index("O")];
    v.names[PN_FACTORIAL] = inistrings[predefined_index("factorial")];
    v.names[PN_FALSE] = inistrings[predefined_index("false")];
    v.names[PN_TRUE] = inistrings[predefined_index("true")];
    printvariant = v;

    // The printers build on the shared constants of the running program.
    ::cons0 = cons0;
    ::cons1 = cons1;
    ::consm1 = consm1;
    ::null = null_;
    remembered = nullptr;
    rem_table_node = nullptr;
}

void prt(DAG d) {
    PrintMarks marks;
    PrintFormatted(d, 1, 5000, [] { if (lline != 0) mendline(); }, paint_row);
    mendline();
    iflush();
}

int MakeRemTables(DAG assign, int flag) {
    const DAG left = fld(assign, 1);
    const DAG right = length_of(assign) > 2 ? fld(assign, 2) : nullptr;
    if (right == nullptr || type_of(right) != PROC) return 0;
    const DAG table = fld(right, 4);
    const bool empty = table == nullptr || (type_of(table) == EXPSEQ && length_of(table) == 1);
    const bool local = left != nullptr && (type_of(left) == LOCAL || type_of(left) == PARAM);
    // Only a hash table can be printed as a table's entries.
    if (!empty && !local && type_of(table) == HASHTAB) {
        if (remembered == nullptr) remembered = make_node(EXPSEQ, {});
        remembered = Append3(remembered, left, table);
    }
    if (flag != 0 || remembered == nullptr) return 0;
    if (rem_table_node == nullptr) rem_table_node = make_node(TABLE, {null_, null_, 0});
    const DAG queue = remembered;
    remembered = nullptr;
    for (Word k = 1; k + 1 < length_of(queue); k += 2) {
        rem_table_node[3] = queue[k + 1];
        print_rem_table(fld(queue, k), rem_table_node, k == 1 ? 0 : 1);
    }
    rem_table_node[3] = 0;
    return 1;
}

}  // namespace lister

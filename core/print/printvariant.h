// Where the printers' rules differ between the programs that run them.
//
// The worksheet program prints for a reader on the screen and keeps the
// defaults.  The compiled-file lister prints listings that must read back
// into the kernel and fills the record with its own rules at start-up.  The
// printers read the record wherever one of these rules applies; nothing else
// of them differs between the programs.
#pragma once

#include <cstdint>
#include <span>

#include "dag.h"

struct Box;

// The predefined names the printers recognise, by what they stand for.  Each
// program spells them from its own table of predefined names (the tables
// order their names differently).
enum PrintName { PN_O, PN_FACTORIAL, PN_FALSE, PN_TRUE, PN_COUNT };

struct PrintVariant {
    // Outside procedure text a name is back-quoted when this holds; null:
    // never (inside procedure text NeedsQuotes decides).
    bool (*quote_outside)(const char* text) = nullptr;
    // The escape character in a back-quoted name is written as "\e"; else
    // it is copied unchanged.
    bool escape_esc = true;
    // A long line is not cut before a "!" or "?" that is the next non-blank
    // character after the cut; else only the character right after the cut
    // is looked at.
    bool cut_looks_past_blanks = true;
    // Procedures show their "global" declarations.
    bool global_clause = true;
    // The words a name in procedure text is back-quoted for, sorted.
    std::span<const char* const> reserved_words;
    // A newline in a text ends a row of its character box; else it is
    // placed like any other character.
    bool text_rows_at_newlines = true;
    // A float whose exponent has more than two digit words is shown as the
    // call Float(mantissa, exponent); else as mantissa "e" exponent.
    bool float_call_form = false;
    // The value of a float's exponent on one line; null: the interface's
    // conversion, and exponents of more than two digit words are shown
    // without conversion.
    std::int64_t (*exponent_value)(const Word* exponent) = nullptr;
    // Lays out a call that reaches the character formatter; null: the
    // special layouts, else the plain call.
    Box* (*format_call)(int context, DAG call, int* value) = nullptr;
    // Told of every assignment of a procedure that the character formatter
    // or the statement printer lays out.
    void (*proc_assigned)(DAG assign) = nullptr;
    // The spellings of the predefined names above.
    const char* names[PN_COUNT] = {};
};

extern PrintVariant printvariant;

// True when x is a NAME spelled as the predefined name `role`.
bool is_print_name(const Word* x, PrintName role);

// True when text is one of the variant's reserved words.
bool is_reserved_word(const char* text);

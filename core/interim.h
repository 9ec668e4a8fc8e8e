// Stand-ins the dispatcher uses until the one-line printer, the printf
// formatter, the character formatter and the statement parser are in the
// library.  Each has the name and the effect of the routine it stands for,
// in the plainest form.
#pragma once

#include <cstring>

#include "dag.h"
#include "linkconv.h"
#include "settings.h"
#include "textio.h"

namespace interim {

inline int BreakLongLines = 1;
inline Word procprint = 0;
inline int lline = 0;

inline void prpart(const char* text) { iprintf("%s", text); }

inline void mendline() {
    iprintf("\n");
    iflush();
    lline = 0;
}

// Names and integers as text, anything else as its type code.
inline void lineprint(const Word* d, int) {
    if (d == nullptr) return;
    if (type_of(d) == NAME)
        iprintf("%s", name_text(d));
    else if (type_of(d) == INTPOS || type_of(d) == INTNEG)
        iprintf("%d", link_int(d));
    else if (type_of(d) == EXPSEQ) {
        for (Word i = 1; i < length_of(d); ++i) {
            if (i > 1) iprintf(", ");
            lineprint(fld(d, i), 0);
        }
    } else
        iprintf("<%u>", code_of(d));
}

inline void prlist(const Word* d, const char* sep) {
    if (d == nullptr) return;
    for (Word i = 1; i < length_of(d); ++i) {
        if (i > 1) prpart(sep);
        lineprint(fld(d, i), 0);
    }
}

inline void prt(DAG d, int) {
    lineprint(d, 0);
    mendline();
}

inline bool is_integer_node(const Word* d) {
    return d != nullptr && (type_of(d) == INTPOS || type_of(d) == INTNEG) && length_of(d) >= 2;
}
inline bool is_int_value(const Word* d, std::int32_t v) { return is_integer_node(d) && link_int(d) == v; }
inline std::int32_t NyraIntToInt(const Word* d) { return link_int(d); }

// The format printed as it stands.
inline DAG mprintf(DAG args) {
    if (args != nullptr && length_of(args) >= 2 && fld(args, 1) != nullptr && type_of(fld(args, 1)) == NAME)
        iprintf("%s", name_text(fld(args, 1)));
    return null;
}

inline void closeinput() {
    Rclose();
    nextch2 = -2;
}

inline int shouldecho() {
    if (optquiet || echo == 0) return 0;
    const bool reading = r_unit0 > 0;
    const bool worksheet = !reading && w_unit == nullptr;
    switch (echo) {
    case 1: return reading ? 0 : (worksheet ? 0 : 1);
    case 2: return worksheet ? 0 : 1;
    case 3: return reading ? 1 : 0;
    default: return 1;
    }
}

}  // namespace interim

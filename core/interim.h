// Stand-ins the dispatcher uses until the statement lexer is in the
// library.  Each has the name and the effect of
// the routine it stands for, in the plainest form.
#pragma once

#include "dag.h"
#include "lineprint.h"
#include "settings.h"
#include "textio.h"

namespace interim {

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

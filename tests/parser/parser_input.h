// The parser's input as a fresh worksheet has it: the interface started, no
// read files open, empty line buffers, direct printing and the usual prompt;
// echo and errorbreak as the test asks.
#pragma once

#include "kernel.h"
#include "lexer.h"
#include "settings.h"
#include "support/capture.h"
#include "textio.h"

inline void reset_parser_input(int echo_setting, int errorbreak_setting) {
    capture::start_interface();
    while (r_unit0 > 0) Rclose();
    initfiles();
    for (int u = 0; u < kReadUnits; ++u) {
        ibuffl[u] = 0;
        icharno[u] = -1;
        yyline[u] = 0;
    }
    nextch2 = -2;
    yyeof = 0;
    printdirect = 1;
    optquiet = 0;
    echo = echo_setting;
    errorbreak = errorbreak_setting;
    prompt = "> ";
}

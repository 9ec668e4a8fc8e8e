// Number conversions the kernel link needs before the printers' own
// conversions are in the library.
#pragma once

#include <cmath>
#include <cstdint>

#include "dag.h"

// The int value of an integer DAG (0 when it does not fit).
inline std::int32_t link_int(const Word* d) {
    if (d == nullptr || (type_of(d) != INTPOS && type_of(d) != INTNEG)) return 0;
    std::int64_t v = 0;
    for (Word i = length_of(d); i > 1; --i) {
        v = v * 10000 + static_cast<std::int64_t>(d[i - 1] % 10000);
        if (v > INT32_MAX) return 0;
    }
    return static_cast<std::int32_t>(type_of(d) == INTNEG ? -v : v);
}

// The double of an integer, RATIONAL or FLOAT DAG.
inline double link_float(const Word* d) {
    if (d == nullptr) return 0.0;
    if (type_of(d) == INTPOS || type_of(d) == INTNEG) return link_int(d);
    if (length_of(d) < 3) return 0.0;
    if (type_of(d) == RATIONAL) {
        double den = link_int(fld(d, 2));
        return den == 0.0 ? 0.0 : link_int(fld(d, 1)) / den;
    }
    if (type_of(d) == FLOAT) return link_int(fld(d, 1)) * std::pow(10.0, link_int(fld(d, 2)));
    return 0.0;
}

// The DAG shapes the stream benchmarks time, each made of about `nodes` nodes
// in the "DAG" area.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dag.h"

// Wide sums: a sequence of SUMs of 100 distinct terms each.
inline DAG wide_sums(std::size_t nodes) {
    const std::size_t per = 100;
    const std::size_t sums = std::max<std::size_t>(1, nodes / (2 * per + 1));
    DAG seq = Newl2(static_cast<Word>(sums + 1), EXPSEQ);
    std::int32_t v = 0;
    for (std::size_t s = 0; s < sums; ++s) {
        DAG sum = Newl2(static_cast<Word>(2 * per + 1), SUM);
        for (std::size_t k = 0; k < per; ++k) {
            setfld(sum, static_cast<Word>(2 * k + 1), Newint(++v));
            setfld(sum, static_cast<Word>(2 * k + 2), Newint(v % 9 + 1));
        }
        setfld(seq, static_cast<Word>(s + 1), sum);
    }
    return seq;
}

// Deep nesting: x^2^2^...: each level a POWER whose exponent is one shared 2.
inline DAG deep_chain(std::size_t nodes) {
    DAG two = Newint(2);
    DAG d = naminstall("x");
    for (std::size_t i = 2; i < nodes; ++i) d = New3(POWER, d, two);
    return d;
}

// Heavy sharing: each product refers to the one before and to a random
// earlier one, so most items are back-references.
inline DAG shared_products(std::size_t nodes) {
    std::vector<DAG> made;
    made.reserve(nodes);
    made.push_back(naminstall("x"));
    made.push_back(naminstall("y"));
    std::uint32_t seed = 12345;
    while (made.size() < nodes) {
        seed = seed * 1103515245u + 12345u;
        DAG earlier = made[(seed >> 8) % made.size()];
        made.push_back(New3(PROD, made.back(), earlier));
    }
    return made.back();
}

// The shapes by name, in the order the benchmarks report them.
struct DagShape {
    const char* name;
    DAG (*make)(std::size_t);
};
inline constexpr DagShape dag_shapes[] = {
    {"wide", wide_sums}, {"deep", deep_chain}, {"shared", shared_products}};

// Random DAGs for the word stream's tests: every kind of node the stream
// writes differently, shared at random.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dag.h"

struct Random {
    std::uint32_t s;
    std::uint32_t next() {
        s = s * 1103515245u + 12345u;
        return s >> 8;
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// A DAG of about n nodes: each new node takes its items from the nodes made
// before it, most often the last few, so that the DAG is deep as well as
// shared.  Names get values (some of them names, some leading back to the
// name), and runs of one-word nodes lie side by side in the arena.  Without
// `tables`, the nodes with raw zeros are all HASH chains (a HASHTAB of such
// fields is no table a reader accepts).
inline DAG random_dag(Random& r, std::size_t n, bool tables = true) {
    std::vector<DAG> made;
    auto pick = [&]() -> Word {
        if (made.empty() || r.below(16) == 0) return dagref(Newint(static_cast<std::int32_t>(r.below(1000))));
        const std::size_t k = r.below(4) == 0 ? r.below(static_cast<std::uint32_t>(made.size()))
                                              : made.size() - 1 - r.below(std::min<std::uint32_t>(3, made.size()));
        return dagref(made[k]);
    };
    while (made.size() < n) {
        DAG d = nullptr;
        switch (r.below(13)) {
            case 0: {  // an integer of many digits (a long run of raw words)
                const Word len = 2 + r.below(30);
                d = Newl2(len, r.below(2) ? INTPOS : INTNEG);
                for (Word k = 1; k < len; ++k) d[k] = r.next();
                break;
            }
            case 1: {
                d = naminstall(("n" + std::to_string(made.size())).c_str());
                if (r.below(3) != 0) d[1] = (r.below(5) == 0 ? dagref(d) : pick()) | (r.below(2) ? 2 : 0);
                break;
            }
            case 2:  // one-word nodes side by side
                for (int k = 0; k < 3; ++k) made.push_back(Newl2(1, EXPSEQ));
                d = Newl2(1, r.below(2) ? EXPSEQ : SUM);
                break;
            case 3: {  // [1], then coefficients (items) and exponents (raw words)
                const Word len = 2 + 2 * r.below(4);
                d = Newl2(len, SERIES);
                for (Word k = 1; k < len; ++k) d[k] = k >= 3 && (k & 1) ? r.next() : pick();
                break;
            }
            case 4: {  // empty fields are raw zeros
                const Word len = 2 + r.below(8);
                d = Newl2(len, tables && r.below(2) ? HASHTAB : HASH);
                for (Word k = 1; k < len; ++k) d[k] = r.below(3) ? 0 : pick();
                break;
            }
            case 5: {
                const Word len = 1 + 2 * r.below(60);
                d = Newl2(len, SUM);
                for (Word k = 1; k < len; ++k) d[k] = pick();
                break;
            }
            case 6: {  // a sum of integers, most of them new, of one or two digit words and either sign;
                       // some of them shared by what follows
                const Word len = 5 + 2 * r.below(100);
                d = Newl2(len, SUM);
                for (Word k = 1; k < len; ++k) {
                    if (r.below(8) == 0) {
                        d[k] = pick();
                        continue;
                    }
                    const auto v = static_cast<std::int32_t>(r.below(3) == 0 ? r.below(100000000) : r.below(10000));
                    DAG i = Newint(r.below(2) ? -v : v);
                    if (r.below(16) == 0) made.push_back(i);  // to be shared later
                    d[k] = dagref(i);
                }
                break;
            }
            default:
                d = New3(r.below(2) ? POWER : PROD, Fld(dagptr(pick())), Fld(dagptr(pick())));
                break;
        }
        made.push_back(d);
    }
    // A name whose value is the whole DAG, for the top flag.
    DAG top = naminstall("top");
    top[1] = dagref(made.back());
    return top;
}

// Entering a pair in a table's bucket chains, shared by the expression
// store and the DAG text reader, which take the chains' storage from
// different places.
#pragma once

#include <cstring>

#include "dag.h"
#include "errors.h"

// Enters (key, value) in its bucket's chain, taking a new or a longer chain
// from alloc(n words); the address of the pair.  The used pairs are a prefix
// of a chain, and its last pair always stays 0.
template <class Alloc>
Word* hash_insert_pair(Word key, Word value, DAG table, Alloc alloc) {
    Word tlen = length_of(table);
    Word b = hash_bucket(key, tlen);
    DAG chain = fld(table, b);
    if (chain == nullptr) {
        chain = alloc(7);
        chain[0] = HASH + 7 + genpat;
        chain[1] = key;
        chain[2] = value;
        setfld(table, b, chain);
        return chain + 1;
    }
    Word len = length_of(chain);
    if (chain[len - 4] != 0) {
        Word grow = (len / 10) * 2 + 10;
        DAG bigger = alloc(len + grow);
        std::memcpy(bigger, chain, len * sizeof(Word));
        bigger[0] = (chain[0] & ~LENGTHMASK) | (len + grow);
        chain = bigger;
        len += grow;
        setfld(table, b, chain);
    }
    const bool replace = tlen - 2 == 127 || tlen - 2 == 255;
    Word k = 1;
    if (replace) {
        while (k + 1 < len && chain[k] != key && chain[k] != 0) k += 2;
    } else {
        // The used pairs are a prefix of the chain: find its end by halving.
        Word lo = 0, hi = (len - 1) / 2;  // pair indices; pair hi is free
        while (lo < hi) {
            Word mid = (lo + hi) / 2;
            if (chain[2 * mid + 1] != 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        k = 2 * lo + 1;
    }
    if (k + 1 >= len) notimpl("hashinsert");  // unreachable: the last pair is always free
    chain[k] = key;
    chain[k + 1] = value;
    return chain + k;
}

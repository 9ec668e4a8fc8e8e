/*
 * Rebuilds an expression tree from the leaves up. kernel_form folds negative literals and hands
 * the tree to shape, which reshapes the fields of a node before the node itself and then passes
 * them to product, sum or series according to its type. Nodes with no special form are copied with
 * their new fields. The reshaper writes only to nodes it has made, so the tree it is given stays
 * intact.
 */
#include "kernelform.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "format.h"
#include "statement.h"

namespace {

// Subtrees nested deeper than this are kept as they are, which bounds the recursion in shape.
constexpr int kMaxDepth = 3000;

bool isNumber(const Word* d) {
    return has_type(d, INTPOS) || has_type(d, INTNEG) || has_type(d, RATIONAL) || has_type(d, FLOAT);
}
bool isInt(const Word* d, int v) {
    // Length 2 is the header and one magnitude word; the sign is in the type, so -1 is an INTNEG
    // holding 1.
    if (d == nullptr || length_of(d) != 2) return false;
    return v >= 0 ? type_of(d) == INTPOS && d[1] == static_cast<Word>(v)
                  : type_of(d) == INTNEG && d[1] == static_cast<Word>(-v);
}

// -n for an integer, a rational or a float; null for anything else.
DAG negated(const Word* n) {
    auto flip = [](const Word* i) {
        DAG r = Newl2(length_of(i), type_of(i) == INTPOS ? INTNEG : INTPOS);
        for (Word k = 1; k < length_of(i); ++k) r[k] = i[k];
        return r;
    };
    if (has_type(n, INTPOS) || has_type(n, INTNEG)) return flip(n);
    // The sign sits in the first field alone: FLOAT(15, -1), which is 1.5, becomes FLOAT(-15, -1).
    if ((has_type(n, RATIONAL) || has_type(n, FLOAT)) && length_of(n) == 3)
        return New3(type_of(n), flip(fld(n, 1)), fld(n, 2));
    return nullptr;
}

DAG fromPairs(Word type, const std::vector<const Word*>& f) {
    DAG d = Newl2(static_cast<Word>(f.size() + 1), type);
    for (std::size_t i = 0; i < f.size(); ++i) setfld(d, static_cast<Word>(i + 1), f[i]);
    return d;
}

// shape follows every field of these types as a DAG pointer, so a type that stores raw words, as
// SERIES does, must stay out.
bool hasDagFields(const Word* d) {
    switch (type_of(d)) {
    case EXPSEQ: case LIST: case SET: case FUNCTION: case RANGE: case EQUATION: case INEQUAT:
    case LESSEQ: case LESSTHAN: case AND: case OR: case NOT: case SUM: case PROD: case POWER:
    case CATENATE: case TABLEREF: case UNEVAL: case ASSIGN:
        return true;
    default:
        return false;
    }
}

struct Reshaper {
    // Keyed by node address: a shared subtree is reshaped once and stays shared in the result.
    std::unordered_map<const Word*, DAG> done;

    DAG shape(DAG d, int depth) {
        if (d == nullptr || depth > kMaxDepth || !hasDagFields(d)) return d;
        if (auto it = done.find(d); it != done.end()) return it->second;
        std::vector<const Word*> f;
        for (Word i = 1; i < length_of(d); ++i) f.push_back(shape(fld(d, i), depth + 1));
        DAG r = nullptr;
        // f holds fields already reshaped, so an exponent given as PROD(2, 1, 3, -1) is
        // RATIONAL(2, 3) by now, and x to that power becomes PROD(x, 2/3). A product or sum with
        // an odd number of fields is not in pairs and is only copied.
        if (type_of(d) == PROD && f.size() % 2 == 0) r = product(f);
        else if (type_of(d) == SUM && f.size() % 2 == 0) r = sum(f);
        else if (type_of(d) == FUNCTION) r = series(f);
        else if (type_of(d) == POWER && f.size() == 2 && isNumber(f[1])) r = fromPairs(PROD, f);
        if (r == nullptr) r = fromPairs(type_of(d), f);
        done[d] = r;
        return r;
    }

    // A nested product with exponent 1 or -1 is
    // spliced in (exponents negated for -1).
    DAG product(const std::vector<const Word*>& f) {
        std::vector<const Word*> out;
        for (std::size_t i = 0; i + 1 < f.size(); i += 2) {
            const Word* b = f[i];
            const Word* e = f[i + 1];
            // For example, PROD(y, 1, PROD(x, 2), -1) becomes (y, 1, x, -2).
            if (has_type(b, PROD) && (isInt(e, 1) || isInt(e, -1))) {
                for (Word k = 1; k + 1 < length_of(b); k += 2) {
                    const Word* x = fld(b, k + 1);
                    if (isInt(e, -1)) x = negated(x) != nullptr ? negated(x) : x;
                    out.push_back(fld(b, k));
                    out.push_back(x);
                }
            } else {
                out.push_back(b);
                out.push_back(e);
            }
        }
        // A quotient of two integers is a rational number.
        auto isInteger = [](const Word* x) { return has_type(x, INTPOS) || has_type(x, INTNEG); };
        if (out.size() == 4 && isInteger(out[0]) && isInt(out[1], 1) && isInteger(out[2]) && isInt(out[3], -1))
            return New3(RATIONAL, out[0], out[2]);
        return fromPairs(PROD, out);
    }

    // The integer factors of a product term (one over exponent 1, one
    // under exponent -1) become the term's coefficient, as the kernel keeps
    // them: (PROD(2, 1, 3, -1, x, 1), -1) -> (x, -2/3).
    DAG sum(const std::vector<const Word*>& f) {
        auto isInteger = [](const Word* x) { return (has_type(x, INTPOS) || has_type(x, INTNEG)) && length_of(x) == 2; };
        std::vector<const Word*> out;
        for (std::size_t i = 0; i + 1 < f.size(); i += 2) {
            const Word* t = f[i];
            const Word* c = f[i + 1];
            const bool unit = isInt(c, 1) || isInt(c, -1);
            const Word* num = nullptr;
            const Word* den = nullptr;
            std::vector<const Word*> rest;
            if (unit && has_type(t, PROD)) {
                for (Word k = 1; k + 1 < length_of(t); k += 2) {
                    const Word* x = fld(t, k);
                    const Word* e = fld(t, k + 1);
                    // Only the first integer of each sort is taken: PROD(2, 1, 3, 1, x, 1) gives
                    // num 2 and leaves (3, 1, x, 1) in rest.
                    if (num == nullptr && isInteger(x) && isInt(e, 1)) {
                        num = x;
                    } else if (den == nullptr && isInteger(x) && isInt(e, -1)) {
                        den = x;
                    } else {
                        rest.push_back(x);
                        rest.push_back(e);
                    }
                }
            }
            // A product of nothing but these integers has no factor left to carry the coefficient,
            // so it stays a term.
            if ((num != nullptr || den != nullptr) && !rest.empty()) {
                const Word* n = num != nullptr ? num : Newint(1);
                if (den != nullptr) n = New3(RATIONAL, n, den);
                out.push_back(rest.size() == 2 && isInt(rest[1], 1) ? rest[0] : fromPairs(PROD, rest));
                out.push_back(isInt(c, -1) ? negated(n) : n);
            } else if (unit && has_type(t, SUM) && length_of(t) == 3 && isNumber(fld(t, 2))) {
                // An inner sum of one pair is unwrapped: (SUM(x, 3), -1) becomes (x, -3).
                out.push_back(fld(t, 1));
                out.push_back(isInt(c, -1) ? negated(fld(t, 2)) : fld(t, 2));
            } else {
                out.push_back(t);
                out.push_back(c);
            }
        }
        // The negative of a number is the negative number.
        if (out.size() == 2 && isInt(out[1], -1) && negated(out[0]) != nullptr) return negated(out[0]);
        return fromPairs(SUM, out);
    }

    // SERIES(v, c0, e0, ...) with integer exponents -> a series node.
    DAG series(const std::vector<const Word*>& f) {
        if (f.size() != 2 || !spelled(f[0], "SERIES") || !has_type(f[1], EXPSEQ)) return nullptr;
        const Word* a = f[1];
        const Word n = length_of(a) - 1;
        // One variable plus pairs makes an odd count; null tells shape to copy the call as an
        // ordinary function.
        if (n < 1 || n % 2 == 0) return nullptr;
        DAG s = Newl2(n + 1, SERIES);
        setfld(s, 1, fld(a, 1));
        for (Word k = 2; k <= n; k += 2) {
            const Word* e = fld(a, k + 1);
            if (!(has_type(e, INTPOS) || has_type(e, INTNEG)) || length_of(e) != 2) return nullptr;
            const auto v = static_cast<std::int32_t>(e[1]);
            setfld(s, k, fld(a, k));
            // The exponent is stored as a signed raw word, not as a node: an INTNEG holding 2
            // becomes the word for -2.
            s[k + 1] = static_cast<Word>(type_of(e) == INTNEG ? -v : v);
        }
        return s;
    }
};

}  // namespace

DAG kernel_form(DAG statement) {
    Reshaper r;
    // Folding comes first because isInt and isNumber recognise a negative integer only as an
    // INTNEG node. A new Reshaper for each call keeps node addresses of earlier statements out of
    // the cache.
    return r.shape(fold_negative_literals(statement), 0);
}

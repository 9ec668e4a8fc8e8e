/*
 * Converts integer, rational and float nodes to text, int or double. An integer keeps its sign in
 * the node type and its magnitude in base-10000 words, least significant first from index 1. A
 * float is a pair of such integers, mantissa and power of ten, so the float conversions run the
 * integer ones on each part. Text results are allocated in stringarea. Numbers too large to
 * convert print a message and yield 0, so the returned value alone does not tell failure from
 * zero.
 */
#include "numconv.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "output.h"

namespace {

// A copy of text in the "string" area.
char* string_copy(const char* text, std::size_t n) {
    // Rounding down and adding one word leaves room for the terminator: 8 characters take 3
    // four-byte words.
    auto* s = reinterpret_cast<char*>(WordAlloc(&stringarea, n / 4 + 1));
    std::memcpy(s, text, n);
    s[n] = '\0';
    return s;
}

char* string_copy(const std::string& text) { return string_copy(text.data(), text.size()); }

bool negative_int(const Word* d) { return type_of(d) == INTNEG; }

// Digits of an integer's magnitude; digit words are printed as they stand, so
// a malformed word above 9999 still gives bounded text.
std::string int_digits(const Word* d) {
    if (!is_integer_node(d)) return "0";
    Word len = length_of(d);
    char buf[16];
    std::string s;
    s.reserve(4 * len);
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(d[len - 1]));
    s += buf;
    // Lower words are padded to four digits, the top one is not: words 34, 12 print as "120034".
    for (Word i = len - 1; i-- > 1;) {
        std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(d[i]));
        s += buf;
    }
    return s;
}

constexpr double kHuge = 9.9999999e307;

// Sum of the digit words; false after printing the message when the scale
// grows too large for a double.
bool int_to_double(const Word* d, double* out) {
    double sum = 0.0, scale = 1.0;
    for (Word i = 1; i < length_of(d); ++i) {
        sum += static_cast<double>(d[i]) * scale;
        scale *= 10000.0;
        // Tested after every word, the last included, so 75 digit words pass and the 76th, which
        // brings scale to 1e304, fails.
        if (scale >= kHuge / 10000.0) {
            Printf1("Orvek integer too large to convert to double");
            return false;
        }
    }
    *out = negative_int(d) ? -sum : sum;
    return true;
}

// Multiplies u by factor while e allows steps of size step; false when u
// would leave the range of doubles.
bool scale_up(double* u, std::int64_t* e, std::int64_t step, double factor) {
    while (*e >= step) {
        // Dividing the limit instead of multiplying u keeps the test itself from overflowing.
        if (*u >= kHuge / factor) return false;
        *u *= factor;
        *e -= step;
    }
    return true;
}

}  // namespace

bool is_integer_node(const Word* d) {
    return d != nullptr && (type_of(d) == INTPOS || type_of(d) == INTNEG) && length_of(d) >= 2;
}

bool is_int_value(const Word* d, std::int32_t v) {
    if (!is_integer_node(d) || length_of(d) != 2) return false;
    // Widening before the negation keeps the most negative int32 from overflowing.
    if (v < 0) return type_of(d) == INTNEG && d[1] == static_cast<Word>(-static_cast<std::int64_t>(v));
    return type_of(d) == INTPOS && d[1] == static_cast<Word>(v);
}

char* NyraIntToStr(const Word* d, int withsign) {
    std::string s;
    if (withsign && d != nullptr && negative_int(d)) s = "-";
    s += int_digits(d);
    return string_copy(s);
}

char* NyraFloatToStr(const Word* d, int withsign) {
    if (d == nullptr || type_of(d) != FLOAT || length_of(d) < 3) {
        return d != nullptr && is_integer_node(d) ? NyraIntToStr(d, withsign) : string_copy("0", 1);
    }
    const Word* u = fld(d, 1);
    const Word* e = fld(d, 2);
    if (!is_integer_node(u) || !is_integer_node(e)) return string_copy("0", 1);
    // Only a one-word exponent can be read from e[1] below; longer ones are printed symbolically.
    if (length_of(e) > 2) {
        return string_copy(std::string("Float(") + NyraIntToStr(u, 1) + "," + NyraIntToStr(e, 1) +
                           ")");
    }
    std::string digits = int_digits(u);
    const auto D = static_cast<std::int64_t>(digits.size());
    // p is where the decimal point falls, counted from the first digit: mantissa 314 with exponent
    // -2 gives p = 1 and "3.14 ", trailing space included.
    const std::int64_t p = (negative_int(e) ? -1 : 1) * static_cast<std::int64_t>(e[1]) + D;
    std::string s = withsign && negative_int(u) ? "-" : "";
    if (0 <= p && p <= D && p <= 7 && D <= 308) {
        s += digits.substr(0, static_cast<std::size_t>(p));
        s += ".";
        s += digits.substr(static_cast<std::size_t>(p));
        s += " ";
    } else if (p < 0) {
        // The digits become a fraction scaled by p: 5 with exponent -3 gives ".5*10^(-2)", and 12
        // with exponent 3 gives ".12*10^5".
        s += "." + digits + "*10^(" + std::to_string(p) + ")";
    } else if (p == 0) {
        // Reached only with more than 308 digits, since shorter mantissas with p == 0 took the
        // first branch.
        s += "." + digits;
    } else {
        s += "." + digits + "*10^" + std::to_string(p);
    }
    return string_copy(s);
}

char* IntToString(const char* format, int value) {
    char scratch[20];
    scratch[0] = '\0';
    std::snprintf(scratch, sizeof scratch, format, value);
    // The length is measured in scratch because snprintf returns the untruncated length, which can
    // exceed the 19 characters kept.
    return string_copy(scratch, std::strlen(scratch));
}

std::int32_t NyraIntToInt(const Word* d) {
    if (!is_integer_node(d)) return 0;
    Word len = length_of(d);
    std::int64_t v = d[len - 1];
    for (Word i = len - 1; i-- > 1;) {
        // Checked before multiplying: 214747 followed by 9999 gives 2147479999, still within int.
        if (v > 214747) {
            Printf1("Orvek integer too large to convert to int");
            return 0;
        }
        v = v * 10000 + d[i];
    }
    // Only digit words above 9999, which no well-formed integer has, get here
    // with a value beyond the int range.
    if (v > 2147483647) {
        Printf1("Orvek integer too large to convert to int");
        return 0;
    }
    return static_cast<std::int32_t>(negative_int(d) ? -v : v);
}

std::int32_t value(const Word* i) { return NyraIntToInt(i); }

double NyraFloatToFloat(const Word* d) {
    if (d == nullptr) {
        Printf1("Unexpected input for conversion. Using 0.0");
        return 0.0;
    }
    Word t = type_of(d);
    if (t == INTPOS || t == INTNEG) {
        double r = 0.0;
        return is_integer_node(d) && int_to_double(d, &r) ? r : 0.0;
    }
    if (t == RATIONAL && length_of(d) >= 3 && is_integer_node(fld(d, 1)) &&
        is_integer_node(fld(d, 2))) {
        return NyraFloatToFloat(fld(d, 1)) / NyraFloatToFloat(fld(d, 2));
    }
    if (t == FLOAT && length_of(d) >= 3 && is_integer_node(fld(d, 1)) &&
        is_integer_node(fld(d, 2))) {
        double u = NyraFloatToFloat(fld(d, 1));
        // Zero must leave here, before a negative exponent would take its reciprocal.
        if (u == 0.0) return 0.0;
        const bool negmant = u < 0;
        if (negmant) u = -u;
        std::int64_t e = NyraIntToInt(fld(d, 2));
        const bool negexp = e < 0;
        if (negexp) {
            // A negative exponent scales the reciprocal up and inverts it back, so one range check
            // serves both directions: 25 with exponent -1 goes 0.04, 0.4, 2.5.
            u = 1.0 / u;
            e = -e;
        }
        // Steps of 16, 4 and 1 keep the multiplications few: exponent 23 takes one, one and three.
        if (!scale_up(&u, &e, 16, 1e16) || !scale_up(&u, &e, 4, 1e4) ||
            !scale_up(&u, &e, 1, 10.0)) {
            Printf1("Over or underflow in conversion to double");
            return 0.0;
        }
        if (negexp) u = 1.0 / u;
        return negmant ? -u : u;
    }
    Printf1("Unexpected input for conversion. Using 0.0");
    return 0.0;
}

int IsNonNegative(const Word* d) {
    if (d == nullptr) return 1;
    switch (type_of(d)) {
    case INTNEG:
        return 0;
    case RATIONAL:
    case FLOAT: {
        // The first operand alone decides the sign, so a rational's denominator is not consulted.
        const Word* top = length_of(d) > 1 ? fld(d, 1) : nullptr;
        return top != nullptr && type_of(top) == INTPOS;
    }
    default:
        return 1;
    }
}

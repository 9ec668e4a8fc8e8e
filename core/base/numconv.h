// Conversions between integer and float DAGs and native ints, doubles and
// text.
//
// Texts are taken from the "string" area and live until it is rolled back.
// A conversion that cannot be done prints its message into the current
// output (without a line end) and gives 0 or 0.0; the caller goes on with
// that value.
#pragma once

#include <cstdint>

#include "dag.h"

// Decimal text of an integer DAG: the top base-10000 word without leading
// zeros, then four digits for every lower word; a leading "-" when withsign is
// non-zero and the integer is negative.
char* NyraIntToStr(const Word* d, int withsign);

// Text of a FLOAT (the integer 0 gives "0"): "1.25 " (a trailing blank) while
// the point lies within the first seven digits, else ".125*10^(-8)",
// ".125*10^9", or "Float(m,e)" for an exponent of more than one digit word.
char* NyraFloatToStr(const Word* d, int withsign);

// One int formatted with the caller's own printf format (such as "%d").
char* IntToString(const char* format, int value);

// The int value of an integer DAG; magnitudes up to 2147479999 convert,
// larger ones print "Orvek integer too large to convert to int" and give 0.
std::int32_t NyraIntToInt(const Word* d);

// The double of an integer, RATIONAL or FLOAT DAG.
double NyraFloatToFloat(const Word* d);

// Whether a number is not below zero: 0 for INTNEG and for a RATIONAL or
// FLOAT whose numerator or mantissa is not INTPOS, 1 for anything else
// (an empty field included).
int IsNonNegative(const Word* d);

// True when d is an integer node with at least one digit word.
bool is_integer_node(const Word* d);

// True when d is the integer v (compared by value: kernel DAGs are not shared
// with the permanent constants).
bool is_int_value(const Word* d, std::int32_t v);

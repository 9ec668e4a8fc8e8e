// Statements reshaped as the kernel sends results back, so that the box
// dump shows what the worksheet typesets: products and numeric powers as
// (factor, exponent) pairs, sums as (term, coefficient) pairs, and
// SERIES(v, c0, e0, c1, e1, ...) calls as series nodes.
#pragma once

#include "dag.h"

DAG kernel_form(DAG statement);

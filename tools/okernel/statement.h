// The DAG of one statement for okernel's `send` action.
#pragma once

#include <string>

#include "dag.h"

// The statement text parsed with the project's own statement parser; null,
// with the reason in *error, when it cannot be made.
DAG okernel_statement(const std::string& text, std::string* error);

// The statement as the kernel would send it back: a minus sign in front of a
// numeric literal (the parser's SUM of one term with coefficient -1) becomes
// the negative number itself (INTNEG, a RATIONAL with a negative numerator,
// a FLOAT with a negative mantissa).  Shared nodes are folded once.
DAG fold_negative_literals(DAG statement);

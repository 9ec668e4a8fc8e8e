// The DAG of one statement for okernel's `send` action.
#pragma once

#include <string>

#include "dag.h"

// The statement text parsed with the project's own statement parser; null,
// with the reason in *error, when it cannot be made.
DAG okernel_statement(const std::string& text, std::string* error);

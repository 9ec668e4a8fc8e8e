#include "statement.h"

DAG okernel_statement(const std::string&, std::string* error) {
    *error = "no statement parser in this build";
    return nullptr;
}

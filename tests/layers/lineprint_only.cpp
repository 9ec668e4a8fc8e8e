// Prints one DAG from standard input (word stream) on standard output with
// the one-line printer: a program of the base and print layers alone.
#include <cstdio>

#include "errors.h"
#include "lineprint.h"
#include "output.h"
#include "printsettings.h"
#include "read_dag.h"

int main() {
    textoutput.write = [](void*, const char* text, std::size_t length) { std::fwrite(text, 1, length, stdout); };
    textoutput.flush = [](void*) { std::fflush(stdout); };
    scrwidth = 20;
    try {
        lineprint(read_dag_from_stdin(), 0);
        mendline();
    } catch (const UserError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

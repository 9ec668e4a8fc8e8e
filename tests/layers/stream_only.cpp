// Copies one DAG from standard input to standard output through the word
// stream: a program of the base layer alone.
#include <cstdio>

#include "errors.h"
#include "read_dag.h"

int main() {
    try {
        DAG d = read_dag_from_stdin();
        static Word out[kBufferWords];
        openwrite(1, out);
        putwritedesc = 1;
        emptyputtab();
        displac = kFirstPosition;
        put(d, 1);
        flushwrite(1);
    } catch (const UserError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Reads one DAG in the word stream from standard input: the shared start of
// the two link-check programs.
#pragma once

#include "area.h"
#include "dag.h"
#include "stream.h"

inline DAG read_dag_from_stdin() {
    static Word in[kBufferWords];
    init_interface_areas();
    emptyputtab();
    resettables();
    make_constants();
    openread(0, in);
    getreaddesc = 0;
    emptyputtab();
    displac = kFirstPosition - 1;
    Word header = 0;
    if (Mgetws(&header, 1) != 1) userror("no DAG on standard input");
    return get(header);
}

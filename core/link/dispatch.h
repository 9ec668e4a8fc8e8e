// The request dispatcher: serves one kernel request and gives its reply.
#pragma once

#include <cstdio>

#include "dag.h"
#include "lexer.h"
#include "settings.h"

// When set, the logo trace event shows nothing (never set in the program).
extern int optTest;

// Files open for readline: slots 0 .. RLnum - 1.
constexpr int kReadlineFiles = 7;
constexpr int kReadlineLine = 1024;
extern int RLnum;
extern char RLfilename[kReadlineFiles][kReadlineLine];
extern std::FILE* RLfdescr[kReadlineFiles];

// Serves one request; the reply, or nullptr for the empty sequence.
DAG nyra(DAG request);

// The help text of a TEXT request: an EXPSEQ of NAMEs, one per line.
void printhelp(DAG lines);
// One trace event (a DEBUGREQ node).
void nyradebug(DAG event);
// A kernel type-error message.
void typerror(DAG message);
// The read and save statements.
DAG nyraread(DAG statement);
void nyrasave(DAG statement);

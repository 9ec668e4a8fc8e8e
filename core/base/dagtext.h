// The DAG text form: a printable, whitespace-insensitive encoding of one
// expression, kept inside worksheet files.  A node met again within one
// expression is written once and then referred to by its position.
//
// The writer sends its bytes through dagtextstream.put_text; the reader takes
// them from dagtextstream.get_byte and gives back one with dagtextstream.unget_byte.
#pragma once

#include <cstdio>

#include "area.h"
#include "dag.h"

// The worksheet file's text stream, filled by the program that reads and
// writes worksheet files.  The defaults write nothing and read an empty text.
struct DagTextStream {
    void (*put_text)(const char* text) = [](const char*) {};
    int (*get_byte)() = [] { return -1; };  // -1 at the end of the text
    void (*unget_byte)(int byte) = [](int) {};
};
extern DagTextStream dagtextstream;

// Writes one expression; returns the position counter after writing.  The
// file is the worksheet file the text stream writes to.
long WriteDAG(const Word* dag, std::FILE* file);

// What ReadDAG gives for text that is not a well-formed expression: an
// address that is never a node.
extern DAG const READDAG_FAILED;

// Reads one expression, every node allocated in `area`.  nullptr for the
// text "\", READDAG_FAILED when the text is malformed, ends early, nests
// deeper than kDagTextMaxDepth or the area runs out.
DAG ReadDAG(std::FILE* file, Area* area);

// Deepest nesting of nodes that ReadDAG accepts: above any chain the writer
// makes of what the word stream carries, while a hostile text still costs
// the reader a bounded stack (each level takes at least two bytes of text
// and a few dozen bytes of the reader's memory).
constexpr int kDagTextMaxDepth = 1 << 22;

// Reads a hexadecimal number (digits and upper-case A-F) and pushes the
// first other character back.  -1 when there is no digit or the number has
// more than 8 digits (every number of the form fits in 32 bits).
long ReadHexNumber();

// The names that a procedure body assigns (through :=, as a loop variable or
// as the variable of a seq call) appended to acc, each once and in the order
// first met, except the elements of excluded and params and the
// environment names.  Nested procedures are not entered.  The result is a
// new EXPSEQ in the "DAG" area.
DAG DetermLocals(const Word* node, const Word* acc, const Word* excluded, const Word* params);

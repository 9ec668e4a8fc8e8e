// The one-line printer: a DAG as text of the kernel's language on one logical
// line, wrapped at the screen width with "\" in the last column of a cut line.
//
// Every piece of text goes through prpart (or printint for digits), which
// keeps the output column in lline; all output leaves through iprintf and
// iflush.  Precedence levels: an operand printed in a context whose level is
// above the operand's own typelevel is put in parentheses; 0 means no
// parentheses, -1 is the operand of a catenation, 100 always parenthesises.
#pragma once

#include <cstdint>

#include "dag.h"
#include "output.h"

// The current output column; 0 at start and after mendline.
extern int lline;

// While set (initially 1), prpart and printint wrap long lines.  Cleared
// while a printf request is served.
extern int BreakLongLines;

// The quoting flag and procedure context: 0 = names printed bare and LOCAL /
// PARAM references by number; 1 = names back-quoted where needed; otherwise
// the reference (dagref) of the PROC being printed, whose local and parameter
// names replace the references (names back-quoted where needed too).
extern Word procprint;

// Pending remember tables: an EXPSEQ of (name, remember table) pairs queued
// by assignments of procedures, or nullptr; printed after the outermost
// procedure ends.
extern DAG remqueue;

// How many PROC nodes are being printed inside one another.
extern int procnest;

// Prints d in a context of the given level (external callers pass 0).
void lineprint(const Word* d, int level);

// Prints the fields of d at level 0, separated by sep.
void prlist(const Word* d, const char* sep);

// "(" d ")".
void prinpar(const Word* d);

// Appends text to the output line, wrapping at the screen width.
void prpart(const char* text);

// Prints a name's characters, back-quoted and escaped when quote is non-zero
// and the name needs it.
void prquotes(const char* text, Word quote);

// Whether a name must be back-quoted.
int NeedsQuotes(const char* text);

// The digits of an integer's magnitude with a point `decimals` digits from
// the right (-1: no point), wrapping long numbers.
void printint(const Word* n, int decimals);

// One further factor of a product: pair[0] the base, pair[1] the exponent.
void printprod(const Word* pair);

// Whether a term prints with its own leading minus.
int prtneg(const Word* d, int level);

// The precedence level of a DAG type (type bits as type_of gives them).
int typelevel(Word type);

// Ends the line: "\n", iflush, lline := 0.
void mendline();


// The entries of a procedure's remember table: for each, ";", a line end and
// name(arguments):=value.  table is a TABLE whose entries are the remember
// table.  With `more` 0 the first entry has no ";" before it (the caller
// has not printed anything the ";" would end).
void print_rem_table(const Word* name, const Word* table, int more = 1);

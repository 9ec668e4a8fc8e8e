// The statement lexer and its line input.
//
// yylex turns the characters of the current read unit into the parser's
// tokens.  Characters come a line at a time into the unit's line buffer
// (textio.h): newch2 prompts, echoes, counts lines, drops comment lines and
// rewrites help lines; newch adds the backslash escapes.
#pragma once

#include <cstdint>

#include "dag.h"

// The next token for the parser; its value is in yylval.
int yylex();
// The statement the parser produced last (cleared at every parse request).
extern DAG parsestat;
// Parses one statement into parsestat: 0 when a statement, a STOP or the end
// of the input was produced, 1 when the parse was abandoned.
int yyparse();
// Runs the parser for one statement; intr_flag is cleared first.
DAG doparse();
// Reports a syntax error at the current position and skips the rest of the
// line, so that the next token is ";".
void yyerror(const char* message);

// Unwinds the request for a statement too large for the DAG store (a node
// longer than its header can say); the rest of the line is dropped.
[[noreturn]] void inputtoolarge();

// The current character advanced with escape processing; returns currch.
int newch();
// The next raw character of the current unit's line buffer, reading a new
// line when needed.
int newch2();
// Closes the current read file; the enclosing unit goes on where it was.
void closeinput();

// Whether a line just read is echoed (the echo setting, 0..4).
int shouldecho();
// The first character of text above 32 (0 when there is none).
int firstnonblank(const char* text);
// Rewrites a help line ("?topic", "??topic", "???topic") in place into a
// call of help, usage or example; line holds kLineBufferSize bytes.
void converthelp(char* line);
// The integer whose digits are those of a followed by the lenint digits of b.
DAG numcat(DAG a, DAG b);

extern int lenint;           // digits of the last integer token, leading zeros included
extern std::int64_t eexpon;  // exponent of the last number with an exponent part
extern int yyeof;            // the lexer returned the end-of-input token

// LaTeX output: the writer that keeps the file's lines near 65 columns, the
// escapes of text and of literal mathematics, and the walker that turns the
// broken lines of a typeset result into LaTeX math.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "dag.h"
#include "lcb.h"
#include "xppbox.h"

// Where the writer's bytes go: a file or, for tests, a string.  Either
// resets the column counter.
void tex_begin_file(std::FILE* f);
void tex_begin_string(std::string* out);
void tex_end();
int tex_column();

void tex_outbytes(const char* b, std::size_t n);
void tex_outstr(const char* text);
// One line of text (an input, comment or text-output line): non-printing
// bytes and the characters TeX treats specially become \char"XX.
void tex_outline(const char* t, std::size_t n);
// The same for a line set in the roman font (a comment): TeX's special
// characters and those the font holds other glyphs for are written as the
// commands that draw them.
void tex_outtextline(const char* t, std::size_t n);
// Text inside math mode with TeX's special characters escaped.
void tex_outmathliteral(const char* t, std::size_t n);
void tex_start_section(const char* name);
void tex_end_section(const char* name);

// The LaTeX command of a Symbol-font character, or null.
const char* tex_char_command(unsigned char code);

// Writes the lines of a laid-out, broken result as display math.
void tex_write_result(const XppResult* result);

// Typesets dag with the PostScript device at width (1/100 point) and
// writes it; false when it cannot be typeset.
bool latexFormat(DAG dag, int width);
// The debugging key of output regions: the result as the small document
// "test.tex" in the working directory.
void texRenderExpr(const XppResult* result);

// The last LaTeX file name (the setup dialog's default).
extern std::string TeXFileName;

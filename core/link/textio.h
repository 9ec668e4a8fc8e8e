// The interface's text input and output.
//
// Statement text comes from the input buffer (what the user entered in an
// input region, or text the worksheet placed there) or from a read file of
// the `read` statement; printed text goes to the worksheet, to a writeto
// file, or to the kernel as a text message.  These routines decide where.
#pragma once

#include <cstddef>
#include <cstdio>

#include <string>

#include "dag.h"
#include "errors.h"
#include "output.h"

// ------------------------------------------------------------ input buffer

constexpr std::size_t kMinInputBufferSize = 2048;

extern char* InputBuffer;             // InputBufferSize bytes
extern std::size_t InputBufferSize;   // always the size of InputBuffer
extern char* InputHead;               // next unread character
extern char* InputTail;               // end of the unread characters

// ------------------------------------------------------------- read units
// Unit 0 is typed input (the input buffer); units 1..6 are nested read files.

constexpr int kReadUnits = 7;
// The lexer's line buffer per unit: a line read takes at most 81 bytes, and
// the rest is room for the rewrite of a help line into a call of help.
constexpr int kLineBufferSize = 512;

extern int r_unit0;                    // the current unit, 0..6
extern std::FILE* r_unit[kReadUnits];  // entry 0 is always null
extern std::FILE* InputFile;           // file of the current unit, null for typed input

// Lexer state per unit; the lexer owns their use, Ropen resets them.
extern int ibuffl[kReadUnits];   // characters in the line buffer
extern int icharno[kReadUnits];  // position of the current character
extern int yyline[kReadUnits];   // complete lines read
extern char ibuff[kReadUnits][kLineBufferSize];

// The lexer's characters: the current one (a newline at start-up) and the raw
// look-ahead of the line buffer (-2 when a new line must be read).
extern int currch;
extern int nextch2;

// A character of input is 0..255; the end of the input is kEndOfInput, never
// a character value.
constexpr int kEndOfInput = -1;

// --------------------------------------------------------------- write unit

extern std::FILE* w_unit;  // the writeto/appendto file, null for the worksheet

// 1 while kernel output is printed (formatted output goes to the worksheet or
// the writeto file); 0 otherwise (it goes to the kernel as a text message).
extern int printdirect;

// -------------------------------------------------------------------- flags

extern bool AutoExecuteFlag;     // a whole worksheet is being executed
extern bool ParseComplete;       // the parser finished a statement
extern bool KernelInitComplete;  // set at the first prompt
extern bool DeadKernelFlag;      // the kernel has died (set by the worksheet)
extern bool NoNewRegion;         // the next prompt makes no new input region

// ------------------------------------------------------------------- input

void initfiles();
// Hands a statement text to the parser (Return in an input region, worksheet
// commands, help windows).  A non-zero flag: the next prompt makes no region.
void input_text_to_Orvek(const char* text, std::size_t length, int flag);
int icharwaiting();
// The next character of the current input, 0..255, or kEndOfInput at the end
// of a read file.  Waits for typed input in a nested event loop.
int Readch();
// One line of at most n - 1 characters (the newline kept) and a NUL; null at
// the end of a read file.
char* igets(char* buffer, int n);
int Ropen(const char* path);  // 1 on success, 0 when the file cannot be opened
void Rclose();
int Reading_tty();
int Writing_tty();

// ------------------------------------------------------------------ output

// The write unit.  Wopen opens path ("w" or "a") without waiting on a FIFO;
// 1 on success.  Wattach makes a stream the caller owns the write unit (a
// text save).  Wclose closes an opened unit (an attached one is only let go)
// and returns 0, or the errno of a failed close.  Wname is the unit's file.
int Wopen(const char* path, const char* mode);
void Wattach(std::FILE* stream, const char* path);
int Wclose();
const char* Wname();

// A write or flush of the write unit failed: the unit is let go (output then
// goes to the worksheet again) and this unwinds, once, with "could not write
// to FILE: REASON".
struct WriteUnitFailure : UserError {
    int err;
    WriteUnitFailure(const std::string& text, int e) : UserError(text), err(e) {}
};

// Formatted output (iprintf, iflush in output.h) goes to the writeto file or
// the worksheet while printdirect is set, else to the kernel as a text
// message; the link fills the output interface with this routing.
void install_text_routing();
// Always to the worksheet.
void iwrite(int length, const char* text);
void iflush();

// ------------------------------------------------------ prompt and parsing

void iprintprompt(const char* prompt);
void idoneparse();

// --------------------------------------------------- status, logo, version

// The kernel's status sequence: [2] memory in words, [3] time in seconds.
void showstatus(DAG status);
void printlogo(const char* text);
const char* nyraversion();

// The About box lines; printlogo fills the first three, the worksheet the rest.
constexpr int NLogoLines = 7;
extern const char* LogoLines[NLogoLines];

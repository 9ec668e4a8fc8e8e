// The DAG word stream: the binary encoding in which DAGs cross the kernel
// pipes and are written to .q files, and the buffered word I/O under it.
//
// The stream is a sequence of 32-bit big-endian words.  A node travels as its
// inline form (header with the flag bits cleared, then its fields by type) the
// first time it is met in a stream and as a back-reference word (the stream
// position of its header, counted from 10,000,000) every later time.
//
// Word order.  Mputws and Mgetws convert between host word values and the
// big-endian wire.  writewords and readwords move wire words unchanged: use
// them for text (a kernel text message), whose bytes travel in order.
//
// Errors.  Every failure unwinds through userror (UserError).  A write that
// fails because the reading end of a pipe has gone (EPIPE) throws BrokenPipe,
// a UserError with the same message, so that the kernel link can treat it as
// the kernel's death; SIGPIPE must be ignored for that (start-up's job).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dag.h"
#include "errors.h"

// ---------------------------------------------------------------- errors

// A write into a pipe whose reader has gone.  `fd` is the descriptor.
struct BrokenPipe : UserError {
    int fd;
    BrokenPipe(const char* text, int d) : UserError(text), fd(d) {}
};

// ---------------------------------------------------------------- encoding

constexpr Word kFirstPosition = 10000000;  // position of a stream's first word
constexpr Word kQMagic = 0x0435D261;       // first word of a .q file

// The back-reference table of the current stream: node -> position for the
// writer, position -> node for the reader.  emptyputtab() forgets everything;
// call it before every message in either direction and before a .q file.
void emptyputtab();

// Position of the next word (writer) or of the last word read (reader).  The
// writer sets it to kFirstPosition before the first word of a message; the
// reader sets it to kFirstPosition - 1 before reading the first header (the
// reader's table is indexed by the distance from kFirstPosition, so it must
// start there for every message).
extern Word displac;

extern int putnamevals;   // non-zero: every NAME's value is written (0 here)
extern int swapflag;      // non-zero: the peer writes little-endian words (0 here)
extern int putwritedesc;  // the descriptor put writes to
extern int getreaddesc;   // the descriptor get reads from
extern int readcanfail;   // set: allocread returns -1 instead of unwinding

// Writes node to putwritedesc.  When the node was already written in this
// stream and top is 0, writes nothing and returns its position (the caller
// writes it as a back-reference); otherwise writes the inline form and
// returns -1.  A NAME's value goes with it when top or putnamevals is set.
std::int64_t put(const Word* node, int top);

// Writes node as a sub-DAG item: inline form or back-reference.
void putconv(const Word* node);

// Writes n host words to putwritedesc (big-endian) and adds n to displac.
void Mputws(const Word* words, std::size_t n);

// Reads one item whose first word w the caller has just read with Mgetws: a
// back-reference gives the node recorded for it, a header a new node in the
// "DAG" area.  A malformed stream unwinds with a "bad DAG stream: ..." error.
DAG get(Word w);

// Adds n to displac, reads n words from getreaddesc into dst as host values
// and returns how many were read (fewer at the end of the stream).
std::size_t Mgetws(Word* dst, std::size_t n);

// w with its four bytes in reverse order.
Word swap(Word w);

// ---------------------------------------------------------------- buffered I/O

// Descriptors 0 .. kMaxDescriptors - 1 can be buffered; any other descriptor
// is refused with "file descriptor %d out of range".
constexpr int kMaxDescriptors = 20;
constexpr std::size_t kBufferWords = 1024;

void openwrite(int d, Word* buffer);   // buffer: kBufferWords words, empty
void writewords(int d, const Word* words, std::size_t n);
void flushwrite(int d);                // "could not flush file or pipe"
void closewrite(int d);                // flushes waiting words
void deallocwrite(int d);              // closes d and forgets its buffer

void openread(int d, Word* buffer);    // buffer: kBufferWords words, empty
std::size_t readwords(int d, Word* dst, std::size_t n);  // "unable to read file or pipe"
void closeread(int d);                 // forgets the buffered words
void deallocread(int d);               // closes d and forgets its buffer
int bufferempty(int d);                // 1 when every buffered word is consumed

// Open a file for the stream: "could not open %s for writing" / "... for
// reading" on failure (allocread returns -1 instead when readcanfail is set;
// readcanfail is cleared by every call).
int allocwrite(const char* path);
int allocread(const char* path);
int openarch(const char* path, int mode);  // -1: library archives are not opened here

// Empties the "DAG", "string", "box" and "symbol" areas and remakes the name
// table; called at every parse request.
void preparestorage();

// ---------------------------------------------------------------- .q files

// Saves the n names at names[0 .. n-1] (node references, as in an EXPSEQ's
// fields) with their values into the .q file path.  putwritedesc is restored
// afterwards.
void saveqfile(const char* path, const Word* names, std::size_t n);

// Copies the .q file path unchanged to descriptor d (the kernel's write pipe),
// after flushing any words waiting in d's buffer.
void readqfile(const char* path, int d);

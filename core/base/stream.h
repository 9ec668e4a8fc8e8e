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
// Errors.  Every failure unwinds through userror (UserError).  A read or
// write that fails throws IOFailure, a UserError with the descriptor and the
// errno; one that fails because the reading end of a pipe has gone (EPIPE)
// throws BrokenPipe, so that the kernel link can treat it as the kernel's
// death; SIGPIPE must be ignored for that (start-up's job).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "dag.h"
#include "errors.h"

// ---------------------------------------------------------------- errors

// A read or write that failed: `fd` is the descriptor, `err` the errno.
struct IOFailure : UserError {
    int fd;
    int err;
    IOFailure(const char* text, int d, int e) : UserError(text), fd(d), err(e) {}
};

// A write into a pipe whose reader has gone.
struct BrokenPipe : IOFailure {
    BrokenPipe(const char* text, int d) : IOFailure(text, d, EPIPE) {}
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

// True when a node of type `code` (1..42) and `len` words has every field
// that the readers of its type use: SUM and PROD hold whole pairs, a SERIES
// its point and whole pairs.  Readers of outside streams refuse the others.
bool stream_length_ok(Word code, Word len);

// The pairs of a hash table as a stream gave it, for entering them into a
// fresh table (a table's keys are the addresses of its index expressions,
// which are new): enter(key, value) for every pair of every chain, in bucket
// and chain order.  What is wrong with the table, if anything.
enum class StreamTableFault { none, bucket_not_chain, key_without_value };
template <class Enter>
StreamTableFault for_each_stream_pair(const Word* table, Enter enter) {
    for (Word b = 1; b < length_of(table); ++b) {
        const Word* chain = fld(table, b);
        if (chain == nullptr) continue;
        if (type_of(chain) != HASH) return StreamTableFault::bucket_not_chain;
        for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2) {
            if (chain[k + 1] == 0) return StreamTableFault::key_without_value;
            enter(chain[k], chain[k + 1]);
        }
    }
    return StreamTableFault::none;
}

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
// After openread: the input of d ends after that many more bytes (a piece of
// a larger file, such as an archive member).
void set_read_limit(int d, std::int64_t bytes);
// "unable to read file or pipe" (an IOFailure) when a read fails.
std::size_t readwords(int d, Word* dst, std::size_t n);
// Called before a read of d that finds nothing buffered, so that the caller
// can serve other work until d is readable; unset, the read just blocks.
extern void (*readwait_hook)(int d);
// Forgets every buffered word of d and reads, without waiting, whatever is
// already waiting on it; used to pass over the rest of a malformed message.
void discardinput(int d);
void closeread(int d);                 // forgets the buffered words
void deallocread(int d);               // closes d and forgets its buffer
int bufferempty(int d);                // 1 when every buffered word is consumed
// The next buffered word of d (wire order), left unconsumed; false when none
// is buffered.
bool peekword(int d, Word* w);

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

// Reading compiled .q files into the lister's store.
//
// A .q file is the DAG word stream: 32-bit words, a node as its header and
// fields, a node met again as a back-reference to the position of its
// header (positions count from 10,000,000, the file's first word).  The
// lister's files begin with kListerMagic, in either byte order; a file
// written on a machine of the other byte order has every word reversed but
// the characters of its names in order.
//
// Names are unified through the lister's name table (a name read twice is
// one node, and the value read last wins) and hash tables are rebuilt for the
// keys' new addresses.  A malformed file ends the program through fatal().
#pragma once

#include <cstddef>
#include <cstdint>

#include "dag.h"

namespace lister {

constexpr Word kListerMagic = 0x043420C9;
constexpr Word kFirstPos = 10000000;

// The reader's state for the current file (reset by start_file()).
extern Word displac;      // position of the last word read
extern int swapflag;      // 1: every word of the file is byte-reversed
extern int getreaddesc;   // the descriptor get() reads
extern int readcanfail;   // set: allocread gives -1 instead of failing

// A descriptor for reading path: the plain file, else the archive member of
// that path; else "could not open %s for reading" (or -1 with readcanfail,
// which every call clears).
int allocread(const char* path);
// Registers a descriptor opened elsewhere (standard input) as a plain input.
void adoptread(int fd);
// Prepares d's buffer (empty); an archive member's input ends at its length.
void openread(int d);
void closeread(int d);
// Closes d unless it is an archive descriptor kept open in the cache.
void deallocread(int d);

// Empties the position table and sets the position before the first word.
void start_file();
// Gives every name that the file read since start_file() assigned the value
// it had before, so that a file lists only what it holds, whatever files
// were listed before it.
void restore_values();
// Reads the next word of getreaddesc (byte-reversed when swapflag is set)
// and advances displac; false at the end of the input.
bool getword(Word* w);
// The DAG that begins with the word w already read by getword().
DAG get(Word w);

// Reads the first word of getreaddesc after start_file(): true when it is
// the magic word in either byte order (swapflag tells which).
bool read_magic();
// Every DAG of the rest of the file, in an expression sequence.
DAG read_all();

}  // namespace lister

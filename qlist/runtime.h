// The lister's run-time: the part of the kernel's run-time that qlist carries.
//
// A storage manager hands out DAG nodes from large system blocks and takes
// them back on free lists; sequences grow in place; integers, hash tables and
// the name table are built on it; start-up fills the name table with the
// kernel's predefined names, type names and library names.
//
// Nodes have the layout of the DAG store (dag.h): word 0 the header, pointer
// fields as arena references.  The system blocks come from the arena, so
// every node the lister makes can be followed with fld() like any other.
//
// Every error here is fatal: "Serious error, probable cause: %s\n" on
// standard error and exit status 1 (see fatal()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "dag.h"

namespace lister {

// ------------------------------------------------------------------ errors

// Prints "Serious error, probable cause: %s\n" on standard error and exits 1.
[[noreturn]] void fatal(const std::string& cause);

// Replaces the exit of fatal() (tests and the fuzz target make it throw, so
// that a refused input can be observed without ending the process).  The
// hook must not return; when it does, fatal() exits anyway.
extern void (*fatal_hook)(const std::string& cause);

// ---------------------------------------------------------- storage manager

constexpr Word kMaxNodeWords = 131071;  // the 17-bit header length
constexpr Word kSystemChunk = 16381;    // system memory comes in multiples of this
constexpr int kFreeHeads = 13;          // 1..8 exact sizes, 9..12 size classes
constexpr int kGrowingSlots = 5;        // sequences with spare room (apl)

// n words for a new node (not zeroed; the caller writes the header).
// "object too large" when n > kMaxNodeWords, "ran out of memory" when the
// system has none left.
DAG get_space(Word n);
// Gives n words at p back to the free lists (n <= 0 does nothing).
void release(Word* p, std::int64_t n);
// Splits a free block of `size` words: the first n are returned, the rest is
// released (small requests pre-split the rest into runs of n-word blocks).
Word* breakup(Word* block, Word size, Word n);

// A node of the given type with its fields, from get_space.
DAG make_node(Word type, std::initializer_list<Fld> fields);
// A node of `len` words of the given type whose fields are zero.
DAG make_zeroed(Word len, Word type);

// A copy of p n words longer (new words 0); p is released.  n = 0 gives p.
DAG enlarge(DAG p, Word n);
// The sequence with one or two words appended; grown in place when it has
// room, so the result may be the same node.
DAG Append2(DAG seq, Fld w);
DAG Append3(DAG seq, Fld w1, Fld w2);

// Raw storage for the engine's areas: n zeroed words after a hidden header
// (a MEMBLOCK node of n + 1 words), and back to the free lists.
Word* getmem(std::size_t n);
void freemem(Word* p);
// Makes the engine's areas take their chunks (a link word and 510 data
// words) and their big blocks (for 256 words or more) from getmem.
void use_for_areas();

// What the manager holds, for tests and the benchmark.
struct StorageCounts {
    std::int64_t system_words = 0;  // words taken from the system (totalmem)
    std::int64_t chunks = 0;        // system chunks
};
StorageCounts storage_counts();
// Number of free blocks on list `head` (1..12).
std::size_t free_blocks(int head);
// True when seq is one of the growing sequences.
bool is_growing(const Word* seq);
// Gives every system chunk back and empties the lists (tests only: every
// node the manager handed out becomes invalid).
void storage_reset();

// ---------------------------------------------------------------- integers

// The shared constants 0..139 and -1..-140, made by initialize().
extern DAG cons[140];
extern DAG consneg_[140];  // consneg_[k] is the integer -(k + 1)
extern DAG cons0, cons1, consm1, cons10;
extern DAG consh, sqrtm1;  // the rational 1/2 and the square root of -1

DAG Newint(std::int32_t v);
// Its value as an int; "integer too large in context" outside the int range
// or for a node that is not an integer of 2 to 4 words.
std::int32_t intvalue(const Word* i);

// ------------------------------------------------------------- hash tables

// A HASHTAB of `len` words (len - 1 buckets); the bucket of key k is word
// (k mod (len - 1)) + 1.
DAG new_hashtab(Word len);
Word bucket_of(Word key, Word tablelen);
// The (key, value) pair of key, or nullptr.
Word* search(Word key, const Word* table);
// Stores the pair; gives the stored pair's address.  Tables of 80 or 252
// words overwrite a pair with the same key; the others add another pair.
Word* hashinsert(Word key, Fld value, DAG table);
void clearhash(DAG table);

// ---------------------------------------------------------------- names

Word hashstring(const char* text);
constexpr std::size_t kMaxNameChars = 499;

extern DAG nametab;  // 138 words, made at start-up by make_nametab()
void make_nametab();
// The pair of the NAME spelled so, or nullptr.
Word* srchname(const char* text);
// The NAME spelled so, if there is one.
DAG findname(const char* text);
// The unique NAME of the text, made when new; "name too long" past 499
// characters.
DAG naminstall(const char* text);
// Enters a NAME node made elsewhere (the reader's) under its spelling; the
// spelling must not be installed yet.
void enter_name(DAG name);

// -------------------------------------------------------- start-up tables

constexpr int kListerNames = 140;
constexpr int kTypeNames = 39;
constexpr int kLibraryNames = 158;
constexpr int kFirstBuiltin = 45;  // names from here on are built-in procedures
extern const char* const inistrings[kListerNames];
extern const char* const tystrings[kTypeNames];
extern const char* const systrings[kLibraryNames];
extern DAG ininame[kListerNames];
extern DAG tyname[kTypeNames];
extern DAG builtrem[8];

// The index of a predefined name in inistrings, by spelling (-1 if none).
int predefined_index(const char* text);

extern DAG null_;           // the empty expression sequence
extern DAG emptyset, emptylist;
extern DAG simpltab, aliastab;

// The library directories as start-up made them from the library path text:
// a NAME, or an expression sequence of NAMEs.  Archive look-ups use this
// value, never the current value of `libname`, which a listed file may
// change.
extern DAG startup_libname;

// Start-up: tables, constants, predefined names and their values, library
// names.  initialize_once fills the power tables of the float printers.
void initialize(const char* libpath);
void initialize_once();
extern double powBASE[7];
extern double ipowBASE[7];

}  // namespace lister

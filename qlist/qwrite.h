// Writing .q files in the lister's format, for the tests and tools that make
// files to list (the lister itself never writes one).
//
// The stream is the one the interface writes (put, stream.h): a name's
// characters travel unchanged and its value only when asked for and present.
#pragma once

#include <initializer_list>

#include "dag.h"

namespace lister {

// A descriptor for writing path: an existing plain file (truncated), else
// the archive member of that path, else a new plain file (mode 0666);
// "could not open %s for writing" when none can be had.
int allocwrite(const char* path);
// Closes a plain file; for an archive member, records it in the index.
void deallocwrite(int fd);

// Writes the lister's .q file: the magic word, then each NAME with its value.
void save_names(const char* path, const DAG* names, std::size_t n);
void save_names(const char* path, std::initializer_list<DAG> names);

}  // namespace lister

// Writing and opening files that the kernel or the user names.
//
// SafeFile replaces a file only once its new contents are safely on disk:
// everything is written to a temporary file in the target's folder, which is
// flushed, synced and closed, and only then renamed over the target.  When
// anything fails, or the SafeFile goes out of scope without commit(), the
// temporary file is removed and the old file stays as it was.  A target that
// exists and is not a regular file (a device, a FIFO) cannot be replaced: it
// is written in place, with the same checks.
//
// Failures throw SafeFileError, a UserError whose text names the file and
// the reason: "could not open PATH for writing: REASON" while the file is
// being made, "could not write to PATH: REASON" afterwards.  Callers that
// word their errors otherwise catch it and use its path and err.
//
// open_nonblocking and fopen_nonblocking open a file so that open() itself
// never waits (a FIFO without a partner would hold it until one comes): the
// file is opened with O_NONBLOCK, which is cleared at once, so reads and
// writes then block as usual.  A FIFO opened for writing without a reader
// fails with ENXIO; one opened for reading without a writer reads as empty.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "errors.h"

struct SafeFileError : UserError {
    std::string path;  // the file as the caller named it
    int err;           // the errno of the failure
    bool opening;      // the failure came while the file was being made
    SafeFileError(const std::string& path, int err, bool opening);
};

class SafeFile {
public:
    // Makes the temporary file beside path (or opens a non-regular target).
    explicit SafeFile(const std::string& path);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // The descriptor written to; write() checks every byte, a caller writing
    // to it directly checks its own writes.
    int fd() const { return fd_; }
    void write(const void* data, std::size_t n);

    // A stdio stream on the file, made on the first call and owned by the
    // SafeFile.  A failed write through it is remembered with its reason and
    // reported by commit().
    std::FILE* stream();

    // Flushes, syncs and closes the file and puts it in the target's place.
    void commit();

    const std::string& path() const { return path_; }

private:
    [[noreturn]] void fail(int err);
    void discard();

    std::string path_;    // as named by the caller
    std::string target_;  // the file replaced (a symbolic link resolved)
    std::string temp_;    // the temporary file; empty when written in place
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    int stream_err_ = 0;  // first failure of a write through stream_
    bool done_ = false;
};

// open(path, flags | O_NONBLOCK, mode) with O_NONBLOCK cleared afterwards;
// -1 with errno on failure.  The descriptor is close-on-exec.
int open_nonblocking(const char* path, int flags, mode_t mode = 0666);

// fopen(path, mode) opened with open_nonblocking; mode is "r", "w" or "a"
// (a "+" is allowed).  Null with errno on failure.
std::FILE* fopen_nonblocking(const char* path, const char* mode);

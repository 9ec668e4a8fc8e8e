/*
 * Writes a file by way of a temporary one beside it and opens files without waiting in open(). The
 * SafeFile constructor chooses between a temporary file and writing in place; an empty temp_ marks
 * the latter, and commit() and discard() then skip the rename or unlink. Direct writes and the
 * stdio stream both end in write_all on fd_. A failure in write(), stream() or commit() goes
 * through fail(), which discards before it throws.
 */
#include "safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string error_text(const std::string& path, int err, bool opening) {
    std::string text = opening ? "could not open " + path + " for writing: "
                               : "could not write to " + path + ": ";
    return text + std::strerror(err);
}

// Writes all n bytes, repeating short and interrupted writes; the errno of
// the failure, or 0.
int write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t r = ::write(fd, p, n);
        if (r < 0) {
            // Nothing was written, so p and n still describe the remainder and the same call is
            // repeated.
            if (errno == EINTR) continue;
            return errno;
        }
        // Without this a write that takes nothing would loop forever.
        if (r == 0) return EIO;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return 0;
}

// The file's folder and name, for a temporary file beside it.
void split_path(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t slash = path.rfind('/');
    // "a/b/c" gives "a/b" and "c", "/c" gives "/" and "c", and a bare "c" gives ".". The folder
    // matters because rename cannot cross file systems.
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

mode_t creation_mode() {
    // The mask can only be read by setting it, hence the second call that puts it back. With a
    // mask of 022 the result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

SafeFileError::SafeFileError(const std::string& p, int e, bool o)
    : UserError(error_text(p, e, o)), path(p), err(e), opening(o) {}

SafeFile::SafeFile(const std::string& path) : path_(path), target_(path) {
    struct stat st;
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // The file the link names is replaced, not the link.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real != nullptr) {
            target_ = real;
            std::free(real);
        }
        exists = ::stat(target_.c_str(), &st) == 0;
    }
    // An empty path would otherwise split into "." and an empty name, and a temporary file would
    // be made for it.
    if (path.empty()) throw SafeFileError(path_, ENOENT, true);
    if (exists && S_ISDIR(st.st_mode)) throw SafeFileError(path_, EISDIR, true);
    if (exists && !S_ISREG(st.st_mode)) {
        // temp_ stays empty here, so commit() neither syncs nor renames.
        fd_ = open_nonblocking(target_.c_str(), O_WRONLY | O_TRUNC);
        if (fd_ < 0) throw SafeFileError(path_, errno, true);
        return;
    }
    std::string folder;
    std::string name;
    split_path(target_, &folder, &name);
    // The temporary file's name must fit a file name of its own.
    if (name.size() > 200) name.resize(200);
    std::string temp = folder + "/." + name + ".XXXXXX";
    // mkostemp overwrites the six X's inside temp, which is why temp_ is set only afterwards, once
    // the name is real.
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        // A writable file in a folder where no file can be made is written
        // in place, as nothing else can write it.
        if (err == EACCES && exists && ::access(target_.c_str(), W_OK) == 0) {
            fd_ = open_nonblocking(target_.c_str(), O_WRONLY | O_TRUNC);
            if (fd_ >= 0) return;
        }
        throw SafeFileError(path_, err, true);
    }
    temp_ = temp;
    // The new file gets the old one's permissions, or those of a new file.
    const mode_t mode = exists ? (st.st_mode & 07777) : creation_mode();
    // mkostemp creates the file with mode 0600, whatever the target had.
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        // The destructor does not run when a constructor throws, so the cleanup is explicit; err
        // was saved because these calls may change errno.
        discard();
        throw SafeFileError(path_, err, true);
    }
}

SafeFile::~SafeFile() {
    if (!done_) discard();
}

void SafeFile::discard() {
    // The stream goes first: fclose may still push buffered bytes through fd_, which must be open
    // until then.
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    done_ = true;
}

void SafeFile::fail(int err) {
    discard();
    throw SafeFileError(path_, err, false);
}

void SafeFile::write(const void* data, std::size_t n) {
    // After commit() or a failure every handle is already cleared, so the discard inside fail()
    // touches nothing.
    if (done_) fail(EBADF);
    // These bytes bypass the stream's buffer; text still held there reaches the file later.
    if (const int err = write_all(fd_, static_cast<const char*>(data), n)) fail(err);
}

std::FILE* SafeFile::stream() {
    if (stream_ != nullptr || done_) return stream_;
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, std::size_t n) -> ssize_t {
        auto* self = static_cast<SafeFile*>(cookie);
        // After the first failure nothing more is written, so stream_err_ keeps the original
        // reason.
        if (self->stream_err_ != 0) return -1;
        if (const int err = write_all(self->fd_, data, n)) {
            self->stream_err_ = err;
            return -1;
        }
        return static_cast<ssize_t>(n);
    };
    stream_ = ::fopencookie(this, "w", io);
    if (stream_ == nullptr) fail(errno != 0 ? errno : ENOMEM);
    return stream_;
}

void SafeFile::commit() {
    if (done_) fail(EBADF);
    if (stream_ != nullptr) {
        const bool flushed = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
        std::FILE* s = stream_;
        // Cleared before fclose so that a following fail() cannot close the stream twice; fd_ is
        // handled likewise below.
        stream_ = nullptr;
        std::fclose(s);
        if (!flushed || stream_err_ != 0) fail(stream_err_ != 0 ? stream_err_ : EIO);
    }
    if (!temp_.empty() && ::fsync(fd_) != 0) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
    // The rename comes last, so a failed flush, sync or close leaves the old target untouched.
    if (!temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    temp_.clear();
    done_ = true;
}

int open_nonblocking(const char* path, int flags, mode_t mode) {
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl == -1 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::FILE* fopen_nonblocking(const char* path, const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    const int fd = open_nonblocking(path, flags);
    if (fd < 0) return nullptr;
    // fdopen neither creates nor truncates, so the flags above must already have done both.
    std::FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

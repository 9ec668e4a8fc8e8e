/*
 * Turns a list of NAME nodes into one .q stream: save_names opens a descriptor, gives the stream a
 * buffer, then sends the magic word and the names through put. The stream works on a global
 * descriptor, put table and position, so these are set before the first word.
 */
#include "qwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive.h"
#include "qread.h"
#include "runtime.h"
#include "stream.h"

namespace lister {

int allocwrite(const char* path) {
    // No O_CREAT here: a path without a plain file must first be tried as an archive member,
    // before the last open creates it.
    int fd = ::open(path, O_WRONLY | O_TRUNC);
    if (fd < 0) fd = openarch(path, kWriteMode);
    if (fd < 0) fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) fatal(std::string("could not open ") + path + " for writing");
    return fd;
}

void deallocwrite(int fd) {
    if (is_member_being_written(fd))
        finish_member(fd);
    else
        ::close(fd);
}

void save_names(const char* path, const DAG* names, std::size_t n) {
    const int fd = allocwrite(path);
    std::vector<Word> buffer(kBufferWords);
    openwrite(fd, buffer.data());
    const int saved = putwritedesc;
    putwritedesc = fd;
    emptyputtab();
    ::displac = kFirstPosition;
    const Word magic = kListerMagic;
    Mputws(&magic, 1);
    for (std::size_t i = 0; i < n; ++i) put(names[i], 1);
    closewrite(fd);
    openwrite(fd, nullptr);  // the stream forgets the buffer, which goes now
    putwritedesc = saved;
    deallocwrite(fd);
}

void save_names(const char* path, std::initializer_list<DAG> names) {
    save_names(path, names.begin(), names.size());
}

}  // namespace lister

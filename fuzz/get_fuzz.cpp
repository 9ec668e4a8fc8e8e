// Arbitrary bytes as a kernel DAG message: get must either build a DAG or
// unwind with its error, and whatever it builds must be safe to send again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dag.h"
#include "stream.h"

namespace {

Word rbuf[kBufferWords], wbuf[kBufferWords];

int memfile() {
    int fd = memfd_create("get_fuzz", 0);
    if (fd < 0 || fd >= kMaxDescriptors) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int in = memfile();
    static const int out = memfile();
    if (ftruncate(in, 0) != 0 || pwrite(in, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    lseek(in, 0, SEEK_SET);

    freearea(&dagarea);
    openread(in, rbuf);
    getreaddesc = in;
    emptyputtab();
    displac = kFirstPosition - 1;
    Word w;
    if (Mgetws(&w, 1) == 1) {
        try {
            DAG d = get(w);
            if (ftruncate(out, 0) != 0) std::abort();
            lseek(out, 0, SEEK_SET);
            openwrite(out, wbuf);
            putwritedesc = out;
            emptyputtab();
            displac = kFirstPosition;
            put(d, 1);
            closewrite(out);
        } catch (const UserError&) {
        }
    }
    closeread(in);
    return 0;
}

// Arbitrary bytes as a .q file for the lister: the reader must either build
// the file's DAGs or end in its fatal error (made to throw here), and what
// it builds must be safe to write out again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "qread.h"
#include "qwrite.h"
#include "runtime.h"
#include "stream.h"

namespace {

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A fresh run-time for every input: the reader's names and storage must not
// carry over from one input to the next.
void fresh_runtime() {
    lister::storage_reset();
    lister::make_nametab();
    lister::initialize("/nonexistent/lib");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int in = memfd_create("qfile", 0);
    static const int out = memfd_create("qcopy", 0);
    static bool once = [] {
        arena_init();
        lister::fatal_hook = [](const std::string& cause) { throw Refused(cause); };
        return true;
    }();
    (void)once;
    if (in < 0 || out < 0 || ftruncate(in, 0) != 0) std::abort();
    if (pwrite(in, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    lseek(in, 0, SEEK_SET);

    fresh_runtime();
    lister::adoptread(in);
    lister::openread(in);
    lister::getreaddesc = in;
    lister::start_file();
    try {
        if (lister::read_magic()) {
            DAG all = lister::read_all();
            // Every element written back as one stream.
            std::vector<Word> buffer(kBufferWords);
            if (ftruncate(out, 0) != 0) std::abort();
            lseek(out, 0, SEEK_SET);
            openwrite(out, buffer.data());
            putwritedesc = out;
            emptyputtab();
            ::displac = kFirstPosition;
            for (Word k = 1; k < length_of(all); ++k) put(fld(all, k), 1);
            closewrite(out);
            openwrite(out, nullptr);
        }
    } catch (const Refused&) {
    }
    lister::closeread(in);
    lister::swapflag = 0;
    return 0;
}

// Arbitrary bytes as a kernel DAG message, read in either word order: get
// must either build a DAG or unwind with its error, and whatever it builds
// must be safe to send again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dag.h"
#include "stream.h"
#include "support/stream_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemFile in, out;
    in.clear();
    if (pwrite(in.fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    // Read in the stream's word order, then as from a peer of the other one.
    for (int swapped = 0; swapped < 2; ++swapped) {
        freearea(&dagarea);
        swapflag = swapped;
        try {
            if (DAG d = in.read_message()) {
                swapflag = 0;
                out.clear();
                out.write_message(d);
            }
        } catch (const UserError&) {
        }
        swapflag = 0;
        closeread(in.fd);
    }
    return 0;
}

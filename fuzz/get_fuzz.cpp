// Arbitrary bytes as a kernel DAG message: get must either build a DAG or
// unwind with its error, and whatever it builds must be safe to send again.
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

    freearea(&dagarea);
    try {
        if (DAG d = in.read_message()) {
            out.clear();
            out.write_message(d);
        }
    } catch (const UserError&) {
    }
    closeread(in.fd);
    return 0;
}

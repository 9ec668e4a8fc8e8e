// ReadDAG on arbitrary bytes: it must give an expression or its error
// result, never crash; what it accepts must write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dag.h"
#include "dagtext.h"
#include "wsservices.h"

namespace {

const std::uint8_t* input;
std::size_t input_size, input_at;
std::string written;

// Keeps returning -1 once the input is used up, without moving input_at.
int mem_getc() { return input_at < input_size ? input[input_at++] : -1; }
void mem_ungetc(int) { --input_at; }
void mem_puts(const char* t) { written += t; }

Area fuzzarea;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        resettables();
        make_constants();
        wsservices.sf_getc_s = mem_getc;
        wsservices.sf_ungetc = mem_ungetc;
        wsservices.sf_puts = mem_puts;
        return true;
    }();
    (void)ready;
    input = data;
    input_size = size;
    input_at = 0;
    DAG d = ReadDAG(nullptr, &fuzzarea);
    if (d != READDAG_FAILED) {
        written.clear();
        WriteDAG(d, nullptr);
        // The second ReadDAG reads through the global input pointer, so it gets its own copy,
        // which stays put even if mem_puts appends to written again.
        std::string text = written;
        input = reinterpret_cast<const std::uint8_t*>(text.data());
        input_size = text.size();
        input_at = 0;
        // Text that WriteDAG produced must be readable, so a refusal here ends the process for the
        // fuzzer to record. The two expressions are not compared.
        if (ReadDAG(nullptr, &fuzzarea) == READDAG_FAILED) std::abort();
    }
    // Both areas are freed whether or not the input was accepted, so that nothing piles up from
    // one input to the next.
    freearea(&fuzzarea);
    freearea(&dagarea);
    return 0;
}

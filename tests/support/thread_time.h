// The processor time the calling thread has used, in seconds.  Unlike the
// wall clock, it does not count the time the thread waits for a processor,
// which on a machine with more work than processors stretches a piece of
// work by however long the others keep it waiting.
#pragma once

#include <time.h>

namespace testsupport {

inline double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace testsupport

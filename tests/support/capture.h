// The interface's tables made once per test program, and a fixture that
// catches every line printed to the worksheet in `captured`.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "area.h"
#include "dag.h"
#include "kernel.h"
#include "settings.h"
#include "textio.h"
#include "wsservices.h"

namespace capture {

inline std::string captured;

// The areas, the name table and the constants, made at the first call.
inline void start_interface() {
    static const bool started = [] {
        init_interface_areas();
        resettables();
        make_constants();
        return true;
    }();
    (void)started;
}

// Every test starts with an empty "DAG" area, a fresh name table and nothing
// captured; text goes to the worksheet at width 79.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_interface();
        freearea(&dagarea);
        resettables();
        captured.clear();
        wsservices.output_printline = [](const char* t, int n) {
            captured.append(t, static_cast<std::size_t>(n));
        };
        printdirect = 1;  // text goes to the worksheet, not to a kernel
        w_unit = nullptr;
        scrwidth = 79;
    }
};

}  // namespace capture

// oplotvt100: draws one plot as a page of text for a VT100 terminal.
#include "driver.h"
#include "vt100.h"

namespace {
const driver_entry drivers[] = {{"vt100", vt100plot}, {nullptr, nullptr}};
}

int main(int argc, char** argv) { return driver_main(argc, argv, drivers); }

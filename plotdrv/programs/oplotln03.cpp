// oplotln03: draws one plot as Tektronix 4014 vectors for the LN03 printer.
#include "driver.h"
#include "ln03.h"

namespace {
const driver_entry drivers[] = {{"ln03", ln03plot}, {nullptr, nullptr}};
}

int main(int argc, char** argv) { return driver_main(argc, argv, drivers); }

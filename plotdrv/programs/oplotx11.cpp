// oplotx11: draws one plot in a window on the user's display.
#include "driver.h"
#include "x11.h"

namespace {
const driver_entry drivers[] = {{"x11", x11plot}, {nullptr, nullptr}};
}

int main(int argc, char** argv) { return driver_main(argc, argv, drivers); }

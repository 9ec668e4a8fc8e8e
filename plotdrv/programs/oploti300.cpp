// oploti300: draws one plot as an imPRESS document.
#include "driver.h"
#include "i300.h"

namespace {
const driver_entry drivers[] = {{"i300", i300plot}, {nullptr, nullptr}};
}

int main(int argc, char** argv) { return driver_main(argc, argv, drivers); }

// oplotctek: draws one plot as a colour Tektronix terminal's vectors and panels.
#include "driver.h"
#include "ctek.h"

namespace {
const driver_entry drivers[] = {{"ctek", ctekplot}, {nullptr, nullptr}};
}

int main(int argc, char** argv) { return driver_main(argc, argv, drivers); }

// oplotregis: draws one plot as ReGIS graphics commands.
#include "driver.h"
#include "regis.h"

namespace {
const driver_entry drivers[] = {{"regis", regisplot}, {nullptr, nullptr}};
}

int main(int argc, char** argv) { return driver_main(argc, argv, drivers); }

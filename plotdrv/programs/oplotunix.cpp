// oplotunix: draws one plot as a Unix plot(5) stream.
#include "driver.h"
#include "unix.h"

namespace {
const driver_entry drivers[] = {{"unix", upplot}, {nullptr, nullptr}};
}

int main(int argc, char** argv) { return driver_main(argc, argv, drivers); }

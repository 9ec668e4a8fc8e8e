// oplotpic: draws one plot as a troff pic picture.
#include "driver.h"
#include "pic.h"

namespace {
const driver_entry drivers[] = {{"pic", picplot}, {nullptr, nullptr}};
}

int main(int argc, char** argv) { return driver_main(argc, argv, drivers); }

// The worksheet program: the window's services go into the interface
// library's table, then the library's start-up sequence runs.
#include "kernel.h"
#include "window.h"

int main(int argc, char** argv) {
    install_window_services();
    xnyra_main(argc, argv);
}

// qlist: lists the names that compiled .q files define, as assignments in
// the kernel's language.
#include "lister.h"

int main(int argc, char** argv) { return lister::lister_main(argc, argv); }

// The folder of the running program, which an installation shares with the
// files it brings (<dir>/../share/...) and with its fellow programs.
#pragma once

#include <string>

// The directory of the running executable, as the kernel reports it
// (/proc/self/exe, symbolic links resolved), without a trailing slash; empty
// when it cannot be told.
std::string program_dir();

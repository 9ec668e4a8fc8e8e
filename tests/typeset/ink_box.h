// The ink's box of an EPS file in its own coordinates, as Ghostscript's bbox
// device measures it.  That device sees only what lies on its page, so the
// picture is measured on a larger page shifted by 100 points: ink left of or
// below the declared box shows too.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "support/command_output.h"

namespace testsupport {

// False when Ghostscript gave no box; gs_output, when given, gets what it
// printed.
inline bool ink_box(const std::string& eps, double width, double height, double box[4],
                    std::string* gs_output = nullptr) {
    const std::string shifted = eps + ".shifted.ps";
    std::ofstream(shifted) << "%!\n100 100 translate\n" << slurp(eps);
    char size[96];
    std::snprintf(size, sizeof size, "-dDEVICEWIDTHPOINTS=%d -dDEVICEHEIGHTPOINTS=%d -dFIXEDMEDIA", int(width) + 200,
                  int(height) + 200);
    const std::string out =
        run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox " + std::string(size) + " '" + shifted + "' 2>&1");
    std::remove(shifted.c_str());
    if (gs_output != nullptr) *gs_output = out;
    const std::size_t hr = out.find("%%HiResBoundingBox:");
    if (hr == std::string::npos ||
        std::sscanf(out.c_str() + hr, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) != 4)
        return false;
    for (int i = 0; i < 4; ++i) box[i] -= 100;
    return true;
}

}  // namespace testsupport

// boxdump: lays statements out with the typesetter and prints each box tree
// one box a line (kind, x, y, width, height, baseline, flags, text), then
// the lines it is broken into.  How layouts are checked without pixels.
//
//   boxdump [--test-device] [--kernel-form] [--width PIXELS] [--level 0|1|2] [STATEMENT...]
//
// Statements come from the arguments, else from standard input, one a line.
// --test-device measures with fixed metrics (every character of a level as
// wide as the next); otherwise the X mathematics fonts of the display are
// used, named as the worksheet's application defaults name them.
// --kernel-form reshapes each statement as the kernel sends results back
// (see kernelform.h) before it is laid out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "area.h"
#include "dag.h"
#include "errors.h"
#include "layout.h"
#include "lineprint.h"
#include "settings.h"
#include "stream.h"
#include "wsservices.h"
#include "xdevice.h"
#include "kernelform.h"
#include "../okernel/statement.h"

namespace {

[[noreturn]] void usage() {
    std::fputs("usage: boxdump [--test-device] [--kernel-form] [--width PIXELS] [--level 0|1|2] [STATEMENT...]\n", stderr);
    std::exit(2);
}

bool kernel_shapes = false;

int dump_one(const std::string& text) {
    std::string error;
    DAG d = okernel_statement(text, &error);
    if (d != nullptr && kernel_shapes) d = kernel_form(d);
    if (d == nullptr) {
        std::printf("%s: %s\n", text.c_str(), error.c_str());
        return 1;
    }
    Area area;
    initarea(&area, 0, "BD_DAG");
    CurrentArea = &area;
    int status = 0;
    try {
        XppResult* r = xpp_layout(0, d);
        std::printf("%s\n", text.c_str());
        if (r == nullptr) {
            std::printf("no layout (shown in characters)\n");
        } else {
            line_break(r);
            std::fputs(xpp_dump(r).c_str(), stdout);
            std::free(r);
        }
    } catch (const UserError& e) {
        std::printf("%s: %s\n", text.c_str(), e.what());
        status = 1;
    }
    CurrentArea = nullptr;
    freearea(&area);
    freearea(&boxarea);
    freearea(&stringarea);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    init_interface_areas();
    emptyputtab();
    resettables();
    make_constants();
    BreakLongLines = 0;
    wsservices.layout_Label = layout_Label;

    bool test_device = false;
    int width = 400, level = 1;
    std::vector<std::string> statements;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--test-device") {
            test_device = true;
        } else if (a == "--kernel-form") {
            kernel_shapes = true;
        } else if (a == "--width" && i + 1 < argc) {
            width = std::atoi(argv[++i]);
        } else if (a == "--level" && i + 1 < argc) {
            level = std::atoi(argv[++i]);
            if (level < 0 || level > 2) usage();
        } else if (a.rfind("--", 0) == 0) {
            usage();
        } else {
            statements.push_back(a);
        }
    }
    if (test_device) {
        installTestDevice(width, level);
    } else if (!xOpenDefaultDevice(width, level)) {
        std::fputs("boxdump: cannot open the display for the X11 device (use --test-device)\n", stderr);
        return 1;
    }
    int status = 0;
    if (statements.empty()) {
        std::string line;
        while (std::getline(std::cin, line))
            if (!line.empty()) status |= dump_one(line);
    } else {
        for (const std::string& s : statements) status |= dump_one(s);
    }
    return status;
}

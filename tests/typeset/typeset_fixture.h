// The typesetter's tests run on the test device of fixed metrics (level
// 0/1/2 characters 10/8/6 wide and 20/16/12 high), 400 units wide, with
// labels laid out by the typesetter; every laid-out result and the name
// translations go when the case ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "format.h"
#include "layout.h"
#include "print/printer_fixture.h"
#include "settings.h"

namespace typesettest {

class TypesetTest : public printtest::PrinterTest {
protected:
    Area area{};
    std::vector<XppResult*> results;
    void SetUp() override {
        PrinterTest::SetUp();
        initarea(&area, 0, "TEST");
        CurrentArea = &area;
        installTestDevice(400, 1);
        wsservices.layout_Label = layout_Label;
        labelling = 1;
    }
    void TearDown() override {
        for (XppResult* r : results) std::free(r);
        CurrentArea = nullptr;
        freearea(&area);
        clearNameTx();
        PrinterTest::TearDown();
    }
    // The layout of d (null when there is none), kept until the case ends;
    // its lines broken unless `breaklines` is false.
    XppResult* Lay(DAG d, bool breaklines = true) {
        XppResult* r = xpp_layout(0, d);
        if (r != nullptr) {
            results.push_back(r);
            if (breaklines) line_break(r);
        }
        return r;
    }
};

}  // namespace typesettest

// A .q file that the worksheet program saved (its save request) and qlist:
// the worksheet program's files carry their own magic word, which the
// lister refuses as outdated; the words after it are the same stream, and
// under the lister's magic word they list as the saved assignments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dag.h"
#include "stream.h"
#include "support/command_output.h"

using testsupport::run_command;

TEST(WorksheetSave, SavedFileListsAsItsAssignments) {
    arena_init();
    init_interface_areas();
    resettables();
    make_constants();
    // x := 1; y := x^2 + 3*x; z := `a b`, marked assigned as the kernel does.
    DAG x = naminstall("x");
    x[1] = dagref(Newint(1)) | 2;
    DAG y = naminstall("y");
    y[1] = dagref(New5(SUM, New3(POWER, x, Newint(2)), Newint(1), x, Newint(3))) | 2;
    DAG z = naminstall("z");
    z[1] = dagref(naminstall("a b")) | 2;
    const std::string path = testing::TempDir() + "ws_saved_" + std::to_string(getpid()) + ".q";
    const Word names[] = {dagref(x), dagref(y), dagref(z)};
    saveqfile(path.c_str(), names, 3);

    const std::string qlist = std::string(NYRA_BIN_DIR) + "/qlist ";
    const testsupport::CommandResult refused = run_command(qlist + path + " 2>&1");
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.out, NYRA_BIN_DIR "/qlist: " + path + " is an incorrect or outdated .q file\n");

    // The lister's magic word in place of the worksheet program's.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const unsigned char magic[4] = {0x04, 0x34, 0x20, 0xC9};
    std::fwrite(magic, 1, 4, f);
    std::fclose(f);
    const testsupport::CommandResult listed = run_command(qlist + path + " 2>&1");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "x := 1;\ny := x^2+3*x;\nz := a b;\n");
    std::remove(path.c_str());
}

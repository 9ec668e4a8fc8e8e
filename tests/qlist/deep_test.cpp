// Expressions nested 100,000 levels deep: the reader and the listing walk
// them without exhausting the stack, and the printers show what lies beyond
// their depth limit as the unprintable text.
#include <cstdio>
#include <string>

#include "lister_fixture.h"
#include "support/command_output.h"
#include "qwrite.h"

namespace lister {

namespace {

DAG seq(std::initializer_list<Fld> items) { return make_node(EXPSEQ, items); }

}  // namespace

using DeepTest = ListerTest;

TEST_F(DeepTest, DeepValuesAndProceduresList) {
    DAG v = Newint(1);
    for (int k = 0; k < 100000; ++k) v = make_node(LIST, {seq({v})});
    DAG d = naminstall("d");
    d[1] = dagref(v);
    DAG body = Newint(1);
    for (int k = 0; k < 100000; ++k) body = make_node(SUM, {body, Newint(1), naminstall("z"), Newint(1)});
    DAG p = naminstall("p");
    p[1] = dagref(make_node(PROC, {seq({}), seq({}), seq({}), seq({}), body, seq({}), seq({})}));
    const std::string path = dir() + "/deep.q";
    save_names(path.c_str(), {d, p});

    const testsupport::CommandResult listed =
        testsupport::run_command(std::string(NYRA_BIN_DIR) + "/qlist " + path + " 2>&1");
    const std::string& out = listed.out;
    EXPECT_EQ(listed.status, 0) << out.substr(0, 500);
    EXPECT_EQ(out.rfind("d := [[[", 0), 0u);
    EXPECT_NE(out.find("----unable to print----"), std::string::npos);
    // The procedure too wide for one row starts its text under its name.
    EXPECT_NE(out.find("\np :=\n"), std::string::npos);
    EXPECT_NE(out.find("\nproc()\n"), std::string::npos);
}

}  // namespace lister

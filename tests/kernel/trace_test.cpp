// Trace events and the printf request, as the worksheet shows them.
#include <functional>

#include "harness.h"
#include "lineprint.h"
#include "settings.h"

namespace {

// Builds request DAGs by hand, passes each to serve() and compares the text gathered in
// rec.output, and in most tests the one reply, with what is expected. ev() packs an event code and
// three operands into a DEBUGREQ node; type_error() makes the operand that error event 3 prints as
// a complaint about an argument. scrwidth and errorbreak are globals, so a test that changes one
// puts 79 or 1 back before it ends.
DAG ev(std::int32_t code, DAG a, DAG b, DAG c) { return New5(DEBUGREQ, Newint(code), a, b, c); }

// A missing argument is told by the length of the sequence: with received null it has four entries
// and the line ends in "which is missing", with five it ends in "but received y". A null entry is
// never put in.
DAG type_error(std::int32_t argument, DAG declaration, DAG received) {
    if (received == nullptr) return seq({Newint(9117), name("f"), Newint(argument), declaration});
    return seq({Newint(9117), name("f"), Newint(argument), declaration, received});
}

}  // namespace

TEST_F(LinkTest, TraceEventsPrintTheirLines) {
    struct Row {
        const char* printed;
        std::function<DAG()> event;
    };
    const Row rows[] = {
        {"{--> enter f, args = 1, 2\n", [] { return ev(1, name("f"), seq({Newint(1), Newint(2)}), null); }},
        {"<-- exit f (now at top level) = 3}\n", [] { return ev(2, name("f"), Newint(3), null); }},
        {"<-- exit f (now in g) = 3}\n", [] { return ev(2, name("f"), Newint(3), name("g")); }},
        {"<-- ERROR in f (now in g) = 3}\n", [] { return ev(10, name("f"), Newint(3), name("g")); }},
        {"Error, bad thing\n", [] { return ev(3, null, name("bad thing"), null); }},
        {"Error, (in f) bad\n", [] { return ev(3, name("f"), name("bad"), null); }},
        {"Error, (in f) f uses a 2nd argument, x, which is missing\n",
         [] { return ev(3, name("f"), type_error(2, name("x"), nullptr), null); }},
        {"Error, (in f) f uses a 1st argument, x (of type integer), which is missing\n",
         [] { return ev(3, name("f"), type_error(1, New3(RANGE, name("x"), name("integer")), nullptr), null); }},
        {"Error, (in f) f expects its 11th argument, x, to be of type integer, but received y\n",
         [] {
             return ev(3, name("f"), type_error(11, New3(RANGE, name("x"), name("integer")), name("y")), null);
         }},
        {"Error, (in f) f expects its 21th argument, x, to be of type list, but received 3\n",
         [] { return ev(3, name("f"), type_error(21, New3(RANGE, name("x"), name("list")), Newint(3)), null); }},
        {" executing statement: x := 1\n", [] { return ev(5, New3(ASSIGN, name("x"), Newint(1)), null, null); }},
        {" locals defined as: a, b\n", [] { return ev(6, seq({name("a"), name("b")}), null, null); }},
        {" f called with arguments: 1, 2\n", [] { return ev(7, name("f"), seq({Newint(1), Newint(2)}), null); }},
        {"System error, broken\n", [] { return ev(8, name("broken"), null, null); }},
        {"", [] { return ev(4, name("nothing"), null, null); }},
    };
    // At 79 columns one row would not fit: the text up to and including "but received " takes 79
    // columns, and the 3 after it is the 80th.
    scrwidth = 200;  // each line whole
    for (const Row& row : rows) {
        SCOPED_TRACE(row.printed);
        // Output gathers from one serve() to the next, so without this each row would also hold
        // the lines of the rows before it.
        rec.output.clear();
        serve(row.event());
        EXPECT_TRUE(is_empty_seq(only_reply()));
        EXPECT_EQ(rec.output, row.printed);
    }
    scrwidth = 79;
}

TEST_F(LinkTest, LongTraceLineIsCutBetweenItsPieces) {
    serve(ev(3, name("f"), type_error(21, New3(RANGE, name("x"), name("list")), Newint(3)), null));
    only_reply();
    // The break falls between two printed pieces, so the blank that ends "but received " stays on
    // the first line and the 3 stands alone on the second.
    EXPECT_EQ(rec.output, "Error, (in f) f expects its 21th argument, x, to be of type list, but received \n3\n");
}

TEST_F(LinkTest, LogoEventFillsTheAboutBoxAndPrintsNothing) {
    serve(ev(9, name("kernel logo text"), null, null));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    EXPECT_EQ(rec.output, "");
    EXPECT_STREQ(LogoLines[2], "kernel logo text");
}

TEST_F(LinkTest, ErrorEventClosesTheReadFileWhenErrorbreakIsAboveOne) {
    const std::string path = temp_path("errorbreak");
    // The contents are never parsed; the file only has to be open when the error event arrives.
    spit(path, "a;\n");
    for (int breaking : {1, 2}) {
        SCOPED_TRACE(breaking);
        errorbreak = breaking;
        ASSERT_EQ(Ropen(path.c_str()), 1);
        // Taken after Ropen, so it is the level of the file just opened, and unit - 1 is the level
        // that encloses it.
        const int unit = r_unit0;
        serve(ev(3, null, name("failed"), null));
        only_reply();
        EXPECT_EQ(r_unit0, breaking > 1 ? unit - 1 : unit);
        // With errorbreak 1 the event leaves the file open; closing it here lets the next round
        // start from the same level.
        if (r_unit0 == unit) Rclose();
    }
    errorbreak = 1;
    std::remove(path.c_str());
}

TEST_F(LinkTest, PrintfPrintsItsPiecesOrRepliesItsError) {
    struct Row {
        std::function<DAG()> request;
        const char* printed;
        const char* error;  // null: the empty sequence
    };
    const Row rows[] = {
        {[] { return call("printf", {name("%d items%%\n"), Newint(3)}); }, "3 items%\n", nullptr},
        {[] { return call("printf", {name("%ld|%.2s"), Newint(5), name("abc")}); }, "5|ab", nullptr},
        {[] { return call("printf", {name("%d"), Newint(2), Newint(3)}); }, "2", nullptr},
        {[] { return call("printf", {name("%s"), Newint(42)}); }, "", "expecting string in printf"},
        {[] { return call("printf", {name("%d")}); }, "", "not enough arguments for printf"},
        {[] { return call("printf", {name("%d"), name("x")}); }, "", "expecting integer in printf"},
        {[] { return call("printf", {name("ok %y")}); }, "", "invalid formatting command in printf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.printed);
        rec.output.clear();
        serve(row.request());
        DAG reply = only_reply();
        if (row.error == nullptr)
            EXPECT_TRUE(is_empty_seq(reply));
        else
            EXPECT_EQ(spelling(reply), row.error);
        // Only the first characters, as many as the expected text has, are compared, so the row
        // "ok %y" holds whether or not "ok " went out before the error was found.
        EXPECT_EQ(rec.output.substr(0, std::strlen(row.printed)), row.printed);
        // Both settings must have these values after the error rows too, so a printf that stops
        // halfway may not leave them changed for the next request.
        EXPECT_EQ(BreakLongLines, 1);
        EXPECT_EQ(printdirect, 0);
    }
}

TEST_F(LinkTest, LprintSeparatesByThreeBlanks) {
    serve(call("lprint", {Newint(1), name("x"), seq({})}));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    // Three blanks follow each printed argument, the last one included, while the empty sequence
    // adds neither text nor blanks.
    EXPECT_EQ(rec.output, "1   x   \n");
}

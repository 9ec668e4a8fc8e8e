// The dispatcher's requests, each served over the pipes with its one reply.
#include <sys/resource.h>

#include <csignal>
#include <functional>

#include "harness.h"
#include "lineprint.h"
#include "settings.h"

namespace {

// Field 1 of a NAME holds its value, so this is the request shape for a status update. The value
// travels with the name because send_dag turns putnamevals on while it writes the request.
DAG status_name(DAG value) {
    DAG s = name("status");
    setfld(s, 1, value);
    return s;
}

// The value is mantissa times ten to the exponent: float_dag(25, -1) is 2.5, which the status
// label later shows as "2.5 sec".
DAG float_dag(std::int32_t mantissa, std::int32_t exponent) {
    return New3(FLOAT, Newint(mantissa), Newint(exponent));
}

}  // namespace

// Every request kind gets exactly one reply; all but the listed ones reply
// the empty sequence.
TEST_F(LinkTest, EachRequestGetsItsReplyAndOnlyIt) {
    const std::string out = temp_path("rows_out");
    const std::string lines = temp_path("rows_lines");
    // The readline row needs a file that exists and has a line in it, so its reply is that line
    // and not an error.
    spit(lines, "first\n");
    struct Row {
        const char* what;
        // Made when its turn comes: a status request empties the DAG area.
        std::function<DAG()> request;
        // False means that the reply must carry something other than the empty sequence; what it
        // carries is not checked in this test.
        bool empty_reply;
    };
    // The rows run in order and share the state of one link. Each request that sends output to the
    // file is followed by one that turns it back to the terminal, so the printing rows after them
    // do not write into the file.
    const Row rows[] = {
        {"status", [&] { return status_name(seq({Newint(0), Newint(256), float_dag(25, -1)})); }, true},
        {"writeto", [&] { return call("writeto", {name(out.c_str())}); }, true},
        {"writeto terminal", [&] { return call("writeto", {name("terminal")}); }, true},
        {"appendto", [&] { return call("appendto", {name(out.c_str())}); }, true},
        {"appendto terminal", [&] { return call("appendto", {name("terminal")}); }, true},
        {"readline", [&] { return call("readline", {name(lines.c_str())}); }, false},
        {"setuserinterface", [&] { return call("setuserinterface", {name("indentamount"), Newint(4)}); }, true},
        {"getuserinterface", [&] { return call("getuserinterface", {name("indentamount")}); }, false},
        {"lprint", [&] { return call("lprint", {name("a"), name("b")}); }, true},
        {"printf", [&] { return call("printf", {name("plain")}); }, true},
        {"print", [&] { return call("print", {name("x")}); }, true},
        {"print of getuserinterface", [&] { return call("print", {call("getuserinterface", {name("wordsize")})}); }, false},
        {"PLOT", [&] { return call("PLOT", {name("x")}); }, true},
        {"PLOT3D", [&] { return call("PLOT3D", {name("x")}); }, true},
        {"TEXT", [&] { return call("TEXT", {name("help line")}); }, true},
        {"SAVE", [&] { return New2(SAVE, seq({name(out.c_str())})); }, true},
        {"trace event", [&] { return New5(DEBUGREQ, Newint(6), name("l"), null, null); }, true},
        {"one-element sequence", [&] { return seq({Newint(7)}); }, true},
        {"any value", [&] { return Newint(5); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // serve writes the request to the pipe and lets processdags handle it. only_reply then
        // drains the other pipe, decodes one message and fails if bytes are left over, so a second
        // reply is caught as well as a missing one.
        serve(row.request());
        DAG reply = only_reply();
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(is_empty_seq(reply), row.empty_reply);
        // A request must leave printdirect at 0, or the rows after it would start from a changed
        // state.
        EXPECT_EQ(printdirect, 0);
    }
    // rec is not cleared between these rows, so the labels are still those of the first row. Its
    // 256 comes out as 1K, as 256 words of four bytes are 1024 bytes, and its float 25 with
    // exponent -1 as 2.5.
    EXPECT_EQ(rec.memory, "1K");
    EXPECT_EQ(rec.time, "2.5 sec");
    std::remove(out.c_str());
    std::remove(lines.c_str());
}

// Which rule serves a request depends on its shape as well as its kind: a
// sequence of one element is unwrapped only after the parse test, a status
// name counts only with a value, and print of one call of an interface
// request serves that request instead of printing it.
TEST_F(LinkTest, RequestShapesChooseTheirRule) {
    struct Row {
        const char* what;
        // Built inside the loop, just before the request is sent, not when the table is set up.
        std::function<DAG()> request;
        bool printed;                    // something was shown as a value
        std::vector<std::string> help;   // help texts shown
        std::function<bool()> after;     // what else holds afterwards
    };
    const Row rows[] = {
        // Parsed, it would ask for typed input, and the test types nothing.
        {"parse request in a sequence", [] { return seq({New1(PARSEREQ)}); }, true, {},
         [] { return rec.prompts.empty(); }},
        {"status without a value", [] { return name("status"); }, true, {},
         [] { return rec.memory.empty() && rec.output.find("status") != std::string::npos; }},
        {"print of setuserinterface",
         [] { return call("print", {call("setuserinterface", {name("echo"), Newint(2)})}); }, false, {},
         [] { return echo == 2; }},
        {"print of TEXT", [] { return call("print", {call("TEXT", {name("h1"), name("h2")})}); }, false,
         {"h1\nh2\n"}, [] { return true; }},
        {"print of two calls",
         [] { return call("print", {call("TEXT", {name("h1")}), call("TEXT", {name("h2")})}); }, true, {},
         [] { return true; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clearing rec makes output, help and prompts tell about this row alone. It also leaves no
        // typed line, so a request that waited for the user would make DoOneEvent throw and fail
        // the test.
        rec = Recorded{};
        serve(row.request());
        EXPECT_TRUE(is_empty_seq(only_reply()));
        // Output and help are checked together. For print of two TEXT calls there must be output
        // and no help text, which shows that the calls were printed as values and not served.
        EXPECT_EQ(!rec.output.empty(), row.printed) << rec.output;
        EXPECT_EQ(rec.help, row.help);
        EXPECT_TRUE(row.after());
    }
    // The setuserinterface row set the global echo to 2; without this, later tests in the process
    // would run with that value.
    echo = 1;
}

// A bare PARSEREQ makes the library read a statement from the user. The line must be queued before
// serve, because DoOneEvent hands it over while the request is being served and throws when the
// queue is empty.
TEST_F(LinkTest, ParseRequestRepliesTheTypedStatement) {
    rec.typed.push_back("abc;");
    serve(New1(PARSEREQ));
    DAG reply = only_reply();
    ASSERT_NE(reply, nullptr);
    EXPECT_FALSE(is_empty_seq(reply));
    // One prompt means that the single typed line completed the statement; an unfinished one would
    // have asked for more.
    EXPECT_EQ(rec.prompts, std::vector<std::string>{"> "});
    EXPECT_TRUE(ParseComplete);
}

// With optquiet set, a well-formed status request must leave the labels alone but still get its
// empty reply, since the kernel's side expects one for each request.
TEST_F(LinkTest, QuietStatusUpdatesNothing) {
    optquiet = 1;
    serve(status_name(seq({Newint(0), Newint(4096), float_dag(1, 0)})));
    // optquiet is global, so it goes back to 0 as soon as the request is served.
    optquiet = 0;
    EXPECT_TRUE(is_empty_seq(only_reply()));
    EXPECT_EQ(rec.memory, "");
}

TEST_F(LinkTest, ReadlineReadsAFileLineByLineThenZeroThenAgain) {
    const std::string path = temp_path("readline");
    spit(path, "abc\r\nsecond\n");
    // Other tests may have left files open for readline, so the count is compared with its
    // starting value and not with a fixed number.
    const int before = RLnum;
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        serve(call("readline", {name(path.c_str())}));
        DAG reply = only_reply();
        ASSERT_NE(reply, nullptr);
        // Turns each reply into text, so that one comparison covers both kinds: a NAME gives its
        // spelling, and an INTPOS gives "int " and its first digit word. The end of the file thus
        // shows as "int 0", which no line of this file could be mistaken for.
        got.push_back(type_of(reply) == NAME      ? spelling(reply)
                      : type_of(reply) == INTPOS ? "int " + std::to_string(reply[1])
                                                 : "?");
    }
    // The NAME abc without its CR LF; the integer 0 at the end; then the
    // file is opened anew.
    EXPECT_EQ(got, (std::vector<std::string>{"abc", "second", "int 0", "abc"}));
    // The first request took a slot, the end of the file gave it back, and the fourth request took
    // one again, so one more is in use than before. The file stays open when the test ends.
    EXPECT_EQ(RLnum, before + 1);
    std::remove(path.c_str());
}

// Fills the readline slots, checks that one more file is refused, then frees the slots by reading
// each file to its end.
TEST_F(LinkTest, ReadlineRefusesAnEighthFileAndLongNames) {
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        paths.push_back(temp_path(("rl" + std::to_string(i)).c_str()));
        // Two lines are needed: after the first is read, the file has more to give and keeps its
        // slot.
        spit(paths.back(), "line\nmore\n");
    }
    const int before = RLnum;
    // Slots already in use count towards the limit. With one taken and a limit of seven, this loop
    // would open six files, and paths[7] is still a file that no request has named.
    for (int i = 0; before + i < kReadlineFiles; ++i) {
        serve(call("readline", {name(paths[static_cast<std::size_t>(i)].c_str())}));
        EXPECT_EQ(spelling(only_reply()), "line");
    }
    try {
        serve(call("readline", {name(paths[7].c_str())}));
        ADD_FAILURE() << "an eighth file was opened";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "too many files open by readline");
    }
    // The refusal leaves processdags as an exception before any reply is written, so the pipe must
    // be empty.
    EXPECT_EQ(drain(), "");
    // Read every open file to its end so the slots are free again.
    for (int i = 0; before + i < kReadlineFiles; ++i)
        for (int k = 0; k < 2; ++k) {
            // The first of the two reads returns "more" and the second meets the end of the file,
            // which closes it. The replies are thrown away to keep the pipe empty.
            serve(call("readline", {name(paths[static_cast<std::size_t>(i)].c_str())}));
            drain();
        }
    // Back at the starting count, so the next request is refused for its name's length and not for
    // want of a slot.
    EXPECT_EQ(RLnum, before);
    std::string long_name(1024, 'n');
    try {
        serve(call("readline", {name(long_name.c_str())}));
        ADD_FAILURE() << "a long name was accepted";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "file name is too long");
    }
    for (const std::string& p : paths) std::remove(p.c_str());
}

// The name terminal and an empty argument list both read a line from the user. Each asks once,
// with an empty prompt, and the reply is a NAME spelled like the typed line.
TEST_F(LinkTest, ReadlineOfTerminalAndOfTypedInput) {
    rec.typed.push_back("typed line");
    serve(call("readline", {name("terminal")}));
    EXPECT_EQ(spelling(only_reply()), "typed line");
    rec.typed.push_back("another");
    serve(call("readline", {}));
    EXPECT_EQ(spelling(only_reply()), "another");
    EXPECT_EQ(rec.prompts, (std::vector<std::string>{"", ""}));
}

TEST_F(LinkTest, WritetoAndAppendtoFilesHoldExactlyThePrintedText) {
    const std::string path = temp_path("writeto");
    serve(call("writeto", {name(path.c_str())}));
    // Each reply is taken off the pipe before the next request, because only_reply accepts exactly
    // one message.
    only_reply();
    serve(call("lprint", {name("a"), name("b")}));
    only_reply();
    // Plain text from the kernel is not a request and gets no reply; one sent here would be found
    // by the next only_reply as extra bytes. Like the output of lprint, the text follows writeto
    // into the file.
    send_text("kernel text\n");
    processdags();
    serve(call("writeto", {name("terminal")}));
    only_reply();
    serve(call("lprint", {name("shown")}));
    only_reply();
    serve(call("appendto", {name(path.c_str())}));
    only_reply();
    serve(call("lprint", {name("c")}));
    only_reply();
    serve(call("appendto", {name("terminal")}));
    only_reply();
    // The file has what was printed while it was the target: both lines from writeto and the "c"
    // added by appendto, which kept the earlier contents. "shown" was printed between the two and
    // went to the worksheet.
    EXPECT_EQ(slurp(path), "a   b\nkernel text\nc\n");
    EXPECT_EQ(rec.output, "shown\n");
    // A second writeto starts the file afresh.
    serve(call("writeto", {name(path.c_str())}));
    only_reply();
    serve(call("writeto", {name("terminal")}));
    only_reply();
    EXPECT_EQ(slurp(path), "");
    std::remove(path.c_str());
}

TEST_F(LinkTest, TextSaveWritesAssignmentsAndClosesAWritetoFile) {
    const std::string out = temp_path("save_writeto");
    const std::string saved = temp_path("save_text");
    serve(call("writeto", {name(out.c_str())}));
    only_reply();
    DAG x = name("x");
    setfld(x, 1, Newint(3));
    DAG y = name("y");
    // null is a value too, so y is saved as NULL; a name that has no value at all would write no
    // line.
    setfld(y, 1, null);
    // The last element of the sequence names the file, and the elements before it are the names to
    // save. This file name does not end in .q, so the save is written as text.
    serve(New2(SAVE, seq({x, y, name(saved.c_str())})));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    EXPECT_EQ(slurp(saved), "x := 3;\ny := NULL;\n");
    // Output after the save goes to the worksheet, not to either file.
    serve(call("lprint", {name("after")}));
    only_reply();
    EXPECT_EQ(rec.output, "after\n");
    // An empty file, not "<missing>": writeto created it, and neither the saved assignments nor
    // the later lprint reached it.
    EXPECT_EQ(slurp(out), "");
    std::remove(out.c_str());
    std::remove(saved.c_str());
}

// Each kind of value a text save writes: procedures as their assignment, other
// values with the names that need them in backquotes; a name without a value
// writes nothing.
TEST_F(LinkTest, TextSaveWritesEachKindOfValue) {
    const std::string saved = temp_path("save_kinds");
    struct Row {
        const char* what;
        std::function<DAG()> saved_name;
        const char* line;
    };
    const Row rows[] = {
        {"procedure",
         [] {
             DAG f = name("f");
             // The body is PARAM 1, where 1 is a plain number and not a node. It is printed as x,
             // the first name in the parameter sequence.
             setfld(f, 1, New8(PROC, seq({name("x")}), null, null, null, New2(PARAM, 1), null, null));
             return f;
         },
         "f := proc (x) x end; \n"},
        {"name needing backquotes",
         [] {
             // The space in the name is what calls for backquotes; f and y in the other rows are
             // written bare.
             DAG a = name("a b");
             setfld(a, 1, Newint(1));
             return a;
         },
         "`a b` := 1;\n"},
        {"value needing backquotes",
         [] {
             DAG y = name("y");
             setfld(y, 1, call("g", {name("c d")}));
             return y;
         },
         "y := g(`c d`);\n"},
        {"no value", [] { return name("unassigned"); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        serve(New2(SAVE, seq({row.saved_name(), name(saved.c_str())})));
        EXPECT_TRUE(is_empty_seq(only_reply()));
        // All rows save to the same path, so an exact match also shows that each save replaces the
        // file. For the name without a value the file is created but empty, since slurp would
        // return "<missing>" if there were none.
        EXPECT_EQ(slurp(saved), row.line);
        // Printing a procedure must not leave procprint set for whatever is printed next.
        EXPECT_EQ(procprint, 0u);
    }
    std::remove(saved.c_str());
}

// The ending .q selects a binary format in place of text assignments. A read of such a file sends
// its bytes to the kernel unchanged, followed by the usual empty reply.
TEST_F(LinkTest, SaveOfAQFileAndItsReadHandedBackByteForByte) {
    const std::string path = temp_path("names") + ".q";
    DAG x = name("x");
    setfld(x, 1, Newint(12345));
    DAG z = name("z");
    serve(New2(SAVE, seq({x, z, name(path.c_str())})));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    const std::string file = slurp(path);
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file.substr(0, 4), std::string("\x04\x35\xd2\x61", 4));

    serve(New2(READ, name(path.c_str())));
    // only_reply would not do here, because the contents of the file come before the reply. They
    // are compared and cut off first, and what remains must decode as one message with nothing
    // after it.
    std::string bytes = drain();
    ASSERT_GE(bytes.size(), file.size());
    EXPECT_EQ(bytes.substr(0, file.size()), file);
    bytes.erase(0, file.size());
    DAG reply = decode_reply(&bytes);
    EXPECT_TRUE(is_empty_seq(reply));
    EXPECT_TRUE(bytes.empty());
    std::remove(path.c_str());
}

// A text file is not sent to the kernel: the read pushes it as a new input unit, and the lines
// come from it through igets until Rclose.
TEST_F(LinkTest, ReadOfATextFileBecomesTheNextReadUnit) {
    const std::string path = temp_path("readunit");
    spit(path, "from file;\n");
    serve(New2(READ, name(path.c_str())));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    EXPECT_EQ(r_unit0, 1);
    char line[64];
    ASSERT_NE(igets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "from file;\n");
    // Without this the file would stay the current unit, and later reads of statements would go on
    // from it.
    Rclose();
    EXPECT_EQ(r_unit0, 0);
    try {
        serve(New2(READ, name("/nonexistent-dir/f")));
        ADD_FAILURE() << "an unreadable file was opened";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "unable to read /nonexistent-dir/f");
    }
    std::remove(path.c_str());
}

TEST_F(LinkTest, HelpTextGoesThroughATemporaryFileThatIsRemoved) {
    // Each argument becomes one line with its own newline. The printfile service copies the file
    // into rec.help during the call, so the text can be checked after the file has gone.
    serve(call("TEXT", {name("line one"), name("line two")}));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    ASSERT_EQ(rec.help.size(), 1u);
    EXPECT_EQ(rec.help[0], "line one\nline two\n");
}

// A help text the temporary file cannot hold whole is refused, not shown cut
// short: here the file size limit stops the file at 4 KiB.
TEST_F(LinkTest, HelpTextThatCannotBeWrittenWholeIsNotShown) {
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Copying the old limits keeps the hard limit as it is. Lowering just the soft one lets an
    // ordinary process raise it again afterwards.
    rlimit limit = old_limit;
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the library can report.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Two such lines with their newlines take 6002 bytes, so the 4096 byte limit falls inside the
    // second one.
    const std::string line(3000, 'h');
    std::string message;
    try {
        serve(call("TEXT", {name(line.c_str()), name(line.c_str()), name("last")}));
    } catch (const UserError& e) {
        message = e.what();
    }
    // Signal handler and limit belong to the whole process, so both are restored before the
    // outcome is checked. The message is kept in a variable until then.
    std::signal(SIGXFSZ, old_handler);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    EXPECT_EQ(message, "could not create a temporary file");
    // The text after << is evaluated only when the check fails, and then help has an element, so
    // rec.help[0] exists.
    EXPECT_TRUE(rec.help.empty()) << "shown: " << rec.help[0].size() << " bytes";
    EXPECT_EQ(drain(), "");

    // The next help text is shown again.
    serve(call("TEXT", {name("after")}));
    EXPECT_TRUE(is_empty_seq(only_reply()));
    ASSERT_EQ(rec.help.size(), 1u);
    EXPECT_EQ(rec.help[0], "after\n");
}

TEST_F(LinkTest, HelpTextIntoAWritetoFile) {
    const std::string path = temp_path("helpfile");
    serve(call("writeto", {name(path.c_str())}));
    only_reply();
    serve(call("TEXT", {name("l1"), name("l2")}));
    only_reply();
    // Going back to the terminal ends the output to the file before slurp reads it. The help text
    // must be there and must not have been shown through printfile as well.
    serve(call("writeto", {name("terminal")}));
    only_reply();
    EXPECT_EQ(slurp(path), "l1\nl2\n");
    EXPECT_TRUE(rec.help.empty());
    std::remove(path.c_str());
}

// Requests whose fields are missing or of the wrong kind are served or
// refused with a message; none may crash the program.
TEST_F(LinkTest, MalformedRequestsAreServedOrRefused) {
    struct Row {
        const char* what;
        std::function<DAG()> request;
    };
    const Row rows[] = {
        {"function without fields", [] { return New1(FUNCTION); }},
        {"readline without arguments", [] { return New2(FUNCTION, name("readline")); }},
        {"readline of an integer", [] { return call("readline", {Newint(3)}); }},
        {"writeto without arguments", [] { return call("writeto", {}); }},
        {"TEXT without arguments", [] { return New2(FUNCTION, name("TEXT")); }},
        {"TEXT of integers", [] { return call("TEXT", {Newint(1), Newint(2)}); }},
        {"print without arguments", [] { return New2(FUNCTION, name("print")); }},
        {"print of a call without arguments", [] { return call("print", {New2(FUNCTION, name("getuserinterface"))}); }},
        {"printf without arguments", [] { return New2(FUNCTION, name("printf")); }},
        {"lprint of a non-sequence", [] { return New3(FUNCTION, name("lprint"), Newint(4)); }},
        {"save without fields", [] { return New1(SAVE); }},
        {"save of an empty sequence", [] { return New2(SAVE, seq({})); }},
        {"save of an integer", [] { return New2(SAVE, Newint(3)); }},
        {"read without fields", [] { return New1(READ); }},
        {"read of an integer", [] { return New2(READ, Newint(3)); }},
        {"trace event without fields", [] { return New1(DEBUGREQ); }},
        {"error event without fields", [] { return New2(DEBUGREQ, Newint(3)); }},
        {"type error without its declaration fields",
         [] { return New5(DEBUGREQ, Newint(3), null, seq({Newint(9117), name("f"), Newint(2), Newint(0), null}), null); }},
        {"status of an integer", [] { DAG s = name("status"); setfld(s, 1, Newint(3)); return s; }},
        {"status of names", [] { DAG s = name("status"); setfld(s, 1, seq({name("a"), name("b"), name("c")})); return s; }},
        {"nested sequence", [] { return seq({seq({New1(STOP)})}); }},
    };
    // A row passes when nyra returns or throws UserError. Any other exception, such as the one
    // from DoOneEvent when a second line is asked for, escapes and fails the test.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rec.typed.assign(1, "typed");  // for a readline that waits for a line
        // Straight to the dispatcher: the word stream already refuses some
        // of these shapes.
        try {
            nyra(row.request());
        } catch (const UserError&) {
        }
        // A request that ended in an exception may have left printdirect set or an output file
        // open, so both are reset for the next row.
        printdirect = 0;
        Wclose();
    }
}

// The raw words of a node (integer digits, a LOCAL's number, a NAME's
// characters) are data, never nodes, whatever their value: a request whose
// shape is wrong must not lead the dispatcher to whatever node a raw word
// happens to address.  Each fixture holds, in raw words, the references of
// nodes that the old reading would have followed.
TEST_F(LinkTest, RawWordsOfARequestAreNeverTakenForNodes) {
    const std::string path = temp_path("rawwords");
    std::remove(path.c_str());
    struct Row {
        const char* what;
        std::function<DAG()> request;
        // The exact output expected, where an empty string means that nothing may be printed.
        const char* printed;
    };
    const Row rows[] = {
        {"writeto of an integer whose digit is a file name's node",
         [&] { return New3(FUNCTION, name("writeto"), New2(INTPOS, dagref(name(path.c_str())))); }, ""},
        {"type error whose declaration is an integer of two words",
         [] {
             // The two words are references of the names x and integer. Followed as if they were
             // fields, they would put those names into the message; the expected text has gaps in
             // both places instead.
             DAG decl = New3(INTPOS, dagref(name("x")), dagref(name("integer")));
             DAG message = seq({Newint(9117), name("f"), Newint(2), decl, name("y")});
             return New5(DEBUGREQ, Newint(3), null, message, null);
         },
         "Error, f expects its 2nd argument, , to be of type , but received y\n"},
        {"type error whose declaration is a LOCAL",
         [] {
             // The same two references, now in a LOCAL, whose words are raw as well.
             DAG decl = New3(LOCAL, dagref(name("x")), dagref(name("integer")));
             DAG message = seq({Newint(9117), name("f"), Newint(2), decl, name("y")});
             return New5(DEBUGREQ, Newint(3), null, message, null);
         },
         "Error, f expects its 2nd argument, , to be of type , but received y\n"},
        {"status of an integer whose digits are the status nodes",
         [] {
             DAG words = Newint(4096);
             DAG seconds = float_dag(1, 0);
             // The words stand where a real status sequence has its elements: 0, then the memory
             // figure, then the seconds. Following them would fill the labels, and the check that
             // rec.memory is empty would fail.
             return status_name(New4(INTPOS, 0, dagref(words), dagref(seconds)));
         },
         ""},
    };
    scrwidth = 200;  // each line whole
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rec = Recorded{};
        std::remove(path.c_str());
        try {
            serve(row.request());
        } catch (const UserError&) {
        }
        drain();
        printdirect = 0;
        Wclose();
        EXPECT_EQ(rec.output, row.printed);
        EXPECT_EQ(rec.memory, "");
        // The file is removed before each row, so finding it here would mean that writeto had
        // taken the integer's digit for a file name.
        EXPECT_EQ(slurp(path), "<missing>");
    }
    // The width is global too, so the tests that follow get 79 columns and not 200.
    scrwidth = 79;
    std::remove(path.c_str());
}

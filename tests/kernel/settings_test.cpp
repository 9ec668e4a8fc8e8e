// Interface settings: setuserinterface and getuserinterface.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "area.h"
#include "dag.h"
#include "dispatch.h"
#include "settings.h"
#include "stream.h"
#include "textio.h"
#include "kernel.h"
#include "wsservices.h"

namespace {

// The tables and constants are set up once for the suite, since naminstall and the New functions
// are used by every test; preparestorage runs before each one. The settings themselves are globals
// that last from test to test within a process.
class Settings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_interface_areas();
        emptyputtab();
        resettables();
        make_constants();
        initfiles();
    }
    void SetUp() override { preparestorage(); }
};

DAG nm(const char* t) { return naminstall(t); }
DAG args2(DAG k, DAG v) { return New3(EXPSEQ, k, v); }
DAG args1(DAG k) { return New2(EXPSEQ, k); }
// Builds LIST(EXPSEQ(...)). Word 0 of the sequence is its header, so n values need n + 1 words and
// the elements start at field 1. An empty vector gives a sequence of length 1, the empty list.
DAG list_of(std::vector<std::int32_t> values) {
    DAG s = Newl2(static_cast<Word>(values.size() + 1), EXPSEQ);
    for (Word i = 0; i < values.size(); ++i) setfld(s, i + 1, Newint(values[i]));
    return New2(LIST, s);
}
// Ten thousand: an integer of two digit words.
DAG big() { return New3(INTPOS, 0, 1); }

// Turns a result into text that a test can compare, which covers error results too, as they come
// back as names. An integer shows just its lowest digit word, so 10000, held as the words 0 and 1,
// would read "0". A bare empty sequence is "NULL", while inside a LIST it prints as "[]". Types
// without a case here give "<other>".
std::string text_of(const Word* d) {
    if (d == nullptr) return "<null>";
    if (type_of(d) == NAME) return name_text(d);
    if (type_of(d) == EXPSEQ && length_of(d) == 1) return "NULL";
    if (type_of(d) == INTPOS) return std::to_string(length_of(d) > 1 ? d[1] : 0);
    if (type_of(d) == LIST) {
        std::string t = "[";
        DAG s = fld(d, 1);
        for (Word i = 1; i < length_of(s); ++i) t += (i > 1 ? "," : "") + text_of(fld(s, i));
        return t + "]";
    }
    return "<other>";
}

// A setting that was accepted gives "NULL"; a refused one gives the error text.
std::string set(DAG key, DAG value) { return text_of(setinterface(args2(key, value))); }
std::string get(const char* key) { return text_of(getinterface(args1(nm(key)))); }

}  // namespace

// The defaults, as the kernel reads them before anything was set (ctest runs
// each test in a process of its own; run alone, this one comes first).
TEST_F(Settings, FreshSettingsHoldTheirDefaults) {
    // "labelling" and "labeling" are two spellings of one setting, so both are listed with the
    // same default.
    const std::pair<const char*, const char*> defaults[] = {
        {"prettyprint", "1"},  {"quiet", "false"},     {"echo", "1"},          {"screenwidth", "79"},
        {"screenheight", "25"}, {"indentamount", "4"}, {"labelwidth", "20"},   {"plotdevice", "char"},
        {"plotoutput", "terminal"}, {"prompt", "> "},  {"plotoptions", ""},    {"labelling", "true"},
        {"labeling", "true"},  {"verboseproc", "1"},   {"errorbreak", "1"},    {"warnlevel", "1"},
        {"preplot", "[]"},     {"postplot", "[]"},
    };
    for (const auto& [key, value] : defaults) EXPECT_EQ(get(key), value) << key;
}

TEST_F(Settings, SetThenGetRoundTrips) {
    struct Row {
        const char* key;
        std::function<DAG()> value;
        const char* read_back;
    };
    // The order of the rows matters: a key may come more than once, and the checks after the loop
    // see what its last row left. "labelling" is set to false and then "labeling" to true, which
    // must leave the one shared variable at 1.
    const Row rows[] = {
        {"prettyprint", [] { return Newint(0); }, "0"},
        {"prettyprint", [] { return Newint(2); }, "2"},
        {"echo", [] { return Newint(3); }, "3"},
        {"echo", [] { return Newint(10003); }, "3"},  // its lowest digit word
        {"screenwidth", [] { return Newint(120); }, "120"},
        {"screenheight", [] { return Newint(40); }, "40"},
        {"indentamount", [] { return Newint(2); }, "2"},
        {"labelwidth", [] { return Newint(30); }, "30"},
        {"verboseproc", [] { return Newint(2); }, "2"},
        {"errorbreak", [] { return Newint(2); }, "2"},
        {"warnlevel", [] { return Newint(0); }, "0"},
        {"plotdevice", [] { return nm("regis"); }, "regis"},
        {"plotoutput", [] { return nm("/tmp/plot.out"); }, "/tmp/plot.out"},
        {"prompt", [] { return nm("$ "); }, "$ "},
        {"plotoptions", [] { return nm("colour"); }, "colour"},
        {"quiet", [] { return nm("true"); }, "true"},
        {"quiet", [] { return nm("false"); }, "false"},
        {"quiet", [] { return nm("maybe"); }, "false"},
        {"labelling", [] { return nm("false"); }, "false"},
        {"labeling", [] { return nm("true"); }, "true"},
        {"preplot", [] { return list_of({27, 91, 72}); }, "[27,91,72]"},
        {"postplot", [] { return list_of({}); }, "[]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(set(nm(row.key), row.value()), "NULL");
        EXPECT_EQ(get(row.key), row.read_back);
    }
    // Element 0 of a plot array holds the count and the values follow from 1, so {27, 91, 72} is
    // stored as 3, 27, 91, 72.
    EXPECT_EQ(preplot[0], 3);
    EXPECT_EQ(preplot[1], 27);
    EXPECT_EQ(preplot[3], 72);
    // The settings others read directly.
    EXPECT_STREQ(prompt, "$ ");
    EXPECT_EQ(scrwidth, 120);
    EXPECT_EQ(labelling, 1);
    // These globals outlast the test, so the values go back to the defaults for tests that run
    // later in the same process.
    setinterface(args2(nm("prompt"), nm("> ")));
    setinterface(args2(nm("screenwidth"), Newint(79)));
    setinterface(args2(nm("prettyprint"), Newint(1)));
    setinterface(args2(nm("quiet"), nm("false")));
    setinterface(args2(nm("echo"), Newint(1)));
}

TEST_F(Settings, WrongKeysAndValuesGiveTheirErrors) {
    const std::string structure = "Error in setinterface - invalid structure";
    const std::string unknown = "Error in setinterface - unknown object";
    const std::string list_assign = "Error in setinterface - invalid list assignment";
    const std::string list_value = "Error in setinterface - invalid list value";
    struct Row {
        const char* what;
        std::function<DAG()> arguments;
        // A reference to one of the strings above, which therefore have to be declared before the
        // rows and outlive them.
        const std::string& error;
    };
    // Each row breaks one rule. The structure rows fail on the shape of the arguments, before a
    // key could be looked up. A known key with a value of the wrong kind gives the same "unknown
    // object" as an unknown key. The 10000 for screenwidth is refused for having two digit words,
    // whereas echo accepts 10003 and keeps the 3.
    const Row rows[] = {
        {"one element", [] { return args1(nm("echo")); }, structure},
        {"three elements", [] { return New4(EXPSEQ, nm("echo"), Newint(1), Newint(2)); }, structure},
        {"key not a name", [] { return args2(Newint(1), Newint(1)); }, structure},
        {"not a sequence", [] { return nm("echo"); }, structure},
        {"unknown key", [] { return args2(nm("foo"), Newint(1)); }, unknown},
        {"screenwidth of two digit words", [] { return args2(nm("screenwidth"), big()); }, unknown},
        {"prettyprint of a name", [] { return args2(nm("prettyprint"), nm("x")); }, unknown},
        {"prompt of an integer", [] { return args2(nm("prompt"), Newint(3)); }, unknown},
        {"list for another key", [] { return args2(nm("echo"), list_of({1})); }, list_assign},
        {"list element not a small integer", [] {
             // The list starts out valid and its second element is then replaced by a name, so the
             // error can come only from a check that goes past the first element. fld(l, 1) is the
             // sequence inside the LIST.
             DAG l = list_of({1, 2});
             setfld(fld(l, 1), 2, nm("x"));
             return args2(nm("preplot"), l);
         }, list_value},
        {"list element of two digit words", [] {
             DAG l = list_of({1});
             setfld(fld(l, 1), 1, big());
             return args2(nm("postplot"), l);
         }, list_value},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(text_of(setinterface(row.arguments())), row.error);
    }
    EXPECT_EQ(get("foo"), "Error in getinterface - Unknown object");
    EXPECT_EQ(text_of(getinterface(args2(nm("echo"), nm("x")))), "Error in getinterface - invalid structure");
    EXPECT_EQ(text_of(getinterface(args1(Newint(3)))), "Error in getinterface - invalid structure");
}

TEST_F(Settings, GetOnlyKeys) {
    EXPECT_EQ(get("wordsize"), "32");
    // The flag and the answer are opposites: prtflag 1 reads as endcolon "false", and 0 as "true".
    prtflag = 1;
    EXPECT_EQ(get("endcolon"), "false");
    prtflag = 0;
    EXPECT_EQ(get("endcolon"), "true");
    // The full text varies with the build, so the test looks at its beginning and at the Motif
    // part alone.
    EXPECT_EQ(get("nyra").rfind("X11/Motif Nyra, ", 0), 0u);
    EXPECT_NE(get("nyra").find(", Motif "), std::string::npos);
}

TEST_F(Settings, LongPlotListIsCutToEighty) {
    std::vector<std::int32_t> values(85);
    for (int i = 0; i < 85; ++i) values[static_cast<std::size_t>(i)] = i;
    std::string said;
    // The service is given a lambda without captures, which cannot reach a local variable; the
    // static pointer leads it to the string.
    static std::string* out = &said;
    wsservices.output_printline = [](const char* t, int n) { out->append(t, static_cast<std::size_t>(n)); };
    // Sends the warning to output_printline, where the test collects it, instead of to the kernel
    // as a message.
    printdirect = 1;
    EXPECT_EQ(set(nm("postplot"), list_of(values)), "NULL");
    printdirect = 0;
    // Removes the lambda before the string it appends to goes out of scope.
    wsservices = WorksheetServices{};
    EXPECT_EQ(said, "Pre or Post plot too long, truncated\n");
    // Of the values 0 to 84 the first 80 are kept. The count is in element 0, so the last one
    // kept, 79, is in element 80, and 80 to 84 are dropped.
    EXPECT_EQ(postplot[0], 80);
    EXPECT_EQ(postplot[80], 79);
    setinterface(args2(nm("postplot"), list_of({})));
}

/*
 * Runs mprintf on a sequence made of a format name followed by its arguments, and checks two
 * separate results: the reply and the captured text. A null reply means success; an error comes
 * back as a NAME holding the message, and whatever was printed before it stays printed. The tables
 * cover accepted formats, then refused ones; the last tests use the fixture's run to look at long
 * pieces and at the order of conversion messages.
 */
#include "printf_service.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "printer_fixture.h"

namespace printtest {
namespace {

class PrintfTest : public PrinterTest {
protected:
    // The base SetUp must come first: it sets BreakLongLines to 1, which would undo the 0 that
    // these exact comparisons of long output run with.
    void SetUp() override {
        PrinterTest::SetUp();
        BreakLongLines = 0;
    }
    // The setting is global and outlives the test, so it goes back to the value the base fixture
    // gives it.
    void TearDown() override { BreakLongLines = 1; }

    // The reply's text ("" for the empty sequence) and the printed text.
    std::pair<std::string, std::string> run(const std::string& format,
                                            std::initializer_list<const Word*> args) {
        DAG seq = Seq({Nm(format)});
        // Append2 returns the extended sequence, so its result has to be carried on to the next
        // step.
        for (const Word* a : args) seq = Append2(seq, a);
        captured.clear();
        DAG reply = mprintf(seq);
        std::string r;
        if (reply != null) {
            EXPECT_EQ(type_of(reply), NAME);
            r = name_text(reply);
        }
        return {r, captured};
    }
};

// The arguments go through C varargs unchecked, so callers must pass the type each conversion
// expects, such as 8u for %o. Output beyond 4095 characters would be cut; the widest row needs
// 1000.
template <class... A>
std::string c_printf(const char* format, A... args) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// Besides agreeing with C, the table fixes local rules: surplus arguments are ignored, %c takes
// the first character of a name, an unfinished conversion at the end prints as it stands, and %a
// prints an expression, with width and precision having no effect on y+1.
TEST_F(PrintfTest, ConversionsAgreeWithTheCLibrary) {
    struct Case {
        std::string format;
        std::vector<const Word*> args;
        std::string expect;
    } cases[] = {
        {"%d items%%\n", {I(3)}, "3 items%\n"},
        {"%5.2f", {Rat(1, 3)}, c_printf("%5.2f", 1.0 / 3)},
        {"%.2s", {Nm("abc")}, "ab"},
        {"%.0s|", {Nm("abc")}, "|"},
        {"%ld %hd %lld", {I(5), I(6), I(7)}, "5 6 7"},
        {"%d", {I(2), I(3)}, "2"},
        {"[%-5d|%+d|% d|%05d|%-05d]", {I(42), I(42), I(42), I(-42), I(7)},
         c_printf("[%-5d|%+d|% d|%05d|%-05d]", 42, 42, 42, -42, 7)},
        {"%i %u %o %#o %x %#X", {I(-1), I(-1), I(8), I(8), I(255), I(255)},
         c_printf("%i %u %o %#o %x %#X", -1, -1u, 8u, 8u, 255u, 255u)},
        {"%8.3x", {I(10)}, c_printf("%8.3x", 10u)},
        {"%e %.3E %g %G %10.4f %#.0f", {Flt("125", -3), I(12345), Flt("1", 20), Flt("1", -10),
                                       Flt("-314159", -5), I(2)},
         c_printf("%e %.3E %g %G %10.4f %#.0f", 0.125, 12345.0, 1e20, 1e-10, -3.14159, 2.0)},
        {"%-8s|%8s|", {Nm("ab"), Nm("cd")}, c_printf("%-8s|%8s|", "ab", "cd")},
        {"%c%3c%-3c|", {Nm("xyz"), Nm("q"), Nm("r")}, c_printf("%c%3c%-3c|", 'x', 'q', 'r')},
        {"%p %p", {I(0), I(4096)}, c_printf("%p %p", static_cast<void*>(nullptr),
                                             reinterpret_cast<void*>(std::uintptr_t{4096}))},
        {"%5 d", {I(3)}, c_printf("% 5d", 3)},
        {"%#s %+c", {Nm("s"), Nm("c")}, "s c"},
        {"%1000d", {I(1)}, c_printf("%1000d", 1)},
        {"x = %a; y = %5.3a", {Pow(Nm("x"), I(2)), Sum({Nm("y"), I(1), I(1), I(1)})},
         "x = x^2; y = y+1"},
        {"100%", {}, "100%"},
        {"left %-7.", {}, "left %-7."},
        {"%%d", {I(1)}, "%d"},
    };
    for (const auto& c : cases) {
        DAG seq = Seq({Nm(c.format)});
        for (const Word* a : c.args) seq = Append2(seq, a);
        captured.clear();
        EXPECT_EQ(mprintf(seq), null) << c.format;
        EXPECT_EQ(captured, c.expect) << c.format;
    }
}

// Text is printed together with the conversion that follows it. In "ab%dcd%s" the piece "ab1" is
// out before %s meets the integer 2, and "cd" is lost with the failing piece. A width of 1001 is
// refused where 1000 passes, and a float is no integer even when its value is whole.
TEST_F(PrintfTest, ErrorsComeBackAsNames) {
    struct Case {
        std::string format;
        std::vector<const Word*> args;
        const char* message;
        const char* printed;
    } cases[] = {
        {"%s", {I(42)}, "expecting string in printf", ""},
        {"%c", {I(42)}, "expecting string in printf", ""},
        {"%d", {}, "not enough arguments for printf", ""},
        {"%d", {Nm("x")}, "expecting integer in printf", ""},
        {"%x", {Flt("1", 0)}, "expecting integer in printf", ""},
        {"%y", {I(1)}, "invalid formatting command in printf", ""},
        {"%n", {I(1)}, "invalid formatting command in printf", ""},
        {"%*d", {I(5), I(1)}, "invalid formatting command in printf", ""},
        {"%.*d", {I(5), I(1)}, "invalid formatting command in printf", ""},
        {"%1001d", {I(1)}, "invalid formatting command in printf", ""},
        {"%.99999999999999999999f", {I(1)}, "invalid formatting command in printf", ""},
        {"%5-d", {I(1)}, "invalid formatting command in printf", ""},
        {"ab%dcd%s", {I(1), I(2)}, "expecting string in printf", "ab1"},
        {"one %d two %d", {I(1)}, "not enough arguments for printf", "one 1"},
    };
    for (const auto& c : cases) {
        DAG seq = Seq({Nm(c.format)});
        for (const Word* a : c.args) seq = Append2(seq, a);
        captured.clear();
        DAG reply = mprintf(seq);
        // A null reply has no text to read, so the test stops here rather than go on to name_text.
        ASSERT_NE(reply, null) << c.format;
        EXPECT_STREQ(name_text(reply), c.message) << c.format;
        EXPECT_EQ(captured, c.printed) << c.format;
    }
    captured.clear();
    // The format itself must be a name too; an integer in its place gets the same message as a bad
    // %s argument.
    EXPECT_STREQ(name_text(mprintf(Seq({I(1)}))), "expecting string in printf");
}

TEST_F(PrintfTest, LongPiecesArePrintedWhole) {
    const std::string text(3000, 't');
    auto [r1, out1] = run(text, {});
    EXPECT_EQ(r1, "");
    EXPECT_EQ(out1, text);
    // Long text on both sides of a conversion: 3000 + 1 + 3000 characters must arrive unbroken.
    auto [r2, out2] = run(text + "%d" + text, {I(9)});
    EXPECT_EQ(out2, text + "9" + text);
    // A spelling that overflows the piece is printed as it stands.
    const std::string spelling(2000, 's');
    auto [r3, out3] = run("<%10s>", {Nm(spelling)});
    EXPECT_EQ(out3, "<" + spelling + ">");
    // The precision cuts the same long spelling to three characters, so here the printed result is
    // short.
    auto [r4, out4] = run("<%.3s>", {Nm(spelling)});
    EXPECT_EQ(out4, "<sss>");
}

// A number that cannot be converted is no printf error: the reply stays empty and zero is printed.
// The message comes out first because "v=" is held back until its conversion is done. A name is
// accepted by %f in this way, though %d refuses it.
TEST_F(PrintfTest, ConversionMessagesPrecedeThePiece) {
    auto [r, out] = run("v=%d;", {Int("99999999999")});
    EXPECT_EQ(r, "");
    EXPECT_EQ(out, "Orvek integer too large to convert to intv=0;");
    auto [r2, out2] = run("v=%f;", {Nm("x")});
    EXPECT_EQ(out2, "Unexpected input for conversion. Using 0.0v=0.000000;");
}

}  // namespace
}  // namespace printtest

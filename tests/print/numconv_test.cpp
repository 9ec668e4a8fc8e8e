/*
 * Checks how numbers held as DAGs turn into machine ints, doubles and text, and what is printed
 * when a value cannot be converted. Each test walks a table of inputs and compares results with
 * literals. Where messages matter, the shared captured text is emptied just before the calls, so
 * it holds that row's output alone. A refused conversion still returns zero, so only the message
 * tells it from a true zero.
 */
#include "numconv.h"

#include <gtest/gtest.h>

#include "printer_fixture.h"

namespace printtest {
namespace {

// The limit sits a little below the largest 32-bit int, 2147483647. Digits are held four to a
// word: 2147479999 (words 9999, 4747, 21) converts, while 2147480000 (words 0, 4748, 21) is
// refused although it would fit.
TEST_F(PrinterTest, IntegerConversionLimit) {
    struct Case {
        const char* digits;
        std::int32_t value;
        bool message;
    } cases[] = {
        {"0", 0, false},
        {"9999", 9999, false},
        {"10000", 10000, false},
        {"2147479999", 2147479999, false},
        {"-2147479999", -2147479999, false},
        {"2147480000", 0, true},
        {"-2147480000", 0, true},
        {"123456789012", 0, true},
    };
    for (const auto& c : cases) {
        captured.clear();
        EXPECT_EQ(NyraIntToInt(Int(c.digits)), c.value) << c.digits;
        EXPECT_EQ(value(Int(c.digits)), c.value) << c.digits;
        // Both calls above add to the same capture, so a refused number leaves its message twice.
        EXPECT_EQ(captured, c.message ? std::string("Orvek integer too large to convert to int") +
                                            "Orvek integer too large to convert to int"
                                      : "")
            << c.digits;
    }
    // A digit word that no well-formed integer has cannot overflow.
    DAG bad = Newl2(3, INTPOS);
    // Int only writes words below 10000. Here 214747 * 10000 + 4294967295 would wrap in 32-bit
    // arithmetic to 2147469999, which looks like a number within the limit.
    bad[1] = 0xffffffffu;
    bad[2] = 214747;
    captured.clear();
    EXPECT_EQ(NyraIntToInt(bad), 0);
    EXPECT_EQ(captured, "Orvek integer too large to convert to int");
}

// A float is mantissa times a power of ten, so 125 with exponent -3 gives 0.125. A zero mantissa
// converts silently whatever its exponent.
TEST_F(PrinterTest, DoubleConversion) {
    struct Case {
        const char* what;
        DAG d;
        double value;
        const char* message;
    } cases[] = {
        {"integer", Int("-123456789"), -123456789.0, ""},
        {"rational", Rat(1, 4), 0.25, ""},
        {"float", Flt("125", -3), 0.125, ""},
        {"negative float", Flt("-15", 2), -1500.0, ""},
        {"float zero", Flt("0", 5), 0.0, ""},
        {"large float", Flt("3", 300), 3e300, ""},
        {"small float", Flt("3", -300), 3e-300, ""},
        {"overflow", Flt("5", 400), 0.0, "Over or underflow in conversion to double"},
        {"underflow", Flt("5", -400), 0.0, "Over or underflow in conversion to double"},
        {"integer too large", Int(std::string(320, '9')), 0.0,
         "Orvek integer too large to convert to double"},
        {"name", Nm("x"), 0.0, "Unexpected input for conversion. Using 0.0"},
    };
    for (const auto& c : cases) {
        captured.clear();
        EXPECT_DOUBLE_EQ(NyraFloatToFloat(c.d), c.value) << c.what;
        EXPECT_EQ(captured, c.message) << c.what;
    }
}

// The exponent form shows the digit count plus the exponent: 125 with 5 gives 3 + 5 = 8, hence
// .125*10^8. Plain forms end in a space.
TEST_F(PrinterTest, NumberTexts) {
    struct Case {
        const char* what;
        const char* text;
        const char* expect;
    } cases[] = {
        {"integer", NyraIntToStr(Int("100000001"), 1), "100000001"},
        {"negative integer", NyraIntToStr(Int("-10000"), 1), "-10000"},
        {"magnitude only", NyraIntToStr(Int("-10000"), 0), "10000"},
        {"zero", NyraIntToStr(Int("0"), 1), "0"},
        {"float with point", NyraFloatToStr(Flt("15", -1), 1), "1.5 "},
        {"float before the digits", NyraFloatToStr(Flt("5", -1), 1), ".5 "},
        {"float with trailing point", NyraFloatToStr(Flt("125", 0), 1), "125. "},
        {"negative float", NyraFloatToStr(Flt("-125", -2), 1), "-1.25 "},
        {"sign not wanted", NyraFloatToStr(Flt("-125", -2), 0), "1.25 "},
        {"small float", NyraFloatToStr(Flt("5", -9), 1), ".5*10^(-8)"},
        {"large float", NyraFloatToStr(Flt("125", 5), 1), ".125*10^8"},
        {"seven digits before the point", NyraFloatToStr(Flt("1234567", 0), 1), "1234567. "},
        {"eight digits before the point", NyraFloatToStr(Flt("12345678", 0), 1), ".12345678*10^8"},
        {"long exponent", NyraFloatToStr(Node(FLOAT, {Int("-12"), Int("-100000")}), 1),
         "Float(-12,-100000)"},
        {"integer zero as a float", NyraFloatToStr(Int("0"), 1), "0"},
        {"int with a format", IntToString("%d", -42), "-42"},
        {"int with a width", IntToString("%5d", 7), "    7"},
    };
    // The table made all its texts before this loop reads the first, so each must outlive the
    // later conversions.
    for (const auto& c : cases) EXPECT_STREQ(c.text, c.expect) << c.what;
}

}  // namespace
}  // namespace printtest

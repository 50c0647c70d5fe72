/*
 * Tests the formatters that turn values into JavaScript source text for the map page. Float text
 * is checked by reading it back with strtod and comparing exact double and float values, across a
 * table of parameters, fixed expected strings, non-finite input and a decimal-comma locale. String
 * literals are checked against a table of escaped outputs, and a call is checked for its try/catch
 * wrapping.
 */
#include "views/MapScript.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

namespace {

// Each value listed in the instantiation below runs ReadsBackAsTheSameFloat once.
class ScriptFloat : public testing::TestWithParam<float> {};

// The text must read back as exactly the float's value: what a page receives equals the
// single-precision number, not a nearby double.
TEST_P(ScriptFloat, ReadsBackAsTheSameFloat)
{
    float f = GetParam();
    std::string strText;
    ASSERT_TRUE(FormatScriptFloat(f, &strText));
    // In a script call a comma would split the number into two arguments.
    EXPECT_EQ(strText.find(','), std::string::npos) << strText;
    double dRead = std::strtod(strText.c_str(), nullptr);
    // Comparing with the widened float rather than the decimal literal requires the text to carry
    // the float's exact value: 126.97793f reads back as 126.9779281616211.
    EXPECT_EQ(dRead, static_cast<double>(f)) << strText;
    EXPECT_EQ(static_cast<float>(dRead), f) << strText;
}

// The values include both signed zeros, the largest finite range and the smallest positive
// subnormal.
INSTANTIATE_TEST_SUITE_P(Values, ScriptFloat,
                         testing::Values(126.97793f, 37.56605f, -122.41942f, -33.86785f, 0.0f, -0.0f, 180.0f, -90.0f,
                                         1e-30f, 3.4e38f, std::numeric_limits<float>::denorm_min()));

TEST(ScriptFloatText, CarriesTheSinglePrecisionValue)
{
    std::string strText;
    ASSERT_TRUE(FormatScriptFloat(126.97793f, &strText));
    EXPECT_EQ(strText, "126.9779281616211");
    ASSERT_TRUE(FormatScriptFloat(-0.5f, &strText));
    EXPECT_EQ(strText, "-0.5");
}

TEST(ScriptFloatText, RefusesNonFinite)
{
    std::string strText = "unchanged";
    EXPECT_FALSE(FormatScriptFloat(std::numeric_limits<float>::quiet_NaN(), &strText));
    EXPECT_FALSE(FormatScriptFloat(std::numeric_limits<float>::infinity(), &strText));
    EXPECT_FALSE(FormatScriptFloat(-std::numeric_limits<float>::infinity(), &strText));
    // A refused value leaves the output string as it was.
    EXPECT_EQ(strText, "unchanged");
}

TEST(ScriptFloatText, IgnoresTheLocale)
{
    // A locale with a decimal comma, where one is installed; the C.UTF-8 fallback still runs.
    const char* szLocale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Falls back when the decimal-comma locale is not installed.
    if (!szLocale)
        szLocale = std::setlocale(LC_ALL, "C.UTF-8");
    std::string strText;
    ASSERT_TRUE(FormatScriptFloat(37.5f, &strText));
    // Restores the C locale before checking, so later tests run in it whatever the result.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(strText, "37.5");
}

struct StringCase {
    const char* szIn;
    const char* szOut;
};

// Google Test prints each parameter with this in test names and failure messages, showing only the
// input text.
void PrintTo(const StringCase& c, std::ostream* os)
{
    *os << testing::PrintToString(std::string(c.szIn));
}

class ScriptString : public testing::TestWithParam<StringCase> {};

TEST_P(ScriptString, IsALiteral)
{
    EXPECT_EQ(FormatScriptString(GetParam().szIn), GetParam().szOut);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptString,
    testing::Values(StringCase{"", "\"\""}, StringCase{"gpspos", "\"gpspos\""},
                    StringCase{"a\"b\\c", "\"a\\\"b\\\\c\""}, StringCase{"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
                    StringCase{"</script>", "\"\\x3c/script>\""}, StringCase{"\x01\x7f", "\"\\x01\\x7f\""},
                    StringCase{"\xe2\x80\xa8|\xe2\x80\xa9", "\"\\u2028|\\u2029\""},
                    StringCase{"\xec\x84\xa4\xec\xa0\x95", "\"\xec\x84\xa4\xec\xa0\x95\""}));

TEST(ScriptCall, IsGuardedAgainstScriptErrors)
{
    EXPECT_EQ(FormatScriptCall("removePoi", "1"), "try{removePoi(1)}catch(e){}\n");
}

} // namespace

/*
 * Writes numbers, dates and times the way the current C locale asks. formatFloat keeps at most 15
 * significant digits. It writes plain digits from 1E-4 to below 1E15 and the exponent form outside
 * that range, with the locale's decimal separator and no grouping. The append forms must add
 * exactly what the format forms return. The fixture saves the locale when it is built and restores
 * it in TearDown, so every test may switch locales freely.
 */
#include "platform/text/Regional.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace norva::text {
namespace {

// Sets the whole C-library locale for one test and restores the previous one.
class TextRegional : public ::testing::Test {
protected:
    // TearDown runs after failed and skipped tests too, so no later test inherits a changed
    // locale.
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
    bool use(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }

private:
    // setlocale with nullptr returns the current name; it is copied because later setlocale calls
    // may overwrite the returned text.
    std::string saved_ = std::setlocale(LC_ALL, nullptr);
};

// A macro rather than a function because GTEST_SKIP returns from the function it is in: inside a
// helper it would only leave the helper. The do/while(0) lets the macro stand as one statement.
#define USE_GERMAN()                                                          \
    do {                                                                      \
        if (!use("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed"; \
    } while (0)

struct NumberCase {
    double value;
    const char* text;
};

// 0.1 + 0.2 is stored as 0.30000000000000004 and prints "0.3" at 15 digits; -0.0 prints without a
// sign.
const NumberCase kNumbers[] = {
    {0.0, "0"},
    {-0.0, "0"},
    {12.50, "12.5"},
    {100.00, "100"},
    {-12.5, "-12.5"},
    {0.5, "0.5"},
    {10.0, "10"},
    {1234.5678, "1234.5678"},
    {0.1 + 0.2, "0.3"},
    {1.0 / 3.0, "0.333333333333333"},
    {2.0 / 3.0, "0.666666666666667"},
    {-2.0 / 3.0, "-0.666666666666667"},
    {3.14159265358979, "3.14159265358979"},
    {12345678901234.5, "12345678901234.5"},
    {123456789012345.678, "123456789012346"},
    {1e14, "100000000000000"},
    {999999999999999.0, "999999999999999"},
    // 15 significant digits round up to 10^15: exponent form
    {999999999999999.9, "1E15"},
    {9.99999999999999999e14, "1E15"},
    {1e15, "1E15"},
    {1.23456789012346e15, "1.23456789012346E15"},
    {1234567890123456.0, "1.23456789012346E15"},
    {123456789012345678.0, "1.23456789012346E17"},
    {1e20, "1E20"},
    {-1e20, "-1E20"},
    {1e308, "1E308"},
    {DBL_MAX, "1.79769313486232E308"},
    {0.0001, "0.0001"},
    {-0.0001, "-0.0001"},
    {0.00015, "0.00015"},
    {0.000123456789012345678, "0.000123456789012346"},
    {0.0000999999999999999999, "0.0001"},
    {0.00001, "1E-5"},
    {0.0000999999, "9.99999E-5"},
    {1.5e-7, "1.5E-7"},
    {-1.5e-7, "-1.5E-7"},
    {1e-300, "1E-300"},
    {4.9406564584124654e-324, "4.94065645841247E-324"},
};

TEST_F(TextRegional, NumberFormUnderC) {
    ASSERT_TRUE(use("C"));
    EXPECT_EQ(decimalSeparator(), '.');
    for (const auto& c : kNumbers) {
        EXPECT_EQ(formatFloat(c.value), c.text) << "value " << c.value;
        // The "x;" prefix checks that appendFloat adds to the text and leaves what was there.
        std::string out = "x;";
        appendFloat(out, c.value);
        EXPECT_EQ(out, std::string("x;") + c.text);
    }
}

// The number form built the slow, obvious way: the C library's correctly
// rounded 15-digit scientific text, trailing zeros dropped.
std::string referenceForm(double value) {
    // -0.0 also compares equal to 0 and so gives "0".
    if (value == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string s = buf;
    const bool neg = s[0] == '-';
    if (neg) s.erase(0, 1);
    const auto e = s.find('e');
    const int exp = std::atoi(s.c_str() + e + 1);
    // Joins the leading digit to the digits after the separator at index 1, whatever character
    // that separator is.
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out;
    // Plain form for exponents -4 to 14. For example, 0.00015 has exponent -4, giving "0." + "000"
    // + "15".
    if (exp >= -4 && exp < 15) {
        if (exp < 0) {
            out = "0." + std::string(-exp - 1, '0') + digits;
        } else {
            // Pads with zeros when there are fewer digits than the integer part needs. For 1e14
            // the digits "1" become fifteen digits.
            if (digits.size() < static_cast<std::size_t>(exp + 1)) digits.append(exp + 1 - digits.size(), '0');
            out = digits.substr(0, exp + 1);
            if (digits.size() > static_cast<std::size_t>(exp + 1)) out += "." + digits.substr(exp + 1);
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        // std::to_string writes the exponent with no plus sign and no leading zeros, as in "1E15"
        // and "1E-5".
        out += "E" + std::to_string(exp);
    }
    return neg ? "-" + out : out;
}

TEST_F(TextRegional, NumberFormMatchesCorrectRoundingOnManyValues) {
    ASSERT_TRUE(use("C"));
    // A fixed seed makes every run test the same values, so a failure can be repeated.
    std::mt19937_64 rng(20240305);
    std::uniform_int_distribution<long long> cents(-10'000'000'000LL, 10'000'000'000LL);
    std::uniform_int_distribution<int> scale(0, 6);
    static const double kPow[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    for (int i = 0; i < 200000; ++i) {
        double v;
        // Even rounds take random bit patterns, so any finite double can occur. Odd rounds take
        // integers up to 1e10 divided by 10^0 to 10^6.
        if (i % 2 == 0) {
            const std::uint64_t bits = rng();  // any double, NaN and infinity aside
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v)) continue;
        } else {
            v = static_cast<double>(cents(rng)) / kPow[scale(rng)];  // DECIMAL-like values
        }
        // ASSERT ends the test at the first mismatch instead of reporting up to 200000 failures.
        ASSERT_EQ(formatFloat(v), referenceForm(v)) << "bits of " << v;
    }
}

TEST_F(TextRegional, NumberFormUsesDecimalCommaAndNoGrouping) {
    USE_GERMAN();
    // The German locale uses a comma: even 1234567,25 gets no thousands separator.
    EXPECT_EQ(decimalSeparator(), ',');
    const NumberCase cases[] = {
        {12.5, "12,5"},       {100.0, "100"},     {1234567.25, "1234567,25"},
        {-0.0001, "-0,0001"}, {1.5e-7, "1,5E-7"}, {1.23456789012346e15, "1,23456789012346E15"},
        {1e20, "1E20"},       {0.1 + 0.2, "0,3"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatFloat(c.value), c.text) << "value " << c.value;
}

// The separator is looked up on each call, so switching to German and back changes the output at
// once.
TEST_F(TextRegional, SeparatorFollowsALaterLocaleChange) {
    ASSERT_TRUE(use("C"));
    EXPECT_EQ(formatFloat(2.25), "2.25");
    USE_GERMAN();
    EXPECT_EQ(formatFloat(2.25), "2,25");
    ASSERT_TRUE(use("C"));
    EXPECT_EQ(formatFloat(2.25), "2.25");
}

TEST_F(TextRegional, NotANumberAndInfinity) {
    ASSERT_TRUE(use("C"));
    EXPECT_EQ(formatFloat(DBL_MAX * 2), "INF");
    EXPECT_EQ(formatFloat(-DBL_MAX * 2), "-INF");
    // Zero times infinity gives NaN.
    EXPECT_EQ(formatFloat(0.0 * (DBL_MAX * 2)), "NAN");
}

struct DateCase {
    DateTimeParts dt;
    const char* date;
    const char* time;
    const char* dateTime;
};

// Under C, dates are month/day/two-digit year. formatDateTime leaves out the time only when hours
// through milliseconds are all zero.
TEST_F(TextRegional, DatesAndTimesUnderC) {
    ASSERT_TRUE(use("C"));
    const DateCase cases[] = {
        {{2024, 3, 5, 14, 7, 9, 0}, "03/05/24", "14:07:09", "03/05/24 14:07:09"},
        {{2024, 3, 5, 0, 0, 0, 0}, "03/05/24", "00:00:00", "03/05/24"},
        // not exactly midnight: the time is written even though it shows 00:00:00
        {{2024, 3, 5, 0, 0, 0, 5}, "03/05/24", "00:00:00", "03/05/24 00:00:00"},
        {{1999, 12, 31, 23, 59, 59, 999}, "12/31/99", "23:59:59", "12/31/99 23:59:59"},
        {{2000, 1, 1, 0, 0, 1, 0}, "01/01/00", "00:00:01", "01/01/00 00:00:01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDate(c.dt), c.date);
        EXPECT_EQ(formatTime(c.dt), c.time);
        EXPECT_EQ(formatDateTime(c.dt), c.dateTime);
    }
}

// German dates are day.month.four-digit year; the time form is the same as under C.
TEST_F(TextRegional, DatesAndTimesUnderGerman) {
    USE_GERMAN();
    const DateCase cases[] = {
        {{2024, 3, 5, 14, 7, 9, 0}, "05.03.2024", "14:07:09", "05.03.2024 14:07:09"},
        {{2024, 3, 5, 0, 0, 0, 0}, "05.03.2024", "00:00:00", "05.03.2024"},
        {{2024, 2, 29, 0, 30, 0, 0}, "29.02.2024", "00:30:00", "29.02.2024 00:30:00"},
        {{1000, 1, 1, 0, 0, 0, 0}, "01.01.1000", "00:00:00", "01.01.1000"},
        {{9999, 12, 31, 23, 59, 59, 0}, "31.12.9999", "23:59:59", "31.12.9999 23:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDate(c.dt), c.date);
        EXPECT_EQ(formatTime(c.dt), c.time);
        EXPECT_EQ(formatDateTime(c.dt), c.dateTime);
    }
}

// The appending forms write what strftime writes, in every installed locale and
// after a change of locale, for dates from year 0 on.
TEST_F(TextRegional, AppendedDatesAndTimesEqualTheFormattedOnes) {
    // The locales end with C again so the appended forms are checked after changing back. Locales
    // that are not installed are passed over.
    std::mt19937 gen(11);
    for (const char* locale : {"C", "C.UTF-8", "de_DE.UTF-8", "C"}) {
        if (!use(locale)) continue;
        SCOPED_TRACE(locale);
        for (int i = 0; i < 2000; ++i) {
            // Days run only 1 to 28 so every month is valid; years run 0 to 9999; every third case
            // has zero milliseconds, so the date-only form of formatDateTime is reached.
            const DateTimeParts dt{int(gen() % 10000),
                                   int(gen() % 12 + 1),
                                   int(gen() % 28 + 1),
                                   int(gen() % 24),
                                   int(gen() % 60),
                                   int(gen() % 60),
                                   i % 3 == 0 ? 0 : int(gen() % 1000)};
            // The "x" prefix checks that each append adds to existing text instead of replacing
            // it.
            std::string date = "x", time = "x", both = "x";
            appendDate(date, dt);
            appendTime(time, dt);
            appendDateTime(both, dt);
            ASSERT_EQ(date.substr(1), formatDate(dt));
            ASSERT_EQ(time.substr(1), formatTime(dt));
            ASSERT_EQ(both.substr(1), formatDateTime(dt));
        }
    }
}

}  // namespace
}  // namespace norva::text

#include "platform/mysql/MysqlValueText.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/text/Regional.h"

namespace norva {
namespace {

// Charset numbers for the last field of col. Text columns pass kLatin1, while blob, varbinary and
// the numeric columns keep the binary default.
constexpr unsigned kLatin1 = 8;
constexpr unsigned kBinary = 63;

// The length default is 11, so tinyint and bit cases give their own width: a TINY of length 1 is
// expected as Boolean, length 4 as Smallint.
MysqlColumnType col(int type, unsigned long length = 11, unsigned flags = 0, unsigned charset = kBinary) {
    return MysqlColumnType{type, flags, length, charset};
}

// out starts with a marker byte, so a call that replaced out instead of appending to it would
// fail; substr(1) drops the marker. A missing value goes in as a null pointer with length 0, which
// is how NULL differs from an empty string.
std::string textOf(const MysqlColumnType& type, std::optional<std::string> bytes) {
    std::string out = "<";
    appendMysqlValueText(type.kind(), bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0, out);
    return out.substr(1);
}

// Restores the C locale after a test that changes it.
class LocaleGuard {
public:
    // setlocale is process-wide, so C must be restored on every exit, including GTEST_SKIP and
    // failed ASSERTs, or later tests would see the wrong separators.
    ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

struct TypeCase {
    const char* name;
    MysqlColumnType type;
    FieldType fieldType;
    const char* typeName;
};

// Unsigned widens the mapping: smallint unsigned is expected as Integer and int unsigned as
// Largeint, because the unsigned range does not fit the signed type of the same size.
TEST(MysqlValueText, ColumnTypesMapToFieldTypes) {
    const TypeCase cases[] = {
        {"tinyint(1)", col(MYSQL_TYPE_TINY, 1), FieldType::Boolean, "TINYINT(1)"},
        {"tinyint(4)", col(MYSQL_TYPE_TINY, 4), FieldType::Smallint, "TINYINT"},
        {"smallint", col(MYSQL_TYPE_SHORT, 6), FieldType::Smallint, "SMALLINT"},
        {"smallint unsigned", col(MYSQL_TYPE_SHORT, 5, UNSIGNED_FLAG), FieldType::Integer, "SMALLINT"},
        {"mediumint", col(MYSQL_TYPE_INT24, 9), FieldType::Integer, "MEDIUMINT"},
        {"int", col(MYSQL_TYPE_LONG, 11), FieldType::Integer, "INT"},
        {"int unsigned", col(MYSQL_TYPE_LONG, 10, UNSIGNED_FLAG), FieldType::Largeint, "INT"},
        {"bigint", col(MYSQL_TYPE_LONGLONG, 20), FieldType::Largeint, "BIGINT"},
        {"year", col(MYSQL_TYPE_YEAR, 4, ZEROFILL_FLAG | UNSIGNED_FLAG), FieldType::Smallint, "YEAR"},
        {"decimal", col(MYSQL_TYPE_NEWDECIMAL, 12), FieldType::Float, "DECIMAL"},
        {"float", col(MYSQL_TYPE_FLOAT, 12), FieldType::Float, "FLOAT"},
        {"double", col(MYSQL_TYPE_DOUBLE, 22), FieldType::Float, "DOUBLE"},
        {"date", col(MYSQL_TYPE_DATE, 10), FieldType::Date, "DATE"},
        {"time", col(MYSQL_TYPE_TIME, 10), FieldType::Time, "TIME"},
        {"datetime", col(MYSQL_TYPE_DATETIME, 19), FieldType::DateTime, "DATETIME"},
        {"timestamp", col(MYSQL_TYPE_TIMESTAMP, 19), FieldType::DateTime, "TIMESTAMP"},
        {"varchar", col(MYSQL_TYPE_VAR_STRING, 20, 0, kLatin1), FieldType::String, "VARCHAR"},
        {"char", col(MYSQL_TYPE_STRING, 3, 0, kLatin1), FieldType::String, "CHAR"},
        {"enum", col(MYSQL_TYPE_STRING, 3, ENUM_FLAG, kLatin1), FieldType::String, "ENUM"},
        {"set", col(MYSQL_TYPE_STRING, 3, SET_FLAG, kLatin1), FieldType::String, "SET"},
        {"text", col(MYSQL_TYPE_BLOB, 65535, 0, kLatin1), FieldType::Memo, "TEXT"},
        {"blob", col(MYSQL_TYPE_BLOB, 65535, BINARY_FLAG), FieldType::Blob, "BLOB"},
        {"varbinary", col(MYSQL_TYPE_VAR_STRING, 8, BINARY_FLAG), FieldType::Blob, "VARBINARY"},
        {"bit", col(MYSQL_TYPE_BIT, 8, UNSIGNED_FLAG), FieldType::Largeint, "BIT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type.fieldType(), c.fieldType);
        EXPECT_EQ(c.type.typeName(), c.typeName);
    }
}

struct TextCase {
    const char* name;
    MysqlColumnType type;
    std::optional<std::string> bytes;
    std::string cLocale;
    std::string germanLocale;
};

// Traced rows: "12.50" drops its trailing zero to 12.5, or 12,5 in German. "-3" in tinyint(1) is
// True, like any nonzero value. The BIT bytes 0x01 0x02 read big-endian give 258. Zerofill 00042
// prints 42. A datetime at 00:00:00 prints the date only, while 00:00:00.250 keeps the time but
// not the fraction. All-zero dates print nothing.
const TextCase kTextCases[] = {
    {"null varchar", col(MYSQL_TYPE_VAR_STRING, 20, 0, kLatin1), std::nullopt, "", ""},
    {"null int", col(MYSQL_TYPE_LONG), std::nullopt, "", ""},
    {"empty varchar", col(MYSQL_TYPE_VAR_STRING, 20, 0, kLatin1), std::string(), "", ""},
    {"latin1 bytes unchanged", col(MYSQL_TYPE_VAR_STRING, 20, 0, kLatin1),
     std::string("Gr\xFC\xDF"
                 "e \x80;\t\r\n"),
     "Gr\xFC\xDF"
     "e \x80;\t\r\n",
     "Gr\xFC\xDF"
     "e \x80;\t\r\n"},
    {"blob bytes unchanged", col(MYSQL_TYPE_BLOB, 65535, BINARY_FLAG), std::string("\x00\x01\xFF", 3),
     std::string("\x00\x01\xFF", 3), std::string("\x00\x01\xFF", 3)},
    {"enum", col(MYSQL_TYPE_STRING, 3, ENUM_FLAG, kLatin1), std::string("red"), "red", "red"},
    {"bool true", col(MYSQL_TYPE_TINY, 1), std::string("1"), "True", "True"},
    {"bool false", col(MYSQL_TYPE_TINY, 1), std::string("0"), "False", "False"},
    {"bool other nonzero", col(MYSQL_TYPE_TINY, 1), std::string("-3"), "True", "True"},
    {"tinyint(4) stays number", col(MYSQL_TYPE_TINY, 4), std::string("1"), "1", "1"},
    {"negative int", col(MYSQL_TYPE_LONG), std::string("-1234567"), "-1234567", "-1234567"},
    {"bigint unsigned max", col(MYSQL_TYPE_LONGLONG, 20, UNSIGNED_FLAG), std::string("18446744073709551615"),
     "18446744073709551615", "18446744073709551615"},
    {"zerofill", col(MYSQL_TYPE_LONG, 5, ZEROFILL_FLAG | UNSIGNED_FLAG), std::string("00042"), "42", "42"},
    {"zerofill zero", col(MYSQL_TYPE_LONG, 5, ZEROFILL_FLAG | UNSIGNED_FLAG), std::string("00000"), "0", "0"},
    {"year", col(MYSQL_TYPE_YEAR, 4, ZEROFILL_FLAG | UNSIGNED_FLAG), std::string("2024"), "2024", "2024"},
    {"bit", col(MYSQL_TYPE_BIT, 16, UNSIGNED_FLAG), std::string("\x01\x02", 2), "258", "258"},
    {"decimal trailing zeros", col(MYSQL_TYPE_NEWDECIMAL, 12), std::string("12.50"), "12.5", "12,5"},
    {"decimal whole", col(MYSQL_TYPE_NEWDECIMAL, 12), std::string("100.00"), "100", "100"},
    {"decimal zero", col(MYSQL_TYPE_NEWDECIMAL, 12), std::string("0.00"), "0", "0"},
    {"decimal negative", col(MYSQL_TYPE_NEWDECIMAL, 12), std::string("-0.50"), "-0.5", "-0,5"},
    {"decimal beyond 15 digits", col(MYSQL_TYPE_NEWDECIMAL, 30), std::string("1234567890.1234567890"),
     "1234567890.12346", "1234567890,12346"},
    {"double big", col(MYSQL_TYPE_DOUBLE, 22), std::string("1e20"), "1E20", "1E20"},
    {"double small", col(MYSQL_TYPE_DOUBLE, 22), std::string("1.5e-7"), "1.5E-7", "1,5E-7"},
    {"float", col(MYSQL_TYPE_FLOAT, 12), std::string("0.25"), "0.25", "0,25"},
    {"date", col(MYSQL_TYPE_DATE, 10), std::string("2024-03-05"), "03/05/24", "05.03.2024"},
    {"zero date", col(MYSQL_TYPE_DATE, 10), std::string("0000-00-00"), "", ""},
    {"time", col(MYSQL_TYPE_TIME, 10), std::string("14:05:09"), "14:05:09", "14:05:09"},
    {"time beyond a day", col(MYSQL_TYPE_TIME, 10), std::string("-838:59:59"), "-838:59:59", "-838:59:59"},
    {"datetime", col(MYSQL_TYPE_DATETIME, 19), std::string("2024-03-05 14:05:09"), "03/05/24 14:05:09",
     "05.03.2024 14:05:09"},
    {"datetime midnight", col(MYSQL_TYPE_DATETIME, 19), std::string("2024-03-05 00:00:00"), "03/05/24", "05.03.2024"},
    {"datetime fraction not midnight", col(MYSQL_TYPE_DATETIME, 23), std::string("2024-03-05 00:00:00.250"),
     "03/05/24 00:00:00", "05.03.2024 00:00:00"},
    {"zero datetime", col(MYSQL_TYPE_DATETIME, 19), std::string("0000-00-00 00:00:00"), "", ""},
    {"timestamp", col(MYSQL_TYPE_TIMESTAMP, 19), std::string("1999-12-31 23:59:59"), "12/31/99 23:59:59",
     "31.12.1999 23:59:59"},
};

void checkTexts(bool german) {
    for (const auto& c : kTextCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(c.type, c.bytes), german ? c.germanLocale : c.cLocale);
        // NULL and zero dates are NULL as values too.
        const Value v = mysqlValue(c.type, c.bytes ? c.bytes->data() : nullptr, c.bytes ? c.bytes->size() : 0);
        // A Value is expected NULL exactly when the C text is empty and the input was not an empty
        // string. So null varchar and zero dates are NULL, while empty varchar is an empty string.
        EXPECT_EQ(isNull(v), c.cLocale.empty() && !(c.bytes && c.bytes->empty()));
    }
}

TEST(MysqlValueText, TextPerTypeInTheCLocale) {
    LocaleGuard guard;
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    checkTexts(false);
}

TEST(MysqlValueText, TextPerTypeWithDecimalCommaAndDayFirstDates) {
    LocaleGuard guard;
    // This test skips when the German locale is missing, while the sweeps below record a failure
    // instead.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    checkTexts(true);
}

TEST(MysqlValueText, TypedValues) {
    const auto latin1 = col(MYSQL_TYPE_VAR_STRING, 20, 0, kLatin1);
    // Latin-1 bytes above 127 become two-byte UTF-8 sequences, while the same byte in a binary
    // blob passes through unchanged.
    EXPECT_EQ(std::get<std::string>(mysqlValue(latin1, "\xE9t\xE9", 3)), "\xC3\xA9t\xC3\xA9");  // UTF-8 for the API
    const auto blob = col(MYSQL_TYPE_BLOB, 65535, BINARY_FLAG);
    EXPECT_EQ(std::get<std::string>(mysqlValue(blob, "\xE9", 1)), "\xE9");
    // Booleans and integers come back as int64_t and decimals as double. A datetime keeps
    // milliseconds, so .345 becomes 345 in the last field.
    EXPECT_EQ(std::get<std::int64_t>(mysqlValue(col(MYSQL_TYPE_TINY, 1), "1", 1)), 1);
    EXPECT_EQ(std::get<std::int64_t>(mysqlValue(col(MYSQL_TYPE_LONGLONG, 20), "-9000000000", 11)), -9000000000LL);
    EXPECT_DOUBLE_EQ(std::get<double>(mysqlValue(col(MYSQL_TYPE_NEWDECIMAL), "12.50", 5)), 12.5);
    const DateTime dt = std::get<DateTime>(mysqlValue(col(MYSQL_TYPE_DATETIME, 23), "2024-03-05 10:11:12.345", 23));
    EXPECT_EQ(dt, (DateTime{2024, 3, 5, 10, 11, 12, 345}));
}

// Decimals and dates are written straight from the server's text; these are
// the edges where that text and the number or date form part ways.
struct DirectCase {
    const char* name;
    MysqlColumnType type;
    std::string bytes;
    const char* c;
    const char* german;
    const char* us;  // en_US: month first, four-digit year, 12-hour clock
};

// Traced rows: more than 15 significant digits round to 15, so 1234567890123.456 becomes ...46.
// From 1E15 up and below 1E-4 the text switches to exponent form, so 999999999999999.9 rounds up
// to 1E15. A fraction under a millisecond counts as midnight and drops the time. en_US uses a
// 12-hour clock, yet 24:00:00 and negative times stay as the server wrote them.
const DirectCase kDirectCases[] = {
    {"zerofill decimal", col(MYSQL_TYPE_NEWDECIMAL, 10, ZEROFILL_FLAG), "0012.50", "12.5", "12,5", "12.5"},
    {"negative zero decimal", col(MYSQL_TYPE_NEWDECIMAL, 12), "-0.00", "0", "0", "0"},
    {"smallest plain decimal", col(MYSQL_TYPE_NEWDECIMAL, 12), "0.0001", "0.0001", "0,0001", "0.0001"},
    {"decimal below 1E-4", col(MYSQL_TYPE_NEWDECIMAL, 12), "-0.000012300", "-1.23E-5", "-1,23E-5", "-1.23E-5"},
    {"15 significant digits", col(MYSQL_TYPE_NEWDECIMAL, 20), "123456789012.345", "123456789012.345",
     "123456789012,345", "123456789012.345"},
    {"16 significant digits round", col(MYSQL_TYPE_NEWDECIMAL, 20), "1234567890123.456", "1234567890123.46",
     "1234567890123,46", "1234567890123.46"},
    {"largest plain whole", col(MYSQL_TYPE_NEWDECIMAL, 20), "999999999999999", "999999999999999", "999999999999999",
     "999999999999999"},
    {"1E15 whole", col(MYSQL_TYPE_NEWDECIMAL, 20), "1000000000000000.00", "1E15", "1E15", "1E15"},
    {"rounds up to 1E15", col(MYSQL_TYPE_NEWDECIMAL, 20), "999999999999999.9", "1E15", "1E15", "1E15"},
    {"whole with trailing zeros", col(MYSQL_TYPE_NEWDECIMAL, 20), "1234567890123450", "1.23456789012345E15",
     "1,23456789012345E15", "1.23456789012345E15"},
    {"double text", col(MYSQL_TYPE_DOUBLE, 22), "-12.125", "-12.125", "-12,125", "-12.125"},
    {"date of a two-digit year", col(MYSQL_TYPE_DATE, 10), "0099-01-02", "01/02/99", "02.01.99", "01/02/99"},
    {"date of year 1", col(MYSQL_TYPE_DATE, 10), "0001-12-31", "12/31/01", "31.12.1", "12/31/1"},
    {"datetime fraction below a millisecond", col(MYSQL_TYPE_DATETIME, 26), "2024-03-05 00:00:00.000400", "03/05/24",
     "05.03.2024", "03/05/2024"},
    {"datetime one millisecond", col(MYSQL_TYPE_DATETIME, 23), "2024-03-05 00:00:00.001", "03/05/24 00:00:00",
     "05.03.2024 00:00:00", "03/05/2024 12:00:00 AM"},
    {"datetime last second", col(MYSQL_TYPE_DATETIME, 26), "2024-03-05 23:59:59.999999", "03/05/24 23:59:59",
     "05.03.2024 23:59:59", "03/05/2024 11:59:59 PM"},
    {"datetime afternoon", col(MYSQL_TYPE_DATETIME, 19), "2024-03-05 14:05:09", "03/05/24 14:05:09",
     "05.03.2024 14:05:09", "03/05/2024 02:05:09 PM"},
    {"timestamp date only", col(MYSQL_TYPE_TIMESTAMP, 19), "2024-03-05", "03/05/24", "05.03.2024", "03/05/2024"},
    {"time of midnight", col(MYSQL_TYPE_TIME, 10), "00:00:00", "00:00:00", "00:00:00", "12:00:00 AM"},
    {"time with fraction", col(MYSQL_TYPE_TIME, 12), "23:59:59.5", "23:59:59", "23:59:59", "11:59:59 PM"},
    {"time of 24 hours", col(MYSQL_TYPE_TIME, 10), "24:00:00", "24:00:00", "24:00:00", "24:00:00"},
    {"negative time", col(MYSQL_TYPE_TIME, 10), "-00:00:01", "-00:00:01", "-00:00:01", "-00:00:01"},
};

struct LocaleColumn {
    const char* locale;
    // Points at one of DirectCase's three text fields, so a single loop reads the expected column
    // for each locale through c.*(l.text).
    const char* DirectCase::*text;
};

TEST(MysqlValueText, DecimalsAndDatesFromTheServerTextInEachLocale) {
    LocaleGuard guard;
    const LocaleColumn locales[] = {
        {"C", &DirectCase::c}, {"de_DE.UTF-8", &DirectCase::german}, {"en_US.UTF-8", &DirectCase::us}};
    for (const auto& l : locales) {
        if (!std::setlocale(LC_ALL, l.locale)) {
            // A missing locale counts as a failure, not a skip, so these cases cannot pass
            // unnoticed on a machine without it.
            ADD_FAILURE() << "locale " << l.locale << " is not installed (scripts/install-deps makes it)";
            continue;
        }
        for (const auto& c : kDirectCases) {
            SCOPED_TRACE(std::string(l.locale) + ": " + c.name);
            EXPECT_EQ(textOf(c.type, c.bytes), c.*(l.text));
        }
    }
}

// Every plain decimal text gives the bytes of the number form of its value.
TEST(MysqlValueText, DecimalTextMatchesTheNumberFormOfItsValue) {
    LocaleGuard guard;
    std::uint64_t seed = 12345;
    // A fixed-seed linear congruential step, so every run draws the same texts. Each draw takes
    // the high bits of the state.
    const auto next = [&seed](unsigned n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((seed >> 33) % n);
    };
    // Many zeros, so that leading and trailing zeros and short values are common.
    const auto digits = [&](unsigned count) {
        std::string d;
        // A digit is non-zero only when next(3) is 0 and the second draw is not 0, about 3 in 10
        // digits. This makes leading and trailing zeros common.
        for (unsigned i = 0; i < count; ++i) d.push_back(next(3) == 0 ? static_cast<char>('0' + next(10)) : '0');
        return d;
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) {
            ADD_FAILURE() << "locale " << locale << " is not installed";
            continue;
        }
        // Each text is an optional minus, then 0 to 18 whole digits ("0" if none). A fraction draw
        // of 1 to 11 adds a point and that many digits; a draw of 0 adds no point.
        for (int i = 0; i < 200000; ++i) {
            std::string text = next(2) ? "-" : "";
            const std::string whole = digits(next(19));
            text += whole.empty() ? "0" : whole;
            if (const unsigned fraction = next(12)) text += "." + digits(fraction);
            double value = 0;
            // from_chars ignores the locale, so both passes read the same value. appendFloat then
            // gives the locale's form, which the decimal text must equal.
            std::from_chars(text.data(), text.data() + text.size(), value);
            std::string expected;
            text::appendFloat(expected, value);
            ASSERT_EQ(textOf(col(MYSQL_TYPE_NEWDECIMAL, 30), text), expected) << locale << " " << text;
        }
    }
}

// Dates and times over the calendar and the clock give the bytes of the
// date and time forms of their parts.
TEST(MysqlValueText, DateTextMatchesTheDateFormOfItsParts) {
    LocaleGuard guard;
    for (const char* locale : {"C", "de_DE.UTF-8", "en_US.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) {
            ADD_FAILURE() << "locale " << locale << " is not installed";
            continue;
        }
        // Years of one to four digits, months 1, 6 and 11, and seconds at the 12-hour edges: 43199
        // is 11:59:59, 43200 is 12:00:00, 46800 is 13:00:00 and 86399 is 23:59:59.
        for (int year : {1, 99, 100, 999, 1000, 1969, 2000, 2024, 9999})
            for (int month = 1; month <= 12; month += 5)
                for (int day : {1, 9, 10, 28, 31})
                    for (int second : {0, 1, 59, 3600, 43199, 43200, 46800, 86399}) {
                        const text::DateTimeParts dt{year, month, day, second / 3600, second / 60 % 60, second % 60, 0};
                        char server[32];
                        // Zero-padded server form YYYY-MM-DD HH:MM:SS. The date check takes its
                        // first 10 characters, and the time check starts at offset 11, just past
                        // the space.
                        std::snprintf(server, sizeof server, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, dt.hour,
                                      dt.minute, dt.second);
                        std::string date, dateTime, time;
                        text::appendDate(date, dt);
                        text::appendDateTime(dateTime, dt);
                        text::appendTime(time, dt);
                        SCOPED_TRACE(std::string(locale) + " " + server);
                        ASSERT_EQ(textOf(col(MYSQL_TYPE_DATE, 10), std::string(server, 10)), date);
                        ASSERT_EQ(textOf(col(MYSQL_TYPE_DATETIME, 19), std::string(server)), dateTime);
                        ASSERT_EQ(textOf(col(MYSQL_TYPE_TIME, 10), std::string(server + 11)), time);
                    }
    }
}

}  // namespace
}  // namespace norva

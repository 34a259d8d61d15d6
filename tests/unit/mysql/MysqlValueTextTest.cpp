#include "platform/mysql/MysqlValueText.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <clocale>
#include <optional>
#include <string>

namespace norva {
namespace {

constexpr unsigned kLatin1 = 8;
constexpr unsigned kBinary = 63;

MysqlColumnType col(int type, unsigned long length = 11, unsigned flags = 0, unsigned charset = kBinary) {
    return MysqlColumnType{type, flags, length, charset};
}

std::string textOf(const MysqlColumnType& type, std::optional<std::string> bytes) {
    std::string out = "<";
    appendMysqlValueText(type.kind(), bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0, out);
    return out.substr(1);
}

// Restores the C locale after a test that changes it.
class LocaleGuard {
public:
    ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

struct TypeCase {
    const char* name;
    MysqlColumnType type;
    FieldType fieldType;
    const char* typeName;
};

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

const TextCase kTextCases[] = {
    {"null varchar", col(MYSQL_TYPE_VAR_STRING, 20, 0, kLatin1), std::nullopt, "", ""},
    {"null int", col(MYSQL_TYPE_LONG), std::nullopt, "", ""},
    {"empty varchar", col(MYSQL_TYPE_VAR_STRING, 20, 0, kLatin1), std::string(), "", ""},
    {"latin1 bytes unchanged", col(MYSQL_TYPE_VAR_STRING, 20, 0, kLatin1), std::string("Gr\xFC\xDF" "e \x80;\t\r\n"),
     "Gr\xFC\xDF" "e \x80;\t\r\n", "Gr\xFC\xDF" "e \x80;\t\r\n"},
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
    {"datetime midnight", col(MYSQL_TYPE_DATETIME, 19), std::string("2024-03-05 00:00:00"), "03/05/24",
     "05.03.2024"},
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
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    checkTexts(true);
}

TEST(MysqlValueText, TypedValues) {
    const auto latin1 = col(MYSQL_TYPE_VAR_STRING, 20, 0, kLatin1);
    EXPECT_EQ(std::get<std::string>(mysqlValue(latin1, "\xE9t\xE9", 3)), "\xC3\xA9t\xC3\xA9");  // UTF-8 for the API
    const auto blob = col(MYSQL_TYPE_BLOB, 65535, BINARY_FLAG);
    EXPECT_EQ(std::get<std::string>(mysqlValue(blob, "\xE9", 1)), "\xE9");
    EXPECT_EQ(std::get<std::int64_t>(mysqlValue(col(MYSQL_TYPE_TINY, 1), "1", 1)), 1);
    EXPECT_EQ(std::get<std::int64_t>(mysqlValue(col(MYSQL_TYPE_LONGLONG, 20), "-9000000000", 11)), -9000000000LL);
    EXPECT_DOUBLE_EQ(std::get<double>(mysqlValue(col(MYSQL_TYPE_NEWDECIMAL), "12.50", 5)), 12.5);
    const DateTime dt = std::get<DateTime>(mysqlValue(col(MYSQL_TYPE_DATETIME, 23), "2024-03-05 10:11:12.345", 23));
    EXPECT_EQ(dt, (DateTime{2024, 3, 5, 10, 11, 12, 345}));
}

}  // namespace
}  // namespace norva

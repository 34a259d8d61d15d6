#pragma once
// One table of MySQL column types, a value of each and the text the value-text
// rules give it, shared by the tests of the MySQL layer and of the RAW line: one
// row of a table with a column per case.
#include <iterator>
#include <string>
#include <string_view>

#include "platform/dataset/Dataset.h"

namespace norva::test {

using namespace std::string_view_literals;

struct MysqlTypeCase {
    const char* column;   // column definition
    const char* value;    // SQL literal inserted
    std::string_view c;   // text under the C locale (Windows-1252 bytes); empty: a NULL value
    std::string_view de;  // text under de_DE.UTF-8: decimal comma, day-first dates
    FieldType fieldType;  // the dataset's type of the column
};

inline constexpr MysqlTypeCase kMysqlTypes[] = {
    {"VARCHAR(20)", "'plain text'", "plain text", "plain text", FieldType::String},
    {"CHAR(5)", "'ab'", "ab", "ab", FieldType::String},
    {"TEXT", "'semi;colon\ttab'", "semi;colon\ttab", "semi;colon\ttab", FieldType::Memo},
    {"ENUM('red','green')", "'green'", "green", "green", FieldType::String},
    {"SET('a','b','c')", "'a,c'", "a,c", "a,c", FieldType::String},
    {"BLOB", "X'00FF41'",
     "\0\xFF"
     "A"sv,
     "\0\xFF"
     "A"sv,
     FieldType::Blob},
    {"TINYINT(1)", "1", "True", "True", FieldType::Boolean},
    {"BOOL", "0", "False", "False", FieldType::Boolean},
    {"TINYINT", "-5", "-5", "-5", FieldType::Smallint},
    {"SMALLINT UNSIGNED", "65535", "65535", "65535", FieldType::Integer},
    {"MEDIUMINT", "-8388608", "-8388608", "-8388608", FieldType::Integer},
    {"INT", "2147483647", "2147483647", "2147483647", FieldType::Integer},
    {"BIGINT", "-9223372036854775808", "-9223372036854775808", "-9223372036854775808", FieldType::Largeint},
    {"INT(5) ZEROFILL", "42", "42", "42", FieldType::Largeint},
    {"YEAR", "2024", "2024", "2024", FieldType::Smallint},
    {"DECIMAL(10,2)", "12.50", "12.5", "12,5", FieldType::Float},
    {"DECIMAL(10,2)", "100.00", "100", "100", FieldType::Float},
    {"DECIMAL(10,2)", "0", "0", "0", FieldType::Float},
    {"DECIMAL(10,2)", "-3.05", "-3.05", "-3,05", FieldType::Float},
    {"DECIMAL(30,10)", "1234567890.1234567891", "1234567890.12346", "1234567890,12346", FieldType::Float},
    {"DOUBLE", "1E20", "1E20", "1E20", FieldType::Float},
    {"DOUBLE", "1E15", "1E15", "1E15", FieldType::Float},
    {"DOUBLE", "999999999999999", "999999999999999", "999999999999999", FieldType::Float},
    {"DOUBLE", "1.5E-7", "1.5E-7", "1,5E-7", FieldType::Float},
    {"DOUBLE", "0.0001", "0.0001", "0,0001", FieldType::Float},
    {"DOUBLE", "-1E0/3E0", "-0.333333333333333", "-0,333333333333333", FieldType::Float},
    {"DOUBLE", "123456789012345678", "1.23456789012346E17", "1,23456789012346E17", FieldType::Float},
    {"FLOAT", "0.5", "0.5", "0,5", FieldType::Float},
    {"DATE", "'2024-03-05'", "03/05/24", "05.03.2024", FieldType::Date},
    {"DATE", "'0000-00-00'", "", "", FieldType::Date},
    {"TIME", "'07:08:09'", "07:08:09", "07:08:09", FieldType::Time},
    {"DATETIME", "'2024-03-05 14:05:09'", "03/05/24 14:05:09", "05.03.2024 14:05:09", FieldType::DateTime},
    {"DATETIME", "'2024-03-05 00:00:00'", "03/05/24", "05.03.2024", FieldType::DateTime},
    {"DATETIME", "'0000-00-00 00:00:00'", "", "", FieldType::DateTime},
    {"TIMESTAMP NULL", "'2001-02-03 04:05:06'", "02/03/01 04:05:06", "03.02.2001 04:05:06", FieldType::DateTime},
    {"TIMESTAMP NULL", "'0000-00-00 00:00:00'", "", "", FieldType::DateTime},
    {"INT", "NULL", "", "", FieldType::Integer},
    {"DATE", "NULL", "", "", FieldType::Date},
};

// The statements that make table `name` with the column c<i> of every case and
// insert its one row. Zero dates need the session's sql_mode to allow them.
struct MysqlTypeTableSql {
    std::string create, insert;
};

inline MysqlTypeTableSql mysqlTypeTableSql(const std::string& name) {
    MysqlTypeTableSql sql{"CREATE TABLE " + name + " (", "INSERT INTO " + name + " VALUES ("};
    for (std::size_t i = 0; i < std::size(kMysqlTypes); ++i) {
        const char* separator = i ? ", " : "";
        sql.create.append(separator).append("c").append(std::to_string(i)).append(" ").append(kMysqlTypes[i].column);
        sql.insert.append(separator).append(kMysqlTypes[i].value);
    }
    sql.create += ") DEFAULT CHARSET=latin1";
    sql.insert += ")";
    return sql;
}

}  // namespace norva::test

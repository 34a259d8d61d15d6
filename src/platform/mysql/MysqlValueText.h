#pragma once
// How a MySQL result value becomes text, and which dataset type a result
// column gets, from the column's metadata and the value's bytes as the text
// protocol delivers them. Texts are Windows-1252 bytes (the session's latin1).
#include <string>

#include "platform/dataset/Dataset.h"

namespace norva {

// What the text rules do with a column's values.
enum class MysqlValueKind {
    Bytes,            // CHAR, VARCHAR, TEXT, ENUM, SET, BLOB, BINARY...: unchanged
    Boolean,          // TINYINT(1): "True" / "False"
    Integer,          // the server's digits
    ZeroFillInteger,  // digits without the ZEROFILL padding
    Bit,              // BIT: the bits as an unsigned number
    Float,            // FLOAT, DOUBLE, DECIMAL: the number form of the regional settings
    Date,             // short date format
    Time,             // long time format
    DateTime,         // date, and the time unless it is midnight
};

// The metadata of a result column that the rules need (MYSQL_FIELD members).
struct MysqlColumnType {
    int type = 0;              // enum_field_types
    unsigned flags = 0;        // UNSIGNED_FLAG, ZEROFILL_FLAG, ENUM_FLAG, ...
    unsigned long length = 0;  // display length
    unsigned charsetnr = 0;    // 63 for binary data

    MysqlValueKind kind() const;
    FieldType fieldType() const;
    bool isBoolean() const { return kind() == MysqlValueKind::Boolean; }
    // The type's SQL name, such as "VARCHAR", "DECIMAL" or "TINYINT(1)".
    std::string typeName() const;
};

// Appends the text of one value; data null is NULL and gives nothing, and so
// does a zero date.
void appendMysqlValueText(MysqlValueKind kind, const char* data, unsigned long length, std::string& out);

// The typed value (text in UTF-8, BLOB bytes unchanged); NULL and zero dates
// give NULL.
Value mysqlValue(const MysqlColumnType& column, const char* data, unsigned long length);

// True for NULL and for a DATE/DATETIME/TIMESTAMP holding the zero date.
bool mysqlValueIsNull(MysqlValueKind kind, const char* data, unsigned long length);

}  // namespace norva

/*
 * Converts MySQL column metadata and the server's text values into what the dataset layer uses: a
 * value kind, a field type, a type name, display text in Windows-1252 and the regional format, or
 * a typed Value. MysqlColumnType::kind() classifies a column from its type, flags and display
 * length, and fieldType() and typeName() build on that classification and the character set
 * number. appendMysqlValueText first tries direct routes that need no parsing: a plain decimal
 * copied digit by digit, or dates in the server's own layout mapped straight into regional digits.
 * Only when those fail does it parse into DateTimeParts and format through the locale. mysqlValue
 * parses into integers, doubles or DateTime, and falls back to the server's text when parsing
 * fails. Zero dates count as NULL both here and in mysqlValueIsNull.
 */
#include "platform/mysql/MysqlValueText.h"

#include <mysql.h>

#include <charconv>
#include <cstdint>
#include <langinfo.h>
#include <string_view>

#include "platform/text/CodePage.h"
#include "platform/text/Regional.h"

namespace norva {
namespace {

// Columns whose charsetnr equals this are treated as binary: BLOB rather than TEXT,
// BINARY/VARBINARY rather than CHAR/VARCHAR.
constexpr unsigned kBinaryCharset = 63;

bool isBlobType(int type) {
    return type == MYSQL_TYPE_TINY_BLOB || type == MYSQL_TYPE_MEDIUM_BLOB || type == MYSQL_TYPE_LONG_BLOB ||
           type == MYSQL_TYPE_BLOB;
}

// Reads up to `count` digits at s[i]; false when there is none.
bool readNumber(std::string_view s, std::size_t& i, int count, int& value) {
    // Takes one to `count` digits and leaves i on the first unread character. With count 4,
    // "12345" yields 1234 and i stops at 4, so a following separator check fails on '5'.
    const std::size_t start = i;
    value = 0;
    while (i < s.size() && i - start < static_cast<std::size_t>(count) && s[i] >= '0' && s[i] <= '9')
        value = value * 10 + (s[i++] - '0');
    return i > start;
}

bool readDate(std::string_view s, std::size_t& i, text::DateTimeParts& dt) {
    // Each part takes one digit or more, so short forms such as "7-3-1" are accepted as well as
    // the padded layout.
    return readNumber(s, i, 4, dt.year) && i < s.size() && s[i++] == '-' && readNumber(s, i, 2, dt.month) &&
           i < s.size() && s[i++] == '-' && readNumber(s, i, 2, dt.day);
}

// "HH:MM:SS[.ffffff]"; hours may have more digits, a sign is refused here.
bool readTime(std::string_view s, std::size_t& i, text::DateTimeParts& dt) {
    // The hour takes up to three digits so TIME values such as "838:59:59" parse; the caller
    // decides whether an hour of 24 or more is allowed.
    if (!(readNumber(s, i, 3, dt.hour) && i < s.size() && s[i++] == ':' && readNumber(s, i, 2, dt.minute) &&
          i < s.size() && s[i++] == ':' && readNumber(s, i, 2, dt.second)))
        return false;
    dt.millisecond = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        // The fraction is kept to milliseconds: ".5" gives 500, ".123456" gives 123, because scale
        // reaches 0 after the third digit and later digits add nothing.
        int scale = 100;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            dt.millisecond += (s[i++] - '0') * scale;
            scale /= 10;
        }
    }
    return true;
}

bool parseDate(std::string_view s, text::DateTimeParts& dt) {
    std::size_t i = 0;
    // The whole text must be consumed; trailing characters make the parse fail.
    return readDate(s, i, dt) && i == s.size();
}

bool parseDateTime(std::string_view s, text::DateTimeParts& dt) {
    std::size_t i = 0;
    if (!readDate(s, i, dt)) return false;
    // A date with no time part is accepted as a datetime; the time fields are not read.
    if (i == s.size()) return true;
    if (s[i] != ' ' && s[i] != 'T') return false;
    ++i;
    return readTime(s, i, dt) && i == s.size();
}

// A time of day; TIME values below zero or from 24 hours on are no time of day.
bool parseTimeOfDay(std::string_view s, text::DateTimeParts& dt) {
    std::size_t i = 0;
    return readTime(s, i, dt) && i == s.size() && dt.hour < 24;
}

// Only the first ten characters are compared, so both "0000-00-00" and "0000-00-00 00:00:00"
// match.
bool isZeroDate(std::string_view s) { return s.size() >= 10 && s.compare(0, 10, "0000-00-00") == 0; }

// strftime writes in the locale's character set; the texts here are Windows-1252.
void appendLocaleText(std::string& out, const std::string& s) {
    // The locale's codeset is checked only when a byte of 0x80 or more is seen; pure ASCII is
    // appended as is.
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::string_view codeset = nl_langinfo(CODESET);
            if (codeset == "UTF-8" || codeset == "utf8")
                out += text::utf8ToCp1252(s);
            else
                out += s;
            return;
        }
    }
    out += s;
}

// Runs append, which adds text in the locale's character set to out, and turns
// what it added into Windows-1252 (nothing to do for ASCII, the usual case).
template <typename Append>
void appendLocaleTail(std::string& out, std::size_t from, Append&& append) {
    // Only the part that append added, from `from` onward, is scanned. If it holds a non-ASCII
    // byte, that part is cut off and appended again through the codeset conversion.
    append();
    for (std::size_t i = from; i < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) >= 0x80) {
            const std::string tail = out.substr(from);
            out.resize(from);
            appendLocaleText(out, tail);
            return;
        }
    }
}

void appendDigitsWithoutPadding(std::string_view s, std::string& out) {
    std::size_t i = 0;
    if (!s.empty() && s[0] == '-') {
        out.push_back('-');
        i = 1;
    }
    while (i + 1 < s.size() && s[i] == '0') ++i;
    out.append(s.substr(i));
}

std::uint64_t bitValue(std::string_view s) {
    std::uint64_t v = 0;
    // The bytes are read as one big-endian number: 0x01 0x02 gives 258.
    for (const char c : s) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal text ("-12.50", "0012.5", "100") of at most 15 significant
// digits, from 1E-4 up to below 1E15, is what the number form would print for
// its value once the fraction's trailing zeros and the leading zeros go and
// the separator is the locale's: written so without reading it as a double.
// False, with nothing written, for any other text.
bool appendPlainDecimal(std::string_view s, std::string& out) {
    constexpr std::size_t kDigits = 15;
    // Shape check first: an optional '-', then at least one digit before any point, and at least
    // one digit after a point. ".5" and "5." are both refused.
    std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    const std::size_t intStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    const std::size_t intEnd = i;
    std::size_t fracStart = i, fracEnd = i;
    if (i < s.size() && s[i] == '.') {
        fracStart = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        fracEnd = i;
        if (fracEnd == fracStart) return false;
    }
    if (i != s.size() || intEnd == intStart) return false;

    std::size_t first = intStart;  // first significant digit of the whole part
    while (first < intEnd && s[first] == '0') ++first;
    std::size_t last = fracEnd;  // end of the fraction without trailing zeros
    while (last > fracStart && s[last - 1] == '0') --last;

    // Values below 1. lead skips the zeros after the point; more than three of them means the
    // value is below 1E-4. So "0.0001" passes and "0.00001" is refused.
    if (first == intEnd) {
        std::size_t lead = fracStart;
        while (lead < last && s[lead] == '0') ++lead;
        // Any zero, signed or not, prints as a plain "0" with no separator.
        if (lead == last) {  // zero, also "-0.00"
            out.push_back('0');
            return true;
        }
        // Trace of "-0.0500": trailing zeros go, leaving "05" after the point, with lead one zero
        // past the point. The output is "-0", the separator, then "05", giving "-0,05" under a
        // comma locale.
        if (lead - fracStart > 3 || last - lead > kDigits) return false;
        if (negative) out.push_back('-');
        out.push_back('0');
    } else {
        // Up to 15 digits before the point keep the value below 1E15.
        if ((intEnd - first) + (last - fracStart) > kDigits) return false;
        if (negative) out.push_back('-');
        out.append(s.substr(first, intEnd - first));
    }
    if (last > fracStart) {
        out.push_back(text::decimalSeparator());
        out.append(s.substr(fracStart, last - fracStart));
    }
    return true;
}

bool digitsAt(std::string_view s, std::size_t at, std::size_t count, char* to) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!isDigit(s[at + i])) return false;
        to[i] = s[at + i];
    }
    return true;
}

// "HH:MM:SS[.fraction]" at s[at] into digits[8..13]; hasTime tells whether it
// is other than midnight (the fraction counts to the millisecond).
bool serverTimeDigits(std::string_view s, std::size_t at, char* digits, bool& hasTime) {
    // Fixed layout only: two-digit hour, minute and second at set offsets. Any trailing text must
    // be '.' followed by one digit or more.
    if (s.size() < at + 8 || s[at + 2] != ':' || s[at + 5] != ':') return false;
    if (!digitsAt(s, at, 2, digits + 8) || !digitsAt(s, at + 3, 2, digits + 10) || !digitsAt(s, at + 6, 2, digits + 12))
        return false;
    std::size_t i = at + 8;
    bool fraction = false;
    if (i < s.size()) {
        if (s[i] != '.' || i + 1 == s.size()) return false;
        for (std::size_t f = i + 1; f < s.size(); ++f) {
            if (!isDigit(s[f])) return false;
            // Only the first three fraction digits decide hasTime, so "00:00:00.0004" still counts
            // as midnight.
            if (f < i + 4 && s[f] != '0') fraction = true;
        }
    }
    hasTime = fraction || std::string_view(digits + 8, 6) != "000000";
    // Hours of 24 or more are refused here, so durations fall back to the parsing path and then to
    // the raw text.
    return digits[8] < '2' || (digits[8] == '2' && digits[9] < '4');
}

// The server's "YYYY-MM-DD" at the start of s into digits[0..7].
bool serverDateDigits(std::string_view s, char* digits) {
    return s.size() >= 10 && s[4] == '-' && s[7] == '-' && digitsAt(s, 0, 4, digits) && digitsAt(s, 5, 2, digits + 4) &&
           digitsAt(s, 8, 2, digits + 6);
}

// Dates and times in the server's own layout go straight from its digits into
// the regional format; false, with nothing written, when either does not allow it.
bool appendServerDateTime(MysqlValueKind kind, std::string_view s, std::string& out) {
    // All digits start as '0', so a Date leaves the time positions at zero and a Time leaves the
    // date positions at zero.
    char digits[14] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
    bool hasTime = false;
    switch (kind) {
    case MysqlValueKind::Date:
        return s.size() == 10 && serverDateDigits(s, digits) && text::appendDigits(out, digits, text::DigitsForm::Date);
    case MysqlValueKind::DateTime:
        if (!serverDateDigits(s, digits)) return false;
        // A DATETIME text of just ten characters is shown as a date alone.
        if (s.size() == 10) return text::appendDigits(out, digits, text::DigitsForm::Date);
        if (s[10] != ' ' && s[10] != 'T') return false;
        return serverTimeDigits(s, 11, digits, hasTime) &&
               text::appendDigits(out, digits, hasTime ? text::DigitsForm::DateAndTime : text::DigitsForm::Date);
    case MysqlValueKind::Time:
        return serverTimeDigits(s, 0, digits, hasTime) && text::appendDigits(out, digits, text::DigitsForm::Time);
    default:
        return false;
    }
}

bool parseDouble(std::string_view s, double& v) {
    // The whole text must be a number: from_chars refuses leading whitespace and '+', and trailing
    // characters fail the end check.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

MysqlValueKind MysqlColumnType::kind() const {
    switch (type) {
    case MYSQL_TYPE_TINY:
        // A TINYINT of display length 1 is read as a boolean; any other TINYINT falls through to
        // the integer cases.
        if (length == 1) return MysqlValueKind::Boolean;
        [[fallthrough]];
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        // YEAR is grouped with the integers, and ZEROFILL decides whether the padding is stripped
        // for display.
        return (flags & ZEROFILL_FLAG) ? MysqlValueKind::ZeroFillInteger : MysqlValueKind::Integer;
    case MYSQL_TYPE_BIT:
        return MysqlValueKind::Bit;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return MysqlValueKind::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return MysqlValueKind::Date;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return MysqlValueKind::Time;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        return MysqlValueKind::DateTime;
    default:
        return MysqlValueKind::Bytes;
    }
}

FieldType MysqlColumnType::fieldType() const {
    const bool isUnsigned = (flags & UNSIGNED_FLAG) != 0;
    switch (kind()) {
    case MysqlValueKind::Boolean:
        return FieldType::Boolean;
    case MysqlValueKind::Integer:
    case MysqlValueKind::ZeroFillInteger:
        // Signed and unsigned ranges pick the narrowest type that holds them. An unsigned SMALLINT
        // becomes Integer, and an unsigned INT becomes Largeint.
        switch (type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_YEAR:
            return FieldType::Smallint;
        case MYSQL_TYPE_SHORT:
            return isUnsigned ? FieldType::Integer : FieldType::Smallint;
        case MYSQL_TYPE_INT24:
            return FieldType::Integer;
        case MYSQL_TYPE_LONG:
            return isUnsigned ? FieldType::Largeint : FieldType::Integer;
        default:
            return FieldType::Largeint;
        }
    case MysqlValueKind::Bit:
        return FieldType::Largeint;
    case MysqlValueKind::Float:
        return FieldType::Float;
    case MysqlValueKind::Date:
        return FieldType::Date;
    case MysqlValueKind::Time:
        return FieldType::Time;
    case MysqlValueKind::DateTime:
        return FieldType::DateTime;
    case MysqlValueKind::Bytes:
        break;
    }
    // GEOMETRY is always a Blob; the other text-like types depend on the binary character set.
    if (type == MYSQL_TYPE_GEOMETRY) return FieldType::Blob;
    if (isBlobType(type) || type == MYSQL_TYPE_JSON)
        return charsetnr == kBinaryCharset ? FieldType::Blob : FieldType::Memo;
    // Binary CHAR/VARCHAR columns are Blobs unless flagged ENUM or SET, which stay String.
    if ((type == MYSQL_TYPE_STRING || type == MYSQL_TYPE_VAR_STRING || type == MYSQL_TYPE_VARCHAR) &&
        charsetnr == kBinaryCharset && !(flags & (ENUM_FLAG | SET_FLAG)))
        return FieldType::Blob;
    return FieldType::String;
}

std::string MysqlColumnType::typeName() const {
    const bool binary = charsetnr == kBinaryCharset;
    switch (type) {
    case MYSQL_TYPE_TINY:
        // The display length of 1 is what names TINYINT(1), matching the Boolean kind above.
        return length == 1 ? "TINYINT(1)" : "TINYINT";
    case MYSQL_TYPE_SHORT:
        return "SMALLINT";
    case MYSQL_TYPE_INT24:
        return "MEDIUMINT";
    case MYSQL_TYPE_LONG:
        return "INT";
    case MYSQL_TYPE_LONGLONG:
        return "BIGINT";
    case MYSQL_TYPE_YEAR:
        return "YEAR";
    case MYSQL_TYPE_BIT:
        return "BIT";
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return "DECIMAL";
    case MYSQL_TYPE_FLOAT:
        return "FLOAT";
    case MYSQL_TYPE_DOUBLE:
        return "DOUBLE";
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return "DATE";
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return "TIME";
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
        return "DATETIME";
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        return "TIMESTAMP";
    case MYSQL_TYPE_NULL:
        return "NULL";
    case MYSQL_TYPE_JSON:
        return "JSON";
    case MYSQL_TYPE_GEOMETRY:
        return "GEOMETRY";
    case MYSQL_TYPE_ENUM:
        return "ENUM";
    case MYSQL_TYPE_SET:
        return "SET";
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return binary ? "BLOB" : "TEXT";
    case MYSQL_TYPE_STRING:
        // ENUM and SET columns arrive as MYSQL_TYPE_STRING and are told apart only by their flags.
        if (flags & ENUM_FLAG) return "ENUM";
        if (flags & SET_FLAG) return "SET";
        return binary ? "BINARY" : "CHAR";
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
        return binary ? "VARBINARY" : "VARCHAR";
    default:
        return "UNKNOWN";
    }
}

bool mysqlValueIsNull(MysqlValueKind kind, const char* data, unsigned long length) {
    if (!data) return true;
    // Zero dates count as NULL only for Date and DateTime; a TIME value is never NULL by content.
    if (kind == MysqlValueKind::Date || kind == MysqlValueKind::DateTime)
        return isZeroDate(std::string_view(data, length));
    return false;
}

void appendMysqlValueText(MysqlValueKind kind, const char* data, unsigned long length, std::string& out) {
    if (!data) return;
    const std::string_view s(data, length);
    switch (kind) {
    case MysqlValueKind::Bytes:
    case MysqlValueKind::Integer:
        out.append(s);
        return;
    case MysqlValueKind::ZeroFillInteger:
        appendDigitsWithoutPadding(s, out);
        return;
    case MysqlValueKind::Boolean:
        // Any text other than "0" shows as "True".
        out.append(s == "0" ? "False" : "True");
        return;
    case MysqlValueKind::Bit: {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, bitValue(s));
        out.append(buf, r.ptr);
        return;
    }
    case MysqlValueKind::Float: {
        double v = 0;
        // In order: the exact decimal copy, then the regional float form of the parsed double,
        // then the server's text unchanged.
        if (appendPlainDecimal(s, out)) return;
        if (parseDouble(s, v))
            text::appendFloat(out, v);
        else
            out.append(s);
        return;
    }
    case MysqlValueKind::Date:
    case MysqlValueKind::DateTime: {
        // A zero date writes nothing, matching mysqlValueIsNull. Otherwise the direct digit
        // mapping is tried before parsing through the locale.
        if (isZeroDate(s) || appendServerDateTime(kind, s, out)) return;
        text::DateTimeParts dt;
        if (kind == MysqlValueKind::Date ? parseDate(s, dt) : parseDateTime(s, dt))
            appendLocaleTail(out, out.size(), [&] {
                if (kind == MysqlValueKind::Date)
                    text::appendDate(out, dt);
                else
                    text::appendDateTime(out, dt);
            });
        else
            out.append(s);
        return;
    }
    case MysqlValueKind::Time: {
        if (appendServerDateTime(kind, s, out)) return;
        text::DateTimeParts dt;
        // Durations outside a day have no clock form: the server's text.
        if (parseTimeOfDay(s, dt))
            appendLocaleTail(out, out.size(), [&] { text::appendTime(out, dt); });
        else
            out.append(s);
        return;
    }
    }
}

Value mysqlValue(const MysqlColumnType& column, const char* data, unsigned long length) {
    const MysqlValueKind kind = column.kind();
    if (mysqlValueIsNull(kind, data, length)) return Value();
    const std::string_view s(data, length);
    switch (kind) {
    case MysqlValueKind::Bytes:
        // Blob bytes are kept as received; text columns are converted from Windows-1252 to UTF-8.
        if (column.fieldType() == FieldType::Blob) return Value(std::string(s));
        return Value(text::cp1252ToUtf8(s));
    case MysqlValueKind::Boolean:
        return Value(std::int64_t(s == "0" ? 0 : 1));
    case MysqlValueKind::Integer:
    case MysqlValueKind::ZeroFillInteger: {
        std::int64_t v = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // A value that does not fit in a signed 64-bit integer, or does not parse cleanly, becomes
        // a string of its digits.
        if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return Value(v);
        // BIGINT UNSIGNED beyond the signed range: its digits.
        return Value(std::string(s));
    }
    case MysqlValueKind::Bit: {
        const std::uint64_t v = bitValue(s);
        // BIT values above INT64_MAX are returned as their decimal text.
        if (v <= static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<std::int64_t>(v));
        return Value(std::to_string(v));
    }
    case MysqlValueKind::Float: {
        double v = 0;
        if (parseDouble(s, v)) return Value(v);
        return Value(std::string(s));
    }
    case MysqlValueKind::Date:
    case MysqlValueKind::DateTime:
    case MysqlValueKind::Time: {
        text::DateTimeParts dt;
        // TIME uses the time-of-day parser, so durations outside a day become strings rather than
        // DateTime values.
        const bool ok = kind == MysqlValueKind::Date       ? parseDate(s, dt)
                        : kind == MysqlValueKind::DateTime ? parseDateTime(s, dt)
                                                           : parseTimeOfDay(s, dt);
        if (ok) return Value(DateTime::from(dt));
        return Value(std::string(s));
    }
    }
    return Value(std::string(s));
}

}  // namespace norva

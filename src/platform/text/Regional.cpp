#include "platform/text/Regional.h"

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <ctime>
#include <langinfo.h>
#include <string_view>

namespace norva::text {
namespace {

constexpr int kDigits = 15;

// localeconv() only copies pointers out of the current locale, cheap enough to
// call per value; caching it would miss a later setlocale().
char currentSeparator() {
    const lconv* lc = std::localeconv();
    return (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
}

// Digits before the 'e' of a scientific form.
int significantDigits(const char* first, const char* last) {
    int n = 0;
    for (; first < last && *first != 'e'; ++first) n += (*first >= '0' && *first <= '9');
    return n;
}

// Writes the number form into buf (at least 32 bytes) and returns its length.
std::size_t writeFloat(char* buf, double value, char sep) {
    char* p = buf;
    if (std::isnan(value)) {
        *p++ = 'N', *p++ = 'A', *p++ = 'N';
        return 3;
    }
    if (value == 0.0) {  // negative zero too
        *p = '0';
        return 1;
    }
    if (std::signbit(value)) {
        *p++ = '-';
        value = -value;
    }
    if (std::isinf(value)) {
        *p++ = 'I', *p++ = 'N', *p++ = 'F';
        return static_cast<std::size_t>(p - buf);
    }

    // The shortest text that reads back as the value is much cheaper to get.
    // For a normal double with at most 15 significant digits it is also the
    // value rounded to 15 digits (a double is closer to it than half a unit of
    // the 15th digit); otherwise round the exact value to 15 digits.
    char sci[32];
    auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (value < DBL_MIN || significantDigits(sci, res.ptr) > kDigits)
        res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, kDigits - 1);
    char digits[kDigits];
    int n = 0;
    const char* q = sci;
    for (; q < res.ptr && *q != 'e'; ++q)
        if (*q >= '0' && *q <= '9' && n < kDigits) digits[n++] = *q;
    int exp = 0;
    std::from_chars(q + 1 + (q[1] == '+' ? 1 : 0), res.ptr, exp);
    while (n > 1 && digits[n - 1] == '0') --n;

    // The form follows the rounded value: 999999999999999.9 is 1E15.
    if (exp >= -4 && exp < kDigits) {
        if (exp < 0) {
            *p++ = '0';
            *p++ = sep;
            for (int i = -1; i > exp; --i) *p++ = '0';
            for (int i = 0; i < n; ++i) *p++ = digits[i];
        } else {
            for (int i = 0; i <= exp; ++i) *p++ = i < n ? digits[i] : '0';
            if (n > exp + 1) {
                *p++ = sep;
                for (int i = exp + 1; i < n; ++i) *p++ = digits[i];
            }
        }
    } else {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = sep;
            for (int i = 1; i < n; ++i) *p++ = digits[i];
        }
        *p++ = 'E';
        if (exp < 0) {
            *p++ = '-';
            exp = -exp;
        }
        p = std::to_chars(p, buf + 32, exp).ptr;
    }
    return static_cast<std::size_t>(p - buf);
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Weekday and day of year as well, for formats that name the weekday.
std::tm toTm(const DateTimeParts& dt) {
    std::tm t{};
    t.tm_year = dt.year - 1900;
    t.tm_mon = dt.month - 1;
    t.tm_mday = dt.day;
    t.tm_hour = dt.hour;
    t.tm_min = dt.minute;
    t.tm_sec = dt.second;
    t.tm_isdst = -1;
    if (dt.month >= 1 && dt.month <= 12) {
        static constexpr int kCum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
        static constexpr int kSak[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        t.tm_yday = kCum[dt.month - 1] + dt.day - 1 + (dt.month > 2 && isLeap(dt.year) ? 1 : 0);
        int y = dt.year - (dt.month < 3 ? 1 : 0);
        if (y < 0) y += 400 * (1 - y / 400);  // the calendar repeats every 400 years
        const int w = (y + y / 4 - y / 100 + y / 400 + kSak[dt.month - 1] + dt.day) % 7;
        t.tm_wday = w < 0 ? w + 7 : w;
    }
    return t;
}

std::string format(const DateTimeParts& dt, nl_item item) {
    const std::tm t = toTm(dt);
    const char* fmt = nl_langinfo(item);
    char buf[256];
    const std::size_t len = std::strftime(buf, sizeof buf, fmt, &t);
    return std::string(buf, len);
}

// The locale's date or time format taken apart once, for formats made only of
// numeric fields and printable ASCII text (the usual ones): these are written
// directly. Any other format goes through strftime. The format is compared on
// each call, so a later setlocale() is seen.
class CompiledFormat {
public:
    explicit CompiledFormat(nl_item item) : item_(item) {}

    void append(std::string& out, const DateTimeParts& dt) {
        const char* fmt = nl_langinfo(item_);
        if (fmt != source_ || format_ != fmt) compile(fmt);
        if (!simple_ || dt.year < 0 || dt.year > 9999) {
            out += format(dt, item_);
            return;
        }
        for (const char op : ops_) {
            switch (op) {
            case kDay:
                two(out, dt.day);
                break;
            case kMonth:
                two(out, dt.month);
                break;
            case kYear2:
                two(out, dt.year % 100);
                break;
            case kHour:
                two(out, dt.hour);
                break;
            case kMinute:
                two(out, dt.minute);
                break;
            case kSecond:
                two(out, dt.second);
                break;
            case kYear: {
                char buf[8];
                out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + 8, dt.year).ptr - buf));
                break;
            }
            default:
                out.push_back(op);
            }
        }
    }

    // Writes the text into buf (at least 64 bytes) from 14 ASCII digits
    // YYYYMMDDHHMMSS and returns its length; 0 when the format is not simple.
    std::size_t writeDigits(char* buf, const char* digits) {
        const char* fmt = nl_langinfo(item_);
        if (fmt != source_ || format_ != fmt) compile(fmt);
        if (!simple_) return 0;
        char* p = buf;
        for (const char op : ops_) {
            switch (op) {
            case kDay:
                p = copy2(p, digits + 6);
                break;
            case kMonth:
                p = copy2(p, digits + 4);
                break;
            case kYear2:
                p = copy2(p, digits + 2);
                break;
            case kHour:
                p = copy2(p, digits + 8);
                break;
            case kMinute:
                p = copy2(p, digits + 10);
                break;
            case kSecond:
                p = copy2(p, digits + 12);
                break;
            case kYear: {
                // As a number: without leading zeros.
                int i = 0;
                while (i < 3 && digits[i] == '0') ++i;
                for (; i < 4; ++i) *p++ = digits[i];
                break;
            }
            default:
                *p++ = op;
            }
            if (p - buf > 48) return 0;  // a format too long for the buffer: strftime's way
        }
        return static_cast<std::size_t>(p - buf);
    }

private:
    static char* copy2(char* p, const char* from) {
        p[0] = from[0];
        p[1] = from[1];
        return p + 2;
    }

    // Fields are control characters in ops_; text is printable ASCII.
    enum : char { kDay = 1, kMonth, kYear2, kYear, kHour, kMinute, kSecond };

    static void two(std::string& out, int v) {
        out.push_back(static_cast<char>('0' + v / 10 % 10));
        out.push_back(static_cast<char>('0' + v % 10));
    }

    static char field(char conversion) {
        switch (conversion) {
        case 'd':
            return kDay;
        case 'm':
            return kMonth;
        case 'y':
            return kYear2;
        case 'Y':
            return kYear;
        case 'H':
            return kHour;
        case 'M':
            return kMinute;
        case 'S':
            return kSecond;
        default:
            return 0;
        }
    }

    void compile(const char* fmt) {
        source_ = fmt;
        format_ = fmt;
        ops_.clear();
        simple_ = compileInto(fmt);
    }

    bool compileInto(const char* fmt) {
        for (const char* p = fmt; *p; ++p) {
            if (*p != '%') {
                if (*p < 0x20 || *p > 0x7E) return false;
                ops_ += *p;
                continue;
            }
            switch (*++p) {
            case 'T':
                ops_ += {kHour, ':', kMinute, ':', kSecond};
                break;
            case 'R':
                ops_ += {kHour, ':', kMinute};
                break;
            case 'D':
                ops_ += {kMonth, '/', kDay, '/', kYear2};
                break;
            case 'F':
                ops_ += {kYear, '-', kMonth, '-', kDay};
                break;
            case '%':
                ops_ += '%';
                break;
            default:
                if (const char f = field(*p)) {
                    ops_ += f;
                    break;
                }
                return false;
            }
        }
        return true;
    }

    nl_item item_;
    const char* source_ = nullptr;
    std::string format_;
    std::string ops_;
    bool simple_ = false;
};

thread_local CompiledFormat shortDate(D_FMT);
thread_local CompiledFormat longTime(T_FMT);

bool hasTime(const DateTimeParts& dt) {
    return dt.hour != 0 || dt.minute != 0 || dt.second != 0 || dt.millisecond != 0;
}

}  // namespace

void appendDate(std::string& out, const DateTimeParts& dt) { shortDate.append(out, dt); }

void appendTime(std::string& out, const DateTimeParts& dt) { longTime.append(out, dt); }

void appendDateTime(std::string& out, const DateTimeParts& dt) {
    shortDate.append(out, dt);
    if (hasTime(dt)) {
        out += ' ';
        longTime.append(out, dt);
    }
}

bool appendDigits(std::string& out, const char* digits, DigitsForm form) {
    char buf[2 * 64 + 1];
    std::size_t n = 0;
    if (form != DigitsForm::Time) {
        n = shortDate.writeDigits(buf, digits);
        if (n == 0) return false;
    }
    if (form != DigitsForm::Date) {
        if (form == DigitsForm::DateAndTime) buf[n++] = ' ';
        const std::size_t t = longTime.writeDigits(buf + n, digits);
        if (t == 0) return false;
        n += t;
    }
    out.append(buf, n);
    return true;
}

char decimalSeparator() { return currentSeparator(); }

std::string formatFloat(double value) {
    char buf[32];
    return std::string(buf, writeFloat(buf, value, currentSeparator()));
}

void appendFloat(std::string& out, double value) {
    char buf[32];
    out.append(buf, writeFloat(buf, value, currentSeparator()));
}

std::string formatDate(const DateTimeParts& dt) { return format(dt, D_FMT); }

std::string formatTime(const DateTimeParts& dt) { return format(dt, T_FMT); }

std::string formatDateTime(const DateTimeParts& dt) {
    std::string s = formatDate(dt);
    if (hasTime(dt)) {
        s += ' ';
        s += formatTime(dt);
    }
    return s;
}

}  // namespace norva::text

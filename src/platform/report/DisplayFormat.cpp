/*
 * Formats report values by a display pattern. Any pattern holding '#' or '0' is taken as a number
 * pattern. For those, parseNumber splits it into prefix, digit rules and suffix, decimalText turns
 * the value into plain decimal text, and formatNumber rounds, pads and groups it using the
 * C-library locale's separators. Other patterns are date/time patterns: formatDateTime expands
 * each run of equal letters from a DateTime taken directly from the value or read from text with
 * parseDateTime. displayFormatProblem and formatForDisplay both try the number reading first, so
 * they always agree on which kind a pattern is.
 */
#include "platform/report/DisplayFormat.h"

#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <ctime>
#include <langinfo.h>

namespace norva {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct NumberPattern {
    std::string prefix, suffix;
    bool grouping = false;
    int minInt = 0, minFrac = 0, maxFrac = 0;
};

// The numeric core starts at the first '#' or '0' and runs over "#0,.".
bool parseNumber(const std::string& pattern, NumberPattern& out, std::string& problem) {
    const std::size_t start = pattern.find_first_of("#0");
    if (start == std::string::npos) return false;
    std::size_t end = start;
    while (end < pattern.size() && std::string_view("#0,.").find(pattern[end]) != std::string_view::npos) ++end;
    out.prefix = pattern.substr(0, start);
    out.suffix = pattern.substr(end);
    const std::string core = pattern.substr(start, end - start);
    const std::size_t dot = core.find('.');
    const std::string whole = core.substr(0, dot);
    const std::string frac = dot == std::string::npos ? "" : core.substr(dot + 1);
    if (frac.find_first_not_of("0#") != std::string::npos) {
        problem = "the decimals of \"" + pattern + "\" may hold only 0 and #";
        return true;
    }
    out.grouping = whole.find(',') != std::string::npos;
    for (char c : whole) out.minInt += c == '0';
    for (char c : frac) out.minFrac += c == '0';
    out.maxFrac = int(frac.size());
    if (frac.find('0') != std::string::npos && frac.find('#') != std::string::npos &&
        frac.find('0', frac.find('#')) != std::string::npos) {
        problem = "in the decimals of \"" + pattern + "\" a 0 follows a #";
        return true;
    }
    return true;
}

bool isDateLetter(char c) { return std::string_view("dMyHhmszAa").find(c) != std::string_view::npos; }

// True when the pattern holds a date/time letter outside quoted text.
bool isDatePattern(const std::string& pattern) {
    bool quoted = false;
    for (char c : pattern) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && isDateLetter(c))
            return true;
    }
    return false;
}

// The value as plain decimal digits ("-12.5"); false when it is no number.
bool decimalText(const Value& value, std::string& out) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        out = std::to_string(*i);
        return true;
    }
    if (const auto* d = std::get_if<double>(&value)) {
        if (!std::isfinite(*d)) return false;
        // The shortest text that reads back as the value: 2.675 stays 2.675 and rounds up.
        char buf[400];
        const auto res = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::fixed);
        if (res.ec != std::errc()) return false;
        out.assign(buf, res.ptr);
        return true;
    }
    // Text may have surrounding spaces or tabs, a sign, digits and at most one dot: " +3.5 " gives
    // "3.5", while "1e3" and "." are rejected.
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::size_t a = s->find_first_not_of(" \t"), b = s->find_last_not_of(" \t");
        if (a == std::string::npos) return false;
        std::string t = s->substr(a, b - a + 1);
        std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
        bool digits = false, dot = false;
        for (std::size_t k = i; k < t.size(); ++k) {
            if (isDigit(t[k]))
                digits = true;
            else if (t[k] == '.' && !dot)
                dot = true;
            else
                return false;
        }
        if (!digits) return false;
        if (t[0] == '+') t.erase(0, 1);
        out = t;
        return true;
    }
    // Any other kind of value is no number.
    return false;
}

std::string formatNumber(const std::string& number, const NumberPattern& p) {
    bool negative = number[0] == '-';
    const std::string digits = negative ? number.substr(1) : number;
    const std::size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : digits.substr(dot + 1);
    if (whole.empty()) whole = "0";
    // Round half away from zero at the last decimal the pattern shows.
    if (int(frac.size()) > p.maxFrac) {
        const bool up = frac[std::size_t(p.maxFrac)] >= '5';
        frac.resize(std::size_t(p.maxFrac));
        if (up) {
            std::string all = whole + frac;
            int k = int(all.size()) - 1;
            while (k >= 0 && all[std::size_t(k)] == '9') all[std::size_t(k--)] = '0';
            if (k < 0)
                all.insert(all.begin(), '1');
            else
                ++all[std::size_t(k)];
            whole = all.substr(0, all.size() - frac.size());
            frac = all.substr(all.size() - frac.size());
        }
    }
    while (int(frac.size()) > p.minFrac && frac.back() == '0') frac.pop_back();
    while (int(frac.size()) < p.minFrac) frac += '0';
    // Leading zeros are stripped, then padded back to minInt. With minInt 0, "#.##" shows 0.5 as
    // ".5".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    while (int(whole.size()) < p.minInt) whole.insert(whole.begin(), '0');
    if (whole.empty() && frac.empty()) whole = "0";
    if (whole.find_first_not_of('0') == std::string::npos && frac.find_first_not_of('0') == std::string::npos)
        negative = false;  // no "-0.00"

    const lconv* lc = std::localeconv();
    // An empty thousands separator, as in the "C" locale, makes grouping add nothing.
    const std::string decimal = lc && lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
    const std::string thousands = lc && lc->thousands_sep ? lc->thousands_sep : "";
    std::string out = p.prefix;
    if (negative) out += '-';
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator goes before each digit that has a multiple of 3 digits after it: "1234567"
        // becomes 1,234,567.
        if (p.grouping && i > 0 && (whole.size() - i) % 3 == 0) out += thousands;
        out += whole[i];
    }
    if (!frac.empty()) out += decimal + frac;
    return out + p.suffix;
}

std::string padded(int value, int width) {
    std::string s = std::to_string(value);
    while (int(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

// A name of the locale in force ("%a", "%A", "%b", "%B") for the date.
std::string localeName(const DateTime& dt, const char* conversion) {
    using namespace std::chrono;
    // strftime needs tm_wday for "%a"/"%A", so the weekday is computed with chrono. An invalid
    // date gets weekday 0.
    const year_month_day ymd{year(dt.year), month(unsigned(dt.month)), day(unsigned(dt.day))};
    std::tm tm{};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_wday = ymd.ok() ? int(weekday(sys_days(ymd)).c_encoding()) : 0;
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, conversion, &tm);
    return std::string(buf, n);
}

std::string formatDateTime(const DateTime& dt, const std::string& pattern) {
    bool twelveHour = false;
    {
        bool quoted = false;
        for (char c : pattern) {
            if (c == '\'')
                quoted = !quoted;
            else if (!quoted && (c == 'A' || c == 'a'))
                twelveHour = true;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            const std::size_t close = pattern.find('\'', i + 1);
            // A doubled quote "''" prints one quote. An unclosed quote prints the rest of the
            // pattern literally.
            if (close == i + 1)
                out += '\'';  // '' is a quote
            else
                out += pattern.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? pattern.size() : close + 1;
            continue;
        }
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        const int count = int(n);
        switch (c) {
        case 'd':
            out += count == 1   ? std::to_string(dt.day)
                   : count == 2 ? padded(dt.day, 2)
                                : localeName(dt, count == 3 ? "%a" : "%A");
            break;
        case 'M':
            out += count == 1   ? std::to_string(dt.month)
                   : count == 2 ? padded(dt.month, 2)
                                : localeName(dt, count == 3 ? "%b" : "%B");
            break;
        case 'y':
            // One or two y give the last two digits ("yy" for 2024 is "24"); three or more give
            // four digits.
            out += count <= 2 ? padded(dt.year % 100, 2) : padded(dt.year, 4);
            break;
        case 'H':
            out += padded(dt.hour, count >= 2 ? 2 : 1);
            break;
        case 'h': {
            int h = dt.hour;
            if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            out += padded(h, count >= 2 ? 2 : 1);
            break;
        }
        case 'm':
            out += padded(dt.minute, count >= 2 ? 2 : 1);
            break;
        case 's':
            out += padded(dt.second, count >= 2 ? 2 : 1);
            break;
        case 'z':
            // One or two z print the milliseconds without padding.
            out += count >= 3 ? padded(dt.millisecond, 3) : std::to_string(dt.millisecond);
            break;
        case 'A':
        case 'a': {
            const bool pm = dt.hour >= 12;
            std::string text = nl_langinfo(pm ? PM_STR : AM_STR);
            if (text.empty()) text = pm ? "PM" : "AM";
            if (c == 'a')
                for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            out += text;
            // "AP" and "ap" are one marker.
            if (i + n < pattern.size() && (pattern[i + n] == 'P' || pattern[i + n] == 'p')) ++n;
            break;
        }
        // Characters that are not pattern letters, such as '.', ':' or ' ', are copied as many
        // times as they repeat.
        default:
            out.append(n, c);
            break;
        }
        i += n;
    }
    return out;
}

}  // namespace

std::string displayFormatProblem(const std::string& pattern) {
    if (pattern.empty()) return "";
    NumberPattern p;
    std::string problem;
    // For a number pattern this returns its problem, which is "" when the pattern is valid.
    if (parseNumber(pattern, p, problem)) return problem;
    if (isDatePattern(pattern)) return "";
    return "\"" + pattern + "\" is no number format (such as #,##0.00) or date format (such as dd.MM.yyyy)";
}

std::string formatForDisplay(const Value& value, const std::string& plain, const std::string& pattern) {
    if (isNull(value)) return "";
    if (pattern.empty()) return plain;
    NumberPattern p;
    std::string problem;
    if (parseNumber(pattern, p, problem)) {
        std::string number;
        // A malformed number pattern or a value that is no number prints its plain text rather
        // than failing.
        if (!problem.empty() || !decimalText(value, number)) return plain;
        return formatNumber(number, p);
    }
    DateTime dt;
    // Under a date pattern, a value that is neither a DateTime nor text parseDateTime accepts
    // prints as plain.
    if (const auto* d = std::get_if<DateTime>(&value))
        dt = *d;
    else if (const auto* s = std::get_if<std::string>(&value); !(s && parseDateTime(*s, dt)))
        return plain;
    return formatDateTime(dt, pattern);
}

}  // namespace norva

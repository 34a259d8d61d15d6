#pragma once
// Text forms of numbers, dates and times by the user's regional settings
// (the C-library locale in force: LC_NUMERIC and LC_TIME).
#include <cstdint>
#include <string>

namespace norva::text {

// The decimal separator of the current locale (localeconv()).
char decimalSeparator();

// A double as the export writes it: at most 15 significant digits, no trailing
// zeros, no grouping, the locale's decimal separator; positional form for
// magnitudes in [0.0001, 1e15), otherwise exponent form such as 1E20 or 1.5E-7.
std::string formatFloat(double value);
// Appends the same text to out (the hot path of the writers).
void appendFloat(std::string& out, double value);

struct DateTimeParts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Short date format of the locale (nl_langinfo(D_FMT) through strftime).
std::string formatDate(const DateTimeParts& dt);
// Long time format of the locale (nl_langinfo(T_FMT) through strftime).
std::string formatTime(const DateTimeParts& dt);
// Date, and when the time is not exactly midnight a blank and the time.
std::string formatDateTime(const DateTimeParts& dt);
// The same texts appended to out (the hot path of the writers): formats made of
// numeric fields and ASCII text are written without strftime.
void appendDate(std::string& out, const DateTimeParts& dt);
void appendTime(std::string& out, const DateTimeParts& dt);
void appendDateTime(std::string& out, const DateTimeParts& dt);

// The same texts taken straight from 14 ASCII digits YYYYMMDDHHMMSS (a server's
// date and time with the separators left out), for formats made of numeric
// fields and ASCII text; false, with nothing written, for any other format.
enum class DigitsForm { Date, Time, DateAndTime };
bool appendDigits(std::string& out, const char* digits, DigitsForm form);

}  // namespace norva::text

#pragma once
// Display formats of report fields: a number pattern ("#,##0.00", "0.000",
// "#,##0", with literal text before and after) or a date/time pattern
// ("dd.MM.yyyy HH:mm": d M y H h m s z AP ap, text in single quotes literal).
// Separators and month/day names come from the C-library locale in force, as
// the export's value texts do.
#include <string>

#include "platform/dataset/Dataset.h"

namespace norva {

// "" when `pattern` is a number or date/time pattern, else why it is none.
std::string displayFormatProblem(const std::string& pattern);

// The value's text by the pattern. NULL gives ""; a value the pattern cannot
// show (text that is no number under a number pattern, no date under a date
// pattern) prints as `plain`, its text without a format.
std::string formatForDisplay(const Value& value, const std::string& plain, const std::string& pattern);

}  // namespace norva

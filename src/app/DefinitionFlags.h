#pragma once
// How the export routines test a definition's or a setting's flag columns
// (WithFieldName, HeaderAndDetail, SingleZipFile, ftp_enable): compared as
// numbers, NULL equal to no number; and whether a text column is set.
#include <string>

#include "platform/dataset/Dataset.h"

namespace norva {

// True when the field holds the number n; NULL is never equal. Text that is
// no number raises.
bool flagEquals(const Field& field, int n);

// True when ExtractEngine selects the RAW engine: exactly "RAW". Any other
// text and NULL select the report engine.
bool runsRawEngine(const Field& extractEngine);

// True when a definition's text (a query, a script) is set: not blank after
// trimming blanks and control characters.
bool isSet(const std::string& text);

}  // namespace norva

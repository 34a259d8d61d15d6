/*
 * Flag and text tests for the export routines: a flag stored as an integer compares exactly, any
 * other stored value compares through asFloat, and NULL equals no number.
 */
#include "app/DefinitionFlags.h"

#include "platform/text/CodePage.h"

namespace norva {

bool flagEquals(const Field& field, int n) {
    const Value v = field.value();
    if (isNull(v)) return false;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i == n;
    return field.asFloat() == static_cast<double>(n);
}

bool runsRawEngine(const Field& extractEngine) { return !extractEngine.isNull() && extractEngine.asString() == "RAW"; }

bool isSet(const std::string& text) { return !text::trimControl(text).empty(); }

}  // namespace norva

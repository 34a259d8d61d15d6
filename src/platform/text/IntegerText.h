#pragma once
// Whole numbers in text as the runtime's integer conversion reads them: blanks
// before the number (not after it), an optional sign, then digits, within the
// 32-bit range; anything else is no number.
#include <optional>
#include <string>
#include <string_view>

namespace norva::text {

enum class IntegerForms {
    Decimal,       // digits 0..9 only
    DecimalOrHex,  // also hexadecimal after "$" or "0x"
};

// The number, or nothing when the text is no number of those forms.
std::optional<int> readInteger(std::string_view text, IntegerForms forms);

// The runtime's error texts.
std::string notAnIntegerMessage(std::string_view text);  // "'<text>' is not a valid integer value"
inline constexpr const char* kNullIsNoInteger = "Could not convert variant of type (Null) into type (Integer)";

// The number in text; Error with the runtime's text when it is none.
template <class Error>
int toInteger(std::string_view text, IntegerForms forms = IntegerForms::Decimal) {
    if (const std::optional<int> value = readInteger(text, forms)) return *value;
    throw Error(notAnIntegerMessage(text));
}

// A stored value as an integer: NULL is no integer either.
template <class Error>
int storedInteger(const std::optional<std::string>& stored, IntegerForms forms = IntegerForms::Decimal) {
    if (!stored) throw Error(kNullIsNoInteger);
    return toInteger<Error>(*stored, forms);
}

}  // namespace norva::text

/*
 * Parses a whole number from text: leading blanks, an optional sign, "$" or "0x" in hexadecimal
 * mode, then at least one digit and nothing else. The value is built in a long long, and anything
 * outside the int range is refused.
 */
#include "platform/text/IntegerText.h"

#include <limits>

namespace norva::text {

std::optional<int> readInteger(std::string_view text, IntegerForms forms) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (forms == IntegerForms::DecimalOrHex) {
        if (i < text.size() && text[i] == '$') {
            base = 16;
            ++i;
        } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    // A text of only blanks, a sign or a prefix has no digits, so it is no number.
    if (i >= text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // The limit is max+1, not max, so "-2147483648" can still be read; the check below then
        // refuses +2147483648. Checking after every digit also keeps the long long from
        // overflowing.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
    return static_cast<int>(value);
}

std::string notAnIntegerMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

}  // namespace norva::text

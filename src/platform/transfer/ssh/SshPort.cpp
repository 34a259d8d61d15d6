#include "platform/transfer/ssh/SshPort.h"

#include <climits>

#include "platform/transfer/ssh/SshClient.h"

namespace norva {

namespace {

// Decimal integer with optional leading blanks and sign, in the 32-bit range.
int integerFromText(const std::string& text) {
    const auto fail = [&]() -> int {
        throw SshError("'" + text + "' is not a valid integer value");
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return fail();
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return fail();
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) return fail();
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return fail();
    return static_cast<int>(value);
}

}  // namespace

int sshPortFromValue(const std::optional<std::string>& stored) {
    if (!stored) throw SshError("Could not convert variant of type (Null) into type (Integer)");
    const int port = integerFromText(*stored);
    return port == 0 ? 22 : port;
}

}  // namespace norva

/*
 * Checks sshPortFromValue, which turns an optional stored text into an SSH port. Leading blanks
 * and a sign are allowed, and only decimal digits are read. A stored 0 gives port 22. Anything
 * else, such as hex, trailing blanks, fractions or values beyond int, raises std::runtime_error
 * with the exact text listed. A missing value raises the null-conversion text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/transfer/ssh/SshPort.h"

namespace norva {
namespace {

struct PortCase {
    std::optional<std::string> stored;
    // Ignored when error is set; the refused cases put 0 here.
    int port;           // expected, when error is empty
    const char* error;  // expected message, or nullptr
};

TEST(SshPort, ConvertsTheStoredValue) {
    const PortCase cases[] = {
        {"0", 22, nullptr},
        {"22", 22, nullptr},
        {"2222", 2222, nullptr},
        {" 2222", 2222, nullptr},
        {"+23", 23, nullptr},
        {"", 0, "'' is not a valid integer value"},
        {"abc", 0, "'abc' is not a valid integer value"},
        {"22 ", 0, "'22 ' is not a valid integer value"},
        {"2.5", 0, "'2.5' is not a valid integer value"},
        {"0x16", 0, "'0x16' is not a valid integer value"},  // decimal only, unlike the MySQL port
        {"$16", 0, "'$16' is not a valid integer value"},
        {"99999999999", 0, "'99999999999' is not a valid integer value"},
        {std::nullopt, 0, "Could not convert variant of type (Null) into type (Integer)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<NULL>"));
        // Accepted values must give the port. Refused ones must throw runtime_error with exactly
        // the listed text, and a call that returns counts as a failure.
        if (!c.error) {
            EXPECT_EQ(sshPortFromValue(c.stored), c.port);
            continue;
        }
        try {
            sshPortFromValue(c.stored);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

}  // namespace
}  // namespace norva

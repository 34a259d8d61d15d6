/*
 * Reads integers in the runtime's text forms. readInteger accepts leading blanks, an optional sign
 * and decimal digits. With DecimalOrHex it also accepts a "$" or "0x" hex number. It returns
 * nullopt for anything else and for values outside int. storedInteger and toInteger raise the
 * exception type the caller names, with fixed texts.
 */
#include "platform/text/IntegerText.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace norva::text {
namespace {

TEST(TextInteger, ReadsTheRuntimesFormsAndNothingElse) {
    const struct {
        const char* text;
        // nullopt means the text is refused in that form.
        std::optional<int> decimal;  // IntegerForms::Decimal
        std::optional<int> orHex;    // IntegerForms::DecimalOrHex
    } cases[] = {
        {"3306", 3306, 3306},
        {"  +3306", 3306, 3306},
        {"-5", -5, -5},
        {"0021", 21, 21},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483647 - 1, -2147483647 - 1},
        {"2147483648", std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt},
        {"$CEA", std::nullopt, 3306},
        {"0xcea", std::nullopt, 3306},
        {"-0XCea", std::nullopt, -3306},
        {"$7FFFFFFF", std::nullopt, 2147483647},
        {"$80000000", std::nullopt, std::nullopt},
        {"CEA", std::nullopt, std::nullopt},
        {"$", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"0", 0, 0},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"3306 ", std::nullopt, std::nullopt},   // blanks before only
        {"\t3306", std::nullopt, std::nullopt},  // blanks, not tabs
        {"- 5", std::nullopt, std::nullopt},
        {"2.5", std::nullopt, std::nullopt},
        {"33o6", std::nullopt, std::nullopt},
    };
    // Each text is read in both forms, so a hex text must be refused by Decimal and accepted by
    // DecimalOrHex.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(readInteger(c.text, IntegerForms::Decimal), c.decimal);
        EXPECT_EQ(readInteger(c.text, IntegerForms::DecimalOrHex), c.orHex);
    }
}

TEST(TextInteger, RaisesTheCallersErrorWithTheRuntimesText) {
    // A local exception type shows that the helpers throw whatever type the caller names, not a
    // fixed one.
    struct CallersError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // " 21" is read in decimal. toInteger with DecimalOrHex reads "$15" as 1·16+5 = 21, while
    // storedInteger refuses "$15" below, so it reads decimal only.
    EXPECT_EQ(storedInteger<CallersError>(std::string(" 21")), 21);
    EXPECT_EQ(toInteger<CallersError>("$15", IntegerForms::DecimalOrHex), 21);
    const struct {
        std::optional<std::string> stored;
        const char* message;
    } cases[] = {
        {std::nullopt, "Could not convert variant of type (Null) into type (Integer)"},
        {"", "'' is not a valid integer value"},
        {"$15", "'$15' is not a valid integer value"},
        {"21 ", "'21 ' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            storedInteger<CallersError>(c.stored);
            ADD_FAILURE() << "no error";
        } catch (const CallersError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace norva::text

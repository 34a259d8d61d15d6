/*
 * Checks how TextLines splits bytes into values: a value stops at CR or LF, but the line only ends
 * at LF. Ctrl+Z ends the text only in EndsText mode. Once the text is used up, next() keeps
 * returning empty values, and the cases rely on that to check the tail.
 */
#include "platform/text/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norva::text {
namespace {

using Values = std::vector<std::string>;

// The first `count` values read from bytes.
Values firstValues(const std::string& bytes, TextLines::CtrlZ ctrlZ, std::size_t count) {
    TextLines lines(bytes, ctrlZ);
    Values values;
    // Calls next() exactly count times, so a count larger than the number of lines shows what
    // comes back after the end.
    for (std::size_t i = 0; i < count; ++i) values.push_back(lines.next());
    return values;
}

TEST(TextLines, ValuesEndAtCrOrLfAndLinesAtLf) {
    const struct {
        const char* label;
        std::string bytes;
        Values values;  // the same whether Ctrl+Z ends the text or not
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two", ""}},
        {"LF alone", "one\ntwo", {"one", "two", ""}},
        {"CR alone cuts the value, not the line", "one\rrest\ntwo\n", {"one", "two", ""}},
        {"empty lines", "\r\n\r\nthree", {"", "", "three"}},
        {"no line end at the end", "one", {"one", "", ""}},
        {"empty text", "", {"", "", ""}},
        {"blanks and tabs stay", " a \t\r\n", {" a \t", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(firstValues(c.bytes, TextLines::CtrlZ::EndsText, c.values.size()), c.values);
        EXPECT_EQ(firstValues(c.bytes, TextLines::CtrlZ::IsText, c.values.size()), c.values);
    }
}

TEST(TextLines, CtrlZEndsTheTextOnlyWhenAskedTo) {
    // The Ctrl+Z sits inside the second line. With EndsText the value stops at "t" and the third
    // read is past the end, so it is empty. With IsText the byte is kept and "three" follows.
    const std::string bytes = "one\r\nt\x1Awo\r\nthree\r\n";
    EXPECT_EQ(firstValues(bytes, TextLines::CtrlZ::EndsText, 3), (Values{"one", "t", ""}));
    EXPECT_EQ(firstValues(bytes, TextLines::CtrlZ::IsText, 3), (Values{"one", "t\x1Awo", "three"}));
}

}  // namespace
}  // namespace norva::text

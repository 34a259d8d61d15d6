/*
 * Tests Dialogs::standardErrorText, which appends a full stop only when the message's last byte
 * has a code above that of '.'. It also tests the ScriptedDialogs double, which records each box's
 * kind, caption and text. The double answers confirm() from a script, then with Ok, and calls an
 * optional hook for every box. standardError is checked to apply the same stop rule and show a
 * single error box.
 */
#include <gtest/gtest.h>

#include "ScriptedDialogs.h"

using norva::Dialogs;
using norva::test::Box;
using norva::test::ScriptedDialogs;

namespace {

struct StopCase {
    const char* message;
    const char* shown;
};

// The full stop goes after any last character whose code is above that of ".".
const StopCase kStopCases[] = {
    {"", ""},
    {"File access denied", "File access denied."},
    {"Ends with a stop.", "Ends with a stop."},
    {"Ends with a dash -", "Ends with a dash -"},   // '-' (45) is below '.'
    {"Ends with a comma,", "Ends with a comma,"},   // ',' (44)
    {"Ends with a space ", "Ends with a space "},   // ' ' (32)
    {"Ends with a bang!", "Ends with a bang!"},     // '!' (33)
    {"Ends with a slash/", "Ends with a slash/."},  // '/' (47) is above '.'
    {"Ends with a digit 7", "Ends with a digit 7."},
    {"Ends with a colon:", "Ends with a colon:."},
    {"Ends with a quote\"", "Ends with a quote\""},  // '"' (34)
    {"Line\n", "Line\n"},
    {"Caf\xC3\xA9", "Caf\xC3\xA9."},  // a byte above 127
};

// Lets gtest print a failing parameter as its quoted message instead of the struct's raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }

class StandardErrorTextTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StandardErrorTextTest, AddsStopOnlyAfterCodesAboveFullStop) {
    // An empty message stays empty, and "Line\n" ends in code 10, so no stop is added.
    // "Caf\xC3\xA9" ends in byte 0xA9, so the expected "." shows that bytes above 127 count as
    // high codes, not as negative chars.
    EXPECT_EQ(Dialogs::standardErrorText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, StandardErrorTextTest, ::testing::ValuesIn(kStopCases));

TEST(StandardError, ShowsOneErrorBoxWithTheApplicationCaption) {
    ScriptedDialogs dialogs;
    dialogs.standardError("no such table: query");
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    // The caption comes from standardError itself; the call passes only the message.
    EXPECT_EQ(dialogs.boxes()[0].caption, "Norvaexporttools");
    EXPECT_EQ(dialogs.boxes()[0].text, "no such table: query.");
}

TEST(ScriptedDialogs, AnswersFromTheScriptThenOk) {
    ScriptedDialogs dialogs;
    // Three scripted answers for five confirms: when the script runs out, each further confirm
    // returns Ok. texts() keeps every question in call order.
    dialogs.script({Dialogs::Answer::Cancel, Dialogs::Answer::Ok, Dialogs::Answer::Cancel});
    std::vector<Dialogs::Answer> got;
    for (int i = 0; i < 5; ++i) got.push_back(dialogs.confirm("c", "q" + std::to_string(i)));
    EXPECT_EQ(got, (std::vector<Dialogs::Answer>{Dialogs::Answer::Cancel, Dialogs::Answer::Ok, Dialogs::Answer::Cancel,
                                                 Dialogs::Answer::Ok, Dialogs::Answer::Ok}));
    EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{"q0", "q1", "q2", "q3", "q4"}));
}

TEST(ScriptedDialogs, RecordsKindCaptionAndTextAndCallsTheHook) {
    ScriptedDialogs dialogs;
    int seen = 0;
    // The hook runs after the box is recorded, so boxes().back() is already the box passed in.
    // seen counts one call for each of the three kinds.
    dialogs.onBox = [&](const Box& b) {
        ++seen;
        EXPECT_EQ(b.text, dialogs.boxes().back().text);
    };
    dialogs.error("E", "e");
    dialogs.warning("W", "w");
    dialogs.information("I", "i");
    ASSERT_EQ(dialogs.boxes().size(), 3u);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(dialogs.boxes()[0].kind, Box::Kind::Error);
    EXPECT_EQ(dialogs.boxes()[1].kind, Box::Kind::Warning);
    EXPECT_EQ(dialogs.boxes()[1].caption, "W");
    EXPECT_EQ(dialogs.boxes()[2].kind, Box::Kind::Information);
}

}  // namespace

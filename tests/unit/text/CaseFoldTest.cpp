// Names compared with letter case ignored: every letter folds, whatever the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/text/CaseFold.h"

namespace norva::text {
namespace {

TEST(CaseFold, EveryLetterFoldsNotOnlyAToZ) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"fname", "FNAME", true},
        {"FieldName4Filename", "fieldname4filename", true},
        {"Pr\xC3\xBC"
         "fnr",
         "PR\xC3\x9C"
         "FNR",
         true},                                            // ü Ü
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},  // été ÉTÉ
        {"\xC5\x93uvre", "\xC5\x92UVRE", true},            // œ Œ (Windows-1252 0x9C, 0x8C)
        {"\xC5\xA1"
         "um",
         "\xC5\xA0UM", true},                            // š Š (0x9A, 0x8A)
        {"\xC5\xBE", "\xC5\xBD", true},                  // ž Ž (0x9E, 0x8E)
        {"\xC3\xBF", "\xC5\xB8", true},                  // ÿ Ÿ (0xFF, 0x9F)
        {"\xD0\xB4\xD0\xB0", "\xD0\x94\xD0\x90", true},  // да ДА
        {"\xCE\xBB", "\xCE\x9B", true},                  // λ Λ
        {"\xC3\xA9", "e", false},                        // é is not e
        {"\xC3\x9F", "ss", false},                       // ß stays one letter
        {"fname", "fname ", false},
        {"a.txt", "a_txt", false},
        {"", "", true},
        // Bytes that are not UTF-8 compare as they are.
        {"\xE9t\xE9", "\xE9t\xE9", true},
        {"\xE9t\xE9", "\xC9T\xC9", false},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.a + " / " + c.b);
            EXPECT_EQ(sameTextIgnoringCase(c.a, c.b), c.same);
            EXPECT_EQ(sameTextIgnoringCase(c.b, c.a), c.same);
            EXPECT_EQ(foldCase(c.a) == foldCase(c.b), c.same);
        }
    }
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace norva::text

/*
 * Converts text between UTF-8 and two single-byte code pages, Windows-1252 and Latin-1, and checks
 * trimControl and upperAscii. Decoding maps each byte to one character. Encoding writes '?' for
 * each character the page lacks and for malformed UTF-8, so all 256 bytes survive a round trip in
 * both pages.
 */
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace norva::text {
namespace {

TEST(TextCodePage, EveryByteRoundTrips) {
    std::string all;
    // Every byte value 0 to 255 in order, converted as one string.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = cp1252ToUtf8(all);
    EXPECT_EQ(utf8ToCp1252(utf8), all);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        // Each byte is also converted on its own, so a byte that only comes back right next to
        // other bytes is still caught.
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(one)), one) << "byte " << b;
    }
}

struct Mapping {
    unsigned char byte;
    const char* utf8;
};

TEST(TextCodePage, BytesMapToTheirCharacters) {
    const Mapping cases[] = {
        {0x41, "A"},
        {0x80, "\u20AC"},  // euro sign
        {0x8A, "\u0160"},  // S with caron
        {0x93, "\u201C"},
        {0x99, "\u2122"},
        {0x9F, "\u0178"},
        // left undefined by Windows-1252: the C1 control of the same value
        {0x81, "\xC2\x81"},
        {0x8D, "\xC2\x8D"},
        {0x8F, "\xC2\x8F"},
        {0x90, "\xC2\x90"},
        {0x9D, "\xC2\x9D"},
        {0xA0, "\u00A0"},
        {0xE9, "\u00E9"},
        {0xFF, "\u00FF"},
    };
    for (const auto& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        // Both directions are checked per byte: decoding gives the character and encoding that
        // character gives the byte back.
        EXPECT_EQ(cp1252ToUtf8(byte), c.utf8) << "byte " << int(c.byte);
        EXPECT_EQ(utf8ToCp1252(c.utf8), byte) << "byte " << int(c.byte);
    }
}

TEST(TextCodePage, CharactersOutsideBecomeQuestionMarks) {
    const struct {
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {"\u041F\u0440\u0438\u0432\u0435\u0442", "??????"},  // Cyrillic
        {"a\u4E2Db", "a?b"},
        {"\U0001F600", "?"},  // outside the BMP: one character, one '?'
        {"\u0080", "?"},      // byte 0x80 is the euro sign, so U+0080 has none
        {"caf\u00E9 \u20AC5",
         "caf\xE9 \x80"
         "5"},
        {"bad\xFFutf8", "bad?utf8"},  // malformed input
        {"cut\xE2\x82", "cut??"},
        {"", ""},
    };
    // The failing case is reported by its index, since the bytes themselves may not print
    // readably.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(utf8ToCp1252(cases[i].utf8), cases[i].bytes) << "case " << i;
}

// Latin-1 works per UTF-16 unit, so a character above U+FFFF becomes two '?' here, where the 1252
// conversion writes one.
TEST(TextCodePage, Latin1IsOneBytePerUtf16Unit) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(utf8ToLatin1(latin1ToUtf8(all)), all);
    EXPECT_EQ(latin1ToUtf8("\x80\xE9"), "\xC2\x80\xC3\xA9");  // not the 1252 meaning of 0x80
    EXPECT_EQ(utf8ToLatin1("\u20AC"), "?");
    EXPECT_EQ(utf8ToLatin1("a\U0001F600b"), "a??b");  // two UTF-16 units
    EXPECT_EQ(utf8ToLatin1("x\xFFy"), "x?y");
}

TEST(TextCodePage, TrimControlRemovesCodesUpTo32AtBothEnds) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"  abc  ", "abc"},
        {"\t\r\nabc def\r\n", "abc def"},
        {std::string("\0\x1F x\x01y \x20", 7), "x\x01y"},
        {"   ", ""},
        {"", ""},
        {"\xA0x\xA0", "\xA0x\xA0"},  // a no-break space is above 32
    };
    // Only bytes 0 to 32 at the two ends go: "\0\x1F x\x01y \x20" (7 bytes) keeps the inner 0x01
    // and gives "x\x01y".
    for (const auto& c : cases) EXPECT_EQ(trimControl(c.in), c.out);
}

// Only the bytes a to z change. Accented letters stay as they are, both as UTF-8 and as single
// bytes.
TEST(TextCodePage, UpperAsciiTouchesOnlyAtoZ) {
    EXPECT_EQ(upperAscii("fName_4zip"), "FNAME_4ZIP");
    EXPECT_EQ(upperAscii("caf\xC3\xA9"), "CAF\xC3\xA9");
    EXPECT_EQ(upperAscii("caf\xE9"), "CAF\xE9");
    EXPECT_EQ(upperAscii(""), "");
}

}  // namespace
}  // namespace norva::text

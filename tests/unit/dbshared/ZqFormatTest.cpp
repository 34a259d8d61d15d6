#include "dbshared/zq_format.h"

#include <gtest/gtest.h>

#include <string>

namespace norva {
namespace {

// Vectors checked against an independent uuencoder mapped onto the XXE alphabet.
struct Vector {
    const char* value;
    const char* stored;
};

const Vector kVectors[] = {
    {"3306", "2AnAkBU++"},
    {"", ""},
    {"A", "-EE++"},   // one-byte tail: two fill characters
    {"AB", "0EI6+"},  // two-byte tail: one fill character
    {"norva_admin", "9PaxmRa3TMKFhOKs+"},
    {"192.168.1.10", "AAHYm9X2qC0sl9X2k"},
    {"Hello, World!", "BG4JgP4wg63RjQalY6E++"},
    {"\u00E9\u00FF\u0080", "1uTy+"},  // characters 128..255 are single bytes
};

TEST(ZqFormat, EncodesAndDecodesKnownVectors) {
    for (const auto& v : kVectors) {
        EXPECT_EQ(Encrypt_IdEncoderXXE(v.value), v.stored) << v.value;
        EXPECT_EQ(Decrypt_IdDecoderXXE(v.stored), v.value) << v.stored;
    }
}

TEST(ZqFormat, EveryCharacterUpTo255RoundTrips) {
    std::string all;
    for (char32_t c = 1; c < 256; ++c) {
        if (c < 0x80) {
            all.push_back(static_cast<char>(c));
        } else {
            all.push_back(static_cast<char>(0xC0 | (c >> 6)));
            all.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    all.insert(all.begin(), '\0');
    EXPECT_EQ(Decrypt_IdDecoderXXE(Encrypt_IdEncoderXXE(all)), all);
}

TEST(ZqFormat, CharactersAbove255BecomeQuestionMarks) {
    const struct {
        const char* value;
        const char* back;
    } cases[] = {
        {"\u20AC", "?"},  // the euro sign is above 255 in Unicode
        {"pa\u0161 \u043F", "pa? ?"},
        {"\U0001F600", "??"},  // two UTF-16 units, two bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decrypt_IdDecoderXXE(Encrypt_IdEncoderXXE(c.value)), c.back);
        EXPECT_EQ(Encrypt_IdEncoderXXE(c.value), Encrypt_IdEncoderXXE(c.back));
    }
}

std::string bytesOf(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('!' + i % 90));
    return s;
}

TEST(ZqFormat, LongValuesAreCutInto63ByteLines) {
    const std::string v63 = bytesOf(63);
    const std::string s63 = Encrypt_IdEncoderXXE(v63);
    ASSERT_EQ(s63.size(), 85u);
    EXPECT_EQ(s63[0], 'z');
    EXPECT_EQ(s63.find('\r'), std::string::npos);

    const std::string s64 = Encrypt_IdEncoderXXE(bytesOf(64));
    ASSERT_EQ(s64.size(), 85u + 2 + 5);
    EXPECT_EQ(s64.substr(0, 85), s63);
    EXPECT_EQ(s64.substr(85, 2), "\r\n");
    EXPECT_EQ(s64[87], '-');  // one byte on the second line

    // 200 bytes: three full lines and one of 11 bytes, no line end after the last
    const std::string s200 = Encrypt_IdEncoderXXE(bytesOf(200));
    ASSERT_EQ(s200.size(), 3 * 85u + 3 * 2 + 1 + 16);
    EXPECT_EQ(s200.substr(85, 2), "\r\n");
    EXPECT_EQ(s200[3 * 87], '9');  // index 11
    EXPECT_NE(s200.back(), '\n');
}

// Every line is decoded by its own count: nothing past the first 63 bytes is lost.
TEST(ZqFormat, LongValuesComeBackWhole) {
    for (std::size_t n : {1u, 2u, 3u, 62u, 63u, 64u, 65u, 126u, 127u, 200u, 1000u}) {
        const std::string v = bytesOf(n);
        EXPECT_EQ(Decrypt_IdDecoderXXE(Encrypt_IdEncoderXXE(v)), v) << n << " bytes";
    }
}

TEST(ZqFormat, DecodingNeverRaises) {
    const struct {
        std::string stored;
        std::string value;
    } cases[] = {
        {"2AnAk", "330"},                           // short last group ignored
        {"zAnAkBU++", std::string("3306\0\0", 6)},  // count larger than the groups give
        {"-AnAkBU++", "3"},                         // count smaller: only that many bytes
        {"2A A!BU++", std::string("0\x03\0"
                                  "6",
                                  4)},  // outside the alphabet counts as index 0
        {"2", ""},
        {"\r\n", ""},
        {"2AnAkBU++\n", "3306"},  // a stray line end
        {"\u20AC\u20AC", ""},     // '?' is outside the alphabet too
    };
    for (const auto& c : cases) EXPECT_EQ(Decrypt_IdDecoderXXE(c.stored), c.value) << c.stored;
}

}  // namespace
}  // namespace norva

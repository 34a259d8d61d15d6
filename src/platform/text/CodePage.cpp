/*
 * Converts between UTF-8 and two single-byte code pages, Windows-1252 and ISO 8859-1, and adds two
 * small ASCII helpers. Decoding goes through nextCodePoint, which turns each malformed sequence
 * into U+FFFD and moves on by one byte. Encoding to 1252 looks up bytes 0x80..0x9F in kHigh by
 * linear search, and any character it cannot map becomes '?'.
 */
#include "platform/text/CodePage.h"

#include <array>
#include <cstdint>

namespace norva::text {
namespace {

// Unicode of the bytes 0x80..0x9F. The five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their C1 control so that every byte round-trips.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes: its callers pass only kHigh entries or single byte values, all below
// U+10000.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Bytes 0xA0..0xFF have the same value in Unicode, so only 0x80..0x9F needs the table. U+FFFD from
// a bad sequence is in neither range nor the table, so it gives '?'.
char toCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

// Decodes one UTF-8 sequence at s[i]; a malformed sequence yields U+FFFD and
// consumes one byte, so stray bytes become '?' rather than vanishing.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    // Lead bytes are told apart by their high bits only. The checks after the loop refuse what
    // these patterns let through, such as the overlong C0 80.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by len, this is the smallest code point for that length, so overlong forms and
    // surrogates give U+FFFD.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

bool isControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // One eighth extra is reserved for bytes that grow to two or three bytes in UTF-8.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.push_back(c);
        else if (b < 0xA0)
            appendUtf8(out, kHigh[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // ASCII bytes skip decoding.
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        out.push_back(toCp1252(nextCodePoint(utf8, i)));
    }
    return out;
}

std::string utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = nextCodePoint(utf8, i);
        // For example, é (C3 A9) is U+00E9 and gives byte 0xE9. € (U+20AC) gives one '?', and
        // U+1F600 gives two, one for each of its UTF-16 units.
        if (cp <= 0xFF)
            out.push_back(static_cast<char>(cp));
        else
            out.append(cp > 0xFFFF ? 2 : 1, '?');  // a surrogate pair is two units
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Each check looks at a single byte, and every byte of a multibyte UTF-8 sequence is 0x80 or
// above, so such sequences are never cut.
std::string trimControl(std::string_view s) {
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && isControlOrBlank(s[first])) ++first;
    while (last > first && isControlOrBlank(s[last - 1])) --last;
    return std::string(s.substr(first, last - first));
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace norva::text

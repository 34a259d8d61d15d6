/*
 * Case-folds UTF-8 text one code point at a time and compares texts with letter case ignored.
 * foldCase decodes each sequence strictly, folds it with Qt's simple case folding and encodes it
 * again. Bytes that decode rejects are copied through unchanged. sameTextIgnoringCase compares
 * byte by byte when both texts are pure ASCII, and otherwise compares the two folded copies.
 */
#include "platform/text/CaseFold.h"

#include <QChar>

namespace norva::text {
namespace {

// The code point starting at s[at] and its length; 0 for a byte that starts no valid sequence.
std::size_t decode(std::string_view s, std::size_t at, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(at);
    std::size_t n = 0;
    // An ASCII byte is its own code point, one byte long.
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start an overlong two-byte
    // form of an ASCII character.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (at + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    // Indexed by sequence length, this is the smallest code point that needs that many bytes. So
    // an overlong form such as E0 80 80 for U+0000 is refused, and so are surrogates and values
    // above U+10FFFF.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string foldCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = decode(utf8, at, cp);
        // An invalid byte is copied as it is and decoding resumes at the next byte, so such bytes
        // survive folding unchanged.
        if (n == 0) {
            out += utf8[at++];
            continue;
        }
        encode(QChar::toCaseFolded(cp), out);
        at += n;
    }
    return out;
}

bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
    // Most names are plain ASCII: compare those without building folded copies.
    if (isAscii(a) && isAscii(b)) {
        // A folded ASCII letter keeps its one-byte length, so texts of different lengths can never
        // match.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (foldAscii(a[i]) != foldAscii(b[i])) return false;
        return true;
    }
    return foldCase(a) == foldCase(b);
}

}  // namespace norva::text

/*
 * Turns text into a line-based XXencode form and back. Encoding reduces the UTF-8 input to Latin-1
 * bytes and cuts them into 63-byte lines. Each line is written as a count character followed by
 * four alphabet characters per three bytes, and lines are joined by CR LF. Decoding splits on CR
 * or LF, uses each line's count character to decide how many bytes to keep, and converts the bytes
 * back to UTF-8.
 */
#include "dbshared/zq_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/text/CodePage.h"

namespace norva {
namespace {

constexpr char kAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// 63 is the largest count one character can express, since the alphabet's 64 entries run from
// index 0 to 63.
constexpr std::size_t kLineBytes = 63;

// A character outside the alphabet (the encoder never writes one) counts as
// index 0, the fill character, so a damaged value still decodes without error.
constexpr std::array<std::uint8_t, 256> makeIndex() {
    std::array<std::uint8_t, 256> index{};
    for (std::uint8_t i = 0; i < 64; ++i) index[static_cast<unsigned char>(kAlphabet[i])] = i;
    return index;
}
constexpr auto kIndex = makeIndex();

std::uint8_t indexOf(char c) { return kIndex[static_cast<unsigned char>(c)]; }

void encodeLine(std::string& out, const unsigned char* b, std::size_t n) {
    // The count character is the alphabet entry at n; for a three-byte line it is kAlphabet[3],
    // the character '1'.
    out.push_back(kAlphabet[n]);
    for (std::size_t i = 0; i < n; i += 3) {
        const unsigned b0 = b[i];
        const unsigned b1 = i + 1 < n ? b[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? b[i + 2] : 0;
        out.push_back(kAlphabet[b0 >> 2]);
        out.push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        // The missing bytes of a short last group are written as '+', the index-0 character;
        // decoding drops them because it stops at the line's count.
        out.push_back(i + 1 < n ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '+');
        out.push_back(i + 2 < n ? kAlphabet[b2 & 63] : '+');
    }
}

// One line: its count character, then groups of four; a short last group is ignored.
void decodeLine(std::string& bytes, std::string_view line) {
    if (line.empty()) return;
    const std::size_t count = indexOf(line[0]);
    std::size_t produced = 0;
    // The produced < count test ends the loop once the count is reached, so padding never reaches
    // the output.
    for (std::size_t i = 1; i + 4 <= line.size() && produced < count; i += 4) {
        const unsigned c0 = indexOf(line[i]), c1 = indexOf(line[i + 1]);
        const unsigned c2 = indexOf(line[i + 2]), c3 = indexOf(line[i + 3]);
        const char group[3] = {static_cast<char>((c0 << 2) | (c1 >> 4)), static_cast<char>((c1 << 4) | (c2 >> 2)),
                               static_cast<char>((c2 << 6) | c3)};
        for (char g : group)
            if (produced < count) bytes.push_back(g), ++produced;
    }
}

}  // namespace

std::string Encrypt_IdEncoderXXE(const std::string& getString) {
    const std::string bytes = text::utf8ToLatin1(getString);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / kLineBytes * 3 + 8);
    for (std::size_t pos = 0; pos < bytes.size(); pos += kLineBytes) {
        if (pos > 0) out += "\r\n";
        encodeLine(out, b + pos, std::min(kLineBytes, bytes.size() - pos));
    }
    return out;
}

std::string Decrypt_IdDecoderXXE(const std::string& getString) {
    const std::string text = text::utf8ToLatin1(getString);
    std::string bytes;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        decodeLine(bytes, std::string_view(text).substr(start, end - start));
        // A CR LF pair leaves an empty piece between CR and LF, and decodeLine returns at once for
        // an empty piece.
        start = end + 1;
    }
    return text::latin1ToUtf8(bytes);
}

}  // namespace norva

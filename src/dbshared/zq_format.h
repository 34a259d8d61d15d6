#pragma once
// The stored form of the values in dbsetting.db: XXE, a line-based XXencode.
#include <string>

namespace norva {

// The stored form of getString: one byte per UTF-16 code unit (a unit above 255
// becomes '?'), cut into lines of 63 bytes, each line a count character and four
// characters per three bytes; lines joined by CR LF, none after the last.
// The empty text stays empty.
std::string Encrypt_IdEncoderXXE(const std::string& getString);

// The value of a stored form. Every line is decoded by its own count character,
// so values longer than 63 bytes come back whole. Never raises.
std::string Decrypt_IdDecoderXXE(const std::string& getString);

}  // namespace norva

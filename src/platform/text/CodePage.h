#pragma once
// The ANSI code page of the system is Windows-1252 (MySQL's latin1).
#include <string>
#include <string_view>

namespace norva::text {

// Windows-1252 bytes to UTF-8. Bytes that Windows-1252 leaves undefined map to
// the C1 control of the same value, so every byte string round-trips.
std::string cp1252ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1252; a character outside the code page becomes '?'.
std::string utf8ToCp1252(std::string_view utf8);

// UTF-8 to one byte per UTF-16 code unit: a unit up to 255 gives that byte,
// any other unit (a surrogate half included) gives '?'. ISO 8859-1, not 1252.
std::string utf8ToLatin1(std::string_view utf8);
// Each byte as the character of the same code, 0..255, in UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

// Removes every character of code 0..32 from both ends.
std::string trimControl(std::string_view s);
// Upper-cases only the letters a..z.
std::string upperAscii(std::string_view s);

}  // namespace norva::text

#pragma once
// Letter case ignored in names: every letter folds, not only a..z (É and é, Š and š,
// Ÿ and ÿ are the same letter), by Unicode's simple case folding, whatever the locale.
#include <string>
#include <string_view>

namespace norva::text {

// `utf8` with every letter case-folded; bytes that are not valid UTF-8 stay as they are.
std::string foldCase(std::string_view utf8);

// True when a and b (UTF-8) are the same text with letter case ignored.
bool sameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace norva::text

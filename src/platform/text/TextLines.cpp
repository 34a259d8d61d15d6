/*
 * Splits a byte string into lines on demand. next returns the text up to the first CR or LF, then
 * moves past the next LF.
 */
#include "platform/text/TextLines.h"

#include <algorithm>
#include <utility>

namespace norva::text {

TextLines::TextLines(std::string bytes, CtrlZ ctrlZ) : s_(std::move(bytes)) {
    // find gives npos when there is no Ctrl+Z, so min keeps the whole text.
    if (ctrlZ == CtrlZ::EndsText) s_.resize(std::min(s_.size(), s_.find('\x1a')));
}

std::string TextLines::next() {
    if (pos_ >= s_.size()) return {};
    const std::size_t end = s_.find_first_of("\r\n", pos_);
    std::string value = s_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
    const std::size_t lf = s_.find('\n', pos_);
    pos_ = lf == std::string::npos ? s_.size() : lf + 1;
    return value;
}

}  // namespace norva::text

#pragma once
// The lines of a small text file, read the way the runtime reads a text file
// line by line: a value ends at CR or LF, and its line at the next LF.
#include <string>

namespace norva::text {

class TextLines {
public:
    // Whether Ctrl+Z (byte 26) ends the text, as it ends MyIP.txt.
    enum class CtrlZ { EndsText, IsText };

    TextLines(std::string bytes, CtrlZ ctrlZ);

    // The next line's value without its line end; empty text after the last line.
    std::string next();

private:
    std::string s_;
    std::size_t pos_ = 0;
};

}  // namespace norva::text

#pragma once
// Boxes that nobody answers: a benchmark's window started over an empty folder
// opens one, and a box must not stop the measurement.
#include <string>

#include "platform/ui/Dialogs.h"

namespace norva::bench {

class SilentDialogs : public norva::Dialogs {
public:
    void error(const std::string&, const std::string&) override {}
    void warning(const std::string&, const std::string&) override {}
    void information(const std::string&, const std::string&) override {}
    Answer confirm(const std::string&, const std::string&) override { return Answer::Cancel; }
};

}  // namespace norva::bench

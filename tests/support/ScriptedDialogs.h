#pragma once
// A Dialogs stand-in for tests: records every box and answers questions from a script.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Dialogs.h"

namespace norva::test {

struct Box {
    enum class Kind { Error, Warning, Information, Confirm };
    Kind kind;
    std::string caption;
    std::string text;
};

class ScriptedDialogs : public Dialogs {
public:
    void error(const std::string& caption, const std::string& text) override;
    void warning(const std::string& caption, const std::string& text) override;
    void information(const std::string& caption, const std::string& text) override;
    // Takes the next scripted answer; OK once the script is used up.
    Answer confirm(const std::string& caption, const std::string& text) override;

    // Queues the answers for the next questions, in order.
    void script(std::initializer_list<Answer> answers) { answers_.insert(answers_.end(), answers); }
    // Called for every box after it is recorded (e.g. to check state while the box is "open").
    std::function<void(const Box&)> onBox;

    const std::vector<Box>& boxes() const { return boxes_; }
    // Texts of all boxes, in order.
    std::vector<std::string> texts() const;
    void clear() { boxes_.clear(); }

private:
    void record(Box::Kind kind, const std::string& caption, const std::string& text);
    std::vector<Box> boxes_;
    std::deque<Answer> answers_;
};

const char* kindName(Box::Kind kind);

}  // namespace norva::test

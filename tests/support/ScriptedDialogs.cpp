/*
 * Records each message box the code under test raises into a list, in call order, and runs the
 * test's onBox hook right after recording. Questions are recorded the same way and then take their
 * answers from a queue that script() fills, one answer per confirm call. boxes() and texts() read
 * the log back; clear() empties the log but keeps any queued answers.
 */
#include "ScriptedDialogs.h"

namespace norva::test {

void ScriptedDialogs::record(Box::Kind kind, const std::string& caption, const std::string& text) {
    boxes_.push_back(Box{kind, caption, text});
    // The hook gets the box after it is stored, so boxes() called inside the hook already includes
    // it.
    if (onBox) onBox(boxes_.back());
}

void ScriptedDialogs::error(const std::string& caption, const std::string& text) {
    record(Box::Kind::Error, caption, text);
}

void ScriptedDialogs::warning(const std::string& caption, const std::string& text) {
    record(Box::Kind::Warning, caption, text);
}

void ScriptedDialogs::information(const std::string& caption, const std::string& text) {
    record(Box::Kind::Information, caption, text);
}

Dialogs::Answer ScriptedDialogs::confirm(const std::string& caption, const std::string& text) {
    record(Box::Kind::Confirm, caption, text);
    // When the queue is empty the answer is Ok, so tests that script nothing still get past every
    // question.
    if (answers_.empty()) return Answer::Ok;
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::vector<std::string> ScriptedDialogs::texts() const {
    std::vector<std::string> out;
    for (const Box& b : boxes_) out.push_back(b.text);
    return out;
}

const char* kindName(Box::Kind kind) {
    switch (kind) {
    case Box::Kind::Error:
        return "error";
    case Box::Kind::Warning:
        return "warning";
    case Box::Kind::Information:
        return "information";
    case Box::Kind::Confirm:
        return "confirm";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

}  // namespace norva::test

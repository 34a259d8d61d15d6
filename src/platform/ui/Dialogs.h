#pragma once
// Every modal box of the program goes through this seam, so that tests can read
// the texts and answer the boxes.
#include <stdexcept>
#include <string>

namespace norva {

// The silent abort: stops the current action; the event loop swallows it without a message.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

class Dialogs {
public:
    enum class Answer { Ok, Cancel };
    virtual ~Dialogs() = default;
    // Error icon, one OK button.
    virtual void error(const std::string& caption, const std::string& text) = 0;
    // Warning icon, one OK button.
    virtual void warning(const std::string& caption, const std::string& text) = 0;
    // Information box, one OK button.
    virtual void information(const std::string& caption, const std::string& text) = 0;
    // Question with OK and Cancel.
    virtual Answer confirm(const std::string& caption, const std::string& text) = 0;

    // The application's standard error box for an exception text: a full stop
    // is added when the last character's code is above that of the full stop.
    void standardError(const std::string& message);
    static std::string standardErrorText(const std::string& message);
    // Caption of the application's own boxes, derived from the executable name.
    static const char* applicationTitle() { return "Norvaexporttools"; }
};

// Runs an event handler of a window: a silent abort ends it quietly, any other
// failure shows the standard error box.
template <typename F>
void guarded(Dialogs& dialogs, F&& handler) {
    try {
        handler();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs.standardError(e.what());
    }
}

}  // namespace norva

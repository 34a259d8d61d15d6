#pragma once
// What the export runner needs of the main window's widgets. TFMain implements it;
// tests drive the runner through a plain implementation.
#include <string>

namespace norva {

class RunnerView {
public:
    virtual ~RunnerView() = default;
    // Appends one line to the log memo (a text with line breaks shows as several lines).
    virtual void appendLog(const std::string& line) = 0;
    // Paints the log memo while an export keeps the event loop busy; the main window
    // paints at most every 40 ms, and lines in between show with the next paint,
    // the run's end or the next box.
    virtual void repaintLog() = 0;
    // Shows every line written so far, before a step that may block for long
    // (a transfer's connect, packing), however recently the log was painted.
    virtual void showLogNow() {}
    virtual void clearLog() = 0;
    // Progress bar range 0..max and position, repainted at once.
    virtual void setProgress(int position, int max) = 0;
    virtual bool autoChecked() const = 0;
    virtual void setAutoChecked(bool checked) = 0;
    // Clicks the Test button, so that exactly its click handler runs.
    virtual void clickTest() = 0;
    // Closes the main window, which ends the program.
    virtual void closeMainWindow() = 0;
    // Asks the application to end when the event loop next runs.
    virtual void requestQuit() = 0;
};

}  // namespace norva

#pragma once
// A RunnerView for tests: keeps the memo's lines, the Auto box and the progress bar
// as plain values and counts what the runner asks of the window.
#include <functional>
#include <string>
#include <vector>

#include "app/RunnerView.h"

namespace norva::test {

class RecordingView : public RunnerView {
public:
    void appendLog(const std::string& line) override;
    void repaintLog() override { ++repaints; }
    void showLogNow() override { shownAt.push_back(log.size()); }
    void clearLog() override { log.clear(); }
    void setProgress(int position, int max) override;
    bool autoChecked() const override { return autoBox; }
    void setAutoChecked(bool checked) override { autoBox = checked; }
    // Runs onClickTest (the test wires it to the runner's BTestClick or a probe).
    void clickTest() override;
    void closeMainWindow() override { ++closes; }
    void requestQuit() override { ++quitRequests; }

    // The memo starts with its layout text.
    std::vector<std::string> log{"MInfo"};
    int repaints = 0;
    // The memo's line count each time the runner asked for the log to be shown at once.
    std::vector<std::size_t> shownAt;
    bool autoBox = false;
    int progressPosition = 0, progressMax = 100;
    int clicks = 0, closes = 0, quitRequests = 0;
    std::function<void()> onClickTest;
};

}  // namespace norva::test

#pragma once
// The main window: the log memo, the definitions grid, the Test button, the
// Auto box and the auto timer, wired to the export runner that owns every
// component and routine.
#include <QElapsedTimer>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "app/RunnerView.h"
#include "platform/ui/Dialogs.h"

class QTimer;

namespace Ui {
class TFMain;
}

namespace norva {

class ExportRunner;
class DatasetTableModel;
class QtDialogs;
class QtReportUi;

class TFMain : public QMainWindow, public RunnerView {
    Q_OBJECT
public:
    // Creates the window and runs the start-up (FormCreate). Without `dialogs`
    // the window shows Qt message boxes; without `exeFolder` the executable's
    // folder is used (always with a trailing "/").
    explicit TFMain(Dialogs* dialogs = nullptr, std::string exeFolder = defaultExeFolder(), QWidget* parent = nullptr);
    ~TFMain() override;

    static std::string defaultExeFolder();

    ExportRunner& runner() { return *runner_; }
    // The boxes of the program: each shows the log as it stands before it opens.
    Dialogs& dialogs() { return *boxes_; }
    const std::string& exeFolder() const { return exeFolder_; }
    QTimer* TimerAuto = nullptr;

    // RunnerView
    void appendLog(const std::string& line) override;
    void repaintLog() override;
    void showLogNow() override;
    void clearLog() override;
    void setProgress(int position, int max) override;
    bool autoChecked() const override;
    void setAutoChecked(bool checked) override;
    void clickTest() override;
    void closeMainWindow() override;
    void requestQuit() override;

public slots:
    void FormShow();
    void Action1Execute();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void BTestClicked();
    void TimerAutoTimer();

private:
    void FormCreate();
    // Puts the log's new lines on screen now: scrolled to the last line (when it was
    // at the end) and painted, although the event loop is busy.
    void showLog();
    bool logPaintDue() const;
    // Runs an event handler guarded (a failure shows the standard error box),
    // then puts its last log lines on screen.
    void runHandler(const std::function<void()>& handler);

    Ui::TFMain* ui;
    std::unique_ptr<QtDialogs> ownDialogs_;
    Dialogs* dialogs_;
    std::unique_ptr<Dialogs> boxes_;
    std::string exeFolder_;
    std::unique_ptr<QtReportUi> reportUi_;
    std::unique_ptr<ExportRunner> runner_;
    DatasetTableModel* gridModel_ = nullptr;
    // What the progress bar shows: its range, filled pixels and percentage.
    int shownMax_ = -1;
    int shownFill_ = -1;
    int shownPercent_ = -1;
    // Lines appended since the log was last put on screen.
    bool logPending_ = false;
    bool logFollowsEnd_ = true;
    QElapsedTimer logShown_;
    QTimer* logFlush_ = nullptr;
    QTimer* sshWatch_ = nullptr;
};

// The single main window, set while it exists. No window reaches the runner
// through it: the settings window is handed the runner and the boxes it uses.
extern TFMain* FMain;

}  // namespace norva

#pragma once
// The main window: the log memo, the definitions grid, the Test button, the
// Auto box and the auto timer, wired to the export runner that owns every
// component and routine.
#include <QMainWindow>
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
    explicit TFMain(Dialogs* dialogs = nullptr, std::string exeFolder = defaultExeFolder(),
                    QWidget* parent = nullptr);
    ~TFMain() override;

    static std::string defaultExeFolder();

    ExportRunner& runner() { return *runner_; }
    Dialogs& dialogs() { return *dialogs_; }
    const std::string& exeFolder() const { return exeFolder_; }
    QTimer* TimerAuto = nullptr;

    // RunnerView
    void appendLog(const std::string& line) override;
    void repaintLog() override;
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
    // Runs an event handler: a silent abort ends it quietly, any other
    // failure shows the standard error box.
    template <typename F>
    void guarded(F&& handler);

    Ui::TFMain* ui;
    std::unique_ptr<QtDialogs> ownDialogs_;
    Dialogs* dialogs_;
    std::string exeFolder_;
    std::unique_ptr<QtReportUi> reportUi_;
    std::unique_ptr<ExportRunner> runner_;
    DatasetTableModel* gridModel_ = nullptr;
    int paintedFill_ = -1;  // pixels of the progress bar last painted
    QTimer* sshWatch_ = nullptr;
};

// The single main window; set while it exists.
extern TFMain* FMain;

}  // namespace norva

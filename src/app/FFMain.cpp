#include "app/FFMain.h"

#include <algorithm>
#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFile>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "app/ExportRunner.h"
#include "platform/report/QtReportUi.h"
#include "platform/ui/DatasetTableModel.h"
#include "platform/ui/QtDialogs.h"
#include "settings/FFSetParameter.h"
#include "ui_FFMain.h"

namespace norva {

TFMain* FMain = nullptr;

namespace {

// A busy export paints the log at most this often; a run's end, a box and the
// event loop show the rest.
constexpr int kLogPaintMs = 40;

// The program's boxes, each opened over a log that shows every line written so far.
class LogShowingDialogs : public Dialogs {
public:
    LogShowingDialogs(Dialogs& boxes, std::function<void()> showLog) : boxes_(boxes), showLog_(std::move(showLog)) {}
    void error(const std::string& caption, const std::string& text) override {
        showLog_();
        boxes_.error(caption, text);
    }
    void warning(const std::string& caption, const std::string& text) override {
        showLog_();
        boxes_.warning(caption, text);
    }
    void information(const std::string& caption, const std::string& text) override {
        showLog_();
        boxes_.information(caption, text);
    }
    Answer confirm(const std::string& caption, const std::string& text) override {
        showLog_();
        return boxes_.confirm(caption, text);
    }

private:
    Dialogs& boxes_;
    std::function<void()> showLog_;
};

}  // namespace

std::string TFMain::defaultExeFolder() {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
}

TFMain::TFMain(Dialogs* dialogs, std::string exeFolder, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TFMain), dialogs_(dialogs), exeFolder_(std::move(exeFolder)) {
    FMain = this;
    ui->setupUi(this);
    // The status bar's single panel.
    ui->SBar->addWidget(ui->SBarPanel0, 1);

    if (!dialogs_) {
        ownDialogs_ = std::make_unique<QtDialogs>(this);
        dialogs_ = ownDialogs_.get();
    }
    boxes_ = std::make_unique<LogShowingDialogs>(*dialogs_, [this] { showLog(); });
    if (exeFolder_.empty() || exeFolder_.back() != '/') exeFolder_ += '/';

    // Lines written while the event loop runs are shown once it gets back to them.
    logFlush_ = new QTimer(this);
    logFlush_->setSingleShot(true);
    logFlush_->setInterval(0);
    connect(logFlush_, &QTimer::timeout, this, &TFMain::showLog);

    TimerAuto = new QTimer(this);
    TimerAuto->setObjectName(QStringLiteral("TimerAuto"));
    TimerAuto->setInterval(1000);
    connect(TimerAuto, &QTimer::timeout, this, &TFMain::TimerAutoTimer);
    connect(ui->BTest, &QPushButton::clicked, this, &TFMain::BTestClicked);
    connect(ui->Action1, &QAction::triggered, this, &TFMain::Action1Execute);

    runner_ = std::make_unique<ExportRunner>(*this, *boxes_, exeFolder_);

    // The SSH client has no receiving thread of its own: a connection that the server
    // closes while it stays open (after a failed upload, or behind the login test's
    // box) is noticed here, on this thread, and logged as "SSH Disconnected".
    sshWatch_ = new QTimer(this);
    sshWatch_->setInterval(250);
    connect(sshWatch_, &QTimer::timeout, this, [this] {
        try {
            runner_->checkSshConnection();
        } catch (const std::exception&) {
            // Closing a connection that is already gone has nothing left to report.
        }
    });
    sshWatch_->start();
    // The report's preview, print dialog and designer open over this window.
    reportUi_ = std::make_unique<QtReportUi>(this);
    runner_->setReportUi(reportUi_.get());
    FormCreate();
}

TFMain::~TFMain() {
    // The grid model listens to a dataset of the runner: it goes first.
    delete gridModel_;
    gridModel_ = nullptr;
    runner_.reset();
    delete ui;
    if (FMain == this) FMain = nullptr;
}

void TFMain::runHandler(const std::function<void()>& handler) {
    guarded(*boxes_, handler);
    // The run is over: its last lines are on screen before anything else happens.
    showLog();
}

void TFMain::FormCreate() {
    runHandler([this] { runner_->FormCreate(); });
    // The grid shows the definitions once the start-up opened them, and stays
    // empty when it did not.
    gridModel_ = new DatasetTableModel(runner_->queryTable(), ui->CRDBGrid1->property("fields").toStringList(), this);
    gridModel_->bindView(ui->CRDBGrid1, *boxes_);
}

void TFMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Not when the window comes back from being minimised.
    if (!event->spontaneous()) FormShow();
}

void TFMain::FormShow() { TimerAuto->start(); }

void TFMain::TimerAutoTimer() {
    TimerAuto->stop();
    runHandler([this] { runner_->TimerAutoTimer(); });
}

void TFMain::BTestClicked() {
    runHandler([this] { runner_->BTestClick(); });
}

void TFMain::Action1Execute() { TFSetParameter::ShowForm(this, QStringLiteral("Setup Parameter"), *runner_, *boxes_); }

void TFMain::appendLog(const std::string& line) {
    QString text = QString::fromStdString(line);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Straight into the document, as the memo's own append would add it (a new
    // paragraph unless the log is empty), but without laying out, resizing and
    // scrolling at every line: an upload writes a line per 32 KiB block. The memo
    // catches up when the log is shown.
    QTextDocument* document = ui->MInfo->document();
    if (!logPending_) {
        const QScrollBar* bar = ui->MInfo->verticalScrollBar();
        logFollowsEnd_ = bar->value() >= bar->maximum();
        logPending_ = true;
        logFlush_->start();
    }
    const QSignalBlocker quiet(document->documentLayout());
    QTextCursor end(document);
    // Inside the edit block the cursor does not lay out the line it moves to.
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    if (!document->isEmpty()) end.insertBlock();
    end.insertText(text);
    end.endEditBlock();
    if (logPaintDue()) showLog();
}

void TFMain::repaintLog() {
    // While an export keeps the event loop busy, at most one paint per interval:
    // lines in between show with the next paint, the run's end or the next box.
    if (logPending_ && logPaintDue()) showLog();
}

void TFMain::showLogNow() { showLog(); }

bool TFMain::logPaintDue() const { return !logShown_.isValid() || logShown_.elapsed() >= kLogPaintMs; }

void TFMain::showLog() {
    if (!logPending_) return;
    logShown_.start();
    logPending_ = false;
    logFlush_->stop();
    QAbstractTextDocumentLayout* layout = ui->MInfo->document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    if (logFollowsEnd_) {
        QScrollBar* bar = ui->MInfo->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    if (ui->MInfo->isVisible()) ui->MInfo->viewport()->repaint();
}

void TFMain::clearLog() {
    ui->MInfo->clear();
    logPending_ = false;
    logFlush_->stop();
}

void TFMain::setProgress(int position, int max) {
    // Set once per row: the bar is touched only when what it shows changes, its
    // range, its filled width or its percentage. Its setter costs more than a row.
    const qint64 width = std::max(1, ui->pBar->width());
    const qint64 done = max > 0 ? std::clamp(position, 0, max) : 0;
    const int fill = max > 0 ? static_cast<int>(width * done / max) : 0;
    const int percent = max > 0 ? static_cast<int>(done * 100 / max) : 0;
    if (max != shownMax_) {
        shownMax_ = max;
        shownFill_ = fill;
        shownPercent_ = percent;
        ui->pBar->setRange(0, max);
        ui->pBar->setValue(position);
        ui->pBar->repaint();
    } else if (fill != shownFill_ || percent != shownPercent_) {
        shownFill_ = fill;
        shownPercent_ = percent;
        // Repaints at once by itself when the change shows.
        ui->pBar->setValue(position);
    }
    if (logPending_ && logPaintDue()) showLog();
}

bool TFMain::autoChecked() const { return ui->chkAuto->isChecked(); }

void TFMain::setAutoChecked(bool checked) { ui->chkAuto->setChecked(checked); }

void TFMain::clickTest() {
    // Straight to the handler: its failures reach the caller (the auto run).
    runner_->BTestClick();
}

void TFMain::closeMainWindow() {
    showLog();
    close();
}

void TFMain::requestQuit() { QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection); }

}  // namespace norva

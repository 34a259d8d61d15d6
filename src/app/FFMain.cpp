#include "app/FFMain.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QShowEvent>
#include <QTimer>

#include "app/ExportRunner.h"
#include "platform/report/QtReportUi.h"
#include "platform/ui/DatasetTableModel.h"
#include "platform/ui/QtDialogs.h"
#include "settings/FFSetParameter.h"
#include "ui_FFMain.h"

namespace norva {

TFMain* FMain = nullptr;

std::string TFMain::defaultExeFolder()
{
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
}

TFMain::TFMain(Dialogs* dialogs, std::string exeFolder, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TFMain), dialogs_(dialogs), exeFolder_(std::move(exeFolder))
{
    // The settings window and the start-up's own routines reach the window through FMain.
    FMain = this;
    ui->setupUi(this);
    // The status bar's single panel.
    ui->SBar->addWidget(ui->SBarPanel0, 1);

    if (!dialogs_) {
        ownDialogs_ = std::make_unique<QtDialogs>(this);
        dialogs_ = ownDialogs_.get();
    }
    if (exeFolder_.empty() || exeFolder_.back() != '/')
        exeFolder_ += '/';

    TimerAuto = new QTimer(this);
    TimerAuto->setObjectName(QStringLiteral("TimerAuto"));
    TimerAuto->setInterval(1000);
    connect(TimerAuto, &QTimer::timeout, this, &TFMain::TimerAutoTimer);
    connect(ui->BTest, &QPushButton::clicked, this, &TFMain::BTestClicked);
    connect(ui->Action1, &QAction::triggered, this, &TFMain::Action1Execute);

    runner_ = std::make_unique<ExportRunner>(*this, *dialogs_, exeFolder_);

    // The SSH client has no receiving thread of its own: a connection that the server
    // closes while it stays open (after a failed upload, or behind the login test's
    // box) is noticed here, on this thread, and logged as "SSH Disconnected".
    sshWatch_ = new QTimer(this);
    sshWatch_->setInterval(250);
    connect(sshWatch_, &QTimer::timeout, this, [this] {
        try {
            runner_->ScSFTP.checkConnection();
        } catch (const std::exception&) {
            // Closing a connection that is already gone has nothing left to report.
        }
    });
    sshWatch_->start();
    // The report's preview, print dialog and designer open over this window.
    reportUi_ = std::make_unique<QtReportUi>(this);
    runner_->ppReport.ui = reportUi_.get();
    FormCreate();
}

TFMain::~TFMain()
{
    // The grid model listens to a dataset of the runner: it goes first.
    delete gridModel_;
    gridModel_ = nullptr;
    runner_.reset();
    delete ui;
    if (FMain == this)
        FMain = nullptr;
}

template <typename F>
void TFMain::guarded(F&& handler)
{
    try {
        handler();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        dialogs_->standardError(e.what());
    }
}

void TFMain::FormCreate()
{
    guarded([this] { runner_->FormCreate(); });
    // The grid shows the definitions once the start-up opened them, and stays
    // empty when it did not.
    gridModel_ = new DatasetTableModel(runner_->TQuery, ui->CRDBGrid1->property("fields").toStringList(), this);
    gridModel_->bindView(ui->CRDBGrid1, *dialogs_);
}

void TFMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Not when the window comes back from being minimised.
    if (!event->spontaneous())
        FormShow();
}

void TFMain::FormShow()
{
    TimerAuto->start();
}

void TFMain::TimerAutoTimer()
{
    TimerAuto->stop();
    guarded([this] { runner_->TimerAutoTimer(); });
}

void TFMain::BTestClicked()
{
    guarded([this] { runner_->BTestClick(); });
}

void TFMain::Action1Execute()
{
    TFSetParameter::ShowForm(this, QStringLiteral("Setup Parameter"));
}

void TFMain::appendLog(const std::string& line)
{
    QString text = QString::fromStdString(line);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ui->MInfo->appendPlainText(text);
}

void TFMain::repaintLog()
{
    ui->MInfo->viewport()->repaint();
}

void TFMain::clearLog()
{
    ui->MInfo->clear();
}

void TFMain::setProgress(int position, int max)
{
    // A million-row export sets the bar once per row: repaint only when the
    // filled part would change by at least one pixel.
    const qint64 width = std::max(1, ui->pBar->width());
    const int fill = max > 0 ? static_cast<int>(width * std::clamp(position, 0, max) / max) : 0;
    const bool rangeChanged = ui->pBar->maximum() != max;
    ui->pBar->setRange(0, max);
    ui->pBar->setValue(position);
    if (rangeChanged || fill != paintedFill_) {
        paintedFill_ = fill;
        ui->pBar->repaint();
    }
}

bool TFMain::autoChecked() const
{
    return ui->chkAuto->isChecked();
}

void TFMain::setAutoChecked(bool checked)
{
    ui->chkAuto->setChecked(checked);
}

void TFMain::clickTest()
{
    // Straight to the handler: its failures reach the caller (the auto run).
    runner_->BTestClick();
}

void TFMain::closeMainWindow()
{
    close();
}

void TFMain::requestQuit()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

}  // namespace norva

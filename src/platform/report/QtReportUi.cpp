#include "platform/report/QtReportUi.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"

namespace norva {

QtReportUi::QtReportUi(QWidget* parent) : parent_(parent) {}
QtReportUi::~QtReportUi() = default;

QWidget* QtReportUi::owner() const {
    // Opened while a modal window is in use (the settings window during its
    // Test), the report's windows show over that window.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return parent_;
}

void QtReportUi::preview(Report& report, const ReportPages& pages) {
    ReportPreview window(report, pages, owner());
    window.exec();
}

bool QtReportUi::printDialog(Report& report) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(report.TextFileName()));
    QPrintDialog dialog(&printer, owner());
    dialog.setOption(QAbstractPrintDialog::PrintToFile, report.AllowPrintToFile());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (printer.printRange() == QPrinter::PageRange) report.printRange = {printer.fromPage(), printer.toPage(), 1};
    // A device that makes the copies itself is sent the pages once.
    report.printRange.copies = printer.supportsMultipleCopies() ? 1 : std::max(printer.copyCount(), 1);
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        report.TextFileName() = printer.outputFileName().toStdString();
        return true;
    }
    // A printer was chosen: the pages go there and no file is written.
    report.render().paintAll(printer, report.printRange.fromPage, report.printRange.toPage, report.printRange.copies);
    return false;
}

void QtReportUi::designer(Report& report) {
    ReportDesigner window(report, owner());
    window.exec();
}

void QtReportUi::designerOver(Report& report, QObject* owner) {
    // Over the modal window in use, else over the window it was opened from.
    QtReportUi over(qobject_cast<QWidget*>(owner));
    over.designer(report);
}

void QtReportUi::beginProgress(Report&) {
    progress_ = std::make_unique<QProgressDialog>(owner());
    progress_->setObjectName("ReportProgress");
    progress_->setWindowTitle(QObject::tr("Printing"));
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setLabelText(QObject::tr("Preparing pages..."));
    progress_->setCancelButtonText(QObject::tr("Cancel"));
    progress_->setMinimumDuration(0);
    progress_->setAutoReset(false);
    progress_->setAutoClose(false);
    progress_->setRange(0, 0);
    progress_->show();
    QApplication::processEvents();
    sinceEvents_.start();
}

bool QtReportUi::progress(int done, int total) {
    if (!progress_) return true;
    // Events every few milliseconds keep the window live without slowing the print.
    if (sinceEvents_.elapsed() >= 30 || done == total) {
        if (total > 0) {
            progress_->setMaximum(total);
            progress_->setValue(done);
            progress_->setLabelText(QObject::tr("Printing page %1 of %2").arg(done).arg(total));
        } else {
            progress_->setLabelText(QObject::tr("Preparing page %1...").arg(done));
        }
        QApplication::processEvents();
        sinceEvents_.restart();
    }
    return !progress_->wasCanceled();
}

void QtReportUi::endProgress() { progress_.reset(); }

}  // namespace norva

#include "platform/report/QtReportUi.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"

namespace norva {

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
    if (dialog.exec() != QDialog::Accepted) return false;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        report.TextFileName() = printer.outputFileName().toStdString();
        return true;
    }
    // A printer was chosen: the pages go there and no file is written.
    report.render().paintAll(printer);
    return false;
}

void QtReportUi::designer(Report& report) {
    ReportDesigner window(report, owner());
    window.exec();
}

}  // namespace norva

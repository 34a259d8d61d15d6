#include "platform/report/QtReportUi.h"

#include <QPrintDialog>
#include <QPrinter>

#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportPreview.h"

namespace norva {

void QtReportUi::preview(Report& report, const ReportPages& pages) {
    ReportPreview window(report, pages, parent_);
    window.exec();
}

bool QtReportUi::printDialog(Report& report) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(report.TextFileName()));
    QPrintDialog dialog(&printer, parent_);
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
    ReportDesigner window(report, parent_);
    window.exec();
}

}  // namespace norva

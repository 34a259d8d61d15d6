#include "ScriptedReportUi.h"

namespace norva::test {

void ScriptedReportUi::preview(Report& report, const ReportPages& pages) {
    windows.push_back({ReportWindow::Kind::Preview, report.templateFileName, report.TextFileName(), pages.pages.size()});
    if (onPreview) onPreview(report, pages);
}

bool ScriptedReportUi::printDialog(Report& report) {
    windows.push_back({ReportWindow::Kind::PrintDialog, report.templateFileName, report.TextFileName(), 0});
    return printDialogAnswer;
}

void ScriptedReportUi::designer(Report& report) {
    windows.push_back({ReportWindow::Kind::Designer, report.templateFileName, report.TextFileName(), 0});
    if (onDesigner) onDesigner(report);
}

}  // namespace norva::test

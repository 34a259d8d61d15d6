/*
 * Each ReportUi call appends a ReportWindow holding the window kind and the report's template and
 * text file names at that moment, then runs the matching script hook if one is set. progress
 * updates the page count of the last window pushed, so beginProgress must come before it.
 */
#include "ScriptedReportUi.h"

namespace norva::test {

void ScriptedReportUi::preview(Report& report, const ReportPages& pages) {
    windows.push_back(
        {ReportWindow::Kind::Preview, report.templateFileName, report.TextFileName(), pages.pages.size()});
    if (onPreview) onPreview(report, pages);
}

bool ScriptedReportUi::printDialog(Report& report) {
    windows.push_back({ReportWindow::Kind::PrintDialog, report.templateFileName, report.TextFileName(), 0});
    if (onPrintDialog) onPrintDialog(report);
    return printDialogAnswer;
}

void ScriptedReportUi::beginProgress(Report& report) {
    windows.push_back({ReportWindow::Kind::Progress, report.templateFileName, report.TextFileName(), 0});
}

bool ScriptedReportUi::progress(int done, int total) {
    if (total > 0) windows.back().pages = std::size_t(done);
    // Continues unless cancelAtPage is set and the page reached meets it: with cancelAtPage 3,
    // done 2 continues and done 3 returns false; a total of 0 never cancels and leaves the page
    // count alone.
    return !(cancelAtPage > 0 && total > 0 && done >= cancelAtPage);
}

void ScriptedReportUi::designer(Report& report) {
    windows.push_back({ReportWindow::Kind::Designer, report.templateFileName, report.TextFileName(), 0});
    if (onDesigner) onDesigner(report);
}

}  // namespace norva::test

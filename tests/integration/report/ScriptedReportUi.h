#pragma once
// A ReportUi stand-in for tests: records every window the report opens, with
// the report's file names at that moment, and acts as the script says.
#include <functional>
#include <string>
#include <vector>

#include "platform/report/Report.h"

namespace norva::test {

struct ReportWindow {
    enum class Kind { Preview, PrintDialog, Designer, Progress };
    Kind kind;
    std::string templateFileName;
    std::string textFileName;
    std::size_t pages = 0;  // Preview: pages shown
};

class ScriptedReportUi : public ReportUi {
public:
    void preview(Report& report, const ReportPages& pages) override;
    bool printDialog(Report& report) override;
    void designer(Report& report) override;
    void beginProgress(Report& report) override;
    bool progress(int done, int total) override;

    // What the operator does in each window (nothing by default; the print dialog says OK).
    std::function<void(Report&, const ReportPages&)> onPreview;
    bool printDialogAnswer = true;
    std::function<void(Report&)> onPrintDialog;  // before it answers: change the file, the range
    std::function<void(Report&)> onDesigner;
    int cancelAtPage = 0;  // Cancel in the progress window once this page is written; 0: never

    std::vector<ReportWindow> windows;
};

}  // namespace norva::test

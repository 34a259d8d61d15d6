#pragma once
// The report component: a layout (ReportTemplate) over named data pipelines,
// its template file, and printing to the device the layout names.
#include <string>
#include <vector>

#include "platform/report/DataPipeline.h"
#include "platform/report/ReportPages.h"
#include "platform/report/ReportTemplate.h"
#include "platform/report/ReportUi.h"

namespace norva {

class PipelineColumns;

class Report {
public:
    Report() = default;
    Report(ReportTemplate initialLayout, std::vector<DataPipeline*> pipelines)
        : layout(std::move(initialLayout)), pipelines(std::move(pipelines)) {}

    // The layout in force: replaced as a whole by loadFromFile.
    ReportTemplate layout;
    // The pipelines templates can bind to, by user name.
    std::vector<DataPipeline*> pipelines;
    // The template's file name: loaded from and saved to.
    std::string templateFileName;
    // The windows; printing to "Screen", a print dialog or the designer need one.
    ReportUi* ui = nullptr;
    // Where the designer learns the pipelines' columns while it is open; null:
    // from the pipelines' datasets.
    PipelineColumns* designerColumns = nullptr;

    // Output settings of the layout under their component names.
    std::string& TextFileName() { return layout.output.textFileName; }
    bool& AllowPrintToFile() { return layout.output.allowPrintToFile; }

    // Replaces the layout with the template in templateFileName; raises TemplateError.
    void loadFromFile();
    // Writes the layout to templateFileName (created when missing); raises TemplateError.
    void saveToFile() const;

    // The pages and copies to print, as the print dialog chose them; every
    // print starts again from all pages, one copy.
    struct PrintRange {
        int fromPage = 1;
        int toPage = 0;  // 0: the last
        int copies = 1;
    } printRange;

    // Prints by the layout's output settings and returns when printing has ended:
    // device "PDF" writes TextFileName (after the print dialog when the layout shows
    // one, with the progress window unless the layout switches it off); device
    // "Screen" shows the preview. The detail bands walk their pipelines' rows,
    // leaving each dataset on the last row walked. Returns the PDF file this print
    // wrote, "" when it wrote none (print dialog cancelled or sent to a printer,
    // preview closed without printing to a file). Cancel in the progress window
    // raises PrintCancelled and leaves no file of this print behind.
    std::string print();
    // Writes the pages into TextFileName and counts it as written by this print
    // (printing to a file from the preview); raises when it cannot.
    void printToFile(const ReportPages& pages);

    // Lays out the pages over the pipelines' data (walks the detail pipelines);
    // told the pages laid out so far, `progress` may stop it with PrintCancelled.
    ReportPages render(const PageProgress& progress = {});
    DataPipeline* findPipeline(const std::string& userName) const;

private:
    ReportUi& requireUi(const char* what) const;
    std::string writtenFile_;
};

}  // namespace norva

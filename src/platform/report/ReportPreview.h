#pragma once
// The report's preview window: the laid-out pages one at a time, with page
// buttons, printing to a printer and, when the report allows it, to its file.
#include <QDialog>

class QLabel;
class QAction;

namespace norva {

class Report;
struct ReportPages;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(Report& report, const ReportPages& pages, QWidget* parent = nullptr);

    int currentPage() const { return page_; }
    QAction* printToFileAction() const { return printToFile_; }

public slots:
    void showPage(int index);
    // Writes the pages to the report's TextFileName.
    void printToFile();
    void printToPrinter();

private:
    Report& report_;
    const ReportPages& pages_;
    int page_ = 0;
    QLabel* image_ = nullptr;
    QLabel* pageText_ = nullptr;
    QAction* printToFile_ = nullptr;
};

}  // namespace norva

#pragma once
// The report's preview window: the laid-out pages one at a time, zoomed to
// fit the page, the width, 100 % or a chosen factor (Ctrl+wheel too); paged
// with Page Up/Page Down, Home/End or a typed page number; printed to a
// printer (page range and copies of the print dialog) or, when the report
// allows it, to its file.
#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;

namespace norva {

class Report;
struct ReportPages;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    enum class Fit { Page, Width, None };

    ReportPreview(Report& report, const ReportPages& pages, QWidget* parent = nullptr);
    ~ReportPreview() override;

    int currentPage() const { return page_; }
    // Screen size of the page: 1.0 is its real size.
    double zoom() const { return zoom_; }
    Fit fit() const { return fit_; }
    QAction* printToFileAction() const { return printToFile_; }

    static constexpr double kMinZoom = 0.1, kMaxZoom = 4.0;

public slots:
    void showPage(int index);
    void setZoom(double factor);
    void setFit(norva::ReportPreview::Fit fit);
    void zoomIn();
    void zoomOut();
    // Writes the pages to the report's TextFileName, asking first when the file exists.
    void printToFile();
    void printToPrinter();

public:
    // Prints the page range and copies that `printer` holds (as the print dialog left them).
    void printTo(QPrinter& printer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    double screenDpi() const;

    Report& report_;
    const ReportPages& pages_;
    int page_ = 0;
    double zoom_ = 1.0;
    Fit fit_ = Fit::Page;
    QScrollArea* scroll_ = nullptr;
    QLabel* image_ = nullptr;
    QLabel* pageText_ = nullptr;
    QLineEdit* pageNumber_ = nullptr;
    QLabel* zoomText_ = nullptr;
    QAction* printToFile_ = nullptr;
};

}  // namespace norva

#pragma once
// The report's windows as the program shows them: preview, Qt's print dialog
// and the end-user designer, each modal over the modal window in use, else over `parent`.
#include <memory>

#include <QElapsedTimer>

#include "platform/report/ReportUi.h"

class QProgressDialog;
class QWidget;

namespace norva {

class QtReportUi : public ReportUi {
public:
    explicit QtReportUi(QWidget* parent = nullptr);
    ~QtReportUi() override;
    void preview(Report& report, const ReportPages& pages) override;
    bool printDialog(Report& report) override;
    void designer(Report& report) override;
    void designerOver(Report& report, QObject* owner) override;
    void beginProgress(Report& report) override;
    bool progress(int done, int total) override;
    void endProgress() override;

private:
    QWidget* owner() const;
    QWidget* parent_;
    std::unique_ptr<QProgressDialog> progress_;
    QElapsedTimer sinceEvents_;
};

}  // namespace norva

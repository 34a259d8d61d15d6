#pragma once
// The report's windows as the program shows them: preview, Qt's print dialog
// and the end-user designer, each modal over the modal window in use, else over `parent`.
#include "platform/report/ReportUi.h"

class QWidget;

namespace norva {

class QtReportUi : public ReportUi {
public:
    explicit QtReportUi(QWidget* parent = nullptr) : parent_(parent) {}
    void preview(Report& report, const ReportPages& pages) override;
    bool printDialog(Report& report) override;
    void designer(Report& report) override;

private:
    QWidget* owner() const;
    QWidget* parent_;
};

}  // namespace norva

#include "platform/report/ReportPreview.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/report/Report.h"

namespace norva {

namespace {
constexpr double kPreviewDpi = 96;
}

ReportPreview::ReportPreview(Report& report, const ReportPages& pages, QWidget* parent)
    : QDialog(parent), report_(report), pages_(pages) {
    setObjectName("ReportPreview");
    setWindowTitle(tr("Print Preview"));
    setModal(true);
    resize(700, 800);

    auto* bar = new QToolBar(this);
    QAction* print = bar->addAction(tr("Print..."), this, &ReportPreview::printToPrinter);
    print->setObjectName("printAction");
    printToFile_ = bar->addAction(tr("Print to file"), this, &ReportPreview::printToFile);
    printToFile_->setObjectName("printToFileAction");
    printToFile_->setEnabled(report.AllowPrintToFile());
    bar->addSeparator();
    bar->addAction(tr("First"), this, [this] { showPage(0); })->setObjectName("firstPageAction");
    bar->addAction(tr("Previous"), this, [this] { showPage(page_ - 1); })->setObjectName("priorPageAction");
    bar->addAction(tr("Next"), this, [this] { showPage(page_ + 1); })->setObjectName("nextPageAction");
    bar->addAction(tr("Last"), this, [this] { showPage(int(pages_.pages.size()) - 1); })
        ->setObjectName("lastPageAction");
    pageText_ = new QLabel(this);
    pageText_->setObjectName("pageText");
    bar->addWidget(pageText_);
    bar->addSeparator();
    bar->addAction(tr("Close"), this, &QDialog::accept)->setObjectName("closeAction");

    image_ = new QLabel;
    image_->setObjectName("pageImage");
    image_->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(image_);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(scroll);
    showPage(0);
}

void ReportPreview::showPage(int index) {
    const int count = int(pages_.pages.size());
    if (count == 0) return;
    page_ = std::clamp(index, 0, count - 1);
    image_->setPixmap(QPixmap::fromImage(pages_.pageImage(page_, kPreviewDpi)));
    pageText_->setText(tr("Page %1 of %2").arg(page_ + 1).arg(count));
}

void ReportPreview::printToFile() {
    if (report_.TextFileName().empty()) {
        const QString name = QFileDialog::getSaveFileName(this, tr("Print to file"), QString(), "PDF (*.pdf)");
        if (name.isEmpty()) return;
        report_.TextFileName() = name.toStdString();
    }
    try {
        pages_.writePdf(report_.TextFileName());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    }
}

void ReportPreview::printToPrinter() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, report_.AllowPrintToFile());
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        pages_.paintAll(printer);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    }
}

}  // namespace norva

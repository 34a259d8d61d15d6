/*
 * Shows a report's laid-out pages in a modal dialog, one page at a time, as a pixmap rendered at
 * the screen resolution times the zoom factor, and sends the pages to a printer or to the report's
 * file. Every way of paging (toolbar actions, their shortcuts, the page number box) ends in
 * showPage, which clamps the index and calls render. Every way of zooming ends in setZoom or
 * setFit, which also call render. page_, zoom_ and fit_ are the shared state: a fit mode other
 * than None recomputes zoom_ from the viewport on each render and resize, and setZoom switches
 * fitting off. The dialog keeps references to the report and the pages, so both must outlive it.
 */
#include "platform/report/ReportPreview.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/report/Report.h"

namespace norva {

namespace {
// Page lengths are in millimetres, so this turns the screen's dots per inch into pixels per
// millimetre.
constexpr double kMmPerInch = 25.4;
// Each step multiplies or divides the zoom: from 100 %, one step in gives 125 % and one step out
// gives 80 %.
constexpr double kZoomStep = 1.25;
}  // namespace

ReportPreview::ReportPreview(Report& report, const ReportPages& pages, QWidget* parent)
    : QDialog(parent), report_(report), pages_(pages) {
    setObjectName("ReportPreview");
    setWindowTitle(tr("Print Preview"));
    setModal(true);
    resize(1060, 900);
    // count may be zero; the validator below still gets an upper bound of at least 1.
    const int count = int(pages_.pages.size());

    auto* bar = new QToolBar(this);
    // Adds a toolbar action with an object name and, when a key is given, a shortcut that works
    // anywhere in this window; slot may be a member function or a lambda, connected with this as
    // context.
    auto action = [&](const char* name, const QString& text, const QKeySequence& key, auto slot) {
        QAction* a = bar->addAction(text, this, slot);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        return a;
    };
    action("printAction", tr("Print..."), QKeySequence::Print, &ReportPreview::printToPrinter);
    printToFile_ = action("printToFileAction", tr("Print to file"), {}, &ReportPreview::printToFile);
    // The action stays in the bar either way and is only disabled when the report does not allow
    // printing to a file.
    printToFile_->setEnabled(report.AllowPrintToFile());
    bar->addSeparator();
    action("firstPageAction", tr("First"), Qt::Key_Home, [this] { showPage(0); });
    // On the first page this asks for index -1, which showPage clamps back to 0; Next on the last
    // page is clamped the same way.
    action("priorPageAction", tr("Previous"), Qt::Key_PageUp, [this] { showPage(page_ - 1); });
    pageNumber_ = new QLineEdit(this);
    pageNumber_->setObjectName("pageNumber");
    // Only numbers from 1 to the page count are acceptable input for the box.
    pageNumber_->setValidator(new QIntValidator(1, std::max(1, count), pageNumber_));
    pageNumber_->setAlignment(Qt::AlignRight);
    pageNumber_->setMaximumWidth(fontMetrics().horizontalAdvance("0000000"));
    // The box shows one-based numbers, while showPage takes zero-based indexes.
    connect(pageNumber_, &QLineEdit::editingFinished, this, [this] { showPage(pageNumber_->text().toInt() - 1); });
    // A number out of range is not taken: the box shows the page again on leaving it.
    pageNumber_->installEventFilter(this);
    bar->addWidget(pageNumber_);
    pageText_ = new QLabel(this);
    pageText_->setObjectName("pageText");
    bar->addWidget(pageText_);
    action("nextPageAction", tr("Next"), Qt::Key_PageDown, [this] { showPage(page_ + 1); });
    action("lastPageAction", tr("Last"), Qt::Key_End, [this] { showPage(int(pages_.pages.size()) - 1); });
    bar->addSeparator();
    action("fitPageAction", tr("Whole page"), {}, [this] { setFit(Fit::Page); });
    action("fitWidthAction", tr("Page width"), {}, [this] { setFit(Fit::Width); });
    // Because setZoom switches fitting off, 100 % stays at 100 % when the window is resized.
    action("actualSizeAction", tr("100 %"), Qt::CTRL | Qt::Key_0, [this] { setZoom(1.0); });
    action("zoomOutAction", tr("Zoom out"), QKeySequence::ZoomOut, &ReportPreview::zoomOut);
    action("zoomInAction", tr("Zoom in"), QKeySequence::ZoomIn, &ReportPreview::zoomIn);
    zoomText_ = new QLabel(this);
    zoomText_->setObjectName("zoomText");
    bar->addWidget(zoomText_);
    bar->addSeparator();
    action("closeAction", tr("Close"), {}, &QDialog::accept);

    // There is no parent here; setWidget below hands the label to the scroll area.
    image_ = new QLabel;
    image_->setObjectName("pageImage");
    image_->setAlignment(Qt::AlignCenter);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("pageScroll");
    scroll_->setWidget(image_);
    scroll_->setWidgetResizable(true);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    // Ctrl+wheel zooms instead of scrolling.
    scroll_->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(scroll_);
    // Page keys go to the pages, not to the page number box.
    scroll_->setFocus();
    // Fills the page box, the page text and the image for the first page.
    showPage(0);
}

// The horizontal logical DPI serves for both axes.
double ReportPreview::screenDpi() const { return logicalDpiX(); }

// With no pages it returns without touching page_ or any widget. Otherwise it clamps the index:
// with 5 pages, index 7 shows page 5 and index -1 shows page 1.
void ReportPreview::showPage(int index) {
    const int count = int(pages_.pages.size());
    if (count == 0) return;
    page_ = std::clamp(index, 0, count - 1);
    pageNumber_->setText(QString::number(page_ + 1));
    pageText_->setText(tr("Page %1 of %2").arg(page_ + 1).arg(count));
    render();
}

// Out-of-range factors are clamped, so 0.05 becomes 0.1 and 10 becomes 4.0.
void ReportPreview::setZoom(double factor) {
    fit_ = Fit::None;
    zoom_ = std::clamp(factor, kMinZoom, kMaxZoom);
    render();
}

void ReportPreview::setFit(Fit fit) {
    fit_ = fit;
    render();
}

// At 4.0, zooming in asks for 5.0, which is clamped back to 4.0.
void ReportPreview::zoomIn() { setZoom(zoom_ * kZoomStep); }
void ReportPreview::zoomOut() { setZoom(zoom_ / kZoomStep); }

// Worked example at 96 dpi: 3.78 px per mm, so an A4 width of 210 mm is 794 px at zoom 1.0. A 1000
// px wide room gives zx = 1.26. The 297 mm height is 1123 px, so an 800 px high room gives zy =
// 0.71. Whole-page fit takes the smaller value and shows "71 %".
void ReportPreview::render() {
    if (pages_.pages.empty()) return;
    if (fit_ != Fit::None) {
        // The room the viewport leaves, less a small border; fitting the width
        // leaves room for the vertical scroll bar that will show.
        const QSize room = scroll_->maximumViewportSize() - QSize(16, 16);
        const double pxPerMm = screenDpi() / kMmPerInch;
        double zx = room.width() / (pages_.page.width * pxPerMm);
        if (fit_ == Fit::Width)
            zx -= double(scroll_->verticalScrollBar()->sizeHint().width()) / (pages_.page.width * pxPerMm);
        const double zy = room.height() / (pages_.page.height * pxPerMm);
        zoom_ = std::clamp(fit_ == Fit::Page ? std::min(zx, zy) : zx, kMinZoom, kMaxZoom);
    }
    // The page image is requested at the screen DPI times the zoom, so at zoom 1.0 a page
    // millimetre takes the pixels of a screen millimetre.
    image_->setPixmap(QPixmap::fromImage(pages_.pageImage(page_, screenDpi() * zoom_)));
    zoomText_->setText(QString("%1 %").arg(std::lround(zoom_ * 100)));
}

// Only the fit modes depend on the viewport size, so a fixed zoom skips the render.
void ReportPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (fit_ != Fit::None) render();
}

ReportPreview::~ReportPreview() {
    // The page box loses the focus when the base window deletes its widgets, after
    // this window's own members are gone: it must not reach them then.
    pageNumber_->removeEventFilter(this);
    disconnect(pageNumber_, nullptr, this, nullptr);
}

// scroll_ is checked because the page box has this filter before the scroll area exists. The
// FocusOut event is not consumed, so it still reaches the base class.
bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pageNumber_ && event->type() == QEvent::FocusOut) pageNumber_->setText(QString::number(page_ + 1));
    if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta > 0) zoomIn();
            if (delta < 0) zoomOut();
            // Consuming the wheel event stops the scroll area from scrolling as well as zooming.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// With no file name yet, it asks for one and stores it in the report, so later calls reuse it
// without asking. With a name, it asks before replacing an existing file, and No is the default
// answer. Errors thrown by the report show in a message box.
void ReportPreview::printToFile() {
    if (report_.TextFileName().empty()) {
        // The save dialog asks itself before it names an existing file.
        const QString name = QFileDialog::getSaveFileName(this, tr("Print to file"), QString(), "PDF (*.pdf)");
        if (name.isEmpty()) return;
        report_.TextFileName() = name.toStdString();
    } else {
        const QString name = QString::fromStdString(report_.TextFileName());
        if (QFileInfo::exists(name) &&
            QMessageBox::question(this, windowTitle(), tr("The file \"%1\" already exists.\nReplace it?").arg(name),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    try {
        report_.printToFile(pages_);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    }
}

void ReportPreview::printToPrinter() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // The dialog offers printing to a file only when the report allows it; it offers page ranges
    // from 1 to the page count.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, report_.AllowPrintToFile());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, std::max(1, int(pages_.pages.size())));
    if (dialog.exec() != QDialog::Accepted) return;
    printTo(printer);
}

// Without a page range or current-page choice, from stays 1 and to stays 0. With the current page
// chosen and page_ at 2, from and to are both 3.
void ReportPreview::printTo(QPrinter& printer) {
    int from = 1, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = page_ + 1;
    }
    // A printer that makes the copies itself gets each page once.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    try {
        pages_.paintAll(printer, from, to, copies);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    }
}

}  // namespace norva

/*
 * Turns laid-out pages into paint calls. paintPage draws one page's items, scaling millimetres to
 * device dots. paintAll runs it over a page range and a number of copies on a paged device, with
 * progress and cancelling. writePdf wraps paintAll in a PDF writer and removes the file on any
 * failure. pageImage renders one page into a white image for the preview.
 */
#include "platform/report/ReportPages.h"

#include "platform/report/ReportText.h"

#include <algorithm>
#include <stdexcept>

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace norva {
namespace {

// Every coordinate is scaled by the same factor: a box 10 mm wide at 4 dots per mm becomes 40 dots
// wide.
QRectF toDevice(const QRectF& mm, double dotsPerMm) {
    return QRectF(mm.x() * dotsPerMm, mm.y() * dotsPerMm, mm.width() * dotsPerMm, mm.height() * dotsPerMm);
}

// Any alignment not listed falls back to left; text is always centred vertically.
Qt::Alignment alignmentOf(ReportElement::Align a) {
    switch (a) {
    case ReportElement::Align::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case ReportElement::Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ReportElement::Align::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

void ReportPages::paintPage(QPainter& painter, int index, double dotsPerMm) const {
    // at() raises std::out_of_range for an index outside the pages.
    const ReportPage& p = pages.at(static_cast<std::size_t>(index));
    // Setting a font is not free on a PDF device: only when it changes.
    struct {
        QString family;
        // A size of -1 never equals a real font size, so the first text item always sets the font.
        double size = -1;
        bool bold = false, italic = false;
        double ascent = 0, descent = 0;
    } current;
    painter.setPen(Qt::black);
    for (const PageItem& item : p.items) {
        const QRectF r = toDevice(item.rect, dotsPerMm);
        const bool clipped = !item.clip.isEmpty();
        if (clipped) {
            painter.save();
            painter.setClipRect(toDevice(item.clip, dotsPerMm));
        }
        switch (item.kind) {
        case ReportElement::Kind::Label:
        case ReportElement::Kind::Field:
        case ReportElement::Kind::System: {
            // Empty text draws nothing and leaves the tracked font as it was.
            if (item.text.isEmpty()) break;
            if (clipped || current.size != item.fontSize || current.bold != item.bold ||
                current.italic != item.italic || current.family != item.fontFamily) {
                painter.setFont(reportFont(item.fontFamily, item.fontSize, item.bold, item.italic));
                const QFontMetricsF fm = painter.fontMetrics();
                current = {item.fontFamily, item.fontSize, item.bold, item.italic, fm.ascent(), fm.descent()};
                // save/restore around a clip brings the font back: measure afresh after it.
                if (clipped) current.size = -1;
            }
            // Text that was not measured, or that has several lines, goes through Qt's own layout
            // inside the box.
            if (item.textWidth < 0 || item.text.contains(QLatin1Char('\n'))) {
                painter.drawText(r, int(alignmentOf(item.align)), item.text);
                break;
            }
            // One measured line: drawn at its baseline, as Qt would centre it, without laying it out again.
            const double width = item.textWidth * dotsPerMm;
            double x = r.left();
            // Example: a box 50 mm wide at 4 dots per mm is 200 dots; text 30 mm wide is 120 dots,
            // so centred text starts 40 dots in.
            if (item.align == ReportElement::Align::Center) x += (r.width() - width) / 2;
            if (item.align == ReportElement::Align::Right) x = r.right() - width;
            // The baseline sits below the box's centre by half of ascent minus descent, so the
            // glyphs' height from ascent to descent is centred in the box.
            painter.drawText(QPointF(x, r.center().y() + (current.ascent - current.descent) / 2), item.text);
            break;
        }
        case ReportElement::Kind::Line: {
            QPen pen(Qt::black);
            pen.setWidthF(item.lineWidth * dotsPerMm);
            painter.setPen(pen);
            // The line runs from the top left to the bottom right corner, so a rect of zero height
            // gives a horizontal line.
            painter.drawLine(r.topLeft(), r.bottomRight());
            painter.setPen(Qt::black);
            break;
        }
        case ReportElement::Kind::Image:
            if (!item.image.isNull()) painter.drawImage(r, item.image);
            break;
        }
        if (clipped) painter.restore();
    }
}

void ReportPages::paintAll(QPagedPaintDevice& device, int fromPage, int toPage, int copies,
                           const PageProgress& progress) const {
    const int count = int(pages.size());
    // Example: with 5 pages, fromPage 2 and toPage 0 paint pages 2 to 5; fromPage 7 with toPage 0
    // raises, since 7 > 5.
    if (toPage <= 0 || toPage > count) toPage = count;
    if (fromPage < 1) fromPage = 1;
    if (fromPage > toPage)
        throw std::runtime_error("The pages " + std::to_string(fromPage) + " to " + std::to_string(toPage) +
                                 " are not in the report of " + std::to_string(count) + " pages");
    // The layout is set before painting begins, so the first device page already has the report's
    // size, with no margins.
    device.setPageLayout(QPageLayout(QPageSize(QSizeF(page.width, page.height), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device)) throw std::runtime_error("The report cannot start painting on its device");
    // The device may offer less than the whole sheet (printer margins): draw from its origin.
    const double dotsPerMm = device.logicalDpiX() / kMmPerInch;
    // A copies value below 1 counts as one copy; 2 copies of pages 2 to 5 give a total of 8.
    const int total = std::max(copies, 1) * (toPage - fromPage + 1);
    int done = 0;
    for (int copy = 0; copy < std::max(copies, 1); ++copy)
        for (int i = fromPage - 1; i < toPage; ++i) {
            // The device opens with one page ready, so a new page is started only between pages.
            if (done > 0) device.newPage();
            paintPage(painter, i, dotsPerMm);
            ++done;
            if (progress && !progress(done, total)) {
                // The painter is ended before raising, so the device is not left in the middle of
                // painting.
                painter.end();
                throw PrintCancelled("Printing of the report was cancelled");
            }
        }
    if (!painter.end()) throw std::runtime_error("The report could not finish painting on its device");
}

void ReportPages::writePdf(const std::string& fileName, int fromPage, int toPage, int copies,
                           const PageProgress& progress) const {
    const QString name = QString::fromStdString(fileName);
    {
        // Probe first: QPdfWriter does not report why a file cannot be created.
        QFile probe(name);
        // Truncate empties an existing file; the probe closes at the end of its scope, before the
        // writer opens the same name.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("Cannot create file \"" + fileName + "\". " + probe.errorString().toStdString());
    }
    try {
        QPdfWriter writer(name);
        writer.setResolution(kPdfDpi);
        writer.setCreator(QStringLiteral("Norva Export Tools"));
        paintAll(writer, fromPage, toPage, copies, progress);
    } catch (...) {
        // Half a report is never left where it could be taken for the whole one.
        QFile::remove(name);
        throw;
    }
}

QImage ReportPages::pageImage(int index, double dpi) const {
    const double dotsPerMm = dpi / kMmPerInch;
    // Adding 0.5 rounds to the nearest pixel: 210 mm at 4 dots per mm gives 840 pixels.
    QImage image(int(page.width * dotsPerMm + 0.5), int(page.height * dotsPerMm + 0.5), QImage::Format_RGB32);
    // The image records its resolution as dots per metre, which is dots per mm times 1000.
    const int dotsPerMeter = int(dotsPerMm * 1000 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPage(painter, index, dotsPerMm);
    return image;
}

}  // namespace norva

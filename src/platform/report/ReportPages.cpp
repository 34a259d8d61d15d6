#include "platform/report/ReportPages.h"

#include <algorithm>
#include <stdexcept>

#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace norva {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kPdfDpi = 600;

QRectF toDevice(const QRectF& mm, double dotsPerMm) {
    return QRectF(mm.x() * dotsPerMm, mm.y() * dotsPerMm, mm.width() * dotsPerMm, mm.height() * dotsPerMm);
}

Qt::Alignment alignmentOf(ReportElement::Align a) {
    switch (a) {
    case ReportElement::Align::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case ReportElement::Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case ReportElement::Align::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

void ReportPages::paintPage(QPainter& painter, int index, double dotsPerMm) const {
    const ReportPage& p = pages.at(static_cast<std::size_t>(index));
    for (const PageItem& item : p.items) {
        const QRectF r = toDevice(item.rect, dotsPerMm);
        switch (item.kind) {
        case ReportElement::Kind::Label:
        case ReportElement::Kind::Field:
        case ReportElement::Kind::System: {
            QFont font(item.fontFamily.isEmpty() ? QStringLiteral("DejaVu Sans") : item.fontFamily);
            font.setPointSizeF(item.fontSize);
            font.setBold(item.bold);
            font.setItalic(item.italic);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.save();
            painter.setClipRect(r);
            painter.drawText(r, int(alignmentOf(item.align)) | (item.wordWrap ? Qt::TextWordWrap : 0), item.text);
            painter.restore();
            break;
        }
        case ReportElement::Kind::Line: {
            QPen pen(Qt::black);
            pen.setWidthF(item.lineWidth * dotsPerMm);
            painter.setPen(pen);
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case ReportElement::Kind::Image:
            if (!item.image.isNull()) painter.drawImage(r, item.image);
            break;
        }
    }
}

void ReportPages::paintAll(QPagedPaintDevice& device, int fromPage, int toPage, int copies) const {
    const int count = int(pages.size());
    if (toPage <= 0 || toPage > count) toPage = count;
    if (fromPage < 1) fromPage = 1;
    if (fromPage > toPage)
        throw std::runtime_error("The pages " + std::to_string(fromPage) + " to " + std::to_string(toPage) +
                                 " are not in the report of " + std::to_string(count) + " pages");
    device.setPageLayout(QPageLayout(QPageSize(QSizeF(page.width, page.height), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device)) throw std::runtime_error("The report cannot start painting on its device");
    // The device may offer less than the whole sheet (printer margins): draw from its origin.
    const double dotsPerMm = device.logicalDpiX() / kMmPerInch;
    bool first = true;
    for (int copy = 0; copy < std::max(copies, 1); ++copy)
        for (int i = fromPage - 1; i < toPage; ++i) {
            if (!first) device.newPage();
            first = false;
            paintPage(painter, i, dotsPerMm);
        }
    if (!painter.end()) throw std::runtime_error("The report could not finish painting on its device");
}

void ReportPages::writePdf(const std::string& fileName) const {
    const QString name = QString::fromStdString(fileName);
    {
        // Probe first: QPdfWriter does not report why a file cannot be created.
        QFile probe(name);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("Cannot create file \"" + fileName + "\". " + probe.errorString().toStdString());
    }
    QPdfWriter writer(name);
    writer.setResolution(kPdfDpi);
    writer.setCreator(QStringLiteral("Norva Export Tools"));
    paintAll(writer);
}

QImage ReportPages::pageImage(int index, double dpi) const {
    const double dotsPerMm = dpi / kMmPerInch;
    QImage image(int(page.width * dotsPerMm + 0.5), int(page.height * dotsPerMm + 0.5), QImage::Format_RGB32);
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

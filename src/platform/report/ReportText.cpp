#include "platform/report/ReportText.h"

#include <QImage>

namespace norva {

QFont reportFont(const QString& family, double pointSize, bool bold, bool italic) {
    QFont font(family.isEmpty() ? QStringLiteral("DejaVu Sans") : family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

const QPaintDevice* measureDevice() {
    // An image is the one paint device that needs no window system and takes any resolution.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = int(kMeasureDotsPerMm * 1000 + 0.5);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

QFontMetricsF measureMetrics(const QFont& font) { return QFontMetricsF(font, measureDevice()); }

}  // namespace norva

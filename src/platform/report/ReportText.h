#pragma once
// Fonts and text measuring shared by the page layout and the painting: texts
// are measured once, at the PDF's resolution, when the pages are laid out.
#include <QFont>
#include <QFontMetricsF>
#include <QString>

class QPaintDevice;

namespace norva {

constexpr double kMmPerInch = 25.4;
constexpr int kPdfDpi = 600;
constexpr double kMeasureDotsPerMm = kPdfDpi / kMmPerInch;

// The font of a text element; an empty family is the component's default font.
QFont reportFont(const QString& family, double pointSize, bool bold, bool italic);

// The device texts are measured on: the PDF's resolution, no window system needed.
const QPaintDevice* measureDevice();

// Metrics of `font` at the PDF's resolution, in dots (kMeasureDotsPerMm per mm).
QFontMetricsF measureMetrics(const QFont& font);

}  // namespace norva

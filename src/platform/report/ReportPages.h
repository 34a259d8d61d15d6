#pragma once
// A report laid out into pages: what each page shows, where, already filled
// with the data. Painting needs no dataset, so the preview, the PDF file and a
// printer all show the same pages.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>
#include <QRectF>
#include <QString>

#include "platform/report/ReportTemplate.h"

class QPainter;
class QPagedPaintDevice;

namespace norva {

// The operator cancelled printing in the progress window.
class PrintCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Told after each page painted (pages done, pages to paint); false stops the
// painting with PrintCancelled.
using PageProgress = std::function<bool(int done, int total)>;

struct PageItem {
    ReportElement::Kind kind = ReportElement::Kind::Label;
    QRectF rect;  // millimetres from the page's top left corner
    QString text;
    QString fontFamily;  // empty: the component's default font
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    bool wordWrap = false;  // the text breaks at word boundaries inside rect
    ReportElement::Align align = ReportElement::Align::Left;
    // Width of the text in millimetres as the layout measured it; < 0: not measured.
    double textWidth = -1;
    // Not empty: only this part of the page is painted (a text that overflows
    // its box, an element cut at the page's end).
    QRectF clip;
    double lineWidth = 0.3;
    QImage image;
};

struct ReportPage {
    std::vector<PageItem> items;
};

struct ReportPages {
    PageSetup page;
    std::vector<ReportPage> pages;

    // Paints one page on a device whose resolution is `dotsPerMm`.
    void paintPage(QPainter& painter, int index, double dotsPerMm) const;
    // Pages fromPage..toPage (1-based; toPage 0 = the last) on a paged device
    // (PDF writer, printer), one device page each, the whole range `copies` times.
    // Raises when the range holds no page.
    void paintAll(QPagedPaintDevice& device, int fromPage = 1, int toPage = 0, int copies = 1,
                  const PageProgress& progress = {}) const;
    // Writes the pages into a PDF file; raises when the file cannot be written.
    // A file left unfinished (cancelled, failed) is removed.
    void writePdf(const std::string& fileName, int fromPage = 1, int toPage = 0, int copies = 1,
                  const PageProgress& progress = {}) const;
    // One page as an image (preview), white background.
    QImage pageImage(int index, double dpi) const;
};

}  // namespace norva

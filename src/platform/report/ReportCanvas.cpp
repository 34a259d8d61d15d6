/*
 * Draws a report template at a chosen scale in pixels per millimetre and turns mouse and key input
 * into edit signals. The selection (band_, element_) and the drag state are shared by painting,
 * hit tests and event handlers. bandTop, bandRect and toWidget stack the bands from the top margin
 * and leave a gutter left of the sheet for band names. A press starts a resize, a band-height
 * drag, a move or a plain selection; moves update only a preview geometry, and a release emits
 * geometryEdited or bandHeightEdited without writing to the layout. After the owner applies such
 * an edit, layoutChanged refits the selection and size.
 */
#include "platform/report/ReportCanvas.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/report/ReportTemplate.h"

namespace norva {
namespace {

// Turns logical DPI into pixels per millimetre, the unit of scale_.
constexpr double kMmPerInch = 25.4;
constexpr double kGutter = 96;  // band names, left of the page
constexpr double kPad = 12;     // around the sheet
constexpr double kHandle = 7;   // the resize handle's side
constexpr double kMinSize = 1;  // mm; lines may be 0 high or wide

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Placeholder text for design view, where field and system values are not known yet; lines and
// images draw no text.
QString elementText(const ReportElement& e) {
    switch (e.kind) {
    case ReportElement::Kind::Label:
        return qs(e.text);
    case ReportElement::Kind::Field:
        return "[" + qs(e.pipeline) + "." + qs(e.field) + "]";
    case ReportElement::Kind::System:
        return "<" + qs(e.variable) + ">";
    default:
        return {};
    }
}

}  // namespace

// Opens at real size: at 96 dpi, 96 / 25.4 gives about 3.78 pixels per mm.
ReportCanvas::ReportCanvas(const ReportTemplate& layout, QWidget* parent)
    : QWidget(parent), layout_(layout), scale_(logicalDpiX() / kMmPerInch) {
    setObjectName("canvas");
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Mid);
}

// The grid is whole millimetres: 12.4 becomes 12 and 12.5 becomes 13, since std::round rounds
// halves away from zero.
double ReportCanvas::snap(double mm) { return std::round(mm); }

// Fits the page width into widthPx beside the gutter and padding, between a third of real size and
// real size. A page under 10 mm counts as 10. Example at 96 dpi: (800 - 96 - 12) / 210 is about
// 3.30, below 3.78, so 3.30 is used.
void ReportCanvas::fitWidth(int widthPx) {
    const double real = logicalDpiX() / kMmPerInch;
    const double fit = (widthPx - kGutter - kPad) / std::max(10.0, layout_.page.width);
    const double scale = std::clamp(fit, real / 3, real);
    if (scale == scale_) return;
    scale_ = scale;
    layoutChanged();
}

void ReportCanvas::setSelection(int band, int element) {
    band_ = band;
    element_ = element;
    drag_ = Drag::None;
    dragBand_ = -1;
    update();
}

// Indexes past the end of the bands or elements are dropped, so later lookups after the owner
// shrank the layout stay in range.
void ReportCanvas::layoutChanged() {
    if (band_ >= int(layout_.bands.size())) band_ = element_ = -1;
    if (band_ >= 0 && element_ >= int(layout_.bands[band_].elements.size())) element_ = -1;
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize ReportCanvas::sizeHint() const {
    const PageSetup& p = layout_.page;
    double bands = 0;
    for (const ReportBand& b : layout_.bands) bands += b.height;
    // The sheet grows past the page height when the bands and margins need more, so every band
    // stays reachable.
    const double sheet = std::max(p.height, p.marginTop + bands + p.marginBottom);
    return QSize(int(kGutter + p.width * scale_ + kPad + 0.5), int(2 * kPad + sheet * scale_ + 0.5));
}

// While a band's height is dragged, that band counts with its preview height, so the bands below
// follow the mouse. Example: marginTop 10 and bands of 20 and 30 at scale 3 put band 2's top at 12
// + 60 * 3 = 192.
double ReportCanvas::bandTop(int band) const {
    double y = layout_.page.marginTop;
    for (int i = 0; i < band; ++i) y += i == dragBand_ ? dragHeight_ : layout_.bands[i].height;
    return kPad + y * scale_;
}

int ReportCanvas::bandEdgeAt(const QPointF& pos) const {
    for (int b = 0; b < int(layout_.bands.size()); ++b) {
        const QRectF r = bandRect(b);
        // Hits within 3 pixels of a band's lower edge, right of the gutter; the first band in
        // order wins.
        if (pos.x() >= kGutter && std::abs(pos.y() - r.bottom()) <= 3) return b;
    }
    return -1;
}

double ReportCanvas::draggedHeight(const QPointF& pos) const {
    // The original height plus the mouse travel in mm, snapped and never negative. Example: 20 mm
    // plus 15 pixels down at scale 3 gives 25.
    return std::max(0.0, snap(layout_.bands[dragBand_].height + (pos.y() - pressPos_.y()) / scale_));
}

QRectF ReportCanvas::bandRect(int band) const {
    if (band < 0 || band >= int(layout_.bands.size())) return {};
    const PageSetup& p = layout_.page;
    const double height = band == dragBand_ ? dragHeight_ : layout_.bands[band].height;
    // Spans the printable width between the left and right margins; an index out of range gives an
    // empty rectangle.
    return QRectF(kGutter + p.marginLeft * scale_, bandTop(band), (p.width - p.marginLeft - p.marginRight) * scale_,
                  height * scale_);
}

QRectF ReportCanvas::elementMm(int band, int element) const {
    if (band < 0 || band >= int(layout_.bands.size())) return {};
    const auto& elements = layout_.bands[band].elements;
    if (element < 0 || element >= int(elements.size())) return {};
    const ReportElement& e = elements[element];
    return QRectF(e.x, e.y, e.width, e.height);
}

QRectF ReportCanvas::toWidget(int band, const QRectF& mm) const {
    // Element coordinates are millimetres from the band's top and from the left margin.
    return QRectF(kGutter + (layout_.page.marginLeft + mm.x()) * scale_, bandTop(band) + mm.y() * scale_,
                  mm.width() * scale_, mm.height() * scale_);
}

QRectF ReportCanvas::elementRect(int band, int element) const {
    if (band < 0 || band >= int(layout_.bands.size()) || element < 0 ||
        element >= int(layout_.bands[band].elements.size()))
        return {};
    return toWidget(band, elementMm(band, element));
}

QRectF ReportCanvas::resizeHandle() const {
    if (element_ < 0) return {};
    // Once a drag has started, the handle follows the preview geometry rather than the stored one.
    const QRectF r =
        drag_ != Drag::None && dragStarted_ ? toWidget(band_, dragGeometry_) : elementRect(band_, element_);
    return QRectF(r.right() - kHandle / 2, r.bottom() - kHandle / 2, kHandle, kHandle);
}

void ReportCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PageSetup& p = layout_.page;
    const QSize size = sizeHint();
    // Its height comes from sizeHint, so the sheet grows with the bands.
    const QRectF sheet(kGutter, kPad, p.width * scale_, size.height() - 2 * kPad);
    painter.fillRect(sheet, Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(sheet);
    // The margins.
    painter.setPen(QPen(QColor(170, 170, 170), 1, Qt::DotLine));
    painter.drawRect(
        sheet.adjusted(p.marginLeft * scale_, p.marginTop * scale_, -p.marginRight * scale_, -p.marginBottom * scale_));

    QFont small = font();
    small.setPointSizeF(8);
    for (int b = 0; b < int(layout_.bands.size()); ++b) {
        const ReportBand& band = layout_.bands[b];
        const QRectF r = bandRect(b);
        // Highlighted only when the band itself is chosen and none of its elements.
        const bool chosen = b == band_ && element_ < 0;
        if (chosen) painter.fillRect(r, QColor(220, 235, 255));
        painter.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
        painter.drawLine(QPointF(kGutter, r.bottom()), QPointF(sheet.right(), r.bottom()));
        painter.setFont(small);
        painter.setPen(chosen ? QColor(0, 70, 200) : QColor(40, 40, 40));
        QString name = bandKindName(band.kind);
        if (!band.pipeline.empty()) name += " " + qs(band.pipeline);
        painter.drawText(QRectF(2, r.top(), kGutter - 6, std::max(r.height(), 14.0)),
                         Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, name);

        for (int i = 0; i < int(band.elements.size()); ++i) {
            const ReportElement& e = band.elements[i];
            const bool selected = b == band_ && i == element_;
            // The selected element is drawn at its preview geometry only once a drag has really
            // started.
            const QRectF er =
                selected && drag_ != Drag::None && dragStarted_ ? toWidget(b, dragGeometry_) : elementRect(b, i);
            if (e.kind == ReportElement::Kind::Line) {
                // The width in mm becomes pixels, at least one. The line runs corner to corner, so
                // a box of zero height or width gives a straight line.
                painter.setPen(QPen(Qt::black, std::max(1.0, e.lineWidth * scale_)));
                painter.drawLine(er.topLeft(), er.bottomRight());
            } else if (e.kind == ReportElement::Kind::Image) {
                QImage image;
                // An image that does not decode shows as a grey box.
                if (image.loadFromData(e.imageData))
                    painter.drawImage(er, image);
                else
                    painter.fillRect(er, QColor(230, 230, 230));
            } else {
                QFont f(e.fontFamily.empty() ? QStringLiteral("DejaVu Sans") : qs(e.fontFamily));
                // The point size the page shows, at this canvas's scale.
                f.setPointSizeF(std::max(1.0, e.fontSize * kMmPerInch / 72 * scale_ * 72 / logicalDpiY()));
                f.setBold(e.bold);
                f.setItalic(e.italic);
                painter.setFont(f);
                painter.setPen(e.kind == ReportElement::Kind::Label   ? QColor(Qt::black)
                               : e.kind == ReportElement::Kind::Field ? QColor(0, 90, 0)
                                                                      : QColor(120, 0, 120));
                int flags = e.align == ReportElement::Align::Center  ? Qt::AlignHCenter
                            : e.align == ReportElement::Align::Right ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
                // Wrapped texts start at the top of their box; the others are centred vertically.
                flags |= e.wordWrap ? Qt::AlignTop | Qt::TextWordWrap : Qt::AlignVCenter;
                painter.save();
                // One pixel of slack, so anti-aliased glyph edges are not cut off while longer
                // text stays inside its box.
                painter.setClipRect(er.adjusted(-1, -1, 1, 1));
                painter.drawText(er, flags, elementText(e));
                painter.restore();
                painter.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
                painter.drawRect(er);
            }
            if (selected) {
                painter.setPen(QPen(QColor(0, 90, 255), 1, Qt::DashLine));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(er.adjusted(-1, -1, 1, 1));
                painter.fillRect(resizeHandle(), QColor(0, 90, 255));
            }
        }
    }
}

// Checked in order: the selected element's resize handle, a band edge with no element over it, the
// topmost element, a band's body, and otherwise no selection at all.
void ReportCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    pressPos_ = pos;
    dragStarted_ = false;
    drag_ = Drag::None;
    // The handle is grabbed with 2 pixels of slack around it.
    if (element_ >= 0 && resizeHandle().adjusted(-2, -2, 2, 2).contains(pos)) {
        drag_ = Drag::Resize;
        pressGeometry_ = dragGeometry_ = elementMm(band_, element_);
        return;
    }
    // A band's lower edge, where no element is grabbed, sets its height.
    const int edge = bandEdgeAt(pos);
    bool onElement = false;
    // normalized() lets boxes of zero or negative size still contain points.
    for (int b = 0; b < int(layout_.bands.size()) && !onElement; ++b)
        for (int i = 0; i < int(layout_.bands[b].elements.size()) && !onElement; ++i)
            onElement = elementRect(b, i).normalized().adjusted(-1, -1, 1, 1).contains(pos);
    if (edge >= 0 && !onElement) {
        setSelection(edge, -1);
        emit selected(edge, -1);
        drag_ = Drag::BandHeight;
        dragBand_ = edge;
        dragHeight_ = layout_.bands[edge].height;
        return;
    }
    // The topmost element under the mouse; a thin line is hit within a few pixels.
    for (int b = int(layout_.bands.size()) - 1; b >= 0; --b) {
        const auto& elements = layout_.bands[b].elements;
        for (int i = int(elements.size()) - 1; i >= 0; --i) {
            if (!elementRect(b, i).normalized().adjusted(-3, -3, 3, 3).contains(pos)) continue;
            setSelection(b, i);
            emit selected(b, i);
            // Set after the selection went round the designer, which resets a drag.
            drag_ = Drag::Move;
            pressGeometry_ = dragGeometry_ = elementMm(b, i);
            return;
        }
    }
    // A press anywhere within a band's height, gutter included, selects the band.
    for (int b = 0; b < int(layout_.bands.size()); ++b) {
        const QRectF r = bandRect(b);
        if (pos.y() >= r.top() && pos.y() < r.bottom()) {
            setSelection(b, -1);
            emit selected(b, -1);
            return;
        }
    }
    setSelection(-1, -1);
    emit selected(-1, -1);
}

// Adds the mouse travel in mm to the geometry at the press. A resize keeps the size at least
// kMinSize, or 0 for lines, and is not bounded by the band.
QRectF ReportCanvas::dragged(const QPointF& pos) const {
    const QPointF d = (pos - pressPos_) / scale_;
    QRectF g = pressGeometry_;
    const bool line = layout_.bands[band_].elements[element_].kind == ReportElement::Kind::Line;
    if (drag_ == Drag::Resize) {
        const double min = line ? 0 : kMinSize;
        g.setWidth(std::max(min, snap(g.width() + d.x())));
        g.setHeight(std::max(min, snap(g.height() + d.y())));
        return g;
    }
    // Kept inside the band's printable area where the element fits in it.
    const PageSetup& p = layout_.page;
    const double room = p.width - p.marginLeft - p.marginRight;
    const double bandHeight = layout_.bands[band_].height;
    double x = snap(g.x() + d.x()), y = snap(g.y() + d.y());
    // floor keeps the bound on the grid. Example: with room 190 and width 50.5, x is clamped to
    // 0..139.
    if (g.width() <= room) x = std::clamp(x, 0.0, std::floor(room - g.width()));
    if (g.height() <= bandHeight) y = std::clamp(y, 0.0, std::floor(bandHeight - g.height()));
    g.moveTo(x, y);
    return g;
}

void ReportCanvas::mouseMoveEvent(QMouseEvent* event) {
    // With no drag under way, the cursor shows what a press here would do.
    if (drag_ == Drag::None || !(event->buttons() & Qt::LeftButton)) {
        const QPointF pos = event->position();
        setCursor(element_ >= 0 && resizeHandle().contains(pos) ? Qt::SizeFDiagCursor
                  : bandEdgeAt(pos) >= 0                        ? Qt::SizeVerCursor
                                                                : Qt::ArrowCursor);
        return;
    }
    if (drag_ == Drag::BandHeight) {
        dragHeight_ = draggedHeight(event->position());
        updateGeometry();
        update();
        return;
    }
    // Travel below the drag distance is ignored, so a click selects an element without nudging it.
    if (!dragStarted_ && (event->position() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    dragStarted_ = true;
    dragGeometry_ = dragged(event->position());
    update();
}

void ReportCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || drag_ == Drag::None) return QWidget::mouseReleaseEvent(event);
    if (drag_ == Drag::BandHeight) {
        const int band = dragBand_;
        const double height = draggedHeight(event->position());
        // The drag state is cleared before the signal is emitted, so the repaint and the owner see
        // the stored heights.
        drag_ = Drag::None;
        dragBand_ = -1;
        update();
        if (height != layout_.bands[band].height) emit bandHeightEdited(band, height);
        return;
    }
    // A release beyond the drag distance counts as a move even when no move event started the
    // drag.
    const bool moved =
        dragStarted_ || (event->position() - pressPos_).manhattanLength() >= QApplication::startDragDistance();
    const QRectF g = moved ? dragged(event->position()) : pressGeometry_;
    drag_ = Drag::None;
    dragStarted_ = false;
    update();
    // Emitted only on a change; the layout itself is left to the owner.
    if (g != pressGeometry_) emit geometryEdited(band_, element_, g);
}

void ReportCanvas::keyPressEvent(QKeyEvent* event) {
    // Deletion is left to the owner, which knows what is selected.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        emit deleteRequested();
        return;
    }
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = {-1, 0};
        break;
    case Qt::Key_Right:
        step = {1, 0};
        break;
    case Qt::Key_Up:
        step = {0, -1};
        break;
    case Qt::Key_Down:
        step = {0, 1};
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // With no element selected, arrow keys do nothing.
    if (element_ < 0) return;
    QRectF g = elementMm(band_, element_);
    // Only the axis moved goes onto the grid.
    g.moveTo(step.x() != 0 ? snap(g.x() + step.x()) : g.x(), step.y() != 0 ? snap(g.y() + step.y()) : g.y());
    emit geometryEdited(band_, element_, g);
}

}  // namespace norva

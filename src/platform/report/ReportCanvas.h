#pragma once
// The designer's drawing of the layout: the page to scale, its bands stacked
// in the layout's order with their names beside them, and the elements. The
// mouse selects, moves and resizes elements on a 1 mm grid, the arrow keys
// move the selected one by 1 mm. The canvas only reads the layout; every
// change goes out as a signal, so the designer can record it for undo.
#include <QRectF>
#include <QWidget>

namespace norva {

struct ReportTemplate;

class ReportCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ReportCanvas(const ReportTemplate& layout, QWidget* parent = nullptr);

    void setSelection(int band, int element);
    // Drawn again after the layout changed.
    void layoutChanged();

    // Screen pixels per millimetre of the page; at most the page's real size.
    double pxPerMm() const { return scale_; }
    // Scales the page so that it fits `widthPx` pixels across, names included.
    void fitWidth(int widthPx);
    // Where things stand on the canvas, in widget pixels; empty when out of range.
    QRectF bandRect(int band) const;
    QRectF elementRect(int band, int element) const;

    QSize sizeHint() const override;

    // Positions and sizes snap to this grid.
    static double snap(double mm);

signals:
    // band -1: nothing; element -1: the band itself.
    void selected(int band, int element);
    // The element's new position and size in millimetres within its band.
    void geometryEdited(int band, int element, QRectF mm);
    // The band's new height in millimetres, dragged at its lower edge.
    void bandHeightEdited(int band, double mm);
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight };
    double bandTop(int band) const;  // widget y of the band's top
    QRectF elementMm(int band, int element) const;
    QRectF toWidget(int band, const QRectF& mm) const;
    QRectF resizeHandle() const;
    QRectF dragged(const QPointF& pos) const;  // the selected element's geometry while dragging
    int bandEdgeAt(const QPointF& pos) const;  // the band whose lower edge is under pos, or -1
    double draggedHeight(const QPointF& pos) const;

    const ReportTemplate& layout_;
    double scale_;
    int band_ = -1, element_ = -1;
    Drag drag_ = Drag::None;
    bool dragStarted_ = false;
    QPointF pressPos_;
    QRectF pressGeometry_;  // mm
    QRectF dragGeometry_;   // mm, shown while dragging
    int dragBand_ = -1;     // whose height is dragged
    double dragHeight_ = 0;
};

}  // namespace norva

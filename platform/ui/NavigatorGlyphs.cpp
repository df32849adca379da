/*
 * Builds each glyph as a closed outline in unit coordinates, y growing downwards, and scales it to
 * the button only at the end. NavigatorGlyph asks UnitGlyph for the shape, which combines the
 * small helpers, and maps it into the caller's area. Nothing is shared or kept between calls, so a
 * path is built afresh each time.
 */
#include "platform/ui/NavigatorGlyphs.h"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>

namespace qv {

namespace {

// Glyphs are drawn on a 10 x 10 unit square, then fitted to the button.
constexpr double kUnit = 10.0;

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QPainterPath Rect(double x, double y, double w, double h) {
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}

// A line drawing turned into a filled outline, so every glyph is painted the same way.
QPainterPath Stroke(const QPainterPath& lines, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::SquareCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    // The stroker's outline can overlap itself, as where the two bars of Cross meet; simplified()
    // merges such parts into one shape.
    return stroker.createStroke(lines).simplified();
}

QPainterPath MirroredLeftRight(const QPainterPath& path) {
    // Maps x to 10 - x and leaves y: the tip of LeftArrow at 2.5 lands on 7.5, and the shape stays
    // inside the unit square.
    return QTransform(-1, 0, 0, 1, kUnit, 0).map(path);
}

QPainterPath LeftArrow() {
    return Polygon({{2.5, 5.0}, {7.5, 0.5}, {7.5, 9.5}});
}

QPainterPath ToStart() {
    return Rect(1.0, 0.5, 1.6, 9.0).united(Polygon({{3.6, 5.0}, {8.6, 0.5}, {8.6, 9.5}}));
}

QPainterPath Check() {
    QPainterPath lines;
    lines.moveTo(1.2, 5.4);
    lines.lineTo(3.9, 8.1);
    lines.lineTo(8.8, 1.9);
    return Stroke(lines, 1.8);
}

QPainterPath Cross() {
    QPainterPath lines;
    lines.moveTo(2.0, 2.0);
    lines.lineTo(8.0, 8.0);
    lines.moveTo(8.0, 2.0);
    lines.lineTo(2.0, 8.0);
    return Stroke(lines, 1.7);
}

QPainterPath CircularArrow() {
    QPainterPath arc;
    // Angles run counter-clockwise from three o'clock, so the arc goes from 60 to 330 degrees and
    // leaves a quarter open at the right. Without this move, arcTo would first draw a line from
    // the path's start at (0, 0).
    arc.arcMoveTo(1.5, 1.5, 7.0, 7.0, 60.0);
    arc.arcTo(1.5, 1.5, 7.0, 7.0, 60.0, 270.0);
    // The head covers the arc's start, near (6.75, 1.97), and points right, so the arrow reads as
    // clockwise.
    QPainterPath head = Polygon({{5.4, 0.0}, {9.4, 2.4}, {5.6, 4.6}});
    return Stroke(arc, 1.5).united(head);
}

QPainterPath UnitGlyph(TNavigateBtn button) {
    switch (button) {
        case TNavigateBtn::nbFirst:
            return ToStart();
        case TNavigateBtn::nbPrior:
            return LeftArrow();
        case TNavigateBtn::nbNext:
            return MirroredLeftRight(LeftArrow());
        case TNavigateBtn::nbLast:
            return MirroredLeftRight(ToStart());
        case TNavigateBtn::nbInsert:
            return Rect(4.1, 0.8, 1.8, 8.4).united(Rect(0.8, 4.1, 8.4, 1.8));
        case TNavigateBtn::nbDelete:
            return Rect(0.8, 4.1, 8.4, 1.8);
        case TNavigateBtn::nbEdit:
            return Polygon({{5.0, 1.5}, {9.5, 8.0}, {0.5, 8.0}});
        case TNavigateBtn::nbPost:
            return Check();
        case TNavigateBtn::nbCancel:
            return Cross();
        case TNavigateBtn::nbRefresh:
            return CircularArrow();
    }
    // Reached only by a value outside the enumeration; the empty path then paints nothing.
    return {};
}

}  // namespace

QPainterPath NavigatorGlyph(TNavigateBtn button, const QRectF& area) {
    const double side = std::min(area.width(), area.height());
    const QPointF origin(area.center().x() - side / 2.0, area.center().y() - side / 2.0);
    QTransform fit;
    // Points are scaled first and then moved, because QTransform applies the last call first. For
    // an area of 30 x 20 at (0, 0), side is 20, origin (5, 0) and the scale 2, so the unit point
    // (2.5, 5) lands on (10, 10).
    fit.translate(origin.x(), origin.y());
    fit.scale(side / kUnit, side / kUnit);
    return fit.map(UnitGlyph(button));
}

}  // namespace qv

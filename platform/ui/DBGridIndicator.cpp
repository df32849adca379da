/*
 * Paints the grid's row-marker column and turns presses on it into view-row numbers. Sections are
 * rows of the model's window, so a press and a paint both add model_.Top() to the section number.
 * The current row and its state are not stored here: GlyphAt asks the model for them at each
 * paint, so a change of either shows only once the viewport is repainted.
 */
#include "platform/ui/DBGridIndicator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/DBGridModel.h"
#include "platform/ui/TControl.h"

namespace qv {

namespace {

constexpr int kIndicatorWidth = 12;  // design pixels

void DrawArrow(QPainter& p, const QRectF& box) {
    QPainterPath path;
    path.moveTo(box.left(), box.top());
    path.lineTo(box.right(), box.center().y());
    path.lineTo(box.left(), box.bottom());
    path.closeSubpath();
    p.fillPath(path, p.pen().color());
}

void DrawIBeam(QPainter& p, const QRectF& box) {
    const double x = box.center().x();
    const double serif = box.width() / 3.0;
    p.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
    p.drawLine(QPointF(x - serif, box.top()), QPointF(x + serif, box.top()));
    p.drawLine(QPointF(x - serif, box.bottom()), QPointF(x + serif, box.bottom()));
}

void DrawAsterisk(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    const double r = std::min(box.width(), box.height()) / 2.0;
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    // The factors are the cosine and sine of 30 degrees, so all three strokes are equally long and
    // stand 60 degrees apart: with r = 10 a slanted one ends 8.66 across and 5 down, 10 from the
    // centre.
    const double dx = r * 0.866;
    const double dy = r * 0.5;
    p.drawLine(QPointF(c.x() - dx, c.y() - dy), QPointF(c.x() + dx, c.y() + dy));
    p.drawLine(QPointF(c.x() - dx, c.y() + dy), QPointF(c.x() + dx, c.y() - dy));
}

}  // namespace

DBGridIndicator::DBGridIndicator(const DBGridModel& model, QWidget* parent)
    : QHeaderView(Qt::Vertical, parent), model_(model) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
}

DBGridIndicator::Glyph DBGridIndicator::GlyphAt(int row) const noexcept {
    // CurrentRow() is -1 without a current row, so a negative row is refused first; otherwise -1
    // would match -1.
    if (row < 0 || row != model_.CurrentRow()) {
        return Glyph::None;
    }
    switch (model_.State()) {
        case DataSetState::Browse:
            return Glyph::Arrow;
        case DataSetState::Edit:
            return Glyph::Edit;
        case DataSetState::Insert:
            return Glyph::Insert;
        case DataSetState::Inactive:
            break;
    }
    return Glyph::None;
}

QSize DBGridIndicator::sizeHint() const {
    // The view sets the width aside for the column. The toolkit's header would size every
    // row's section from its contents first, measuring texts the column never shows.
    return {TControl::Scale(kIndicatorWidth), defaultSectionSize()};
}

void DBGridIndicator::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called, so the header starts no selection or resize of its own;
    // other buttons are swallowed too.
    event->accept();
    if (event->button() == Qt::LeftButton) {
        const int shown = logicalIndexAt(event->position().toPoint());
        // logicalIndexAt gives -1 below the last row, where a press emits nothing.
        if (shown >= 0) {
            emit RowPressed(model_.Top() + shown);
        }
    }
}

void DBGridIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();

    const Glyph glyph = GlyphAt(model_.Top() + logicalIndex);  // a row of the window
    if (glyph == Glyph::None) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(palette().color(QPalette::ButtonText));
    pen.setWidthF(1.0);
    painter->setPen(pen);
    // A section 20 high and 12 wide gives a height of min(12, 14.4) = 12; the arrow is then 6.6
    // wide and the other glyphs 8.4, both within the limit of 10.
    const double height = std::min(rect.height() * 0.6, rect.width() * 1.2);
    const double width =
        std::min(rect.width() - 2.0, height * (glyph == Glyph::Arrow ? 0.55 : 0.7));
    QRectF box(0, 0, width, height);
    box.moveCenter(QRectF(rect).center());
    switch (glyph) {
        case Glyph::Arrow:
            DrawArrow(*painter, box);
            break;
        case Glyph::Edit:
            DrawIBeam(*painter, box);
            break;
        case Glyph::Insert:
            DrawAsterisk(*painter, box);
            break;
        case Glyph::None:
            break;
    }
    painter->restore();
}

}  // namespace qv

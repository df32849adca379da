#include "platform/ui/NavigatorButton.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <cmath>

#include "platform/ui/NavigatorGlyphs.h"

namespace qv {

namespace {

// Rounds a rectangle to whole device pixels so straight glyph edges fall on pixel boundaries.
QRectF SnapToDevice(const QRectF& rect, double ratio) {
    auto snap = [ratio](double v) { return std::round(v * ratio) / ratio; };
    const QPointF topLeft(snap(rect.left()), snap(rect.top()));
    const QPointF bottomRight(snap(rect.right()), snap(rect.bottom()));
    return QRectF(topLeft, bottomRight);
}

}  // namespace

NavigatorButton::NavigatorButton(TNavigateBtn kind, QWidget* parent)
    : QPushButton(parent), kind_(kind) {
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
}

void NavigatorButton::SetFocusMark(bool on) {
    if (on != focusMark_) {
        focusMark_ = on;
        update();
    }
}

void NavigatorButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);  // the frame; the button has no text and no icon

    const double ratio = devicePixelRatioF();
    // The glyph takes about half the button's height, centred; it moves a pixel when pressed.
    const double side = std::max(4.0, std::floor(height() * 0.5));
    QRectF area((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (isDown()) {
        area.translate(1.0, 1.0);
    }
    area = SnapToDevice(area, ratio);
    const QPainterPath glyph = NavigatorGlyph(kind_, area);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (isEnabled()) {
        painter.setBrush(palette().color(QPalette::Active, QPalette::ButtonText));
        painter.drawPath(glyph);
    } else {
        // Engraved: a light copy one pixel down and right, the grey glyph above it.
        painter.setBrush(palette().color(QPalette::Disabled, QPalette::Light));
        painter.drawPath(glyph.translated(1.0, 1.0));
        painter.setBrush(palette().color(QPalette::Disabled, QPalette::ButtonText));
        painter.drawPath(glyph);
    }
    if (focusMark_) {
        // The style's focus frame, inside the button's own frame.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(3, 3, -3, -3);
        option.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

}  // namespace qv

/*
 * Keeps a toolkit widget placed where its control's design bounds say. A subclass hands its widget
 * to SetWidget; after that, new bounds, a new widget or a new parent lead to ApplyBounds, which
 * scales the stored design pixels and adds the parent's client origin. The stored bounds stay
 * unscaled, so placing again adds no rounding.
 */
#include "platform/ui/TControl.h"

#include "platform/core/ClassInfoBuilder.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace qv {

TControl::~TControl() {
    delete widget_.data();  // nullptr when the toolkit already freed it with its parent
}

QWidget* TControl::BuildParent(TComponent* enclosing) {
    const auto* control = dynamic_cast<const TControl*>(enclosing);
    return control != nullptr ? control->Widget() : nullptr;
}

void TControl::SetWidget(QWidget* widget) {
    // The old widget is freed first, so the new one must be a different widget.
    delete widget_.data();
    widget_ = widget;
    ApplyBounds();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyBounds();
}

void TControl::ApplyBounds() {
    if (widget_ && widget_->parentWidget() != nullptr) {
        const QPoint origin = parent_ != nullptr ? parent_->ClientOrigin() : QPoint();
        // Each value is scaled on its own and the origin is added unscaled: at 120 dpi, left 10
        // and width 10 both become 13, so the right edge lands at 26, not at Scale(20) = 25.
        widget_->setGeometry(
            QRect(Scale(left_), Scale(top_), Scale(width_), Scale(height_)).translated(origin));
    } else if (widget_) {
        widget_->resize(Scale(width_), Scale(height_));
    }
}

void TControl::SetParentComponent(TComponent* parent) {
    auto* control = dynamic_cast<TControl*>(parent);
    // Set before ApplyBounds, which takes the origin from it. A parent that is not a control
    // clears it and leaves the widget where it was.
    parent_ = control;
    if (widget_ && control && control->Widget()) {
        widget_->setParent(control->Widget());
        ApplyBounds();
        // Changing a widget's parent hides it, so it is shown again, once it has been placed.
        widget_->show();
    }
}

int TControl::Scale(int designPixels) {
    // Qt already maps device-independent pixels to physical ones on high-density screens; the
    // remaining factor is the logical density of the screen against the 96 the layout was made at.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // An unusable density, or one within half a dot of 96, leaves the layout unscaled.
    if (dpi <= 0 || std::abs(dpi - 96.0) < 0.5) {
        return designPixels;
    }
    return static_cast<int>(std::lround(designPixels * dpi / 96.0));
}

const ClassInfo* TControl::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const ClassInfo& TControl::StaticClassInfo() {
    static const ClassInfo& info = ClassInfoBuilder<TControl>("TControl", nullptr)
                                       .Integer("Left", &TControl::SetLeft)
                                       .Integer("Top", &TControl::SetTop)
                                       .Integer("Width", &TControl::SetWidth)
                                       .Integer("Height", &TControl::SetHeight)
                                       .Integer("TabOrder", &TControl::SetTabOrder)
                                       .Build();
    return info;
}

}  // namespace qv

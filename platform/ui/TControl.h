// A visual component: a toolkit widget placed in its parent at a designed position and size.
//
// Positions and sizes are in design pixels (96 per inch); the control scales them to the
// screen's density when it places its widget, from its parent's client origin. The control owns its
// widget: the widget is freed with the control, or earlier by the toolkit together with its parent,
// which the control notices.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/core/ClassInfo.h"
#include "platform/core/TComponent.h"

namespace qv {

class TControl : public TComponent {
  public:
    TControl() = default;
    ~TControl() override;

    // The control's widget; made by the subclass's constructor through SetWidget.
    QWidget* Widget() const noexcept { return widget_.data(); }

    int Left() const noexcept { return left_; }
    int Top() const noexcept { return top_; }
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    void SetBounds(int left, int top, int width, int height);

    // Position in the parent's focus chain; the parent orders its controls when loading ends.
    int TabOrder() const noexcept { return tabOrder_; }
    void SetTabOrder(int v) { tabOrder_ = v; }

    // The widget of the enclosing control (a form): the widget is re-parented there.
    void SetParentComponent(TComponent* parent) override;
    TControl* Parent() const noexcept { return parent_; }

    // Design pixels to device-independent pixels of the toolkit at the current screen density.
    static int Scale(int designPixels);

    // Where the design origin of the controls placed in this one lies in its widget: (0, 0)
    // unless it scrolls them (a form smaller than its design, TForm).
    virtual QPoint ClientOrigin() const { return {}; }

    // Published: Left, Top, Width, Height, TabOrder (Integer). Abstract: no factory. Subclasses
    // name it as their parent class.
    const ClassInfo* GetClassInfo() const noexcept override;
    static const ClassInfo& StaticClassInfo();

  protected:
    // Where a control made to be placed in `enclosing` builds its widget: inside the enclosing
    // control's widget, so that the widget starts with the font and palette it is shown with
    // (the toolkit measures text as widgets are built, and would load a font for nothing);
    // nullptr when there is none. SetParentComponent still places it.
    static QWidget* BuildParent(TComponent* enclosing);
    void SetWidget(QWidget* widget);  // takes ownership
    // Places the widget at the scaled bounds; a top-level control (a form) places its window.
    virtual void ApplyBounds();

  private:
    QPointer<QWidget> widget_;
    TControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    int tabOrder_ = -1;
};

}  // namespace qv

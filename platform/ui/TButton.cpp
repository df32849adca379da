#include "platform/ui/TButton.h"

#include <QKeyEvent>
#include <QPushButton>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/ui/EventDelivery.h"

namespace qv {

namespace {

// The button's widget: Enter (either key, no modifier) while it has the focus clicks it, as
// Space does. It never becomes the window's default button: Enter elsewhere (in the grid) keeps
// its own meaning.
class ButtonWidget : public QPushButton {
  public:
    explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

}  // namespace

TButton::TButton(TComponent* enclosing) {
    auto* button = new ButtonWidget(BuildParent(enclosing));
    button->setAutoDefault(false);
    SetWidget(button);
    // A click arrives from inside the toolkit's signal machinery: errors are reported here
    // rather than unwound through it.
    QObject::connect(button, &QPushButton::clicked, button,
                     [this] { DeliverEvent([this] { Click(); }); });
}

void TButton::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(caption_));
}

void TButton::Click() {
    if (onClick_) {
        onClick_(this);
    }
}

const ClassInfo* TButton::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const ClassInfo& TButton::StaticClassInfo() {
    static const ClassInfo& info =
        ClassInfoBuilder<TButton>("TButton", &TControl::StaticClassInfo())
            .Factory()
            .String("Caption", &TButton::SetCaption)
            .Event("OnClick", &TButton::SetOnClick)
            .Build();
    return info;
}

}  // namespace qv

#include "platform/ui/NavigatorBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>

#include <algorithm>

#include "platform/ui/NavigatorButton.h"
#include "platform/ui/PlatformTexts.h"

namespace qv {

namespace {

// The bar as assistive technology sees it: a tool bar whose focused child is the marked button.
class NavigatorBarAccessible : public QAccessibleWidget {
  public:
    explicit NavigatorBarAccessible(NavigatorBar* bar)
        : QAccessibleWidget(bar, QAccessible::ToolBar) {}

    QAccessibleInterface* focusChild() const override {
        const auto* bar = static_cast<const NavigatorBar*>(widget());
        if (bar->hasFocus() && bar->MarkedButton() != nullptr) {
            return QAccessible::queryAccessibleInterface(bar->MarkedButton());
        }
        return QAccessibleWidget::focusChild();
    }
};

// A button of the bar: a push button that can be pressed, and that is focused, as a person sees
// it, while it carries the focus mark of the focused bar.
class NavigatorButtonAccessible : public QAccessibleWidget {
  public:
    explicit NavigatorButtonAccessible(NavigatorButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* button = static_cast<const NavigatorButton*>(widget());
        state.pressed = button->isDown();
        state.focused = button->FocusMark();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && widget()->isEnabled()) {
            static_cast<NavigatorButton*>(widget())->click();  // reports its own errors
        }
    }
    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }
};

QAccessibleInterface* NavigatorInterface(const QString& /*className*/, QObject* object) {
    // The toolkit's accessibility cache owns what is made here.
    if (auto* bar = dynamic_cast<NavigatorBar*>(object)) {
        return new NavigatorBarAccessible(bar);
    }
    if (auto* button = dynamic_cast<NavigatorButton*>(object)) {
        return new NavigatorButtonAccessible(button);
    }
    return nullptr;
}

// Tells assistive technology that the focus, as a person sees it, is on this button.
void AnnounceFocus(NavigatorButton* button) {
    QAccessibleEvent event(button, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

NavigatorBar::NavigatorBar(std::function<void()> onResize, QWidget* parent)
    : QWidget(parent), onResize_(std::move(onResize)) {
    static const bool installed = (QAccessible::installFactory(&NavigatorInterface), true);
    (void)installed;
    setAccessibleName(texts::NavigatorName());
    setFocusPolicy(Qt::NoFocus);  // until a button can be pressed
}

void NavigatorBar::AddButton(NavigatorButton* button) {
    button->setParent(this);
    buttons_.emplace_back(button);
}

NavigatorButton* NavigatorBar::MarkedButton() const {
    return marked_ >= 0 ? buttons_[static_cast<size_t>(marked_)].data() : nullptr;
}

bool NavigatorBar::Pressable(int index) const {
    const NavigatorButton* button = buttons_[static_cast<size_t>(index)].data();
    return button != nullptr && !button->isHidden() && button->isEnabled();
}

int NavigatorBar::FindPressable(int index, int step) const {
    for (int i = index; i >= 0 && i < static_cast<int>(buttons_.size()); i += step) {
        if (Pressable(i)) {
            return i;
        }
    }
    return -1;
}

void NavigatorBar::ButtonsChanged() {
    int mark = marked_;
    if (mark < 0 || !Pressable(mark)) {
        const int from = std::max(mark, 0);
        mark = FindPressable(from, 1);
        if (mark < 0) {
            mark = FindPressable(from, -1);
        }
    }
    SetMark(mark);
    setFocusPolicy(mark >= 0 ? Qt::TabFocus : Qt::NoFocus);
}

void NavigatorBar::SetMark(int index) {
    const bool moved = index != marked_;
    marked_ = index;
    ShowMark();
    if (moved && hasFocus() && MarkedButton() != nullptr) {
        AnnounceFocus(MarkedButton());
    }
}

void NavigatorBar::ShowMark() {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (NavigatorButton* button = buttons_[i].data()) {
            button->SetFocusMark(hasFocus() && static_cast<int>(i) == marked_);
        }
    }
}

void NavigatorBar::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (mods == Qt::NoModifier) {
                const int step = event->key() == Qt::Key_Left ? -1 : 1;
                const int next = marked_ >= 0 ? FindPressable(marked_ + step, step) : -1;
                if (next >= 0) {
                    SetMark(next);
                }
                event->accept();
                return;
            }
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods == Qt::NoModifier) {
                event->accept();
                if (NavigatorButton* button = MarkedButton()) {
                    button->click();  // the action reports its own errors (DeliverEvent)
                }
                return;
            }
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Plain Tab and Shift+Tab never arrive here (the toolkit moves the focus first).
            if (mods & Qt::ControlModifier) {
                event->accept();
                focusNextPrevChild(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void NavigatorBar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    ShowMark();
    // After the toolkit has announced the bar itself, the button the keys act on.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus() && MarkedButton() != nullptr) {
                AnnounceFocus(MarkedButton());
            }
        },
        Qt::QueuedConnection);
}

void NavigatorBar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    ShowMark();
}

void NavigatorBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    onResize_();
}

}  // namespace qv

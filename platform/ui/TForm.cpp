#include "platform/ui/TForm.h"

#include <QCloseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/core/DescriptionReader.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Colors.h"
#include "platform/ui/EventDelivery.h"
#include "platform/ui/FormResources.h"
#include "platform/ui/ScreenPlacement.h"

namespace qv {

namespace {

// The form's window: tells the form when the frame becomes known and when it is asked to close.
class FormWindow : public QWidget {
  public:
    explicit FormWindow(TForm& form) : form_(&form) {}
    // The form is going: events that arrive while the window is freed concern nobody.
    void Detach() { form_ = nullptr; }

  protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (form_ == nullptr) {
            return handled;
        }
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate:
            case QEvent::UpdateRequest:
                form_->FrameChanged();
                break;
            default:
                break;
        }
        return handled;
    }
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (form_ != nullptr) {
            DeliverEvent([this] { form_->Closing(); });
        }
    }

  private:
    TForm* form_;
};

}  // namespace

TForm::TForm() {
    SetWidget(new FormWindow(*this));
    Widget()->setAttribute(Qt::WA_DeleteOnClose, false);
    SetColor(color_);
    FontChanged();
}

TForm::~TForm() {
    // The controls are components of the form and free their widgets before the window goes.
    DestroyComponents();
    static_cast<FormWindow*>(Widget())->Detach();
}

void TForm::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    Widget()->setWindowTitle(QString::fromStdString(caption_));
}

void TForm::SetColor(std::string identifier) {
    const QColor color = ColorFromIdentifier(identifier);
    color_ = std::move(identifier);
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, color);
    Widget()->setPalette(palette);
    Widget()->setAutoFillBackground(true);
}

void TForm::FontChanged() {
    font_.ApplyTo(*Widget());
}

void TForm::LoadStoredDescription() {
    const StoredDescription* description = FormResources::Find(ClassName());
    if (description == nullptr) {
        throw EReadError(std::string("No stored description for the form class ") + ClassName());
    }
    ReadDescription(*this, description->text, description->sourceName);
}

void TForm::Loaded() {
    TControl::Loaded();
    std::vector<TControl*> controls;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(&Component(i));
        if (control != nullptr && control->Parent() == this && control->Widget() != nullptr) {
            controls.push_back(control);
        }
    }
    std::stable_sort(controls.begin(), controls.end(), [](TControl* a, TControl* b) {
        // Controls without a tab order (-1) come after those with one.
        const unsigned ka = static_cast<unsigned>(a->TabOrder());
        const unsigned kb = static_cast<unsigned>(b->TabOrder());
        return ka < kb;
    });
    for (size_t i = 1; i < controls.size(); ++i) {
        QWidget::setTabOrder(controls[i - 1]->Widget(), controls[i]->Widget());
    }
    if (!controls.empty()) {
        controls.front()->Widget()->setFocus(Qt::OtherFocusReason);
    }
}

QMargins TForm::FrameMargins() const {
    const QWidget* window = Widget();
    if (window == nullptr || window->windowHandle() == nullptr || !window->isVisible()) {
        return {};
    }
    return window->windowHandle()->frameMargins();
}

void TForm::ApplyBounds() {
    QWidget* window = Widget();
    if (window == nullptr) {
        return;
    }
    if ((window->windowState() &
         (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) != 0) {
        return;
    }
    const QMargins frame = FrameMargins();
    appliedMargins_ = frame;
    const QRect designed(Scale(Left()), Scale(Top()), Scale(Width()), Scale(Height()));
    const QRect placed = FitWithin(designed, AvailableAreaFor(designed));
    window->move(placed.topLeft());
    window->resize(std::max(1, placed.width() - frame.left() - frame.right()),
                   std::max(1, placed.height() - frame.top() - frame.bottom()));
}

void TForm::FrameChanged() {
    if (FrameMargins() != appliedMargins_) {
        ApplyBounds();
    }
}

void TForm::Show(ShowCommand command) {
    QWidget* window = Widget();
    switch (command) {
        case ShowCommand::Maximized:
            window->showMaximized();
            break;
        case ShowCommand::MinimizedNoActivate:
            window->setAttribute(Qt::WA_ShowWithoutActivating);
            window->showMinimized();
            break;
        case ShowCommand::Normal:
            window->show();
            break;
    }
}

void TForm::Close() {
    Widget()->close();
}

bool TForm::Visible() const {
    return Widget()->isVisible();
}

void TForm::Closing() {
    if (closing_) {
        closing_();
    }
}

const ClassInfo* TForm::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const ClassInfo& TForm::StaticClassInfo() {
    static const ClassInfo& info = []() -> const ClassInfo& {
        ClassInfoBuilder<TForm> builder("TForm", &TControl::StaticClassInfo());
        builder.Factory()
            .String("Caption", &TForm::SetCaption)
            .Enum("Color", ColorIdentifiers(), &TForm::SetColor)
            .Integer("PixelsPerInch", &TForm::SetPixelsPerInch)
            .Integer("TextHeight", &TForm::SetTextHeight);
        DescribeFont(builder, "Font", &TForm::Font, &TForm::FontChanged);
        return builder.Build();
    }();
    return info;
}

}  // namespace qv

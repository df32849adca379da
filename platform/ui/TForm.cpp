#include "platform/ui/TForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/core/DescriptionReader.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"
#include "platform/ui/Colors.h"
#include "platform/ui/EventDelivery.h"
#include "platform/ui/FormResources.h"
#include "platform/ui/ScreenPlacement.h"

namespace qv {

namespace {

// The form's window: tells the form when the frame becomes known and when it is asked to close.
// Where its client area is smaller than the designed one, scroll bars at its right and bottom
// edges (and a plain square between them) move the controls across it, and a control taking the
// keyboard focus (or the current cell of a table taking it) is scrolled into sight.
class FormWindow : public QWidget {
  public:
    explicit FormWindow(TForm& form)
        : form_(&form),
          across_(new QScrollBar(Qt::Horizontal, this)),
          down_(new QScrollBar(Qt::Vertical, this)),
          corner_(new QWidget(this)) {
        corner_->hide();
        corner_->setAutoFillBackground(true);  // controls below it are not seen through
        for (QScrollBar* bar : {across_, down_}) {
            bar->hide();
            bar->setFocusPolicy(Qt::NoFocus);  // outside the form's focus chain
            connect(bar, &QScrollBar::valueChanged, this, [this] { Scrolled(); });
        }
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { FocusMoved(now); });
    }
    // The form is going: events that arrive while the window is freed concern nobody.
    void Detach() { form_ = nullptr; }

    // The designed size of the client area (the frame's less the window manager's frame).
    void SetDesignedClientSize(QSize size) {
        if (size != designed_) {
            designed_ = size;
            LayOutBars();
        }
    }
    // The design origin in the window: above and left of it by how far it is scrolled.
    QPoint Origin() const { return {-across_->value(), -down_->value()}; }
    QScrollBar* Bar(Qt::Orientation orientation) const {
        return orientation == Qt::Horizontal ? across_ : down_;
    }
    // Puts the scroll bars above the controls (a control placed in the window goes on top).
    void RaiseBars() {
        across_->raise();
        down_->raise();
        corner_->raise();
    }

  protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (form_ == nullptr) {
            return handled;
        }
        switch (event->type()) {
            case QEvent::Resize:
                LayOutBars();
                form_->FrameChanged();
                break;
            case QEvent::Show:
            case QEvent::Move:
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
    void wheelEvent(QWheelEvent* event) override {
        // A wheel over the form's background (the controls take their own) scrolls it.
        QScrollBar* bar =
            event->angleDelta().y() != 0 && down_->isVisibleTo(this) ? down_ : across_;
        if (bar->isVisibleTo(this)) {
            QCoreApplication::sendEvent(bar, event);
        } else {
            QWidget::wheelEvent(event);
        }
    }

  private:
    // Shows the scroll bars the client area needs and sets their ranges; each takes room from
    // the other's direction.
    void LayOutBars() {
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        bool needAcross = designed_.width() > width();
        bool needDown = designed_.height() > height();
        needDown = needDown || (needAcross && designed_.height() > height() - extent);
        needAcross = needAcross || (needDown && designed_.width() > width() - extent);
        const QSize room(std::max(0, width() - (needDown ? extent : 0)),
                         std::max(0, height() - (needAcross ? extent : 0)));
        across_->setRange(0, needAcross ? designed_.width() - room.width() : 0);
        across_->setPageStep(std::max(1, room.width()));
        across_->setSingleStep(TControl::Scale(20));
        across_->setGeometry(0, height() - extent, room.width(), extent);
        across_->setVisible(needAcross);
        down_->setRange(0, needDown ? designed_.height() - room.height() : 0);
        down_->setPageStep(std::max(1, room.height()));
        down_->setSingleStep(TControl::Scale(20));
        down_->setGeometry(width() - extent, 0, extent, room.height());
        down_->setVisible(needDown);
        corner_->setGeometry(room.width(), room.height(), extent, extent);
        corner_->setVisible(needAcross && needDown);
        RaiseBars();
        room_ = room;
        Scrolled();
        if (QWidget* focus = focusWidget(); focus != nullptr && isAncestorOf(focus)) {
            ShowInside(focus);  // the control being worked in stays in sight
        }
    }
    void Scrolled() {
        if (form_ != nullptr && Origin() != placedOrigin_) {
            placedOrigin_ = Origin();
            form_->ClientScrolled();
        }
    }
    // Brings the widget that took the focus into sight, the least scroll that shows it whole
    // (or, larger than the room, its start); a table larger than the room shows its current
    // cell, and follows its moves while it has the focus.
    void FocusMoved(QWidget* now) {
        disconnect(followed_);
        if (now == nullptr || now->window() != this || !isAncestorOf(now)) {
            return;
        }
        if (auto* table = qobject_cast<QAbstractItemView*>(now);
            table != nullptr && table->selectionModel() != nullptr) {
            followed_ = connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
                                [this, view = QPointer<QAbstractItemView>(table)] {
                                    if (view != nullptr) {
                                        ShowInside(view);
                                    }
                                });
        }
        ShowInside(now);
    }
    void ShowInside(QWidget* widget) {
        if (!across_->isVisibleTo(this) && !down_->isVisibleTo(this)) {
            return;
        }
        QRect rect(widget->mapTo(this, QPoint(0, 0)), widget->size());
        // A table larger than the room shows its current cell.
        const bool fits = rect.width() <= room_.width() && rect.height() <= room_.height();
        if (auto* table = qobject_cast<QAbstractItemView*>(widget);
            !fits && table != nullptr && table->currentIndex().isValid()) {
            const QRect cell = table->visualRect(table->currentIndex());
            rect = QRect(table->viewport()->mapTo(this, cell.topLeft()), cell.size()) & rect;
        }
        const int margin = TControl::Scale(8);
        Reveal(across_, rect.left(), rect.right(), room_.width(), margin);
        Reveal(down_, rect.top(), rect.bottom(), room_.height(), margin);
    }
    // Scrolls bar the least that shows [first, last] (window coordinates) in [0, room), with
    // margin where there is room for it; a span longer than the room shows its start.
    static void Reveal(QScrollBar* bar, int first, int last, int room, int margin) {
        if (last - first + 1 + 2 * margin > room) {
            margin = 0;
        }
        if (first - margin < 0 || last - first + 1 > room) {
            bar->setValue(bar->value() + first - margin);
        } else if (last + margin >= room) {
            bar->setValue(bar->value() + last + margin - room + 1);
        }
    }

    TForm* form_;
    QScrollBar* across_;
    QScrollBar* down_;
    QWidget* corner_;  // the square between the two bars
    QSize designed_;
    QSize room_;
    QPoint placedOrigin_;
    QMetaObject::Connection followed_;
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
        throw EReadError(words::NoStoredDescription(ClassName()));
    }
    ReadDescription(*this, description->text, description->sourceName);
}

void TForm::Loaded() {
    TControl::Loaded();
    static_cast<FormWindow*>(Widget())->RaiseBars();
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
    static_cast<FormWindow*>(window)->SetDesignedClientSize(
        QSize(designed.width() - frame.left() - frame.right(),
              designed.height() - frame.top() - frame.bottom()));
    window->move(placed.topLeft());
    window->resize(std::max(1, placed.width() - frame.left() - frame.right()),
                   std::max(1, placed.height() - frame.top() - frame.bottom()));
}

QPoint TForm::ClientOrigin() const {
    return static_cast<const FormWindow*>(Widget())->Origin();
}

QScrollBar* TForm::ScrollBar(Qt::Orientation orientation) const {
    return static_cast<const FormWindow*>(Widget())->Bar(orientation);
}

void TForm::ClientScrolled() {
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(&Component(i));
        if (control != nullptr && control->Parent() == this) {
            control->SetBounds(control->Left(), control->Top(), control->Width(),
                               control->Height());  // placed again from the new origin
        }
    }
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

#include "platform/ui/ConfirmDialog.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace qv {

namespace {

// A message box that opens centred on its screen rather than over its parent window. Its frame is
// centred, not only its client area: the window manager adds the frame after the box is shown,
// so the box is centred again whenever the frame's margins differ from those it was centred
// with. A move by the person leaves the margins as they are and the box where it was put.
class ScreenCentredBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // settles the box's size first
        Centre();
    }
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate:
            case QEvent::UpdateRequest:
                if (isVisible() && FrameMargins() != centredMargins_) {
                    Centre();
                }
                break;
            default:
                break;
        }
        return handled;
    }

  private:
    QMargins FrameMargins() const {
        const QWindow* handle = windowHandle();
        return handle != nullptr ? handle->frameMargins() : QMargins();
    }
    void Centre() {
        const QWidget* owner = parentWidget();
        const QScreen* screen =
            owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return;
        }
        centredMargins_ = FrameMargins();
        QRect frame = geometry().marginsAdded(centredMargins_);
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }

    QMargins centredMargins_;  // the frame's margins when the box was last centred
};

}  // namespace

bool ConfirmDelete(QWidget* parent) {
    ScreenCentredBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                         QStringLiteral("Delete record?"), QMessageBox::NoButton,
                         parent != nullptr ? parent->window() : nullptr);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);  // Escape and the close box choose Cancel
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == ok;
}

}  // namespace qv

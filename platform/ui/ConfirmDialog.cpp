#include "platform/ui/ConfirmDialog.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

namespace qv {

namespace {

// A message box that opens centred on its screen rather than over its parent window, frame and
// all. The window manager adds the frame after the box is shown, and may place the box before
// or after the toolkit has learnt the frame's margins; so while the box is shown it is looked at
// on every move, resize and activation and on a short watch: it is centred again whenever the
// frame's margins differ from those it was centred with, or while it has not yet been seen where
// it was put. Once seen in place, a move by the person leaves it where it was put.
class ScreenCentredBox : public QMessageBox {
  public:
    ScreenCentredBox(Icon icon, const QString& title, const QString& text, QWidget* parent)
        : QMessageBox(icon, title, text, QMessageBox::NoButton, parent) {
        watch_.setInterval(kWatchMs);
        QObject::connect(&watch_, &QTimer::timeout, this, [this] { Check(); });
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // settles the box's size first
        settled_ = false;
        Centre();
        watch_.start();
    }
    void hideEvent(QHideEvent* event) override {
        watch_.stop();
        QMessageBox::hideEvent(event);
    }
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate:
            case QEvent::UpdateRequest:
                Check();
                break;
            default:
                break;
        }
        return handled;
    }

  private:
    static constexpr int kWatchMs = 50;
    static constexpr int kRetryEvery = 4;  // looks before asking the window manager again

    QMargins FrameMargins() const {
        const QWindow* handle = windowHandle();
        return handle != nullptr ? handle->frameMargins() : QMargins();
    }
    QRect Frame() const { return geometry().marginsAdded(FrameMargins()); }
    void Check() {
        if (!isVisible()) {
            return;
        }
        if (FrameMargins() != centredMargins_) {
            settled_ = false;
            Centre();
        } else if (!settled_) {
            if (Frame().topLeft() == target_) {
                settled_ = true;  // from now on a move is the person's
            } else if (Frame().size() != targetSize_) {
                Centre();
            } else if (++misses_ % kRetryEvery == 0) {
                Centre();  // the window manager put it elsewhere: ask again
            }
        }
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
        target_ = frame.topLeft();
        targetSize_ = frame.size();
        misses_ = 0;
        move(frame.topLeft());  // a window's position is its frame's
    }

    QTimer watch_;
    QMargins centredMargins_;  // the frame's margins when the box was last centred
    QPoint target_;            // where the frame was put then
    QSize targetSize_;
    int misses_ = 0;
    bool settled_ = false;  // the box has been seen where it was put
};

}  // namespace

bool ConfirmDelete(QWidget* parent) {
    ScreenCentredBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                         QStringLiteral("Delete record?"),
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

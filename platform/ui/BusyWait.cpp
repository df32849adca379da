#include "platform/ui/BusyWait.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace qv {

namespace {

constexpr int kPollMs = 5;

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

// Drops input meant for anything but a modal box opened during the wait.
class InputRefusal : public QObject {
  public:
    explicit InputRefusal(QWidget* modalBefore) : modalBefore_(modalBefore) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsInput(event->type())) {
            return false;
        }
        QWidget* modal = QApplication::activeModalWidget();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (modal != nullptr && modal != modalBefore_ && widget != nullptr &&
            (widget == modal || modal->isAncestorOf(widget))) {
            return false;
        }
        if (event->type() == QEvent::Close) {
            event->ignore();  // the window stays open
        }
        return true;
    }

  private:
    QWidget* const modalBefore_;
};

}  // namespace

void BusyWait::Until(const std::function<bool()>& ready) {
    Wait(ready, false);
}

void BusyWait::UntilKeepingInput(const std::function<bool()>& ready) {
    Wait(ready, true);
}

void BusyWait::Wait(const std::function<bool()>& ready, bool keepInput) {
    if (ready()) {
        return;
    }
    InputRefusal refusal(QApplication::activeModalWidget());
    qApp->installEventFilter(&refusal);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready()) {
            loop.quit();
        }
    });
    poll.start();
    // Asked again whenever the loop has nothing left to do, too: something that makes `ready()`
    // true and then queues an event (a worker that ended its call) ends the wait at once.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (ready()) {
                loop.quit();
            }
        });
    }
    // Input the window system holds back stays queued, and is delivered after the wait.
    loop.exec(keepInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    QGuiApplication::restoreOverrideCursor();
    qApp->removeEventFilter(&refusal);
}

}  // namespace qv

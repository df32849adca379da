#include "platform/ui/Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>

#include <utility>

namespace qv {

namespace {

constexpr const char* kObjectName = "qv_announcer";

class AnnouncerAccessible : public QAccessibleWidget {
  public:
    explicit AnnouncerAccessible(Announcer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return static_cast<const Announcer*>(widget())->Text();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* AnnouncerInterface(const QString& /*className*/, QObject* object) {
    // The toolkit's accessibility cache owns what is made here.
    if (object->objectName() == QLatin1String(kObjectName)) {
        if (auto* announcer = dynamic_cast<Announcer*>(object)) {
            return new AnnouncerAccessible(announcer);
        }
    }
    return nullptr;
}

}  // namespace

Announcer::Announcer(QWidget* window) : QWidget(window) {
    static const bool installed = (QAccessible::installFactory(&AnnouncerInterface), true);
    (void)installed;
    setObjectName(QLatin1String(kObjectName));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    hide();
}

void Announcer::Say(QWidget* widget, const QString& text) {
    if (widget == nullptr || text.isEmpty()) {
        return;
    }
    QWidget* window = widget->window();
    auto* announcer =
        window->findChild<Announcer*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
    if (announcer == nullptr) {
        announcer = new Announcer(window);  // owned by the window
    }
    announcer->Tell(text);
}

void Announcer::Tell(const QString& text) {
    QWidget* window = parentWidget();
    if (window != nullptr && !window->isActiveWindow()) {
        // A box of the press is still closing (the delete question): said once the window is
        // active again and its focus has been told, so that neither cuts it short.
        held_ = text;
        if (!watching_) {
            watching_ = true;
            window->installEventFilter(this);
        }
        return;
    }
    held_.clear();
    TellNow(text);
}

bool Announcer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::ActivationChange &&
        parentWidget()->isActiveWindow() && !held_.isEmpty()) {
        // Twice queued: after the focus that comes back with the activation, and the
        // announcement of it that is itself queued (NavigatorBar, GridAccessibility).
        QMetaObject::invokeMethod(
            this,
            [this] {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!held_.isEmpty()) {
                            TellNow(std::exchange(held_, QString()));
                        }
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void Announcer::TellNow(const QString& text) {
    text_ = text;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace qv

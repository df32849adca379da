/*
 * Turns a flag word into a modal message box, and the button pressed back into an identifier.
 * ShowMessageBox gets the buttons and icon from ButtonsFor and IconFor, then keeps each created
 * button paired with its answer; after exec it searches those pairs for the clicked one.
 * PlatformBox refuses Escape and closing when no button can answer for them.
 */
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <vector>

namespace qv {

namespace {

// A box whose Escape key and close box do nothing unless it has a button to answer them with.
class PlatformBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;
    void SetCancellable(bool cancellable) { cancellable_ = cancellable; }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Accepting the key without calling the base class keeps the box open and stops the event
        // from travelling on to a parent.
        if (!cancellable_ && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!cancellable_) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

  private:
    bool cancellable_ = true;
};

struct ButtonChoice {
    QMessageBox::StandardButton button;
    int answer;
};

// The order matters: the default-button flag is an index into this list. An unlisted button set
// yields a lone OK.
std::vector<ButtonChoice> ButtonsFor(unsigned flags) {
    using B = QMessageBox;
    switch (flags & mb::ButtonsMask) {
        case mb::OkCancel:
            return {{B::Ok, id::Ok}, {B::Cancel, id::Cancel}};
        case mb::AbortRetryIgnore:
            return {{B::Abort, id::Abort}, {B::Retry, id::Retry}, {B::Ignore, id::Ignore}};
        case mb::YesNoCancel:
            return {{B::Yes, id::Yes}, {B::No, id::No}, {B::Cancel, id::Cancel}};
        case mb::YesNo:
            return {{B::Yes, id::Yes}, {B::No, id::No}};
        case mb::RetryCancel:
            return {{B::Retry, id::Retry}, {B::Cancel, id::Cancel}};
        default:
            return {{B::Ok, id::Ok}};
    }
}

QMessageBox::Icon IconFor(unsigned flags) {
    switch (flags & mb::IconMask) {
        case mb::IconError:
            return QMessageBox::Critical;
        case mb::IconQuestion:
            return QMessageBox::Question;
        case mb::IconWarning:
            return QMessageBox::Warning;
        case mb::IconInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                   unsigned flags) {
    // The cast also fails for a QCoreApplication that is not a QApplication, which cannot show
    // widgets.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return id::None;
    }
    // exec runs a nested event loop in which either widget may be destroyed; QPointer then turns
    // null and the restoring step is skipped.
    QPointer<QWidget> previousWindow = QApplication::activeWindow();
    QPointer<QWidget> previousFocus = QApplication::focusWidget();

    PlatformBox box(owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    box.setTextFormat(Qt::PlainText);
    // Line breaks may be written as CR LF; the box shows each as one break.
    QString body = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    box.setText(body);
    box.setIcon(IconFor(flags));

    const std::vector<ButtonChoice> choices = ButtonsFor(flags);
    std::vector<std::pair<QAbstractButton*, int>> answers;
    QAbstractButton* escape = nullptr;
    for (const ButtonChoice& choice : choices) {
        QPushButton* button = box.addButton(choice.button);
        answers.emplace_back(button, choice.answer);
        // OkCancel picks Cancel and a lone OK picks itself, while YesNo leaves escape null and so
        // makes the box non-cancellable.
        if (choice.answer == id::Cancel || (choices.size() == 1 && choice.answer == id::Ok)) {
            escape = button;
        }
    }
    box.SetCancellable(escape != nullptr);
    if (escape != nullptr) {
        box.setEscapeButton(escape);
    }
    // The default flag sits in bits 8 to 11. YesNo + DefaultButton2 is 0x104, giving index 1, No;
    // OkCancel + DefaultButton3 gives index 2, past its two buttons, so the first one, OK, is
    // used.
    const size_t defaultIndex = (flags & mb::DefaultMask) >> 8;
    box.setDefaultButton(qobject_cast<QPushButton*>(
        answers[defaultIndex < answers.size() ? defaultIndex : 0].first));

    box.exec();

    // Stays None if the box ended without a clicked button from the list.
    int result = id::None;
    for (const auto& [button, answer] : answers) {
        if (box.clickedButton() == button) {
            result = answer;
        }
    }
    if (previousWindow) {
        previousWindow->activateWindow();
    }
    if (previousFocus) {
        previousFocus->setFocus(Qt::OtherFocusReason);
    }
    return result;
}

}  // namespace qv

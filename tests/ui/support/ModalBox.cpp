/*
 * A repeating timer looks for the active modal dialog from inside the event loop that the dialog
 * itself runs. The first visible one stops the timer, is recorded in seen_, and only then gets the
 * button press, key or close asked for. Recording has to come first, because the answer hides the
 * box. answered_ is set at the very end, so each earlier way out leaves it false with a reason in
 * error_.
 */
#include "support/ModalBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>

namespace qv::test {

namespace {

constexpr int kPollMs = 10;

// The buttons of a box in the order a person sees them: top to bottom, left to right.
QList<QAbstractButton*> VisibleButtons(QWidget* box) {
    QList<QAbstractButton*> result;
    // The search goes through all levels of children, so buttons inside a nested button box are
    // found too.
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(box)) {
            result.append(button);
        }
    }
    // Positions are mapped to the box because the buttons may have different parents. Height
    // decides first and x breaks ties: (80,50), (10,50), (0,20) become (0,20), (10,50), (80,50).
    std::sort(result.begin(), result.end(), [box](QAbstractButton* a, QAbstractButton* b) {
        const QPoint pa = a->mapTo(box, QPoint(0, 0));
        const QPoint pb = b->mapTo(box, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return result;
}

}  // namespace

ModalBox::ModalBox(Action action, QString buttonText, int timeoutMs)
    : action_(action), buttonText_(std::move(buttonText)), timeoutMs_(timeoutMs) {
    timer_.setInterval(kPollMs);
    // The lambda holds this, which stays correct because the object can be neither copied nor
    // moved.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
    // The time allowed runs from arming, not from the call that opens the box.
    clock_.start();
    timer_.start();
}

ModalBox::~ModalBox() {
    timer_.stop();
}

QString ModalBox::PlainText(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after a mark is copied whatever it is, so "R&&D" gives "R&D". A mark at
        // the very end has nothing to skip to and is kept.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        plain.append(text[i]);
    }
    return plain;
}

void ModalBox::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* box = qobject_cast<QDialog*>(modal);
    if (box != nullptr && box->isVisible()) {
        // Stopped before answering: a click may open another box with its own event loop, and a
        // running timer would then answer that one as well.
        timer_.stop();
        Answer(box);
        return;
    }
    if (clock_.elapsed() > timeoutMs_) {
        timer_.stop();
        error_ = QStringLiteral("no modal box appeared within %1 ms").arg(timeoutMs_);
    }
}

void ModalBox::Answer(QWidget* widget) {
    auto* box = static_cast<QDialog*>(widget);
    sawBox_ = true;
    seen_.className = QString::fromLatin1(box->metaObject()->className());
    seen_.caption = box->windowTitle();
    seen_.applicationModal = box->windowModality() == Qt::ApplicationModal;
    seen_.frame = box->frameGeometry();
    if (const QScreen* screen = box->screen()) {
        seen_.screen = screen->geometry();
    }
    const QList<QAbstractButton*> buttons = VisibleButtons(box);
    for (QAbstractButton* button : buttons) {
        seen_.buttons.append(PlainText(button->text()));
        auto* push = qobject_cast<QPushButton*>(button);
        if (push != nullptr && push->isDefault()) {
            seen_.defaultButton = PlainText(push->text());
        }
    }
    auto* messageBox = qobject_cast<QMessageBox*>(box);
    if (messageBox != nullptr) {
        seen_.text = messageBox->text();
        seen_.icon = messageBox->icon();
        if (QAbstractButton* escape = messageBox->escapeButton()) {
            seen_.escapeButton = PlainText(escape->text());
        }
        // For a message box its own record of the default button replaces what the scan above
        // found.
        if (QPushButton* def = messageBox->defaultButton()) {
            seen_.defaultButton = PlainText(def->text());
        }
    }

    switch (action_) {
        case Action::PressButton: {
            const auto found = std::find_if(buttons.begin(), buttons.end(), [this](auto* b) {
                return PlainText(b->text()) == buttonText_;
            });
            if (found == buttons.end()) {
                error_ = QStringLiteral("the box \"%1\" has no button \"%2\" (it has: %3)")
                             .arg(seen_.caption, buttonText_, seen_.buttons.join(u", "));
                box->reject();  // let the call under test return; the test then fails
                return;
            }
            (*found)->click();
            break;
        }
        case Action::PressEscape: {
            // The key goes where a keyboard would send it, and to the box itself when nothing in
            // it has the focus.
            QWidget* target = box->focusWidget() != nullptr ? box->focusWidget() : box;
            QTest::keyClick(target, Qt::Key_Escape);
            break;
        }
        case Action::CloseBox:
            box->close();
            break;
    }
    // A box may ignore the answer, as a disabled button or a refused Escape does. Rejecting it
    // lets the waiting call return.
    if (box->isVisible()) {
        error_ = QStringLiteral("the box \"%1\" stayed open after the answer").arg(seen_.caption);
        box->reject();
        return;
    }
    answered_ = true;
}

}  // namespace qv::test

#include "platform/ui/DBGridEditor.h"

#include <QKeyEvent>

#include "platform/ui/DBGridView.h"
#include "platform/ui/EventDelivery.h"

namespace qv {

DBGridEditor::DBGridEditor(DBGridView& view, QWidget* parent) : QLineEdit(parent), view_(view) {
    setFrame(false);
}

bool DBGridEditor::IsGridKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            return mods == Qt::ControlModifier;
        case Qt::Key_Delete:
            return mods == Qt::ControlModifier;
        case Qt::Key_Insert:
            return mods == Qt::NoModifier;
        default:
            return false;
    }
}

bool DBGridEditor::ChangesText(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete) {
        return true;
    }
    if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut) ||
        event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo) ||
        event.matches(QKeySequence::DeleteStartOfWord) ||
        event.matches(QKeySequence::DeleteEndOfWord)) {
        return true;
    }
    const QString text = event.text();
    const Qt::KeyboardModifiers mods = event.modifiers();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

void DBGridEditor::keyPressEvent(QKeyEvent* event) {
    if (IsGridKey(*event)) {
        DeliverEvent([this, event] { view_.HandleKey(event); });
        return;
    }
    if (isReadOnly() && ChangesText(*event)) {
        bool editing = false;
        DeliverEvent([this, &editing] { editing = view_.BeginEditing(); });
        if (!editing) {
            event->accept();
            return;
        }
        setReadOnly(false);
    }
    // The line edit's own handling; a change of text reaches the view through its textEdited
    // signal, whose slot delivers errors itself.
    QLineEdit::keyPressEvent(event);
}

void DBGridEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    DeliverEvent([this] { view_.FocusMoved(); });
}

}  // namespace qv

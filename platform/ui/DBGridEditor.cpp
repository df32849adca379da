#include "platform/ui/DBGridEditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "platform/data/Utf8Text.h"

namespace qv {

namespace {

std::size_t Characters(const QString& text) {
    return CharacterCount(text.toStdString());
}

// Where a change put new text into `now`, which was `before`, as [start, end) of `now`. New
// text ends at the cursor, after which `now` goes on as `before` ends, and starts where the two
// part; when the cursor says otherwise, their longest common beginning and end decide. The
// part never starts or ends between the halves of a surrogate pair.
std::pair<qsizetype, qsizetype> ChangedPart(const QString& before, const QString& now, int pos) {
    qsizetype start = 0;
    qsizetype end = pos;
    qsizetype tail = now.size() - pos;
    if (pos >= 0 && pos <= now.size() && tail <= before.size() &&
        before.endsWith(QStringView(now).mid(pos))) {
        const qsizetype most = std::min(before.size() - tail, end);
        while (start < most && before[start] == now[start]) {
            ++start;
        }
    } else {
        const qsizetype most = std::min(before.size(), now.size());
        while (start < most && before[start] == now[start]) {
            ++start;
        }
        tail = 0;
        while (tail < most - start &&
               before[before.size() - 1 - tail] == now[now.size() - 1 - tail]) {
            ++tail;
        }
        end = now.size() - tail;
    }
    if (start > 0 && start < now.size() && now[start - 1].isHighSurrogate() &&
        now[start].isLowSurrogate()) {
        --start;
    }
    if (end > 0 && end < now.size() && now[end - 1].isHighSurrogate() &&
        now[end].isLowSurrogate()) {
        ++end;
    }
    return {start, std::max(start, end)};
}

}  // namespace

void CharacterLimit::Allow(const QString& text) {
    allowed_ = Characters(text);
}

QString CharacterLimit::Fitting(const QString& text, const QString& rest) const {
    if (limit_ <= 0) {
        return text;
    }
    const std::size_t most = std::max(static_cast<std::size_t>(limit_), allowed_);
    const std::size_t used = Characters(rest);
    if (used >= most) {
        return {};
    }
    const std::string added = text.toStdString();
    if (CharacterCount(added) <= most - used) {
        return text;
    }
    const std::string_view fits = FirstCharacters(added, most - used);
    return QString::fromUtf8(fits.data(), static_cast<qsizetype>(fits.size()));
}

QValidator::State CharacterLimit::validate(QString& input, int& pos) const {
    try {
        return Check(input, pos);
    } catch (const std::exception&) {
        return Invalid;  // the change is refused: the text stays as it was
    }
}

QValidator::State CharacterLimit::Check(QString& input, int& pos) const {
    if (limit_ <= 0) {
        return Acceptable;
    }
    const std::size_t most = std::max(static_cast<std::size_t>(limit_), allowed_);
    const std::size_t count = Characters(input);
    if (count <= most || count <= Characters(before_)) {
        return Acceptable;  // fits, or takes characters away from a longer shown text
    }
    const auto [start, end] = ChangedPart(before_, input, pos);
    const std::string added = input.sliced(start, end - start).toStdString();
    const std::size_t kept = count - std::min(count, CharacterCount(added));
    if (kept >= most) {
        return Invalid;  // no room: nothing of it goes in
    }
    const std::string_view fits = FirstCharacters(added, most - kept);
    const QString cut = QString::fromUtf8(fits.data(), static_cast<qsizetype>(fits.size()));
    input = input.first(start) + cut + input.sliced(end);
    pos = static_cast<int>(start + cut.size());
    return Acceptable;
}

DBGridEditor::DBGridEditor(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setValidator(&limit_);
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { limit_.NoteText(text); });
}

void DBGridEditor::ShowText(const QString& text) {
    limit_.Allow(text);
    setText(text);
}

void DBGridEditor::InsertText(const QString& text) {
    // The validator would cut it too, but only by replacing the whole text, which empties the
    // undo history.
    QString rest = this->text();
    if (hasSelectedText()) {
        rest.remove(selectionStart(), selectedText().size());
    }
    const QString fits = limit_.Fitting(text, rest);
    if (fits.isEmpty() && !text.isEmpty()) {
        return;  // no room: the text and its selection stay as they are
    }
    insert(fits);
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
    return TypesText(event);
}

bool DBGridEditor::TypesText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty() ||
        (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) {
        return QChar::isPrint(QChar::surrogateToUcs4(first, text.at(1)));
    }
    return first.isPrint();
}

void DBGridEditor::keyPressEvent(QKeyEvent* event) {
    // The grid's keys, and a first change while the row is browsed, were taken by the view.
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        const QString pasted = QGuiApplication::clipboard()->text();
        if (!pasted.isEmpty() || hasSelectedText()) {
            InsertText(pasted);
        }
        event->accept();
        return;
    }
    // The line edit's own handling; a change of text reaches the view through its textEdited
    // signal, whose slot delivers errors itself.
    QLineEdit::keyPressEvent(event);
}

void DBGridEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit FocusLeft();
}

}  // namespace qv

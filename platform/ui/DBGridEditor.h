// The grid's in-place cell editor: a line edit over the current cell.
//
// It edits text only and knows nothing of the grid: the view that opens it owns it and sees each
// of its keys first (an event filter), so calls go one way, from the view to the editor; the
// editor tells the view only through signals (textEdited, FocusLeft). The view takes the keys
// that belong to the grid (IsGridKey: moves, Escape, Enter, Tab, Insert, Ctrl+Delete). While the
// row is still being browsed the editor is read-only; the view puts the row into edit state on
// the first key that would change the text (ChangesText), and drops the key when that is
// refused.
//
// A text field's size is a number of characters (code points, counted as the field counts
// them), not of UTF-16 units: a 40-character field takes 40 characters of any plane. Whatever
// brings text in (a key, a paste, a drop, an input method, the view's typing) is cut to the
// room left, between whole characters; with no room left it is refused.
#pragma once

#include <QLineEdit>
#include <QValidator>

#include <cstddef>

namespace qv {

// Keeps a line edit's text within a number of characters, cutting what a change brings in.
class CharacterLimit : public QValidator {
    Q_OBJECT

  public:
    explicit CharacterLimit(QObject* parent = nullptr) : QValidator(parent) {}

    // 0: no limit.
    void SetLimit(int limit) noexcept { limit_ = limit; }
    // A text shown from the data set is kept whole even when it is longer than the limit: the
    // text may then hold as many characters as it has (the field's check reports the excess
    // when the text is written), so that showing a value never cuts it.
    void Allow(const QString& text);
    // The longest beginning of `text` that fits beside `rest` (the text it goes into, less what
    // it replaces); empty when nothing of it does.
    QString Fitting(const QString& text, const QString& rest) const;
    // The text before the next change, to find what the change brought in.
    void NoteText(const QString& text) { before_ = text; }

    State validate(QString& input, int& pos) const override;

  private:
    State Check(QString& input, int& pos) const;

    int limit_ = 0;
    std::size_t allowed_ = 0;  // characters of the text last shown from the data set
    QString before_;
};

class DBGridEditor : public QLineEdit {
    Q_OBJECT

  public:
    explicit DBGridEditor(QWidget* parent);

    // The most characters the text may take (0: no limit). Used instead of QLineEdit's
    // maxLength, which counts UTF-16 units and cuts between the halves of a surrogate pair.
    void SetCharacterLimit(int limit) noexcept { limit_.SetLimit(limit); }
    // Shows a value of the data set, whole even when it is longer than the limit.
    void ShowText(const QString& text);
    // Puts text in at the caret, over the selection, as typing does: cut to the room left, or
    // nothing at all when there is none. Cut before it goes in, so undo can take it back.
    void InsertText(const QString& text);

    // Whether a key is handled by the grid rather than by the text.
    static bool IsGridKey(const QKeyEvent& event);
    // Whether a key types its text: a printable character of any plane, without Ctrl, Alt or
    // Meta.
    static bool TypesText(const QKeyEvent& event);
    // Whether a key changes the text: typing, Backspace, Delete, paste, cut, undo, redo, and
    // deleting a word.
    static bool ChangesText(const QKeyEvent& event);

  signals:
    // The focus left the editor (after the line edit's own handling of it).
    void FocusLeft();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    CharacterLimit limit_;
};

}  // namespace qv

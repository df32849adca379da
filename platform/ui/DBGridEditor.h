// The grid's in-place cell editor: a line edit over the current cell.
//
// It edits text only; what the text means is the grid view's business. Keys that belong to the
// grid (moves, Escape, Enter, Tab, Insert, Ctrl+Delete) go to the view's key handler. While the
// row is still being browsed the editor is read-only; the first key that would change the text
// asks the view to put the row into edit state, and is dropped when that is refused.
#pragma once

#include <QLineEdit>

namespace qv {

class DBGridView;

class DBGridEditor : public QLineEdit {
    Q_OBJECT

  public:
    DBGridEditor(DBGridView& view, QWidget* parent);

    // Whether a key is handled by the grid rather than by the text.
    static bool IsGridKey(const QKeyEvent& event);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    static bool ChangesText(const QKeyEvent& event);

    DBGridView& view_;
};

}  // namespace qv

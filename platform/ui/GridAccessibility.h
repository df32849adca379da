// What assistive technology is told of the grid beyond what the toolkit tells of a table view.
//
//  - Whenever the grid has the keyboard focus, the current cell has the screen reader's focus:
//    the toolkit announces only the table when the focus enters it (at start, after the editor
//    closes, when Ctrl+Shift+Tab comes back), so the cell is announced after it.
//  - A cell reads as its value (a NULL as "no value") and is described by its column and its
//    row's position ("CompanyName, row 3 of 6"), with the row's state on the current row
//    ("..., Editing"). The open editor is described the same way.
//  - A change of the current row's state, while the grid or its editor has the focus, is said
//    (Announcer): "Editing", "New row", "Current row". A cancel from the grid's keys is said as
//    the navigator's Cancel says it, once it is done: "Cancelled, row 2 of 3".
//  - The cell editor lies, for assistive technology, inside the cell it edits: the toolkit's
//    table does not count the view's viewport among its children, so the viewport, the editor's
//    parent widget, answers as a child of the cell being edited.
//
// Threads: the GUI thread only.
#pragma once

#include <QString>
#include <functional>

#include "platform/data/TDataSet.h"

class QAccessibleInterface;
class QTableView;
class QWidget;

namespace qv {

class DBGridEditor;
class DBGridModel;

class GridAccessibility {
  public:
    // The grid it speaks for (DBGridView): its view and the view's model, which outlive it, the
    // current column, and the open editor (nullptr when none).
    struct Grid {
        QTableView& view;
        const DBGridModel& model;
        std::function<int()> currentColumn;
        std::function<DBGridEditor*()> editor;
    };

    explicit GridAccessibility(Grid grid);
    ~GridAccessibility();
    GridAccessibility(const GridAccessibility&) = delete;
    GridAccessibility& operator=(const GridAccessibility&) = delete;

    // The grid took the keyboard focus: the current cell takes the screen reader's, after the
    // toolkit's announcement of the table.
    void FocusCurrentCell();
    // The current row's state may have changed: says the new one while the grid has the focus.
    void StateChanged();

    // The current cell's interface, or nullptr.
    QAccessibleInterface* CurrentCell() const;

    // Lives while the grid's keys cancel the pending row: the change of state is not said as
    // the state reached; when it ends, if the row left its pending state, "Cancelled" and the
    // current row's place are said.
    class Cancelling {
      public:
        explicit Cancelling(GridAccessibility& accessibility);
        ~Cancelling();
        Cancelling(const Cancelling&) = delete;
        Cancelling& operator=(const Cancelling&) = delete;

      private:
        GridAccessibility& accessibility_;
    };

    // The one speaking for the grid whose view has `viewport` as its viewport, or nullptr.
    static GridAccessibility* OfViewport(const QWidget* viewport);

  private:
    Grid grid_;
    DataSetState toldState_;  // the row's state when it was last looked at
    bool cancelling_ = false;
    bool cancelSeen_ = false;  // the state changed while cancelling, with the grid focused
};

}  // namespace qv

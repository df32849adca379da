// The platform's own words: what assistive technology reads for the grid and the navigator.
// (The form's texts and those the platform's boxes are specified with are not here: they stay as
// they are in every language.)
//
// Each is written once, in English, through the toolkit's translation system: a translation for
// the desktop's language (res/translations/quelvar_<language>.ts, compiled at build time into
// the program and loaded by ToolkitApplication) replaces it when there is one.
//
// Threads: the GUI thread only.
#pragma once

#include <QString>

#include "platform/data/TDataSet.h"

namespace qv::texts {

// A cell without a value (NULL), blank on screen.
QString NoValue();
// The current row's state: "Current row", "Editing", "New row"; empty for Inactive.
QString RowState(DataSetState state);
// Where a row is: "row 3 of 6" (row counted from 1).
QString RowPosition(int row, int count);
// How a cell of the given column title at view row (from 0) of rows is described: "CompanyName,
// row 3 of 6", then the row's state when it is the current row (state: else Inactive).
QString CellDescription(const QString& column, int row, int rows, DataSetState state);
// The navigator tool bar's name, and the name of its button of that index (TNavigateBtn order).
QString NavigatorName();
QString NavigatorButtonName(int index);
// What a navigator press did, said after it: what was done or the state it left, then where the
// current row is ("Posted, row 7 of 7"; a move says only where: "row 1 of 6"; an empty table:
// "Deleted, no rows").
enum class Outcome { Moved, Inserting, Editing, Posted, Cancelled, Deleted, Refreshed };
QString PressOutcome(Outcome outcome, DataSetState state, int row, int count);

}  // namespace qv::texts

// Runs a data set through a table of steps and checks, after each, the state, the current row,
// the position flags, the notifications a view received and the error raised, if any.
//
// Operations: open close first last next prior by:N to:N insert append edit post cancel delete
// set:F=text (SetAsString on field F) is:F=text (field F shows text) refuse accept;
// another writer, behind the data set's back: other:R.C=text (sets column C of stored row R)
// other-delete:R (deletes stored row R), R an index into MemoryDataSet::Stored().
// Rows read in the background (MemoryDataSet::ReadInBackground): allow:N lets the reader read N
// more rows (N "all": every row), later:N does so from another thread a little later (so the
// next step has to wait for them), arrive:N allows N rows and takes them in (TakeArrivedRows)
// until they are held, fail:text makes the reader fail once the rows allowed are read, take
// calls TakeArrivedRows once, settle calls it until the reading ended, allowing nothing more;
// held:N checks RowsHeld() and count:N RecordCount().
// Flags: "B" beginning set, "E" end set, "BE" both, "-" neither.
#pragma once

#include <string>
#include <vector>

#include "EventLog.h"
#include "support/MemoryDataSet.h"

namespace qv::test {

struct Step {
    std::string op;
    std::string state;       // StateName() after the step
    int recNo;               // RecNo() after the step
    std::string flags;       // position flags after the step
    std::string events;      // what the view was told during the step
    std::string error = {};  // the exact message the step raises; empty: it raises nothing
};

void RunSteps(MemoryDataSet& table, EventLog& log, const std::vector<Step>& steps);

}  // namespace qv::test

// The data set's state machine, position flags, settling and refusals, as tables of steps.
#include <gtest/gtest.h>

#include "StepRunner.h"
#include "platform/data/TDataSource.h"
#include "support/ConflictTexts.h"

namespace qv::test {
namespace {

// A table with a data source and one view attached, as a form links them.
struct Rig {
    explicit Rig(int rows, bool canModify = true)
        : table(MemoryDataSet::Columns(), MemoryDataSet::Rows(rows), canModify) {
        source.SetDataSet(&table);
        log.SetDataSource(&source);
    }
    void Run(const std::vector<Step>& steps) { RunSteps(table, log, steps); }

    MemoryDataSet table;
    TDataSource source;
    EventLog log;
};

const Step kOpen{"open", "browse", 0, "B", "active;state:browse;data"};
const std::string kRefused = "The database refused the change";
const std::string& kChanged = test::kConflictChanged;
const std::string& kGone = test::kConflictGone;
const std::string& kDeleteChanged = test::kDeleteConflictChanged;
const std::string& kDeleteGone = test::kDeleteConflictGone;

TEST(DataSetSteps, PositionFlagsMarkThatAMoveReachedAnEdge) {
    Rig rig(3);
    rig.Run({
        kOpen,
        {"prior", "browse", 0, "B", ""},
        {"first", "browse", 0, "B", ""},
        {"next", "browse", 1, "-", "moved:0>1"},
        {"next", "browse", 2, "-", "moved:1>2"},
        {"next", "browse", 2, "E", "moved:2>2"},
        {"next", "browse", 2, "E", ""},
        {"last", "browse", 2, "E", ""},
        {"prior", "browse", 1, "-", "moved:2>1"},
        {"prior", "browse", 0, "-", "moved:1>0"},
        {"prior", "browse", 0, "B", "moved:0>0"},
        {"by:5", "browse", 2, "E", "moved:0>2"},
        {"by:-1", "browse", 1, "-", "moved:2>1"},
        {"by:-5", "browse", 0, "B", "moved:1>0"},
        {"by:2", "browse", 2, "-", "moved:0>2"},
        {"to:0", "browse", 0, "-", "moved:2>0"},
        {"last", "browse", 2, "E", "moved:0>2"},
        {"first", "browse", 0, "B", "moved:2>0"},
        {"by:2147483647", "browse", 2, "E", "moved:0>2"},
        {"by:-2147483648", "browse", 0, "B", "moved:2>0"},
        // A target beyond either end is no distance that overflows: the move stops at the edge.
        {"to:2147483647", "browse", 2, "E", "moved:0>2"},
        {"to:-2147483648", "browse", 0, "B", "moved:2>0"},
        {"to:-1", "browse", 0, "B", ""},
        {"close", "inactive", -1, "BE", "inactive;state:inactive;data"},
        {"next", "inactive", -1, "BE", "", "Cannot perform this operation on a closed dataset"},
    });
}

TEST(DataSetSteps, OneRowTable) {
    Rig rig(1);
    rig.Run({
        kOpen,
        {"next", "browse", 0, "E", "moved:0>0"},
        {"prior", "browse", 0, "B", "moved:0>0"},
        {"last", "browse", 0, "E", "moved:0>0"},
        {"first", "browse", 0, "B", "moved:0>0"},
    });
}

TEST(DataSetSteps, EmptyTableEditStartsANewRow) {
    Rig rig(0);
    rig.Run({
        {"open", "browse", -1, "BE", "active;state:browse;data"},
        {"next", "browse", -1, "BE", ""},
        {"last", "browse", -1, "BE", ""},
        {"to:2147483647", "browse", -1, "BE", ""},
        {"to:-2147483648", "browse", -1, "BE", ""},
        {"by:-2147483648", "browse", -1, "BE", ""},
        {"delete", "browse", -1, "BE", "", "Cannot delete from an empty dataset"},
        // Starting a row is no move: both flags stay set until a row is stored.
        {"edit", "insert", 0, "BE", "state:insert;data;moved:-1>0"},
        // Settling drops the untouched row even though the move then finds no row.
        {"next", "browse", -1, "BE", "state:browse;data;moved:0>-1"},
        {"insert", "insert", 0, "BE", "state:insert;data;moved:-1>0"},
        // The refusal first sends the views to the field that must have a value.
        {"post", "insert", 0, "BE", "focus:1", "Field 'Name' must have a value"},
        {"set:1=Acme", "insert", 0, "BE", "field:1"},
        {"post", "browse", 0, "-", "state:browse;data"},
        {"is:0=1", "browse", 0, "-", ""},
    });
    ASSERT_EQ(rig.table.Stored().size(), 1u);
    EXPECT_EQ(rig.table.Stored()[0], (std::vector<Value>{1, "Acme", Value()}));
}

TEST(DataSetSteps, MovesSettleThePendingRow) {
    Rig rig(3);
    rig.Run({
        kOpen,
        {"edit", "edit", 0, "B", "state:edit"},
        {"set:1=Changed", "edit", 0, "B", "field:1"},
        {"next", "browse", 1, "-", "state:browse;data;moved:0>1"},
        // A new row typed nothing into is dropped; the current row is where it was.
        {"insert", "insert", 1, "-", "state:insert;data"},
        {"next", "browse", 2, "-", "state:browse;data;moved:1>2"},
        {"append", "insert", 3, "-", "state:insert;data;moved:2>3"},
        {"set:1=New", "insert", 3, "-", "field:1"},
        {"prior", "browse", 2, "-", "state:browse;data;moved:3>2"},
        {"is:1=Name3", "browse", 2, "-", ""},
        {"last", "browse", 3, "E", "moved:2>3"},
        {"is:0=4", "browse", 3, "E", ""},  // the key the storage generated
        // An edit that changed nothing is dropped without a write.
        {"edit", "edit", 3, "E", "state:edit"},
        {"next", "browse", 3, "E", "state:browse;moved:3>3"},
        {"edit", "edit", 3, "E", "state:edit"},
        {"set:1=New", "edit", 3, "E", "field:1"},
        {"prior", "browse", 2, "-", "state:browse;data;moved:3>2"},
        // Settling happens even when the move then finds no row.
        {"last", "browse", 3, "E", "moved:2>3"},
        {"edit", "edit", 3, "E", "state:edit"},
        {"set:2=555", "edit", 3, "E", "field:2"},
        {"next", "browse", 3, "E", "state:browse;data;moved:3>3"},
        // Edit while a row is pending does nothing.
        {"edit", "edit", 3, "E", "state:edit"},
        {"edit", "edit", 3, "E", ""},
        {"cancel", "browse", 3, "-", "state:browse"},
        {"cancel", "browse", 3, "-", ""},
        // Posting an edit that changed nothing writes nothing.
        {"edit", "edit", 3, "-", "state:edit"},
        {"post", "browse", 3, "-", "state:browse"},
    });
    const std::vector<std::vector<Value>> expected{{1, "Changed", "Phone1"},
                                                   {2, "Name2", "Phone2"},
                                                   {3, "Name3", "Phone3"},
                                                   {4, "New", "555"}};
    EXPECT_EQ(rig.table.Stored(), expected);
    EXPECT_EQ(rig.table.Writes(), 3);
    EXPECT_EQ(rig.table.LastChanged(), (std::vector<bool>{false, false, true}));
}

TEST(DataSetSteps, MoveToAViewRowWhileInserting) {
    Rig rig(5);
    rig.Run({
        kOpen,
        {"to:3", "browse", 3, "-", "moved:0>3"},
        {"insert", "insert", 3, "-", "state:insert;data"},
        // View row 5 is stored row 4; dropping the new row above it moves it up.
        {"to:5", "browse", 4, "-", "state:browse;data;moved:3>4"},
        {"is:1=Name5", "browse", 4, "-", ""},
        {"to:1", "browse", 1, "-", "moved:4>1"},
        {"insert", "insert", 1, "-", "state:insert;data"},
        {"set:1=N", "insert", 1, "-", "field:1"},
        // Posted, the new row stays where it was shown, and so does view row 3.
        {"to:3", "browse", 3, "-", "state:browse;data;moved:1>3"},
        {"is:1=Name3", "browse", 3, "-", ""},
        // Clicking the current row settles nothing.
        {"edit", "edit", 3, "-", "state:edit"},
        {"set:2=x", "edit", 3, "-", "field:2"},
        {"to:3", "edit", 3, "-", ""},
    });
}

TEST(DataSetSteps, DeleteRemovesTheCurrentRowOrDropsANewOne) {
    Rig rig(3);
    rig.Run({
        kOpen,
        {"next", "browse", 1, "-", "moved:0>1"},
        {"delete", "browse", 1, "-", "data"},
        {"is:1=Name3", "browse", 1, "-", ""},
        {"delete", "browse", 0, "-", "data;moved:1>0"},
        {"insert", "insert", 0, "-", "state:insert;data"},
        {"set:1=Dropped", "insert", 0, "-", "field:1"},
        {"delete", "browse", 0, "-", "state:browse;data"},
        {"is:1=Name1", "browse", 0, "-", ""},
        // Deleting an edited row writes none of its changes.
        {"edit", "edit", 0, "-", "state:edit"},
        {"set:1=Unsaved", "edit", 0, "-", "field:1"},
        {"delete", "browse", -1, "BE", "state:browse;data;moved:0>-1"},
    });
    EXPECT_TRUE(rig.table.Stored().empty());
    EXPECT_EQ(rig.table.Writes(), 3);  // three deletes, no insert, no update
}

TEST(DataSetSteps, RefusedPostKeepsTheRowStateAndValues) {
    Rig rig(3);
    rig.Run({
        kOpen,
        {"next", "browse", 1, "-", "moved:0>1"},
        {"edit", "edit", 1, "-", "state:edit"},
        {"set:1=Bad", "edit", 1, "-", "field:1"},
        {"refuse", "edit", 1, "-", ""},
        {"post", "edit", 1, "-", "", kRefused},
        {"next", "edit", 1, "-", "", kRefused},
        {"first", "edit", 1, "-", "", kRefused},
        {"insert", "edit", 1, "-", "", kRefused},
        {"delete", "edit", 1, "-", "", kRefused},
        {"is:1=Bad", "edit", 1, "-", ""},
        {"accept", "edit", 1, "-", ""},
        {"post", "browse", 1, "-", "state:browse;data"},
        {"is:1=Bad", "browse", 1, "-", ""},
        // A refused new row stays pending where it was shown.
        {"last", "browse", 2, "E", "moved:1>2"},
        {"insert", "insert", 2, "E", "state:insert;data"},
        {"set:1=New", "insert", 2, "E", "field:1"},
        {"refuse", "insert", 2, "E", ""},
        {"post", "insert", 2, "E", "", kRefused},
        {"prior", "insert", 2, "E", "", kRefused},
        {"is:1=New", "insert", 2, "E", ""},
        {"cancel", "browse", 2, "-", "state:browse;data"},
        {"is:1=Name3", "browse", 2, "-", ""},
        // A refused delete removes nothing.
        {"delete", "browse", 2, "-", "", kRefused},
        {"is:1=Name3", "browse", 2, "-", ""},
    });
    EXPECT_EQ(rig.table.RecordCount(), 3);
    EXPECT_EQ(rig.table.Stored().size(), 3u);
    EXPECT_EQ(rig.table.Stored()[1][1], Value("Bad"));
}

TEST(DataSetSteps, PostOfARowChangedBehindItsBackIsRefusedOnceThenStoresTheUserValues) {
    Rig rig(3);
    rig.Run({
        kOpen,
        {"next", "browse", 1, "-", "moved:0>1"},
        {"edit", "edit", 1, "-", "state:edit"},
        {"set:1=Mine", "edit", 1, "-", "field:1"},
        {"other:1.2=Theirs", "edit", 1, "-", ""},
        // Refused even though another column changed: nothing is overwritten untold. The row
        // is read again: the user's value stays pending, the rest shows what is stored.
        {"post", "edit", 1, "-", "data", kChanged},
        {"is:1=Mine", "edit", 1, "-", ""},
        {"is:2=Theirs", "edit", 1, "-", ""},
        {"post", "browse", 1, "-", "state:browse;data"},
        {"is:2=Theirs", "browse", 1, "-", ""},
        // Cancel after the refusal shows the stored values.
        {"edit", "edit", 1, "-", "state:edit"},
        {"set:1=Lost", "edit", 1, "-", "field:1"},
        {"other:1.1=Stored", "edit", 1, "-", ""},
        {"post", "edit", 1, "-", "data", kChanged},
        {"cancel", "browse", 1, "-", "state:browse;data"},
        {"is:1=Stored", "browse", 1, "-", ""},
        // A move settling the row stops at the refusal, then posts when tried again.
        {"edit", "edit", 1, "-", "state:edit"},
        {"set:2=Moved", "edit", 1, "-", "field:2"},
        {"other:1.1=Again", "edit", 1, "-", ""},
        {"next", "edit", 1, "-", "data", kChanged},
        {"next", "browse", 2, "-", "state:browse;data;moved:1>2"},
        // The other writer stored just what the user typed: nothing is left to write.
        {"edit", "edit", 2, "-", "state:edit"},
        {"set:1=Same", "edit", 2, "-", "field:1"},
        {"other:2.1=Same", "edit", 2, "-", ""},
        {"other:2.2=Other", "edit", 2, "-", ""},
        {"post", "edit", 2, "-", "data", kChanged},
        {"is:2=Other", "edit", 2, "-", ""},
        {"post", "browse", 2, "-", "state:browse"},
    });
    const std::vector<std::vector<Value>> expected{
        {1, "Name1", "Phone1"}, {2, "Again", "Moved"}, {3, "Same", "Other"}};
    EXPECT_EQ(rig.table.Stored(), expected);
    EXPECT_EQ(rig.table.Writes(), 2);
    EXPECT_FALSE(rig.table.Modified());
}

TEST(DataSetSteps, RowDeletedBehindItsBackLeavesTheGridOnCancelOrAMove) {
    Rig rig(6);
    rig.Run({
        kOpen,
        {"next", "browse", 1, "-", "moved:0>1"},
        {"edit", "edit", 1, "-", "state:edit"},
        {"set:1=Mine", "edit", 1, "-", "field:1"},
        {"other-delete:1", "edit", 1, "-", ""},
        {"post", "edit", 1, "-", "", kGone},
        // Posting again never stores the row anew.
        {"post", "edit", 1, "-", "", kGone},
        {"is:1=Mine", "edit", 1, "-", ""},
        {"cancel", "browse", 1, "-", "state:browse;data"},
        {"is:1=Name3", "browse", 1, "-", ""},
        // A move settling the row stops at the refusal; the next one takes it out and lands on
        // the row that was shown below it.
        {"edit", "edit", 1, "-", "state:edit"},
        {"set:2=x", "edit", 1, "-", "field:2"},
        {"other-delete:1", "edit", 1, "-", ""},
        {"next", "edit", 1, "-", "", kGone},
        {"next", "browse", 1, "-", "state:browse;data"},
        {"is:1=Name4", "browse", 1, "-", ""},
        // A click on a view row counts as the view showed it before the row went.
        {"edit", "edit", 1, "-", "state:edit"},
        {"set:2=y", "edit", 1, "-", "field:2"},
        {"other-delete:1", "edit", 1, "-", ""},
        {"to:3", "edit", 1, "-", "", kGone},
        {"to:3", "browse", 2, "-", "state:browse;data;moved:1>2"},
        {"is:1=Name6", "browse", 2, "-", ""},
        // The last row: the move runs out of rows on the one above it.
        {"edit", "edit", 2, "-", "state:edit"},
        {"set:2=z", "edit", 2, "-", "field:2"},
        {"other-delete:2", "edit", 2, "-", ""},
        {"next", "edit", 2, "-", "", kGone},
        {"next", "browse", 1, "E", "state:browse;data;moved:2>1;moved:1>1"},
        // Deleting it takes it out without a word; the table can run empty.
        {"edit", "edit", 1, "E", "state:edit"},
        {"set:2=w", "edit", 1, "E", "field:2"},
        {"other-delete:1", "edit", 1, "E", ""},
        {"post", "edit", 1, "E", "", kGone},
        {"delete", "browse", 0, "-", "state:browse;data;moved:1>0"},
        {"edit", "edit", 0, "-", "state:edit"},
        {"set:2=v", "edit", 0, "-", "field:2"},
        {"other-delete:0", "edit", 0, "-", ""},
        {"post", "edit", 0, "-", "", kGone},
        {"insert", "insert", 0, "BE", "state:browse;data;moved:0>-1;state:insert;data;moved:-1>0"},
        {"cancel", "browse", -1, "BE", "state:browse;data;moved:0>-1"},
    });
    EXPECT_TRUE(rig.table.Stored().empty());
    EXPECT_EQ(rig.table.Writes(), 0);
}

TEST(DataSetSteps, DeleteOfARowChangedOrDeletedBehindItsBack) {
    Rig rig(4);
    rig.Run({
        kOpen,
        {"next", "browse", 1, "-", "moved:0>1"},
        {"other:1.1=Theirs", "browse", 1, "-", ""},
        {"delete", "browse", 1, "-", "data", kDeleteChanged},
        {"is:1=Theirs", "browse", 1, "-", ""},
        {"delete", "browse", 1, "-", "data"},
        {"is:1=Name3", "browse", 1, "-", ""},
        // Deleted already: taken out of the grid.
        {"last", "browse", 2, "E", "moved:1>2"},
        {"other-delete:2", "browse", 2, "E", ""},
        {"delete", "browse", 1, "-", "data;moved:2>1", kDeleteGone},
        {"is:1=Name3", "browse", 1, "-", ""},
        // While editing: the user's values stay pending, the rest shows what is stored.
        {"edit", "edit", 1, "-", "state:edit"},
        {"set:1=Mine", "edit", 1, "-", "field:1"},
        {"other:1.2=Stored", "edit", 1, "-", ""},
        {"delete", "edit", 1, "-", "data", kDeleteChanged},
        {"is:1=Mine", "edit", 1, "-", ""},
        {"is:2=Stored", "edit", 1, "-", ""},
        {"delete", "browse", 0, "-", "state:browse;data;moved:1>0"},
    });
    EXPECT_EQ(rig.table.Stored(), (std::vector<std::vector<Value>>{{1, "Name1", "Phone1"}}));
    EXPECT_EQ(rig.table.RecordCount(), 1);
}

TEST(DataSetSteps, ConflictWhoseRowCannotBeReadAgainChangesNothing) {
    Rig rig(2);
    rig.table.RefuseReads("The file is locked");
    const std::string unread =
        "The row was changed or removed since it was read; nothing was written. It could not be "
        "read again: The file is locked";
    rig.Run({
        kOpen,
        {"edit", "edit", 0, "B", "state:edit"},
        {"set:1=Mine", "edit", 0, "B", "field:1"},
        {"other:0.2=Theirs", "edit", 0, "B", ""},
        {"post", "edit", 0, "B", "", unread},
        {"is:1=Mine", "edit", 0, "B", ""},
        {"is:2=Phone1", "edit", 0, "B", ""},
        {"delete", "edit", 0, "B", "", unread},
        {"cancel", "browse", 0, "-", "state:browse;data"},
        {"is:2=Phone1", "browse", 0, "-", ""},
    });
    EXPECT_EQ(rig.table.Writes(), 0);
}

TEST(DataSetSteps, ValuesThatDoNotFitAreRefusedAtOnce) {
    Rig rig(2);
    rig.Run({
        kOpen,
        {"set:1=X", "browse", 0, "B", "", "Dataset not in edit or insert mode"},
        {"post", "browse", 0, "B", "", "Dataset not in edit or insert mode"},
        {"insert", "insert", 0, "B", "state:insert;data"},
        {"set:0=7", "insert", 0, "B", "", "Cannot modify a read-only field 'ID'"},
        {"set:1=ABCDEFGHIJK", "insert", 0, "B", "", "Field 'Name' takes at most 10 characters"},
        {"is:1=", "insert", 0, "B", ""},
        {"set:1=ÁÉÍÓÚáéíóú", "insert", 0, "B", "field:1"},  // 10 characters, 20 bytes
        {"set:1=", "insert", 0, "B", "field:1"},
        {"post", "insert", 0, "B", "focus:1", "Field 'Name' must have a value"},
        {"cancel", "browse", 0, "-", "state:browse;data"},
    });
    EXPECT_EQ(rig.table.Writes(), 0);
}

TEST(DataSetSteps, ReadOnlyTableRefusesEveryChange) {
    Rig rig(2, /*canModify=*/false);
    const std::string readOnly = "Cannot modify a read-only dataset";
    rig.Run({
        kOpen,
        {"edit", "browse", 0, "B", "", readOnly},
        {"insert", "browse", 0, "B", "", readOnly},
        {"append", "browse", 0, "B", "", readOnly},
        {"delete", "browse", 0, "B", "", readOnly},
        {"set:1=Changed", "browse", 0, "B", "", readOnly},
    });
    EXPECT_FALSE(rig.table.CanModify());
    EXPECT_EQ(rig.table.ReadOnlyReason(), "");
    EXPECT_FALSE(rig.source.Edit());
}

TEST(DataSetSteps, ReadOnlyTableSaysWhyItCannotBeChanged) {
    for (const int rows : {0, 2}) {
        SCOPED_TRACE(rows);
        Rig rig(rows, /*canModify=*/false);
        rig.table.SetReadOnlyReason("Shippers", "the database file is on a read-only medium");
        const std::string why =
            "Table \"Shippers\" cannot be changed: the database file is on a read-only medium.";
        const int recNo = rows == 0 ? -1 : 0;
        const std::string flags = rows == 0 ? "BE" : "B";
        rig.Run({
            {"open", "browse", recNo, flags, "active;state:browse;data"},
            {"edit", "browse", recNo, flags, "", why},
            {"insert", "browse", recNo, flags, "", why},
            {"append", "browse", recNo, flags, "", why},
            {"set:1=Changed", "browse", recNo, flags, "", why},
        });
        if (rows > 0) {
            rig.Run({{"delete", "browse", 0, "B", "", why}});
        }
        EXPECT_EQ(rig.table.ReadOnlyReason(), "the database file is on a read-only medium");
        EXPECT_EQ(rig.table.Writes(), 0);
        rig.Run({{"close", "inactive", -1, "BE", "inactive;state:inactive;data"}});
        EXPECT_EQ(rig.table.ReadOnlyReason(), "");
    }
    // Without a table name the data set speaks for itself; a modifiable one has no reason.
    Rig unnamed(1, /*canModify=*/false);
    unnamed.table.SetReadOnlyReason("", "the table has no key");
    unnamed.Run(
        {kOpen,
         {"edit", "browse", 0, "B", "", "The data set cannot be changed: the table has no key."}});
    Rig modifiable(1);
    modifiable.table.SetReadOnlyReason("Shippers", "stale words");
    modifiable.Run({kOpen, {"edit", "edit", 0, "B", "state:edit"}});
    EXPECT_EQ(modifiable.table.ReadOnlyReason(), "");
}

TEST(DataSetSteps, ClosingPostsNothing) {
    Rig rig(2);
    rig.Run({
        kOpen,
        {"edit", "edit", 0, "B", "state:edit"},
        {"set:1=Unsaved", "edit", 0, "B", "field:1"},
        {"close", "inactive", -1, "BE", "inactive;state:inactive;data"},
        {"open", "browse", 0, "B", "active;state:browse;data"},
        {"is:1=Name1", "browse", 0, "B", ""},
    });
    EXPECT_EQ(rig.table.Writes(), 0);
    EXPECT_EQ(rig.table.Closes(), 1);
}

TEST(DataSetSteps, FailedOpenStaysInactive) {
    Rig rig(2);
    rig.table.RefuseOpen("The file is locked");
    rig.Run({{"open", "inactive", -1, "BE", "", "The file is locked"}});
    EXPECT_EQ(rig.table.FieldCount(), 0);
}

}  // namespace
}  // namespace qv::test

// The table data set over a real file: settings, opening, the static cursor, and posts and
// deletes that the file accepts or refuses.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestDatabase.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/TADOTable.h"
#include "platform/core/ClassInfo.h"
#include "platform/data/TDataLink.h"
#include "platform/data/TDataSource.h"
#include "support/ConflictTexts.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<Value>>;

// The texts expected when another writer got to the row first: changed or gone, each in one
// wording for a post and one for a delete.
const std::string& kChanged = test::kConflictChanged;
const std::string& kGone = test::kConflictGone;
const std::string& kDeleteChanged = test::kDeleteConflictChanged;
const std::string& kDeleteGone = test::kDeleteConflictGone;

// Each test gets a fresh fixture, so its own folder and file. The tests count on three rows with
// keys 1 to 3, the third without a phone.
class TADOTableTest : public ::testing::Test {
  protected:
    void SetUp() override { test::MakeDatabase(file_, test::kShippersSql); }

    // Sets everything an open needs but does not open, so a test can still override one setting in
    // between.
    void Configure(TADOTable& table) const {
        table.SetConnectionString(test::ConnectionFor(file_));
        table.SetTableName("Shippers");
        table.UseDatabaseSettings(settings_);
        table.SetCursorType(TCursorType::ctStatic);
    }
    // Reads the file itself, not the table's rows, so a test can tell what was stored from what is
    // shown. The order is fixed so that whole results compare.
    Rows Stored() const { return test::Query(file_, "SELECT * FROM Shippers ORDER BY ShipperID"); }

    const DatabaseSettings settings_ = test::WithBusyTimeout(100);  // a lock is waited for 100 ms
    test::TempFolder temp_;
    // Built from temp_, so it must stay declared after it: members are initialized in order of
    // declaration.
    fs::path file_ = temp_ / "nwind.db";
};

TEST_F(TADOTableTest, DefaultsAndDescription) {
    const TADOTable table;
    EXPECT_EQ(table.CursorType(), TCursorType::ctKeyset);
    EXPECT_EQ(table.CursorLocation(), TCursorLocation::clUseClient);
    EXPECT_EQ(table.LockType(), TLockType::ltOptimistic);
    EXPECT_EQ(table.CommandType(), TCommandType::cmdTable);
    EXPECT_FALSE(table.TableDirect());
    EXPECT_FALSE(table.Active());

    const ClassInfo& info = TADOTable::StaticClassInfo();
    EXPECT_EQ(info.parent, &TDataSet::StaticClassInfo());
    EXPECT_NE(info.FindProperty("Active"), nullptr);
    ASSERT_TRUE(info.create);
    // Made through the class description alone, with no owner; the cast shows that the factory
    // gives the right class behind the base pointer.
    std::unique_ptr<TComponent> made = info.create(nullptr);
    auto* ado = dynamic_cast<TADOTable*>(made.get());
    ASSERT_NE(ado, nullptr);
    // Stored values reach the setters by identifier.
    PropertyValue value;
    value.kind = PropertyValue::Kind::Identifier;
    value.text = "ctStatic";
    info.FindProperty("CursorType")->set(*ado, value);
    EXPECT_EQ(ado->CursorType(), TCursorType::ctStatic);
    // This one identifier is seen through the TableDirect flag, and the lower-case property name
    // below shows that the lookup ignores case.
    value.text = "cmdTableDirect";
    info.FindProperty("commandtype")->set(*ado, value);
    EXPECT_TRUE(ado->TableDirect());
    value.kind = PropertyValue::Kind::String;
    value.text = "Shippers";
    info.FindProperty("TableName")->set(*ado, value);
    EXPECT_EQ(ado->TableName(), "Shippers");
}

TEST_F(TADOTableTest, OpensStoredActiveAfterLoading) {
    TADOTable table;
    table.BeginLoading();
    table.SetActive(true);  // written before the connection, as a description may
    Configure(table);
    EXPECT_FALSE(table.Active());
    // Loading has to end and the stored state has to be applied before the table opens: the end of
    // loading alone leaves it inactive, though Active was set.
    table.EndLoading();
    EXPECT_FALSE(table.Active());
    table.ApplyStoredState();
    ASSERT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 3);
    ASSERT_EQ(table.FieldCount(), 3);
    EXPECT_EQ(table.Field(1).DisplayLabel(), "CompanyName");
    EXPECT_EQ(table.Field(1).DisplayWidth(), 40);
    // The key column is read-only by itself, while the table as a whole can be changed.
    EXPECT_TRUE(table.Field(0).ReadOnly());
    EXPECT_TRUE(table.CanModify());
    EXPECT_TRUE(table.Bof());
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(table.FieldValue(1), Value("Cargas Lua Nova"));
    // The table name is locked while the table is open; after Close the same call is accepted.
    EXPECT_THROW(table.SetTableName("Orders"), EDatabaseError);
    table.Close();
    EXPECT_NO_THROW(table.SetTableName("Orders"));
}

// The benchmarks time the program until it holds every row: an open that has read them says so,
// once, in the file QUELVAR_REPORT_ALL_ROWS names; without the setting nothing is written.
TEST_F(TADOTableTest, OpenThatHoldsEveryRowTellsTheReportFile) {
    const fs::path report = temp_ / "all-rows.txt";
    // Opened first, without the report setting, so that a file found here could not come from the
    // second table.
    TADOTable quiet;
    Configure(quiet);
    quiet.Open();
    quiet.Close();
    EXPECT_FALSE(fs::exists(report));

    DatabaseSettings reporting = settings_;
    reporting.allRowsReport = report.string();
    TADOTable table;
    Configure(table);
    // Replaces the settings Configure gave; they must be in place before Open, which writes the
    // report.
    table.UseDatabaseSettings(reporting);
    table.Open();
    EXPECT_EQ(test::ReadFile(report), "all rows held: 3\n");
}

// Each case starts from a setup that opens and spoils one setting, so the error can be traced to
// that setting by the words in `mentions`.
TEST_F(TADOTableTest, SettingsItCannotHonourRaiseAtOpen) {
    const struct {
        const char* name;
        void (*change)(TADOTable&);
        const char* mentions;
    } cases[] = {
        {"server cursor", [](TADOTable& t) { t.SetCursorLocation(TCursorLocation::clUseServer); },
         "CursorLocation clUseServer"},
        {"pessimistic", [](TADOTable& t) { t.SetLockType(TLockType::ltPessimistic); },
         "LockType ltPessimistic"},
        {"batch", [](TADOTable& t) { t.SetLockType(TLockType::ltBatchOptimistic); },
         "LockType ltBatchOptimistic"},
        {"text command", [](TADOTable& t) { t.SetCommandType(TCommandType::cmdText); },
         "CommandType cmdText"},
        {"no table name", [](TADOTable& t) { t.SetTableName(""); }, "No TableName"},
        {"no provider", [](TADOTable& t) { t.SetConnectionString("Data Source=/tmp/x.db"); },
         "gives no value for \"Provider\""},
        {"unknown provider",
         [](TADOTable& t) { t.SetConnectionString("Provider=Other.Engine;Data Source=/x"); },
         "\"Other.Engine\" is not installed"},
        {"malformed", [](TADOTable& t) { t.SetConnectionString("Provider"); }, "malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TADOTable table;
        Configure(table);
        // Outside the try block on purpose: the setters must take the value without raising, and
        // the refusal must come from Open.
        c.change(table);
        try {
            table.Open();
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& error) {
            EXPECT_NE(error.Message().find(c.mentions), std::string::npos) << error.Message();
        }
        EXPECT_FALSE(table.Active());
    }
}

// These cursor types and the direct table flag are accepted rather than refused: the open succeeds
// and all three rows are counted.
TEST_F(TADOTableTest, OtherCursorTypesAndTableDirectOpenAsStatic) {
    for (const TCursorType type : {TCursorType::ctUnspecified, TCursorType::ctOpenForwardOnly,
                                   TCursorType::ctKeyset, TCursorType::ctDynamic}) {
        TADOTable table;
        Configure(table);
        table.SetCursorType(type);
        table.SetTableDirect(true);
        table.Open();
        EXPECT_EQ(table.RecordCount(), 3);
    }
}

// A table that opens read-only says why when a change is tried: its lock type, or what the
// provider found.
TEST_F(TADOTableTest, ReadOnlyTableSaysWhyAChangeIsRefused) {
    // The view carries the name Configure sets, so the third case differs from a writable table
    // just in what the name stands for in the file.
    test::MakeDatabase(temp_ / "view.db", R"sql(
        CREATE TABLE "Base" ("ShipperID" INTEGER PRIMARY KEY, "CompanyName" TEXT);
        INSERT INTO "Base" VALUES (1, 'Um');
        CREATE VIEW "Shippers" AS SELECT * FROM "Base";)sql");
    const struct {
        TLockType lock;
        fs::path file;
        std::string reason;
    } cases[] = {
        {TLockType::ltReadOnly, file_, "it is opened with LockType ltReadOnly"},
        {TLockType::ltUnspecified, file_,
         "it is opened with LockType ltUnspecified, which allows reading only"},
        {TLockType::ltOptimistic, temp_ / "view.db", "\"Shippers\" is a view, not a table"},
    };
    // The same reason is checked twice: alone from ReadOnlyReason, then inside the message of the
    // refused Edit, which must leave the table browsing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        TADOTable table;
        Configure(table);
        table.SetConnectionString(test::ConnectionFor(c.file));
        table.SetLockType(c.lock);
        table.Open();
        EXPECT_FALSE(table.CanModify());
        EXPECT_EQ(table.ReadOnlyReason(), c.reason);
        try {
            table.Edit();
            ADD_FAILURE() << "editing";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message(), "Table \"Shippers\" cannot be changed: " + c.reason + ".");
        }
        EXPECT_EQ(table.State(), DataSetState::Browse);
    }
    // The counterpart: with the default optimistic lock on a real table, changes are allowed and
    // the reason is empty.
    TADOTable table;
    Configure(table);
    table.Open();
    EXPECT_TRUE(table.CanModify());
    EXPECT_EQ(table.ReadOnlyReason(), "");
}

TEST_F(TADOTableTest, MissingFileLeavesTableInactive) {
    TADOTable table;
    Configure(table);
    table.SetConnectionString(test::ConnectionFor(temp_ / "none.db"));
    EXPECT_THROW(table.Open(), EProviderError);
    EXPECT_FALSE(table.Active());
    // A failed open must not leave a new file behind; SQLite's default open would create an empty
    // one.
    EXPECT_FALSE(fs::exists(temp_ / "none.db"));
}

// A view that raises when told its table closed must not end the program when the table is
// destroyed open (its destructor closes it), and the source is let go of.
TEST_F(TADOTableTest, DestroyedOpenWithARaisingViewRaisesNothing) {
    // Raises just for an inactive table, so the open passes and the exception comes while the
    // table is being closed.
    struct RaisingView : TDataLink {
        void ActiveChanged() override {
            if (!Active()) {
                throw EDatabaseError("The view cannot show a closed table");
            }
        }
    } view;
    // The view and the source are declared outside the inner block, so both still exist when the
    // table is destroyed at its end. An exception leaving that destructor would terminate the
    // whole test program.
    TDataSource source;
    view.SetDataSource(&source);
    {
        TADOTable table;
        Configure(table);
        table.Open();
        source.SetDataSet(&table);
    }
    EXPECT_EQ(source.DataSet(), nullptr);
}

TEST_F(TADOTableTest, StaticCursorDoesNotSeeOtherWriters) {
    TADOTable table;
    Configure(table);
    table.Open();
    // One insert and one delete leave the file with 3 rows as well (3 + 1 - 1), so the count below
    // proves little. The old name in row 1 and the old last row show that the cursor kept its own
    // copy.
    test::Execute(file_,
                  "UPDATE Shippers SET CompanyName = 'Mudou' WHERE ShipperID = 1;"
                  "INSERT INTO Shippers (CompanyName) VALUES ('Nova');"
                  "DELETE FROM Shippers WHERE ShipperID = 3;");
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.FieldValue(1), Value("Cargas Lua Nova"));
    table.Last();
    EXPECT_EQ(table.FieldValue(1), Value("Via Costeira"));
}

// One edit, one insert and one delete through the same open table, checked together in the file:
// row 2 has its new phone, row 4 is added and row 1 is gone, which makes 3 rows again.
TEST_F(TADOTableTest, PostAndDeleteReachTheFile) {
    TADOTable table;
    Configure(table);
    table.Open();
    table.Next();
    table.Edit();
    table.SetFieldValue(2, Value("(92) 9999-0000"));
    table.Post();
    table.Append();
    table.SetFieldValue(1, Value("Barcos do Rio"));
    table.Post();
    EXPECT_EQ(table.FieldValue(0), Value(4));  // the generated key shows at once
    table.First();
    table.Delete();
    EXPECT_EQ(Stored(), (Rows{{2, "Trilhos do Norte", "(92) 9999-0000"},
                              {3, "Via Costeira", Value()},
                              {4, "Barcos do Rio", Value()}}));
    EXPECT_EQ(table.RecordCount(), 3);
}

// Files made by scripts often declare columns without a type. Such a column shows what it
// holds as text (a number too) and takes typed text, stored as text.
TEST_F(TADOTableTest, ColumnsWithoutTypeAreEditedAsText) {
    test::MakeDatabase(temp_ / "script.db", R"sql(
        CREATE TABLE Shippers(ShipperID INTEGER PRIMARY KEY, CompanyName, Phone);
        INSERT INTO Shippers VALUES (1, 'Fretes do Script', 5550100);)sql");
    TADOTable table;
    Configure(table);
    table.SetConnectionString(test::ConnectionFor(temp_ / "script.db"));
    table.Open();
    ASSERT_TRUE(table.CanModify());
    for (const int field : {1, 2}) {
        EXPECT_EQ(table.Field(field).DataType(), FieldType::Memo);
        EXPECT_EQ(table.Field(field).MaxTextLength(), 0);  // no size limit
    }
    // The file holds this value as an integer, yet it reads as text.
    EXPECT_EQ(table.Field(2).AsString(), "5550100");
    table.Edit();
    // 300 characters, to show that a column without a declared size cuts nothing off; the query
    // below asks the file for the length and the stored type.
    table.Field(1).SetAsString(std::string(300, 'x'));
    table.Field(2).SetAsString("(11) 5555-0101");
    table.Post();
    EXPECT_EQ(test::Query(temp_ / "script.db",
                          "SELECT length(CompanyName), typeof(CompanyName), Phone, typeof(Phone) "
                          "FROM Shippers"),
              (Rows{{300, "text", "(11) 5555-0101", "text"}}));
    // A number typed there is text as well: the column has no type to turn it into one.
    table.Edit();
    table.Field(2).SetAsString("42");
    table.Post();
    EXPECT_EQ(test::Query(temp_ / "script.db", "SELECT Phone, typeof(Phone) FROM Shippers"),
              (Rows{{"42", "text"}}));
}

// Three refusals on one table: an edit and an insert stopped by the unique index, then a delete
// stopped by the trigger. After each, the table must stay as the user left it.
TEST_F(TADOTableTest, RefusedPostAndDeleteKeepEverything) {
    test::Execute(file_, R"sql(
        CREATE UNIQUE INDEX one_name ON Shippers (CompanyName);
        CREATE TABLE Orders (id INTEGER PRIMARY KEY, shipper INTEGER REFERENCES Shippers (ShipperID));
        CREATE TRIGGER keep_used BEFORE DELETE ON Shippers
            WHEN EXISTS (SELECT 1 FROM Orders WHERE shipper = OLD.ShipperID)
            BEGIN SELECT RAISE(ABORT, 'the shipper has orders'); END;
        INSERT INTO Orders (shipper) VALUES (3);)sql");
    TADOTable table;
    Configure(table);
    table.Open();
    // Taken after the setup above, so the comparison at the end covers just what the table did.
    const Rows before = Stored();

    table.Next();
    table.Edit();
    table.SetFieldValue(1, Value("Via Costeira"));  // the name of row 3
    EXPECT_THROW(table.Post(), EProviderError);
    EXPECT_EQ(table.State(), DataSetState::Edit);
    // RecNo counts from 0, so the second row is 1: the failed post did not move the cursor.
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(table.FieldValue(1), Value("Via Costeira"));
    EXPECT_TRUE(table.Modified());
    // Drops the refused edit, so that the insert below starts from a browsing table.
    table.Cancel();

    table.Append();
    table.SetFieldValue(1, Value("Cargas Lua Nova"));
    EXPECT_THROW(table.Post(), EProviderError);
    EXPECT_EQ(table.State(), DataSetState::Insert);
    EXPECT_EQ(table.FieldValue(1), Value("Cargas Lua Nova"));
    // The key is generated when the row is stored; after a refused insert it must still be null,
    // not a number the file never gave out.
    EXPECT_TRUE(table.FieldValue(0).IsNull());
    table.Cancel();

    // Row 3 is the one the order refers to, so the trigger fires, and its own text must appear in
    // the message.
    table.Last();
    try {
        table.Delete();
        FAIL();
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(),
                  "The database refused the change: the shipper has orders; nothing was written.");
    }
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(table.FieldValue(1), Value("Via Costeira"));
    // The file is the same as before the three attempts, so no refused change was written in part.
    EXPECT_EQ(Stored(), before);
}

// Both tables read row 1 before either writes. The first to post wins; the other is told of the
// conflict and can post again knowing what is stored now.
TEST_F(TADOTableTest, SecondCopyGetsConflictThenStoresItsEditOrShowsTheStoredRow) {
    TADOTable first;
    TADOTable second;
    Configure(first);
    Configure(second);
    first.Open();
    second.Open();
    first.Edit();
    first.SetFieldValue(1, Value("Primeira"));
    first.SetFieldValue(2, Value("(11) 0000-0001"));
    first.Post();
    second.Edit();
    second.SetFieldValue(1, Value("Segunda"));
    try {
        second.Post();
        FAIL() << "posted";
    } catch (const EUpdateConflict& error) {
        EXPECT_EQ(error.Message(), kChanged);
    }
    // After the conflict the two values are merged by field: the edited name stays as typed, and
    // the untouched phone takes the stored value.
    EXPECT_EQ(second.State(), DataSetState::Edit);
    EXPECT_TRUE(second.Modified());
    EXPECT_EQ(second.FieldValue(1), Value("Segunda"));
    EXPECT_EQ(second.FieldValue(2), Value("(11) 0000-0001"));  // as stored now
    EXPECT_EQ(Stored()[0], (std::vector<Value>{1, "Primeira", "(11) 0000-0001"}));
    // The same edit goes through now, because the conflict renewed what the table takes as the
    // stored row. The other writer's phone survives.
    second.Post();
    EXPECT_EQ(Stored()[0], (std::vector<Value>{1, "Segunda", "(11) 0000-0001"}));

    // The first copy is refused in turn; Cancel shows what the second stored.
    first.Edit();
    first.SetFieldValue(1, Value("Terceira"));
    EXPECT_THROW(first.Post(), EUpdateConflict);
    // Cancel goes back to the row as the conflict found it, not to the values this table last
    // posted.
    first.Cancel();
    EXPECT_EQ(first.FieldValue(1), Value("Segunda"));
    EXPECT_EQ(Stored()[0], (std::vector<Value>{1, "Segunda", "(11) 0000-0001"}));
}

TEST_F(TADOTableTest, RowDeletedByAnotherCopyIsNeverStoredAgain) {
    TADOTable first;
    TADOTable second;
    Configure(first);
    Configure(second);
    first.Open();
    second.Open();
    first.Next();
    first.Delete();
    second.Next();
    second.Edit();
    second.SetFieldValue(1, Value("Fantasma"));
    // Tried twice because a second post does succeed after a changed row; for a deleted row it
    // must fail again in the same way, or the row would come back.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            second.Post();
            FAIL() << "posted";
        } catch (const EUpdateConflict& error) {
            EXPECT_EQ(error.Message(), kGone);
        }
    }
    EXPECT_EQ(second.FieldValue(1), Value("Fantasma"));
    EXPECT_EQ(Stored(),
              (Rows{{1, "Cargas Lua Nova", "(11) 4000-1001"}, {3, "Via Costeira", Value()}}));
    // Until here the lost row stays so that the typed text is not lost. Cancel removes it: 3 rows
    // become 2, and RecNo 1 now points to the row with key 3.
    second.Cancel();
    EXPECT_EQ(second.State(), DataSetState::Browse);
    EXPECT_EQ(second.RecordCount(), 2);
    EXPECT_EQ(second.RecNo(), 1);
    EXPECT_EQ(second.FieldValue(1), Value("Via Costeira"));
}

TEST_F(TADOTableTest, DeleteOfARowAnotherProgramChangedOrDeleted) {
    TADOTable table;
    Configure(table);
    table.Open();
    // Row 1, where the table stands, is changed, and row 3 is deleted, so one test meets both
    // kinds of conflict.
    test::Execute(file_,
                  "UPDATE Shippers SET Phone = '(11) 7777-7777' WHERE ShipperID = 1;"
                  "DELETE FROM Shippers WHERE ShipperID = 3;");
    try {
        table.Delete();
        FAIL() << "deleted";
    } catch (const EUpdateConflict& error) {
        EXPECT_EQ(error.Message(), kDeleteChanged);
    }
    // The refused delete keeps the row and shows its new phone, so the user sees what the next
    // Delete would remove.
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.FieldValue(2), Value("(11) 7777-7777"));
    // The row is now known as stored, so this delete is accepted; row 2 is left alone in the file.
    table.Delete();
    EXPECT_EQ(Stored(), (Rows{{2, "Trilhos do Norte", "(92) 3300-2002"}}));

    table.Last();
    try {
        table.Delete();
        FAIL() << "deleted";
    } catch (const EUpdateConflict& error) {
        EXPECT_EQ(error.Message(), kDeleteGone);
    }
    // A row that is already gone leaves the table at once, with no Cancel needed. Of the 2 rows
    // still held 1 remains, and the cursor falls back to it at RecNo 0.
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(table.FieldValue(1), Value("Trilhos do Norte"));
}

// With no key column to find the row by, the conflict and the second post both depend on the row
// id.
TEST_F(TADOTableTest, TableWithoutAKeyReadsTheRowAgainByRowId) {
    test::Execute(file_,
                  "CREATE TABLE Notes (Text TEXT, Seen INTEGER);"
                  "INSERT INTO Notes VALUES ('um', 0), ('dois', 0);");
    TADOTable table;
    Configure(table);
    table.SetTableName("Notes");
    table.Open();
    // The row id is used inside the table but does not show up as a third field.
    ASSERT_EQ(table.FieldCount(), 2);
    test::Execute(file_, "UPDATE Notes SET Text = 'outro' WHERE rowid = 2");
    table.Next();
    table.Edit();
    table.SetFieldValue(0, Value("meu"));
    // The first post finds the text changed by the other writer and refuses; the second stores it.
    // Row 1 keeping its text shows that the update hit one row.
    EXPECT_THROW(table.Post(), EUpdateConflict);
    table.Post();
    EXPECT_EQ(test::Query(file_, "SELECT rowid, Text FROM Notes ORDER BY rowid"),
              (Rows{{1, "um"}, {2, "meu"}}));
}

}  // namespace
}  // namespace qv

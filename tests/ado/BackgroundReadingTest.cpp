// Reading a table's rows in the background over a real file: one snapshot from the first row to
// the last, writes of our own while the rows arrive (in WAL and rollback-journal mode), a Close
// in the middle, and a damaged page in the middle of the table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "TestDatabase.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/ado/TADOTable.h"
#include "platform/ado/sqlite/SqliteErrors.h"
#include "platform/core/Exceptions.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<ProviderTable> OpenTable(const fs::path& file,
                                         int busyTimeoutMs = kDefaultBusyTimeoutMs) {
    return ProviderRegistry::Instance()
        .Find("Microsoft.Jet.OLEDB.4.0")
        .OpenTable(ConnectionString::Parse(test::ConnectionFor(file)),
                   {"Shippers", false, busyTimeoutMs});
}

// What another program's statement returns, without waiting for a lock.
int TryExecute(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

class BackgroundReadingTest : public ::testing::TestWithParam<bool> {
  protected:
    bool Wal() const { return GetParam(); }
    void Configure(TADOTable& table) const {
        table.SetConnectionString(test::ConnectionFor(file_));
        table.SetTableName("Shippers");
    }

    test::TempFolder temp_;
    fs::path file_ = temp_ / "big.db";
};

INSTANTIATE_TEST_SUITE_P(JournalModes, BackgroundReadingTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wal" : "RollbackJournal"; });

TEST_P(BackgroundReadingTest, TheRowsAfterTheFirstBatchComeFromTheSameSnapshot) {
    test::MakeGeneratedShippers(file_, 3000, Wal());
    std::unique_ptr<ProviderTable> table = OpenTable(file_);
    std::unique_ptr<RowReader> reader = table->StartReading();
    RowStore rows(table->Columns().size());
    ASSERT_TRUE(reader->ReadBatch(rows, 10));
    const std::string change =
        "UPDATE Shippers SET CompanyName = 'Changed' WHERE ShipperID = 2500;"
        "DELETE FROM Shippers WHERE ShipperID = 2800;"
        "INSERT INTO Shippers (CompanyName) VALUES ('New');";
    if (Wal()) {
        // Another program writes while the rows are read; none of it is seen.
        EXPECT_EQ(TryExecute(file_, change), SQLITE_OK);
    } else {
        // The snapshot's shared lock keeps every writer out until the last row is read.
        EXPECT_EQ(TryExecute(file_, change) & 0xff, SQLITE_BUSY);
    }
    while (reader->ReadBatch(rows, 1000)) {
    }
    ASSERT_EQ(rows.size(), 3000u);
    EXPECT_EQ(rows.Get(2499, 1), Value("Carrier 2500"));
    EXPECT_EQ(rows.Get(2799, 0), Value(2800));
    // The last row read lets the snapshot go: the writer gets in at once.
    if (!Wal()) {
        EXPECT_EQ(TryExecute(file_, change), SQLITE_OK);
    }
    EXPECT_EQ(test::Query(file_, "SELECT CompanyName FROM Shippers WHERE ShipperID = 2500")[0][0],
              Value("Changed"));
}

TEST_P(BackgroundReadingTest, OurWriteWhileTheReaderHoldsItsSnapshotNeverDeadlocks) {
    test::MakeGeneratedShippers(file_, 3000, Wal());
    std::unique_ptr<ProviderTable> table = OpenTable(file_);
    std::unique_ptr<RowReader> reader = table->StartReading();
    RowStore rows(table->Columns().size());
    ASSERT_TRUE(reader->ReadBatch(rows, 10));
    const std::vector<Value> original = rows.Row(0);
    std::vector<Value> edited = original;
    edited[1] = Value("Written meanwhile");
    // The reader goes on on its own thread, as the data set's does, a little after the write
    // started: in rollback-journal mode the write waits for it (within the busy timeout).
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (reader->ReadBatch(rows, 1000)) {
        }
    });
    const std::vector<Value> stored = table->Update(original, edited, {false, true, false});
    rest.join();
    EXPECT_EQ(stored[1], Value("Written meanwhile"));
    ASSERT_EQ(rows.size(), 3000u);
    EXPECT_EQ(rows.Get(0, 1), Value("Carrier 1"));  // the snapshot, from before the write
    EXPECT_EQ(test::Query(file_, "SELECT CompanyName FROM Shippers WHERE ShipperID = 1")[0][0],
              Value("Written meanwhile"));
    if (Wal()) {
        // The write could not empty the log past the reader's snapshot; the reader's end did.
        EXPECT_EQ(fs::file_size(file_.string() + "-wal"), 0u);
    }
}

// In rollback-journal mode the reader's snapshot keeps every writer out until its last row: a
// post of ours goes first all the same (a busy timeout far shorter than the reading), while
// other programs are still kept out, and the rest of the rows are the snapshot's.
TEST_F(BackgroundReadingTest, APostWhileTheReaderHoldsItsSnapshotGoesFirst) {
    test::MakeGeneratedShippers(file_, 3000, false);
    std::unique_ptr<ProviderTable> table = OpenTable(file_, 50);
    std::unique_ptr<RowReader> reader = table->StartReading();
    RowStore rows(table->Columns().size());
    ASSERT_TRUE(reader->ReadBatch(rows, 10));
    std::vector<Value> edited = rows.Row(0);
    edited[1] = Value("Posted first");
    EXPECT_EQ(table->Update(rows.Row(0), edited, {false, true, false})[1], Value("Posted first"));
    const std::vector<Value> inserted =
        table->Insert({Value(), Value("Inserted"), Value()}, {false, true, false});
    EXPECT_EQ(inserted[0], Value(3001));
    table->Delete(rows.Row(1));
    // A refused write is undone and leaves the reading as it was.
    std::vector<Value> stale = rows.Row(1);
    stale[1] = Value("Gone already");
    EXPECT_THROW((void)table->Update(rows.Row(1), stale, {false, true, false}), EUpdateConflict);
    EXPECT_EQ(TryExecute(file_, "UPDATE Shippers SET Phone = 'x' WHERE ShipperID = 5") & 0xff,
              SQLITE_BUSY);
    while (reader->ReadBatch(rows, 1000)) {
    }
    ASSERT_EQ(rows.size(), 3000u);  // the inserted row is not read again
    EXPECT_EQ(rows.Get(0, 1), Value("Carrier 1"));
    EXPECT_EQ(rows.Get(2999, 1), Value("Carrier 3000"));
    EXPECT_EQ(test::Query(file_,
                          "SELECT ShipperID, CompanyName FROM Shippers WHERE ShipperID IN "
                          "(1, 2, 3001) ORDER BY 1"),
              (std::vector<std::vector<Value>>{{1, "Posted first"}, {3001, "Inserted"}}));
    EXPECT_EQ(TryExecute(file_, "UPDATE Shippers SET Phone = 'x' WHERE ShipperID = 5"), SQLITE_OK);
}

// Another program copies another file over ours in place while the rows are read in
// rollback-journal mode (where the snapshot's lock keeps every writer of the engine out): the
// reading ends with a failure that says so, after a post of ours went through the reader.
TEST_F(BackgroundReadingTest, AFileCopiedOverOursWhileRowsAreReadIsNoticed) {
    test::MakeGeneratedShippers(file_, 20000, false);
    const fs::path other = temp_ / "other.db";
    test::MakeGeneratedShippers(other, 20000, false);
    test::Execute(other, "UPDATE Shippers SET CompanyName = 'Other file'");
    std::unique_ptr<ProviderTable> table = OpenTable(file_);
    std::unique_ptr<RowReader> reader = table->StartReading();
    RowStore rows(table->Columns().size());
    ASSERT_TRUE(reader->ReadBatch(rows, 10));
    std::vector<Value> edited = rows.Row(0);
    edited[1] = Value("Ours");
    (void)table->Update(rows.Row(0), edited, {false, true, false});
    ASSERT_TRUE(reader->ReadBatch(rows, 10));  // our own write is not taken for another file's
    // cp, a process of its own, writes the file in place past every lock.
    ASSERT_EQ(std::system(("cp '" + other.string() + "' '" + file_.string() + "'").c_str()), 0);
    try {
        while (reader->ReadBatch(rows, 1000)) {
        }
        ADD_FAILURE() << "the reading ended without a word";
    } catch (const EProviderError& error) {
        EXPECT_NE(error.Message().find("overwritten in place by another file"), std::string::npos)
            << error.Message();
    }
}

TEST_P(BackgroundReadingTest, TheTablePostsWhileRowsArriveAndEndsWithEveryRow) {
    constexpr int kRows = 200000;
    test::MakeGeneratedShippers(file_, kRows, Wal());
    TADOTable table;
    Configure(table);
    table.Open();
    EXPECT_EQ(table.RowsHeld(), 256);
    table.Edit();
    table.Field(1).SetAsString("Posted while reading");
    table.Post();
    table.Last();
    EXPECT_FALSE(table.Reading());
    EXPECT_EQ(table.RecordCount(), kRows);
    EXPECT_EQ(table.Field(1).AsString(), "Carrier " + std::to_string(kRows));
    table.First();
    EXPECT_EQ(table.Field(1).AsString(), "Posted while reading");
    EXPECT_EQ(test::Query(file_, "SELECT CompanyName FROM Shippers WHERE ShipperID = 1")[0][0],
              Value("Posted while reading"));
}

TEST_P(BackgroundReadingTest, CloseWhileRowsArriveEndsTheReadingAndWritesNothing) {
    test::MakeGeneratedShippers(file_, 200000, Wal());
    const std::string before = test::ReadFile(file_);
    TADOTable table;
    Configure(table);
    table.Open();
    table.Close();
    EXPECT_EQ(test::ReadFile(file_), before);
    // No snapshot is left behind: another program writes at once.
    EXPECT_EQ(TryExecute(file_, "UPDATE Shippers SET Phone = 'x' WHERE ShipperID = 1"), SQLITE_OK);
}

// Overwrites the middle one of the table's leaf pages (b-tree page type 13) with bytes that are
// no page at all.
void DamageAMiddleLeafPage(const fs::path& file) {
    std::string bytes = test::ReadFile(file);
    constexpr std::size_t kPage = 4096;
    std::vector<std::size_t> leaves;
    for (std::size_t page = 1; (page + 1) * kPage <= bytes.size(); ++page) {
        if (bytes[page * kPage] == 13) {
            leaves.push_back(page);
        }
    }
    ASSERT_GT(leaves.size(), 10u);
    const std::size_t page = leaves[leaves.size() / 2];
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * kPage), kPage, '\x7f');
    test::WriteFile(file, bytes);
}

TEST_F(BackgroundReadingTest, ADamagedPageInTheMiddleKeepsTheRowsReadAndMakesTheTableReadOnly) {
    test::MakeGeneratedShippers(file_, 20000, false);
    DamageAMiddleLeafPage(file_);
    TADOTable table;
    Configure(table);
    table.Open();
    std::string told;
    int times = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (table.Reading() && std::chrono::steady_clock::now() < deadline) {
        try {
            table.TakeArrivedRows();
        } catch (const EDatabaseError& error) {
            told = error.Message();
            ++times;
        }
    }
    try {
        table.TakeArrivedRows();
    } catch (const EDatabaseError&) {
        ++times;
    }
    EXPECT_EQ(times, 1);
    const int held = table.RowsHeld();
    EXPECT_GT(held, 256);
    EXPECT_LT(held, 20000);
    const std::string rows = std::to_string(held);
    EXPECT_NE(told.find("(file " + file_.string() + ")"), std::string::npos) << told;
    EXPECT_NE(told.find("Only the first " + rows + " rows were read"), std::string::npos) << told;
    EXPECT_FALSE(table.CanModify());
    EXPECT_EQ(table.ReadOnlyReason(), "only its first " + rows + " rows could be read");
    EXPECT_EQ(table.RecordCount(), held);
    table.Last();
    EXPECT_EQ(table.Field(0).AsString(), std::to_string(held));  // the rows before the damage
    try {
        table.Edit();
        ADD_FAILURE() << "a table read in part was changed";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "Table \"Shippers\" cannot be changed: only its first " + rows +
                                       " rows could be read.");
    }
}

}  // namespace
}  // namespace qv

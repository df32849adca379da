// A database file on a file system that stops answering (the tests' own file system, stopped
// with SIGSTOP): the open ends within its bound saying so, and a wait for rows while the reader
// is stuck in the file system says so too, the rows coming once it answers again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "StoppableMount.h"
#include "TestDatabase.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/TADOTable.h"
#include "platform/core/Exceptions.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class StoppedFileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(temp_ / "source");
        test::MakeGeneratedShippers(temp_ / "source" / "big.db", 50000, false);
    }
    void Configure(TADOTable& table) const {
        table.SetConnectionString(test::ConnectionFor(file_));
        table.SetTableName("Shippers");
        table.UseDatabaseSettings(settings_);
    }

    const DatabaseSettings settings_ = test::WithBusyTimeout(500);  // a lock is waited for 500 ms
    test::TempFolder temp_;
    fs::path file_ = temp_ / "mounted" / "big.db";
};

TEST_F(StoppedFileSystemTest, AnOpenEndsSayingTheFileSystemDoesNotAnswer) {
    test::StoppableMount mount(temp_ / "source", temp_ / "mounted", 0);
    if (!mount.Ready()) {
        GTEST_SKIP() << "the test file system cannot mount here";
    }
    mount.Stop();
    TADOTable table;
    Configure(table);
    try {
        table.Open();
        FAIL() << "the open must fail";
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(),
                  "Cannot open the database \"" + file_.string() +
                      "\": the file system holding it does not answer (nothing came back within "
                      "4 s). Check that its drive or network share is connected and working, "
                      "then start the program again.");
    }
    EXPECT_FALSE(table.Active());
    mount.Resume();  // the abandoned open ends, and lets its file go, on its own thread
}

TEST_F(StoppedFileSystemTest, AWaitForRowsSaysSoAndTheRowsComeOnceItAnswers) {
    test::StoppableMount mount(temp_ / "source", temp_ / "mounted", 2000);
    if (!mount.Ready()) {
        GTEST_SKIP() << "the test file system cannot mount here";
    }
    TADOTable table;
    Configure(table);
    table.Open();
    ASSERT_TRUE(table.Reading());
    mount.Stop();
    try {
        table.Last();
        FAIL() << "the wait for the last row must end";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(),
                  "The rows of table \"Shippers\" stopped arriving from the database \"" +
                      file_.string() + "\" (file " + file_.string() +
                      "): the file system holding it does not answer (nothing came back within "
                      "4 s). The rows read so far are shown; the others come once it answers "
                      "again.");
    }
    EXPECT_TRUE(table.Reading());
    EXPECT_EQ(table.FindField("ShipperID")->AsString(), "1") << "the current row stays";
    mount.Resume();
    table.Last();
    EXPECT_EQ(table.FindField("ShipperID")->AsString(), "50000");
    EXPECT_EQ(table.RecordCount(), 50000);
}

// A post or a delete whose file system stops answering ends within its bound saying that
// whether the change was written is not known; the table becomes read-only for that reason and
// the user's values stay in the row. The stuck call keeps the connection, and lets it go once
// the file system answers again.
TEST_F(StoppedFileSystemTest, AChangeEndsSayingItMayNotHaveBeenWritten) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "a delete" : "a post");
        test::StoppableMount mount(temp_ / "source", temp_ / "mounted", 0);
        if (!mount.Ready()) {
            GTEST_SKIP() << "the test file system cannot mount here";
        }
        TADOTable table;
        Configure(table);
        table.Open();
        table.Last();  // every row read: no reader left
        ASSERT_FALSE(table.Reading());
        table.First();
        table.Edit();
        table.FindField("CompanyName")->SetAsString("Edited while it stopped");
        mount.Stop();
        try {
            if (remove) {
                table.Delete();
            } else {
                table.Post();
            }
            FAIL() << "the change must end";
        } catch (const EProviderError& error) {
            EXPECT_EQ(error.Message(),
                      "Cannot write to table \"Shippers\" of the database \"" + file_.string() +
                          "\" (file " + file_.string() +
                          "): the file system holding it does not answer (nothing came back "
                          "within 4 s), so whether this change was written is not known. Your "
                          "values stay in the row, but the table cannot be changed any more: "
                          "check that its drive or network share is connected and working, then "
                          "open the table again to see what it holds.");
        }
        EXPECT_EQ(table.State(), DataSetState::Edit);
        EXPECT_EQ(table.FindField("CompanyName")->AsString(), "Edited while it stopped");
        EXPECT_EQ(table.RecordCount(), 50000);
        EXPECT_FALSE(table.CanModify());
        try {
            table.Post();
            FAIL() << "a read-only table takes no post";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message(),
                      "Table \"Shippers\" cannot be changed: the file system holding its file "
                      "stopped answering during a change, which may or may not have been "
                      "written.");
        }
        EXPECT_EQ(table.FindField("CompanyName")->AsString(), "Edited while it stopped");
        table.Cancel();
        EXPECT_EQ(table.FindField("CompanyName")->AsString(), "Carrier 1");
        mount.Resume();  // the abandoned change ends, and lets the connection go, on its own
        table.Close();
    }
}

}  // namespace
}  // namespace qv

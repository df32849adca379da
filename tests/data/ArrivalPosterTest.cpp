// Rows read in the background reach the data set through the poster, as in the program: the
// reader thread's wake-up posts a call, the data set's thread runs it and takes the rows in. Run
// with a poster of the tests' own (TestPoster) so that ThreadSanitizer sees the whole hand-over.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "EventLog.h"
#include "platform/data/TDataSource.h"
#include "support/MemoryDataSet.h"
#include "support/TestPoster.h"

namespace qv::test {
namespace {

// A table of `rows` rows whose open holds the first 3, with the poster installed before it
// opens (as the program installs its own before any table opens).
struct PostedRig {
    explicit PostedRig(int rows) : table(MemoryDataSet::Columns(), MemoryDataSet::Rows(rows)) {
        table.ReadInBackground(3, script);
        source.SetDataSet(&table);
        log.SetDataSource(&source);
    }
    bool Arrived(int rows) {
        return poster.RunUntil([&] { return table.RowsHeld() == rows && !table.Reading(); });
    }

    TestPoster poster;
    std::shared_ptr<ReadScript> script = std::make_shared<ReadScript>();
    MemoryDataSet table;
    TDataSource source;
    EventLog log;
};

TEST(ArrivalPoster, RowsArriveThroughPostedCallsWithNoOperationAskingForThem) {
    PostedRig rig(1000);
    rig.table.Open();
    rig.log.Take();
    rig.script->Allow(ReadScript::kAll);
    ASSERT_TRUE(rig.Arrived(1000));
    EXPECT_GE(rig.poster.Posted(), 1);
    EXPECT_EQ(rig.poster.Waits(), 0);  // nothing waited: the posted calls took every row
    const std::string log = rig.log.Take();
    EXPECT_TRUE(log.ends_with("arrived:1000,end")) << log;
    EXPECT_EQ(rig.table.RecNo(), 0);  // the current row stays where it was
    EXPECT_TRUE(rig.poster.Errors().empty());
}

TEST(ArrivalPoster, AnOperationWaitingForRowsTakesThemThroughTheWaiter) {
    PostedRig rig(200);
    rig.table.Open();
    rig.script->AllowLater(ReadScript::kAll);
    EXPECT_EQ(rig.table.RecordCount(), 200);
    EXPECT_GE(rig.poster.Waits(), 1);
    rig.table.Last();
    EXPECT_EQ(rig.table.RecNo(), 199);
    EXPECT_EQ(rig.table.Field(1).AsString(), "Name200");
    EXPECT_FALSE(rig.table.Reading());
}

TEST(ArrivalPoster, AFailedReadingIsReportedOnceByThePostedCall) {
    PostedRig rig(10);
    rig.table.Open();
    rig.script->Allow(2);
    rig.script->FailAfterAllowed("Disk error.");
    ASSERT_TRUE(rig.Arrived(5));
    ASSERT_EQ(rig.poster.Errors().size(), 1u);
    EXPECT_EQ(rig.poster.Errors()[0],
              "Disk error. Only the first 5 rows were read: they are shown, and the table cannot "
              "be changed, as they are not all of it.");
    EXPECT_FALSE(rig.table.CanModify());
}

// Waits, running nothing, until a call more than `before` was posted.
bool PostedMore(TestPoster& poster, int before) {
    for (int i = 0; i < 10000 && poster.Posted() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return poster.Posted() > before;
}

// A call posted for a data set that was closed, or destroyed, before it ran does nothing.
TEST(ArrivalPoster, ACallPostedBeforeACloseOrTheEndOfTheDataSetDoesNothing) {
    PostedRig rig(10);
    rig.table.Open();
    rig.script->Allow(ReadScript::kAll);
    ASSERT_TRUE(PostedMore(rig.poster, 0));
    rig.table.Close();
    rig.log.Take();
    EXPECT_EQ(rig.poster.RunPosted(), 1);
    EXPECT_EQ(rig.log.Take(), "");
    EXPECT_FALSE(rig.table.Active());

    TestPoster& poster = rig.poster;
    {
        auto script = std::make_shared<ReadScript>();
        MemoryDataSet table(MemoryDataSet::Columns(), MemoryDataSet::Rows(10));
        table.ReadInBackground(3, script);
        table.Open();
        // Counted before the reader may go on: its one call can be posted at once.
        const int before = poster.Posted();
        script->Allow(ReadScript::kAll);
        ASSERT_TRUE(PostedMore(poster, before));
    }  // destroyed with its call still queued
    EXPECT_EQ(poster.RunPosted(), 1);
    EXPECT_TRUE(poster.Errors().empty());
}

}  // namespace
}  // namespace qv::test

// Rows read in the background: every rule of the data set holds at the edge of the rows read so
// far as if every row had been there at open, changes work while rows arrive, Close stops the
// reading, and a reading that fails later keeps its rows and makes the table read-only.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "StepRunner.h"
#include "platform/data/TDataSource.h"

namespace qv::test {
namespace {

// A table of `rows` rows whose open holds the first `first` of them, the reader handing out the
// others only as the steps allow.
struct ReadingRig {
    ReadingRig(int rows, std::size_t first)
        : table(MemoryDataSet::Columns(), MemoryDataSet::Rows(rows)) {
        table.ReadInBackground(first, script);
        source.SetDataSet(&table);
        log.SetDataSource(&source);
    }
    void Run(const std::vector<Step>& steps) { RunSteps(table, log, steps); }

    std::shared_ptr<ReadScript> script = std::make_shared<ReadScript>();
    MemoryDataSet table;
    TDataSource source;
    EventLog log;
};

const Step kOpen{"open", "browse", 0, "B", "active;state:browse;data"};

TEST(BackgroundReading, MovesPastTheRowsHeldWaitForThemAndNeverMeetAFalseEnd) {
    ReadingRig rig(10, 3);
    rig.Run({
        kOpen,
        {"held:3", "browse", 0, "B", ""},
        {"by:2", "browse", 2, "-", "moved:0>2"},
        // Down on the last row held is no move to the end: the next row is waited for.
        {"later:2", "browse", 2, "-", ""},
        {"next", "browse", 3, "-", "arrived:5;moved:2>3"},
        // A move past the rows held waits for the rows up to its target, not for the end.
        {"later:3", "browse", 3, "-", ""},
        {"by:2", "browse", 5, "-", "arrived:8;moved:3>5"},
        {"prior", "browse", 4, "-", "moved:5>4"},
        {"later:all", "browse", 4, "-", ""},
        {"last", "browse", 9, "E", "arrived:10,end;moved:4>9"},
        {"next", "browse", 9, "E", ""},
        {"count:10", "browse", 9, "E", ""},
    });
}

TEST(BackgroundReading, FarMovesAndCountsWaitForTheEnd) {
    {
        ReadingRig rig(10, 3);
        rig.Run({
            kOpen,
            {"later:all", "browse", 0, "B", ""},
            {"to:7", "browse", 7, "-", "arrived:10,end;moved:0>7"},
        });
    }
    {
        ReadingRig rig(10, 3);
        rig.Run({
            kOpen,
            {"later:all", "browse", 0, "B", ""},
            {"by:2147483647", "browse", 9, "E", "arrived:10,end;moved:0>9"},
        });
    }
    {
        // RecordCount answers for every row without taking them in; they come with the next take.
        ReadingRig rig(10, 3);
        rig.Run({
            kOpen,
            {"later:all", "browse", 0, "B", ""},
            {"count:10", "browse", 0, "B", ""},
            {"held:3", "browse", 0, "B", ""},
            {"take", "browse", 0, "B", "arrived:10,end"},
            {"take", "browse", 0, "B", ""},
            {"held:10", "browse", 0, "B", ""},
        });
    }
}

TEST(BackgroundReading, ChangesWhileRowsArriveKeepEveryRowInItsPlace) {
    ReadingRig rig(10, 3);
    rig.Run({
        kOpen,
        {"next", "browse", 1, "-", "moved:0>1"},
        {"insert", "insert", 1, "-", "state:insert;data"},
        {"set:1=New", "insert", 1, "-", "field:1"},
        // Rows arriving while a new row is pending go after the last row, not around it.
        {"arrive:2", "insert", 1, "-", "arrived:5"},
        {"is:1=New", "insert", 1, "-", ""},
        {"post", "browse", 1, "-", "state:browse;data"},
        {"by:-1", "browse", 0, "-", "moved:1>0"},
        {"edit", "edit", 0, "-", "state:edit"},
        {"set:1=Changed", "edit", 0, "-", "field:1"},
        {"arrive:1", "edit", 0, "-", "arrived:7"},
        {"post", "browse", 0, "-", "state:browse;data"},
        {"to:2", "browse", 2, "-", "moved:0>2"},
        {"delete", "browse", 2, "-", "data"},
        {"is:1=Name3", "browse", 2, "-", ""},
        {"arrive:all", "browse", 2, "-", "arrived:10,end"},
        // The table as if all of it had been read at open, with the changes made.
        {"first", "browse", 0, "B", "moved:2>0"},
        {"is:1=Changed", "browse", 0, "B", ""},
        {"next", "browse", 1, "-", "moved:0>1"},
        {"is:1=New", "browse", 1, "-", ""},
        {"next", "browse", 2, "-", "moved:1>2"},
        {"is:1=Name3", "browse", 2, "-", ""},
        {"last", "browse", 9, "E", "moved:2>9"},
        {"is:1=Name10", "browse", 9, "E", ""},
        {"count:10", "browse", 9, "E", ""},
    });
    // The reader's snapshot does not see the row written meanwhile: it is there once.
    EXPECT_EQ(rig.table.Stored().size(), 10u);
    EXPECT_EQ(rig.table.Writes(), 3);
}

TEST(BackgroundReading, AppendWaitsForTheLastRowAndDeletingEveryRowHeldWaitsForTheNext) {
    {
        ReadingRig rig(10, 3);
        rig.Run({
            kOpen,
            {"later:all", "browse", 0, "B", ""},
            {"append", "insert", 10, "B", "arrived:10,end;state:insert;data;moved:0>10"},
            {"cancel", "browse", 0, "-", "state:browse;data;moved:10>0"},
        });
    }
    {
        ReadingRig rig(10, 1);
        rig.Run({
            kOpen,
            {"later:2", "browse", 0, "B", ""},
            // The one row held goes; the table is not empty, the next row becomes the current.
            {"delete", "browse", 0, "-", "data;moved:0>-1;arrived:2;moved:-1>0"},
            {"is:1=Name2", "browse", 0, "-", ""},
            {"later:all", "browse", 0, "-", ""},
            {"count:9", "browse", 0, "-", ""},
        });
    }
}

TEST(BackgroundReading, CloseStopsTheReaderAtOnceAndWritesNothing) {
    ReadingRig rig(10, 3);
    rig.Run({
        kOpen,
        {"allow:2", "browse", 0, "B", ""},
        // The reader now waits for rows it may not read yet: closing interrupts it.
        {"close", "inactive", -1, "BE", "inactive;state:inactive;data"},
        {"open", "browse", 0, "B", "active;state:browse;data"},
    });
    EXPECT_GE(rig.script->Interrupts(), 1);
    EXPECT_EQ(rig.table.Writes(), 0);
    EXPECT_EQ(rig.table.Closes(), 1);
}

TEST(BackgroundReading, AReadingThatFailsKeepsItsRowsAndRefusesChangesSayingWhy) {
    const std::string failure =
        "Disk error. Only the first 5 rows were read: they are shown, and the table cannot be "
        "changed, as they are not all of it.";
    const std::string refusal =
        "The data set cannot be changed: only its first 5 rows could be read.";
    ReadingRig rig(10, 3);
    rig.Run({
        kOpen,
        {"edit", "edit", 0, "B", "state:edit"},
        {"set:1=Typed", "edit", 0, "B", "field:1"},
        // The rows read before the failure are taken first, so that its notice comes alone
        // (the reader may hand them over with it or before it).
        {"arrive:2", "edit", 0, "B", "arrived:5"},
        {"fail:Disk error.", "edit", 0, "B", ""},
        // Told once, after the rows read are appended.
        {"settle", "edit", 0, "B", "arrived:5,end", failure},
        {"take", "edit", 0, "B", ""},
        // The pending row is refused with the reason, and keeps what was typed.
        {"post", "edit", 0, "B", "", refusal},
        {"is:1=Typed", "edit", 0, "B", ""},
        {"cancel", "browse", 0, "-", "state:browse;data"},
        {"edit", "browse", 0, "-", "", refusal},
        {"insert", "browse", 0, "-", "", refusal},
        {"delete", "browse", 0, "-", "", refusal},
        {"last", "browse", 4, "E", "moved:0>4"},
        {"count:5", "browse", 4, "E", ""},
    });
    EXPECT_FALSE(rig.table.CanModify());
    EXPECT_EQ(rig.table.Writes(), 0);
}

// Waits, up to a bound generous enough for a loaded sanitizer run, until `done()` holds.
template <class Done>
bool WaitUntil(Done done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Held readers (while the first window is shown) read nothing until they are released, or
// until an operation waits for their rows; a reader stopped while held ends at once. The hold
// here outlasts any test, so that a held reader is seen waiting however loaded the machine.
TEST(BackgroundReading, HeldReadersWaitForTheReleaseOrForAWaitForTheirRows) {
    constexpr std::chrono::hours kHeldLong{1};
    struct Released {
        ~Released() { BackgroundReader::Release(); }
    } released;
    BackgroundReader::Hold(kHeldLong);
    {
        ReadingRig rig(10, 3);
        rig.script->Allow(ReadScript::kAll);
        rig.table.Open();
        ASSERT_TRUE(WaitUntil([] { return BackgroundReader::WaitingWhileHeld() == 1; }));
        EXPECT_EQ(rig.script->Read(), 0u);       // held
        EXPECT_EQ(rig.table.RecordCount(), 10);  // a wait for the rows lets it go at once
        EXPECT_EQ(rig.script->Read(), 7u);
        EXPECT_EQ(BackgroundReader::WaitingWhileHeld(), 0u);
    }
    {
        ReadingRig rig(10, 3);
        rig.script->Allow(ReadScript::kAll);
        rig.table.Open();
        ASSERT_TRUE(WaitUntil([] { return BackgroundReader::WaitingWhileHeld() == 1; }));
        EXPECT_EQ(rig.script->Read(), 0u);
        BackgroundReader::Release();
        // The release alone lets it read every row and hand them over; rows read are counted
        // before their batch is handed over, so the wait is for the rows held.
        EXPECT_TRUE(WaitUntil([&] {
            rig.table.TakeArrivedRows();
            return rig.table.RowsHeld() == 10;
        }));
        EXPECT_EQ(rig.script->Read(), 7u);
        EXPECT_FALSE(rig.table.Reading());
    }
    BackgroundReader::Hold(kHeldLong);
    {
        ReadingRig rig(10, 3);
        rig.table.Open();
        ASSERT_TRUE(WaitUntil([] { return BackgroundReader::WaitingWhileHeld() == 1; }));
        rig.table.Close();  // stops the held reader without waiting for the release
        EXPECT_FALSE(rig.table.Reading());
        EXPECT_EQ(BackgroundReader::WaitingWhileHeld(), 0u);
    }
}

}  // namespace
}  // namespace qv::test

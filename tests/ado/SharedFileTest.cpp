// Another program on the same file, in WAL and rollback-journal mode, always as a process of
// its own (OtherProgram): what it commits is never undone, hidden or taken for damage, and our
// process holds on the file the locks a plain engine connection holds, at every phase.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "OtherProgram.h"
#include "TestDatabase.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/ado/TADOTable.h"
#include "platform/core/Exceptions.h"
#include "platform/data/BackgroundReader.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// One set of the locks a process holds, the slot of a WAL reader's mark (any of five) as one.
std::set<std::string> LockSet(const Lines& locks) {
    std::set<std::string> set;
    for (const std::string& lock : locks) {
        const bool readMark = lock.rfind("shm READ 12", 0) == 0 && lock.size() == 16 &&
                              lock[11] >= '3' && lock[11] <= '7';
        set.insert(readMark ? "shm READ read-mark" : lock);
    }
    return set;
}

std::string Show(const std::set<std::string>& set) {
    std::string text;
    for (const std::string& lock : set) {
        text += "[" + lock + "] ";
    }
    return text.empty() ? "none" : text;
}

class SharedFileTest : public ::testing::TestWithParam<bool> {
  protected:
    bool Wal() const { return GetParam(); }
    void Configure(TADOTable& table) const {
        table.SetConnectionString(test::ConnectionFor(file_));
        table.SetTableName("Shippers");
    }
    // A row as another program reads it now, "ID|CompanyName|Phone".
    std::string StoredRow(int id) {
        test::OtherProgram reader(file_);
        const Lines lines = reader.Ask(
            "query SELECT ShipperID, CompanyName, coalesce(Phone, 'NULL') FROM "
            "Shippers WHERE ShipperID = " +
            std::to_string(id));
        return lines.size() == 2 ? lines[0].substr(4) : lines.back();
    }
    std::string Integrity() {
        test::OtherProgram checker(file_);
        const Lines lines = checker.Ask("query PRAGMA integrity_check");
        return lines.size() == 2 ? lines[0].substr(4) : lines.back();
    }

    test::TempFolder temp_;
    fs::path file_ = temp_ / "shared.db";
};

INSTANTIATE_TEST_SUITE_P(JournalModes, SharedFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wal" : "RollbackJournal"; });

// Another process asks the kernel which locks ours holds on the file and its companions, and
// finds at every phase what a plain engine connection of its own holds, idle or in a read.
TEST_P(SharedFileTest, OurProcessHoldsTheLocksOfAPlainConnectionAtEveryPhase) {
    test::MakeGeneratedShippers(file_, 300000, Wal());
    test::OtherProgram viewer(file_);
    // What a plain connection holds: idle after a read, and inside a read.
    std::set<std::string> idle;
    std::set<std::string> reading;
    {
        test::OtherProgram plain(file_);
        const Lines pid = plain.Ask("pid");
        const pid_t plainPid = std::atoi(pid[0].c_str());
        plain.Execute("SELECT count(*) FROM Shippers");
        idle = LockSet(viewer.LocksOf(plainPid));
        plain.Execute("BEGIN; SELECT * FROM Shippers LIMIT 1");
        reading = LockSet(viewer.LocksOf(plainPid));
        plain.Execute("COMMIT");
    }
    ASSERT_NE(reading, idle);
    const pid_t ours = ::getpid();
    auto expect = [&](const std::set<std::string>& wanted, const char* phase) {
        const std::set<std::string> held = LockSet(viewer.LocksOf(ours));
        EXPECT_EQ(held, wanted) << phase << ": held " << Show(held) << ", a plain connection "
                                << Show(wanted);
    };

    // The phases "while rows arrive" need a reader that has not yet read its last row: held
    // readers keep their snapshot but wait (up to BackgroundReader::kLongestHold) before
    // reading on, so a loaded machine cannot let one finish before the look.
    BackgroundReader::Hold();
    TADOTable table;
    Configure(table);
    table.Open();
    ASSERT_TRUE(table.Reading());
    expect(reading, "after open, while rows arrive");
    table.MoveTo(200);
    table.Edit();
    table.SetFieldValue(1, Value("Posted while reading"));
    table.Post();  // in rollback-journal mode through the reader's connection
    expect(reading, "after a post while rows arrive");
    BackgroundReader::Release();
    table.Last();
    ASSERT_FALSE(table.Reading());
    expect(idle, "after all rows");
    table.First();
    table.Edit();
    table.SetFieldValue(1, Value("Posted"));
    table.Post();
    expect(idle, "after a post");
    viewer.Execute("UPDATE Shippers SET CompanyName = 'Outside' WHERE ShipperID = 1");
    viewer.CloseConnection();
    table.Edit();
    table.SetFieldValue(1, Value("Refused"));
    EXPECT_THROW(table.Post(), EUpdateConflict);
    table.Cancel();
    expect(idle, "after a conflict's re-read");
    table.Close();
    expect({}, "after close");
    BackgroundReader::Hold();
    table.Open();
    expect(reading, "after reopen, while rows arrive");
    TADOTable second;
    Configure(second);
    second.Open();
    expect(reading, "with a second table open");
    BackgroundReader::Release();
    table.Last();
    second.Last();
    expect(idle, "both tables with all their rows");
    EXPECT_EQ(table.FieldValue(1), Value("Carrier 300000"));
}

// What other programs do to the file before we post a row we read before. In each step "ROW"
// stands for the row changed, "NEXT" for its neighbour on the same page.
struct OutsideCase {
    const char* name;
    // Each step: which other program (0, 1, 2) runs what; "close" closes its connection.
    std::vector<std::pair<int, std::string>> steps;
};

const char* const kChangeRows =
    "UPDATE Shippers SET CompanyName = 'Outside ROW' WHERE ShipperID = ROW;"
    "UPDATE Shippers SET Phone = 'Outside NEXT' WHERE ShipperID = NEXT";

const std::vector<OutsideCase>& OutsideCases() {
    static const std::vector<OutsideCase> cases = {
        {"changes and closes", {{0, kChangeRows}, {0, "close"}}},
        {"a second copy changes and exits, a third starts",
         {{0, "SELECT count(*) FROM Shippers"},
          {1, "SELECT count(*) FROM Shippers"},
          {0, kChangeRows},
          {0, "close"},
          {2, "SELECT count(*) FROM Shippers"},
          {1, "close"},
          {2, "close"}}},
        {"VACUUM", {{0, kChangeRows}, {0, "VACUUM"}, {0, "close"}}},
        {"TRUNCATE checkpoint",
         {{0, kChangeRows}, {0, "PRAGMA wal_checkpoint(TRUNCATE)"}, {0, "close"}}},
        {"journal-mode change",
         {{0, "PRAGMA journal_mode = DELETE"}, {0, kChangeRows}, {0, "close"}}},
        {"only reads once, then another writes",
         {{0, "SELECT count(*) FROM Shippers"}, {0, "close"}, {1, kChangeRows}, {1, "close"}}},
    };
    return cases;
}

std::string WithRows(std::string sql, int row) {
    for (const auto& [name, id] : {std::pair{"ROW", row}, std::pair{"NEXT", row + 1}}) {
        for (std::size_t at = sql.find(name); at != std::string::npos; at = sql.find(name)) {
            sql.replace(at, std::string(name).size(), std::to_string(id));
        }
    }
    return sql;
}

// Through the data set: another program's case, then our post of the row it changed (a
// conflict, our value kept) and of its neighbour (stored, the other's change kept); twice in a
// row, so that what the first round left in our process meets the second.
TEST_P(SharedFileTest, AnotherProgramsChangeIsNeverOverwritten) {
    for (const OutsideCase& outside : OutsideCases()) {
        SCOPED_TRACE(outside.name);
        fs::remove(file_);
        fs::remove(file_.string() + "-wal");
        fs::remove(file_.string() + "-shm");
        test::MakeGeneratedShippers(file_, 1000,
                                    Wal());  // more rows than the first batch: a reader runs
        TADOTable table;
        Configure(table);
        table.Open();
        table.Last();
        for (const int row : {1, 3}) {
            {
                std::vector<std::unique_ptr<test::OtherProgram>> others;
                for (int i = 0; i < 3; ++i) {
                    others.push_back(std::make_unique<test::OtherProgram>(file_));
                }
                for (const auto& [who, step] : outside.steps) {
                    test::OtherProgram& other = *others[static_cast<std::size_t>(who)];
                    const std::string sql = WithRows(step, row);
                    if (sql == "close") {
                        other.CloseConnection();
                    } else if (sql.rfind("PRAGMA journal_mode", 0) == 0) {
                        // Refused while we hold the file in WAL mode; either way nothing is lost.
                        (void)other.TryExecute(sql);
                    } else {
                        other.Execute(sql);
                    }
                }
            }
            table.MoveTo(row - 1);
            table.Edit();
            table.SetFieldValue(1, Value("Ours " + std::to_string(row)));
            EXPECT_THROW(table.Post(), EUpdateConflict) << "row " << row;
            EXPECT_EQ(table.FieldValue(1), Value("Ours " + std::to_string(row)));
            table.Cancel();
            table.MoveTo(row);
            table.Edit();
            table.SetFieldValue(1, Value("Ours " + std::to_string(row + 1)));
            EXPECT_NO_THROW(table.Post()) << "row " << row + 1;
        }
        table.Close();
        EXPECT_EQ(StoredRow(1), "1|Outside 1|(11) 1");
        EXPECT_EQ(StoredRow(2), "2|Ours 2|Outside 2");
        EXPECT_EQ(StoredRow(3), "3|Outside 3|(11) 3");
        EXPECT_EQ(StoredRow(4), "4|Ours 4|Outside 4");
        EXPECT_EQ(Integrity(), "ok");
    }
}

// An outside loop of inserts, updates and deletes while we post: every post we were told was
// stored is in the file, every change of the loop is, and the file stays sound.
TEST_P(SharedFileTest, AnOutsideWriterLoopAndOurPostsBothKeepEveryChange) {
    constexpr int kRows = 2000;
    test::MakeGeneratedShippers(file_, kRows, Wal());
    TADOTable table;
    Configure(table);
    table.Open();
    table.Last();
    std::atomic<bool> writing{true};
    long outsideCommits = 0;
    long outsideLost = 0;
    std::thread writer([&] {
        // One outside program after another, each closing the file when it ends.
        for (unsigned run = 1; run <= 5; ++run) {
            const test::OutsideWriterResult outside =
                test::RunOutsideWriter(file_, 300, run, kRows);
            outsideCommits += outside.commits;
            outsideLost += outside.lost;
        }
        writing = false;
    });
    std::mt19937 random(11);
    std::map<int, std::string> posted;  // ShipperID: the CompanyName we stored last
    int posts = 0;
    int refused = 0;
    while (writing || posts < 20) {
        // Rows the loop never deletes (ShipperID not a multiple of 7) and whose CompanyName
        // it never writes, so each of our posts must be stored.
        int row = static_cast<int>(random() % kRows);
        if ((row + 1) % 7 == 0) {
            ++row;
        }
        table.MoveTo(row);
        const int id = static_cast<int>(table.FieldValue(0).Integer());
        const std::string name = "Ours " + std::to_string(posts);
        table.Edit();
        table.SetFieldValue(1, Value(name));
        try {
            table.Post();
            posted[id] = name;
            ++posts;
        } catch (const EDatabaseError& error) {
            ++refused;
            ADD_FAILURE() << "post of row " << id << " refused: " << error.Message();
            table.Cancel();
        }
        // A person posts now and then: the outside writer gets its turns between our posts.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    writer.join();
    EXPECT_GT(outsideCommits, 0);
    EXPECT_EQ(outsideLost, 0);
    EXPECT_EQ(refused, 0);
    test::OtherProgram reader(file_);
    int missing = 0;
    for (const auto& [id, name] : posted) {
        const Lines lines = reader.Ask("query SELECT CompanyName FROM Shippers WHERE ShipperID = " +
                                       std::to_string(id));
        missing += lines.size() == 2 && lines[0] == "row " + name ? 0 : 1;
    }
    EXPECT_EQ(missing, 0) << "of " << posted.size() << " rows posted";
    EXPECT_EQ(Integrity(), "ok");
}

// Another program writes and closes right after a large table opened: the rows read are all
// of the snapshot taken at open, and the reading ends without an error.
TEST_P(SharedFileTest, AnOutsideWriteDuringTheBackgroundReadIsNotSeen) {
    constexpr int kRows = 1000000;
    test::MakeGeneratedShippers(file_, kRows, Wal());
    TADOTable table;
    Configure(table);
    table.Open();
    ASSERT_TRUE(table.Reading());
    std::thread outside([&] {
        // In rollback-journal mode this waits for the reader's snapshot to end.
        test::OtherProgram other(file_);
        other.Execute(
            "UPDATE Shippers SET CompanyName = 'Outside' WHERE ShipperID = 600000;"
            "DELETE FROM Shippers WHERE ShipperID = 900000;"
            "INSERT INTO Shippers (CompanyName) VALUES ('New')");
        other.CloseConnection();
    });
    if (Wal()) {
        outside.join();
    }
    table.Last();
    if (!Wal()) {
        outside.join();
    }
    EXPECT_EQ(table.RecordCount(), kRows);
    EXPECT_EQ(table.FieldValue(1), Value("Carrier " + std::to_string(kRows)));
    table.MoveTo(599999);
    EXPECT_EQ(table.FieldValue(1), Value("Carrier 600000"));
    table.MoveTo(899999);
    EXPECT_EQ(table.FieldValue(0).Integer(), 900000);
    EXPECT_EQ(StoredRow(600000), "600000|Outside|(11) 600000");
}

// A post while another program holds a snapshot cannot empty the WAL log; the log is emptied
// at our next step once the snapshot is let go, not only at our next write. A file moved over
// the path afterwards opens with its own rows, and our table says its file was replaced.
TEST(SharedFileLogTest, ALogLeftByAPostIsEmptiedAtTheNextStepAndNeverReachesAMovedFile) {
    test::TempFolder temp;
    const fs::path file = temp / "shared.db";
    test::MakeGeneratedShippers(file, 1000, true);
    const fs::path other = temp / "other.db";
    test::MakeGeneratedShippers(other, 10, true);
    test::OtherProgram holder(file);
    holder.Execute("BEGIN; SELECT count(*) FROM Shippers");  // a snapshot, held
    TADOTable table;
    table.SetConnectionString(test::ConnectionFor(file));
    table.SetTableName("Shippers");
    table.Open();
    table.Last();
    table.Edit();
    table.SetFieldValue(1, Value("Posted under a snapshot"));
    table.Post();
    EXPECT_GT(fs::file_size(file.string() + "-wal"), 0u) << "the snapshot keeps the log";
    holder.Execute("COMMIT");
    holder.CloseConnection();
    table.Edit();
    table.SetFieldValue(1, Value("Refused"));
    holder.Execute("UPDATE Shippers SET CompanyName = 'Outside' WHERE ShipperID = 1000");
    holder.CloseConnection();
    EXPECT_THROW(table.Post(), EUpdateConflict);  // its re-read empties the log
    table.Cancel();
    EXPECT_EQ(fs::file_size(file.string() + "-wal"), 0u);
    fs::rename(other, file);
    {
        test::OtherProgram reader(file);
        EXPECT_EQ(reader.Ask("query SELECT count(*) FROM Shippers")[0], "row 10");
    }
    table.Edit();
    table.SetFieldValue(1, Value("After the move"));
    EXPECT_THROW(table.Post(), EDatabaseError);
}

// Waits until the file at `path` is empty (or gone), up to `bound`; whether it became so.
bool BecomesEmpty(const fs::path& path, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec || size == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a poll, not the wait
    }
}

// A post while another program holds a snapshot leaves the WAL log; once the snapshot is let
// go the log is emptied with no further call of ours. With another file moved over the path
// meanwhile, our frames go into our own old file (kept here by a second name), and the file at
// the path opens with its own rows.
TEST(SharedFileLogTest, ALogLeftByAPostIsEmptiedWithNoFurtherCallOfOurs) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "another file moved over the path" : "the same file at the path");
        test::TempFolder temp;
        const fs::path file = temp / "shared.db";
        test::MakeGeneratedShippers(file, 1000, true);
        const fs::path other = temp / "other.db";
        test::MakeGeneratedShippers(other, 10, true);
        const fs::path kept = temp / "kept.db";
        fs::create_hard_link(file, kept);  // a name, opened by no one until the end
        test::OtherProgram holder(file);
        holder.Execute("BEGIN; SELECT count(*) FROM Shippers");  // a snapshot, held
        TADOTable table;
        table.SetConnectionString(test::ConnectionFor(file));
        table.SetTableName("Shippers");
        table.Open();
        table.Last();
        table.Edit();
        table.SetFieldValue(1, Value("Posted under a snapshot"));
        table.Post();
        ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u) << "the snapshot keeps the log";
        if (moved) {
            fs::rename(other, file);
        }
        holder.Execute("COMMIT");
        holder.CloseConnection();
        EXPECT_TRUE(BecomesEmpty(file.string() + "-wal", std::chrono::seconds(10)));
        {
            test::OtherProgram reader(file);
            EXPECT_EQ(reader.Ask("query SELECT count(*) FROM Shippers")[0],
                      moved ? "row 10" : "row 1000");
            EXPECT_EQ(reader.Ask("query PRAGMA integrity_check")[0], "row ok");
        }
        if (moved) {
            table.Close();  // the old file's log is ours alone now: nothing at the path
            test::OtherProgram old(kept);
            EXPECT_EQ(old.Ask("query SELECT CompanyName FROM Shippers WHERE ShipperID = 1000")[0],
                      "row Posted under a snapshot");
        }
    }
}

// Another program switches the data source, a symbolic link, between a database file and a named
// pipe while we open it read-only again and again: each open either opens the file or refuses
// the pipe; none waits in the engine's open for a writer of the pipe.
TEST(SharedFileLinkTest, ALinkSwitchedToAPipeNeverHangsAnOpen) {
    test::TempFolder temp;
    const fs::path real = temp / "real.db";
    const fs::path pipe = temp / "pipe";
    const fs::path link = temp / "data.db";
    test::MakeDatabase(real, test::kShippersSql);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(real, link);
    std::atomic<bool> flipping{true};
    std::thread flipper([&] {
        const std::string command = std::string(test::OtherProgramPath()) + " '" + link.string() +
                                    "' flip '" + real.string() + "' '" + pipe.string() +
                                    "' 1500 >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        flipping = false;
    });
    // Should an open wait on the pipe, a writer of it that comes and goes ends the wait (with a
    // failure of that open) so that the case ends and counts it.
    std::atomic<bool> opening{true};
    std::atomic<int> released{0};
    std::thread watchdog([&] {
        while (opening) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!flipping && opening) {
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ++released;  // someone was waiting to read the pipe
                    ::close(fd);
                }
            }
        }
    });
    int opened = 0;
    int refused = 0;
    for (int i = 0; i < 300 && (flipping || i < 20); ++i) {
        try {
            const auto table = ProviderRegistry::Instance()
                                   .Find("Microsoft.Jet.OLEDB.4.0")
                                   .OpenTable(ConnectionString::Parse(test::ConnectionFor(link)),
                                              {"Shippers", true});
            EXPECT_EQ(table->Columns().size(), 3u);
            ++opened;
        } catch (const EProviderError& error) {
            ++refused;
            EXPECT_NE(error.Message().find("named pipe"), std::string::npos) << error.Message();
        }
    }
    opening = false;
    flipper.join();
    watchdog.join();
    EXPECT_EQ(released, 0) << "opens that waited on the pipe";
    EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace qv

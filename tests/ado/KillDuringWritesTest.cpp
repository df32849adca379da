// A writer killed at any moment leaves the file sound: every post is all or nothing, and the next
// connection finds an intact database with each row either as it was or as a whole post left it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "TestDatabase.h"
#include "platform/ado/TADOTable.h"

namespace qv {
namespace {

constexpr int kRows = 8;

// Posts forever: each post sets both text fields of one row to the same counter.
[[noreturn]] void WriteUntilKilled(const std::string& connection) {
    try {
        TADOTable table;
        table.SetConnectionString(connection);
        table.SetTableName("Shippers");
        table.SetCursorType(TCursorType::ctStatic);
        table.UseDatabaseSettings(test::WithBusyTimeout(2000));
        table.Open();
        for (long n = 1; n < 10'000'000; ++n) {
            table.MoveTo(static_cast<int>(n % kRows));
            table.Edit();
            table.Field(1).SetAsString("c" + std::to_string(n));
            table.Field(2).SetAsString("p" + std::to_string(n));
            table.Post();
        }
    } catch (...) {
        _exit(2);
    }
    _exit(0);
}

TEST(KillDuringWritesTest, EveryPostIsAllOrNothing) {
    test::TempFolder temp;
    const auto file = temp / "shippers.db";
    std::string sql =
        "CREATE TABLE \"Shippers\" (\"ShipperID\" INTEGER PRIMARY KEY, "
        "\"CompanyName\" VARCHAR(40) NOT NULL, \"Phone\" VARCHAR(24));";
    for (int i = 0; i < kRows; ++i) {
        sql += "INSERT INTO \"Shippers\" (\"CompanyName\", \"Phone\") VALUES ('c0', 'p0');";
    }
    test::MakeDatabase(file, sql);

    // At least kMinRounds kills, and more (up to kMaxRounds) until one has landed inside a post:
    // on a slow or busy machine the writer may still be opening the file when the first come.
    constexpr int kMinRounds = 12;
    constexpr int kMaxRounds = 200;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delayMs(2, 40);
    long lastSeen = 0;
    int rounds = 0;
    int killedMidPost = 0;  // rounds that left a journal behind: a post cut short
    while (rounds < kMinRounds || (killedMidPost == 0 && rounds < kMaxRounds)) {
        ++rounds;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteUntilKilled(test::ConnectionFor(file));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        const auto journal = file.string() + "-journal";
        if (std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0) {
            ++killedMidPost;
        }
        // The next writer's connection rolls back what the killed one left half done.
        test::Execute(file, "BEGIN IMMEDIATE; COMMIT;");
        const auto check = test::Query(file, "PRAGMA integrity_check");
        ASSERT_EQ(check.size(), 1u);
        ASSERT_EQ(check[0][0], Value("ok"));
        const auto rows = test::Query(file, "SELECT CompanyName, Phone FROM Shippers");
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
        for (const auto& row : rows) {
            ASSERT_TRUE(row[0].IsText() && row[1].IsText());
            // Both fields come from the same post: the counters after "c" and "p" agree.
            EXPECT_EQ(row[0].Text().substr(1), row[1].Text().substr(1));
            lastSeen = std::max(lastSeen, std::stol(row[0].Text().substr(1)));
        }
    }
    // The writers got far enough for the kills to land among posts, not only before the first,
    // and at least one kill cut a post short, which is what the rounds are for.
    EXPECT_GT(lastSeen, 0);
    EXPECT_GT(killedMidPost, 0) << "no kill of " << rounds << " landed inside a post";
    std::printf("rounds killed in the middle of a post: %d of %d\n", killedMidPost, rounds);
}

}  // namespace
}  // namespace qv

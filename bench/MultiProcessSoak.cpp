// Several processes on one database file for a fixed time, in WAL and rollback-journal mode:
// copies of ours (each a data set over the table, posting, reopening now and then) and outside
// writers (a plain engine connection committing short transactions, one of them in a tight
// loop), all changing the same few rows in random order. Then it checks that no acknowledged
// change was lost and the file is sound, and prints:
//   multiprocess_lost_updates        acknowledged changes no longer in the row's history (0)
//   multiprocess_integrity_failures  files not "ok" and damage reported to any process (0)
//   multiprocess_post_p99_ms         99th percentile of our posts' time, refused ones included
//   multiprocess_posts               posts of ours (stored, conflicts and refusals)
//   multiprocess_busy_refusals       posts of ours refused after the whole busy timeout
//
// Every write records "ID<TAB>BEFORE<TAB>AFTER" (each AFTER unique): the rows' final values,
// followed back through these records, must reach the first value through every record.
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/StandardProviders.h"
#include "platform/ado/TADOTable.h"
#include "platform/core/Exceptions.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 2000;   // more than the first batch: every open reads in the background
constexpr int kHotRows = 30;  // the rows every process changes
constexpr int kSeconds = 6;   // per journal mode
constexpr int kOurs = 3;      // copies of ours
constexpr int kOutside = 2;   // outside writers

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::cerr << what << ": " << sqlite3_errmsg(db) << "\n";
        std::exit(1);
    }
}

void MakeFile(const fs::path& file, bool wal) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.c_str(), &db), db, "create");
    const std::string sql = std::string(wal ? "PRAGMA journal_mode = WAL;" : "") +
                            "CREATE TABLE Shippers (ShipperID INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "CompanyName VARCHAR(40) NOT NULL, Phone VARCHAR(24));"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                            "i < " +
                            std::to_string(kRows) +
                            ") INSERT INTO Shippers (CompanyName) SELECT 'Carrier ' || i FROM n;";
    Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "create");
    sqlite3_close(db);
}

// A copy of ours: posts CompanyName of random hot rows through a data set until the time is up,
// reopening the table every 40 posts (as a person closes and starts the program again).
int Ours(const fs::path& file, const fs::path& log, int seconds, unsigned seed) {
    qv::RegisterStandardProviders();
    std::ofstream out(log);
    std::mt19937 random(seed);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    long n = 0;
    while (Clock::now() < end) {
        qv::TADOTable table;
        table.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string());
        table.SetTableName("Shippers");
        try {
            table.Open();
        } catch (const qv::EDatabaseError& error) {
            out << "error\t" << error.Message() << "\n";
            continue;
        }
        for (int i = 0; i < 40 && Clock::now() < end; ++i) {
            table.MoveTo(static_cast<int>(random() % kHotRows));
            const std::int64_t id = table.FieldValue(0).Integer();
            const std::string before = table.FieldValue(1).Text();
            const std::string after = "o" + std::to_string(seed) + "-" + std::to_string(n++);
            table.Edit();
            table.SetFieldValue(1, qv::Value(after));
            const auto start = Clock::now();
            std::string outcome = "stored";
            try {
                table.Post();
            } catch (const qv::EUpdateConflict&) {
                outcome = "conflict";
            } catch (const qv::EDatabaseError& error) {
                const std::string message = error.Message();
                outcome = message.find("locked") != std::string::npos ? "busy" : "error";
                if (outcome == "error") {
                    out << "error\t" << message << "\n";
                }
            }
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            out << "post\t" << outcome << "\t" << ms << "\n";
            if (outcome == "stored") {
                out << "write\t" << id << "\t" << before << "\t" << after << "\n";
            } else {
                table.Cancel();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 8));
        }
        table.Last();  // the rows still arriving, to their end
    }
    return 0;
}

// An outside writer: a plain connection that reads the row and changes it in one short
// transaction, closing and opening the file again every 50 of them; `pause` between them.
int Outside(const fs::path& file, const fs::path& log, int seconds, unsigned seed, int pauseMs) {
    std::ofstream out(log);
    std::mt19937 random(seed);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    long n = 0;
    while (Clock::now() < end) {
        sqlite3* db = nullptr;
        Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
        sqlite3_busy_timeout(db, 5000);
        for (int i = 0; i < 50 && Clock::now() < end; ++i) {
            const int id = 1 + static_cast<int>(random() % kHotRows);
            const std::string after = "x" + std::to_string(seed) + "-" + std::to_string(n++);
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
                continue;  // busy past the timeout: try another
            }
            sqlite3_stmt* read = nullptr;
            sqlite3_prepare_v2(db, "SELECT CompanyName FROM Shippers WHERE ShipperID = ?", -1,
                               &read, nullptr);
            sqlite3_bind_int(read, 1, id);
            int rc = sqlite3_step(read);
            if (rc != SQLITE_ROW) {
                out << "error\t" << sqlite3_errmsg(db) << "\n";
                sqlite3_finalize(read);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                continue;
            }
            const std::string before = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
            sqlite3_finalize(read);
            sqlite3_stmt* write = nullptr;
            sqlite3_prepare_v2(db, "UPDATE Shippers SET CompanyName = ? WHERE ShipperID = ?", -1,
                               &write, nullptr);
            sqlite3_bind_text(write, 1, after.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(write, 2, id);
            rc = sqlite3_step(write);
            sqlite3_finalize(write);
            if (rc != SQLITE_DONE ||
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                if ((sqlite3_extended_errcode(db) & 0xff) != SQLITE_BUSY) {
                    out << "error\t" << sqlite3_errmsg(db) << "\n";
                }
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                continue;
            }
            out << "write\t" << id << "\t" << before << "\t" << after << "\n";
            if (pauseMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % pauseMs));
            }
        }
        sqlite3_close(db);
    }
    return 0;
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        std::cerr << "cannot start a worker\n";
        std::exit(1);
    }
    return pid;
}

struct Figures {
    long lost = 0;
    long integrity = 0;
    long busy = 0;
    std::vector<double> posts;
};

void Soak(bool wal, const std::string& self, Figures& figures) {
    const fs::path folder = fs::temp_directory_path() / ("qv-soak-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "shared.db";
    MakeFile(file, wal);
    const std::size_t postsBefore = figures.posts.size();
    std::vector<pid_t> workers;
    std::vector<fs::path> logs;
    for (int i = 0; i < kOurs + kOutside; ++i) {
        logs.push_back(folder / ("log" + std::to_string(i)));
        const bool ours = i < kOurs;
        std::vector<std::string> args = {self,
                                         ours ? "--ours" : "--outside",
                                         file.string(),
                                         logs.back().string(),
                                         std::to_string(kSeconds),
                                         std::to_string(i + 1)};
        if (!ours) {
            args.push_back(i == kOurs ? "0" : "20");  // the first in a tight loop
        }
        workers.push_back(Spawn(args));
    }
    for (const pid_t pid : workers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++figures.integrity;
            std::cerr << "a worker failed\n";
        }
    }
    // Every row's history, from its last value back to its first.
    std::map<std::string, std::string> previous;  // AFTER: BEFORE
    std::map<int, long> writes;                   // by row
    for (const fs::path& log : logs) {
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> parts;
            std::size_t start = 0;
            for (std::size_t tab = line.find('\t');; tab = line.find('\t', start)) {
                parts.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos) {
                    break;
                }
                start = tab + 1;
            }
            if (parts[0] == "write" && parts.size() == 4) {
                previous[parts[3]] = parts[2];
                ++writes[std::stoi(parts[1])];
            } else if (parts[0] == "post" && parts.size() == 3) {
                figures.posts.push_back(std::stod(parts[2]));
                figures.busy += parts[1] == "busy" ? 1 : 0;
            } else if (parts[0] == "error") {
                // A refusal as locked is counted with the posts'; any other failure as damage.
                const bool locked = line.find("locked") != std::string::npos;
                figures.busy += locked ? 1 : 0;
                figures.integrity += locked ? 0 : 1;
                if (!locked) {
                    std::cerr << "reported: " << line << "\n";
                }
            }
        }
    }
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "check");
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    if (sqlite3_step(check) != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) != "ok") {
        ++figures.integrity;
        std::cerr << "integrity_check: " << sqlite3_errmsg(db) << "\n";
    }
    sqlite3_finalize(check);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT ShipperID, CompanyName FROM Shippers WHERE ShipperID <= ?", -1,
                       &rows, nullptr);
    sqlite3_bind_int(rows, 1, kHotRows);
    long chained = 0;
    long total = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const int id = sqlite3_column_int(rows, 0);
        std::string value = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
        const std::string first = "Carrier " + std::to_string(id);
        long steps = 0;
        while (value != first) {
            const auto found = previous.find(value);
            if (found == previous.end()) {
                ++figures.integrity;  // a value nobody wrote
                break;
            }
            value = found->second;
            ++steps;
        }
        chained += steps;
        total += writes[id];
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    figures.lost += total - chained;
    std::vector<double> posts(figures.posts.begin() + static_cast<std::ptrdiff_t>(postsBefore),
                              figures.posts.end());
    std::sort(posts.begin(), posts.end());
    std::cerr << (wal ? "WAL" : "rollback journal") << ": " << total << " changes stored, "
              << total - chained << " lost; " << posts.size() << " posts of ours, p50 "
              << (posts.empty() ? 0 : posts[posts.size() / 2]) << " ms, p99 "
              << (posts.empty() ? 0 : posts[posts.size() * 99 / 100]) << " ms, max "
              << (posts.empty() ? 0 : posts.back()) << " ms\n";
    fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && std::string(argv[1]) == "--ours") {
        return Ours(argv[2], argv[3], std::atoi(argv[4]),
                    static_cast<unsigned>(std::atoi(argv[5])));
    }
    if (argc >= 7 && std::string(argv[1]) == "--outside") {
        return Outside(argv[2], argv[3], std::atoi(argv[4]),
                       static_cast<unsigned>(std::atoi(argv[5])), std::atoi(argv[6]));
    }
    std::cerr << "multiprocess soak: " << kOurs << " copies of ours and " << kOutside
              << " outside writers on " << kHotRows << " rows, " << kSeconds << " s per mode\n";
    Figures figures;
    for (const bool wal : {true, false}) {
        Soak(wal, argv[0], figures);
    }
    std::sort(figures.posts.begin(), figures.posts.end());
    const double p99 =
        figures.posts.empty()
            ? 0
            : figures.posts[std::min(figures.posts.size() - 1, figures.posts.size() * 99 / 100)];
    std::printf("multiprocess_lost_updates: %ld\n", figures.lost);
    std::printf("multiprocess_integrity_failures: %ld\n", figures.integrity);
    std::printf("multiprocess_post_p99_ms: %.1f\n", p99);
    std::printf("multiprocess_posts: %zu\n", figures.posts.size());
    std::printf("multiprocess_busy_refusals: %ld\n", figures.busy);
    std::fflush(stdout);
    return 0;
}

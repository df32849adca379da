// Another program on a database file, for the tests: a process of its own with a plain engine
// connection, so that its locks are kept apart from ours by the kernel as another desk's are.
//
//   qv_other_program FILE            reads commands from its standard input, one a line, and
//                                    answers each with lines ending in "ok" or "error ...":
//     exec SQL      runs SQL (opening the connection first if it is closed)
//     query SQL     answers "row v1|v2|..." for each row, NULL as "NULL"
//     pid           answers its process id
//     close         closes the connection (the next exec opens it again)
//     locks PID     answers "lock KIND READ|WRITE START END" for each POSIX lock process PID
//                   holds on FILE (KIND db) or on FILE-shm, -wal, -journal (shm, wal, journal),
//                   as /proc/locks tells; it opens none of these files
//   qv_other_program LINK flip A B MS
//                    points the symbolic link LINK at A and at B in turn for MS milliseconds
//   qv_other_program FILE loop MS SEED [ROWS]
//                    inserts, updates and deletes rows of "Shippers" in short transactions for
//                    MS milliseconds, at most ROWS rows touched (default 2000); prints
//                    "done COMMITS BUSY LOST": the transactions committed, those refused as
//                    busy, and the rows that at the end do not hold what the loop last wrote
//                    to them (its Phone, or gone); the loop writes no CompanyName and deletes
//                    only rows whose ShipperID is a multiple of 7
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string file;
sqlite3* db = nullptr;

bool Connect() {
    if (db != nullptr) {
        return true;
    }
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::cout << "error open " << sqlite3_errmsg(db) << std::endl;
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    return true;
}

void Close() {
    sqlite3_close(db);
    db = nullptr;
}

void Exec(const std::string& sql, bool rows) {
    if (!Connect()) {
        return;
    }
    const char* tail = sql.c_str();
    while (*tail != '\0') {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, -1, &stmt, &tail);
        if (rc != SQLITE_OK) {
            std::cout << "error " << rc << ' ' << sqlite3_errmsg(db) << std::endl;
            return;
        }
        if (stmt == nullptr) {
            continue;
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!rows) {
                continue;
            }
            std::cout << "row ";
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = sqlite3_column_text(stmt, c);
                std::cout << (c == 0 ? "" : "|")
                          << (text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
            }
            std::cout << '\n';
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            std::cout << "error " << rc << ' ' << sqlite3_errmsg(db) << std::endl;
            return;
        }
    }
    std::cout << "ok" << std::endl;
}

// The inode of a file, 0 when it does not exist.
ino_t InodeOf(const std::string& path, dev_t& device) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    device = info.st_dev;
    return info.st_ino;
}

void Locks(const std::string& pid) {
    struct Kind {
        const char* name;
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
    };
    Kind kinds[] = {{"db", file},
                    {"shm", file + "-shm"},
                    {"wal", file + "-wal"},
                    {"journal", file + "-journal"}};
    for (Kind& kind : kinds) {
        kind.inode = InodeOf(kind.path, kind.device);
    }
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 1073741826 1073742335"
        std::istringstream in(line);
        std::string id, type, advisory, mode, owner, where, start, end;
        in >> id >> type;
        if (type == "->") {
            continue;  // a waiter
        }
        in >> advisory >> mode >> owner >> where >> start >> end;
        if (type != "POSIX" || owner != pid) {
            continue;
        }
        const std::size_t colon = where.rfind(':');
        const auto inode = static_cast<ino_t>(std::stoull(where.substr(colon + 1)));
        const std::string majorMinor = where.substr(0, colon);
        const std::size_t middle = majorMinor.find(':');
        const unsigned major = std::stoul(majorMinor.substr(0, middle), nullptr, 16);
        const unsigned minor = std::stoul(majorMinor.substr(middle + 1), nullptr, 16);
        for (const Kind& kind : kinds) {
            if (kind.inode == inode && major == ::major(kind.device) &&
                minor == ::minor(kind.device)) {
                std::cout << "lock " << kind.name << ' ' << mode << ' ' << start << ' ' << end
                          << '\n';
            }
        }
    }
    std::cout << "ok" << std::endl;
}

// What the loop last committed to a row: gone, or there with this Phone ("" for NULL).
struct Expected {
    bool present = true;
    std::string phone;
    bool known = false;  // the row's Phone was never written by the loop: not checked
};

int Loop(int ms, unsigned seed, int rows) {
    if (!Connect()) {
        return 1;
    }
    std::mt19937 random(seed);
    std::vector<Expected> expected(static_cast<std::size_t>(rows) + 1);
    long commits = 0;
    long busy = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        const int id = 1 + static_cast<int>(random() % static_cast<unsigned>(rows));
        Expected& row = expected[static_cast<std::size_t>(id)];
        const std::string value = "Outside " + std::to_string(seed) + "." + std::to_string(commits);
        const unsigned what = random() % 3;
        std::string sql;
        if (what == 0) {
            sql = "INSERT OR IGNORE INTO Shippers (ShipperID, CompanyName) VALUES (" +
                  std::to_string(id) + ", '" + value + "')";
        } else if (what == 1) {
            sql = "UPDATE Shippers SET Phone = '" + value +
                  "' WHERE ShipperID = " + std::to_string(id);
        } else {
            sql = "DELETE FROM Shippers WHERE ShipperID = " + std::to_string(id) +
                  " AND ShipperID % 7 = 0";
        }
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            ++commits;
            if (sqlite3_changes(db) > 0) {
                row.known = true;
                row.present = what != 2;
                row.phone = what == 1 ? value : "";
            }
        } else if ((rc & 0xff) == SQLITE_BUSY) {
            ++busy;
        } else {
            std::cout << "error " << rc << ' ' << sqlite3_errmsg(db) << std::endl;
            return 1;
        }
    }
    // Every row the loop wrote last must hold what it wrote: its Phone, or be gone.
    long lost = 0;
    for (int id = 1; id <= rows; ++id) {
        const Expected& row = expected[static_cast<std::size_t>(id)];
        if (!row.known) {
            continue;
        }
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT coalesce(Phone, '') FROM Shippers WHERE ShipperID = ?", -1,
                           &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, id);
        const int rc = sqlite3_step(stmt);
        const bool present = rc == SQLITE_ROW;
        const std::string phone =
            present ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "";
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            std::cout << "error " << rc << ' ' << sqlite3_errmsg(db) << std::endl;
            return 1;
        }
        lost += (present != row.present || phone != row.phone) ? 1 : 0;
    }
    Close();
    std::cout << "done " << commits << ' ' << busy << ' ' << lost << std::endl;
    return 0;
}

}  // namespace

// Points `link` at `a` and at `b` in turn, each switch one rename (so the link always exists),
// until `ms` milliseconds have passed.
int Flip(const std::string& link, const std::string& a, const std::string& b, int ms) {
    const std::string spare = link + ".next";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (bool first = true; std::chrono::steady_clock::now() < end; first = !first) {
        ::unlink(spare.c_str());
        if (::symlink((first ? a : b).c_str(), spare.c_str()) != 0 ||
            ::rename(spare.c_str(), link.c_str()) != 0) {
            std::perror("flip");
            return 1;
        }
    }
    std::cout << "done" << std::endl;
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: qv_other_program FILE [loop MS SEED [ROWS]]\n";
        return 2;
    }
    file = argv[1];
    if (argc >= 6 && std::string(argv[2]) == "flip") {
        return Flip(file, argv[3], argv[4], std::atoi(argv[5]));
    }
    if (argc >= 5 && std::string(argv[2]) == "loop") {
        return Loop(std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[4])),
                    argc >= 6 ? std::atoi(argv[5]) : 2000);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (command == "exec") {
            Exec(rest, false);
        } else if (command == "query") {
            Exec(rest, true);
        } else if (command == "close") {
            Close();
            std::cout << "ok" << std::endl;
        } else if (command == "locks") {
            Locks(rest);
        } else if (command == "pid") {
            std::cout << ::getpid() << "\nok" << std::endl;
        } else if (command == "quit") {
            break;
        } else {
            std::cout << "error unknown command" << std::endl;
        }
    }
    Close();
    return 0;
}

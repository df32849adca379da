/*
 * Makes the temporary folders, mounts and SQLite files the provider tests work on, and reads them
 * back. The helpers that take a database path and SQL open an engine connection through OpenOwn,
 * use it and close it before they return, so none of their locks outlives the call;
 * OtherConnection instead keeps its connection until it is destroyed. A database that cannot be
 * opened surfaces as std::runtime_error, while ReadOnlyMount records a reason and leaves the
 * caller to ask for it.
 */
#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/StandardProviders.h"
#include "platform/ado/ProviderTable.h"

namespace qv::test {
namespace {

// The tests open files through the process's registry, as the program does.
const bool standardProvidersRegistered = (RegisterStandardProviders(), true);

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-ado-XXXXXX").string();
    // mkdtemp writes the unique suffix over the six X characters in place, so pattern has to be a
    // writable buffer and names the real folder only after success.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The calls below report through an error code, since an exception leaving a destructor would
    // end the test program.
    std::error_code ec;
    // Give back write and search permission a test may have taken away, then remove.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The increment opens a subfolder only after this line has run on it, so a folder that a
        // test locked can be entered by the time the walk descends.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    // The walk yields only what lies below path_, so the folder itself needs a call of its own.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// Failure does not throw: each early return leaves ready_ false and the reason in why_, so a test
// has to look at Ready() first.
ReadOnlyMount::ReadOnlyMount(const std::filesystem::path& source,
                             const std::filesystem::path& target)
    : target_(target) {
    if (::geteuid() != 0) {
        why_ = "mounting a read-only folder needs the superuser";
        return;
    }
    // In a mount namespace of this process's own, when it may have one, so that the mount goes
    // with the process even if a test dies before unmounting.
    if (::unshare(CLONE_NEWNS) == 0) {
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
    // A bind mount needs an existing folder to cover.
    std::filesystem::create_directories(target);
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        why_ = std::string("the bind mount failed: ") + std::strerror(errno);
        return;
    }
    // Set before the remount, so that the destructor also takes down a mount that could not be
    // made read-only.
    mounted_ = true;
    // Linux ignores MS_RDONLY while a bind mount is being made, so it takes this second call. With
    // MS_BIND it changes this mount point alone, and the source stays writable under its own path.
    if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        why_ = std::string("remounting read-only failed: ") + std::strerror(errno);
        return;
    }
    ready_ = true;
}

ReadOnlyMount::~ReadOnlyMount() {
    if (mounted_) {
        // Detached at once even while something still has a file of it open.
        ::umount2(target_.c_str(), MNT_DETACH);
    }
}

namespace {

sqlite3* OpenOwn(const std::filesystem::path& file, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite hands back a handle even when opening fails. The message belongs to that handle,
        // so it is copied before the close.
        const std::string text = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string() + ": " + text);
    }
    return db;
}

// On failure this closes db before it throws, so the caller must not use or close the handle
// again; on success the caller still has to close it.
void Run(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error("SQL failed: " + text + " in: " + sql);
    }
}

}  // namespace

void MakeDatabase(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = OpenOwn(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Run(db, sql);
    sqlite3_close(db);
}

// The recursive query counts up from 1: with rows = 3 it yields 1, 2 and 3, then stops because 3 <
// 3 is false. The first value does not depend on the limit, so rows should be at least 1. WAL mode
// is stored in the file, so later connections find it too.
void MakeGeneratedShippers(const std::filesystem::path& file, int rows, bool wal) {
    MakeDatabase(file, std::string(wal ? "PRAGMA journal_mode = WAL;" : "") + R"sql(
        CREATE TABLE "Shippers" (
            "ShipperID"   INTEGER PRIMARY KEY AUTOINCREMENT,
            "CompanyName" VARCHAR(40) NOT NULL,
            "Phone"       VARCHAR(24)
        );
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < )sql" +
                           std::to_string(rows) + R"sql()
        INSERT INTO "Shippers" ("CompanyName", "Phone")
            SELECT 'Carrier ' || i, '(11) ' || i FROM n;
    )sql");
}

// Opened without the create flag, so a wrong path throws instead of leaving a new empty database.
void Execute(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = OpenOwn(file, SQLITE_OPEN_READWRITE);
    Run(db, sql);
    sqlite3_close(db);
}

std::vector<std::vector<Value>> Query(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = OpenOwn(file, SQLITE_OPEN_READONLY);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        const std::string text = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("cannot prepare: " + text);
    }
    std::vector<std::vector<Value>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<Value> row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // The switch goes by the type stored in this cell, not by the declared column type, so
            // one column can give different kinds of Value in different rows.
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                    row.emplace_back(
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                    break;
                case SQLITE_BLOB: {
                    const auto* data =
                        static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, c));
                    row.emplace_back(Blob(data, data + sqlite3_column_bytes(stmt, c)));
                    break;
                }
                default:
                    // NULL is the one type left, and becomes a default-constructed Value.
                    row.emplace_back();
            }
        }
        rows.push_back(std::move(row));
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::vector<std::vector<Value>> FetchRows(ProviderTable& table) {
    RowStore store(table.Columns().size());
    table.FetchAll(store);
    std::vector<std::vector<Value>> rows;
    for (std::size_t i = 0; i < store.size(); ++i) {
        rows.push_back(store.Row(i));
    }
    return rows;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

OtherConnection::OtherConnection(const std::filesystem::path& file)
    : db_(OpenOwn(file, SQLITE_OPEN_READWRITE)) {}

OtherConnection::~OtherConnection() {
    // Closing rolls back a transaction the test left open, which releases its locks.
    sqlite3_close_v2(db_);
}

// Unlike Run, this leaves the connection open after a failure, so a test can expect an error and
// carry on with the same connection.
void OtherConnection::Execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("SQL failed: " + text + " in: " + sql);
    }
}

std::string ConnectionFor(const std::filesystem::path& file) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() +
           ";Persist Security Info=False";
}

DatabaseSettings WithBusyTimeout(int busyTimeoutMs) {
    DatabaseSettings settings;
    settings.busyTimeoutMs = busyTimeoutMs;
    return settings;
}

}  // namespace qv::test

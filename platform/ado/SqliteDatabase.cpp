#include "platform/ado/SqliteDatabase.h"

#include <cerrno>
#include <utility>

namespace qv {

SqliteDatabase::~SqliteDatabase() {
    Close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), busyTimeoutMs_(other.busyTimeoutMs_) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
        busyTimeoutMs_ = other.busyTimeoutMs_;
    }
    return *this;
}

int SqliteDatabase::Open(const std::string& file, Mode mode, int busyTimeoutMs) {
    Close();
    const int flags = (mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return rc;
    }
    // The links between tables declared in the file are kept: the engine checks them only when
    // asked, per connection, and only outside a transaction (so before any statement).
    const int keys = sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    if (keys != SQLITE_OK) {
        sqlite3_close_v2(db);
        return keys;
    }
    db_ = db;
    busyTimeoutMs_ = busyTimeoutMs;
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    return SQLITE_OK;
}

void SqliteDatabase::Close() noexcept {
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool SqliteDatabase::IsReadOnly() const noexcept {
    return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1;
}

bool SqliteDatabase::FileHasMoved() const noexcept {
    if (db_ == nullptr) {
        return false;
    }
    int moved = 0;
    // A file system that cannot tell leaves `moved` at 0: nothing is refused on a guess.
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) {
        return false;
    }
    return moved != 0;
}

void SqliteDatabase::EmptyLog() noexcept {
    if (db_ == nullptr) {
        return;
    }
    // Without a busy handler a TRUNCATE checkpoint that meets a reader or a writer does what it
    // can without blocking (as a PASSIVE one) instead of waiting.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

int SqliteDatabase::SystemError() const noexcept {
    if (db_ == nullptr) {
        return 0;
    }
    sqlite3_vfs* vfs = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK &&
        vfs != nullptr && vfs->xGetLastError != nullptr) {
        const int error = vfs->xGetLastError(vfs, 0, nullptr);
        if (error != 0) {
            return error;
        }
    }
    return sqlite3_system_errno(db_);
}

void SqliteDatabase::ForgetSystemError() noexcept {
    // The engine's own file system reports the thread's errno as its last error.
    errno = 0;
}

std::string SqliteDatabase::ErrorText(int code) const {
    if (db_ != nullptr) {
        return sqlite3_errmsg(db_);
    }
    return sqlite3_errstr(code);
}

}  // namespace qv

#include "platform/ado/SqliteDatabase.h"

#include <utility>

namespace qv {

SqliteDatabase::~SqliteDatabase() {
    Close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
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
    db_ = db;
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

std::string SqliteDatabase::ErrorText(int code) const {
    if (db_ != nullptr) {
        return sqlite3_errmsg(db_);
    }
    return sqlite3_errstr(code);
}

}  // namespace qv

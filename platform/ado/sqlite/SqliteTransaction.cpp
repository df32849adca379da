/*
 * Wraps BEGIN IMMEDIATE and COMMIT, and on destruction rolls back what was begun but not
 * committed.
 */
#include "platform/ado/sqlite/SqliteTransaction.h"

namespace qv {

SqliteTransaction::~SqliteTransaction() {
    // Some errors make the engine roll back by itself; autocommit is then on again and ROLLBACK
    // would fail.
    if (open_ && sqlite3_get_autocommit(db_) == 0) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

int SqliteTransaction::Begin() noexcept {
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    open_ = rc == SQLITE_OK;
    return rc;
}

int SqliteTransaction::Commit() noexcept {
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        open_ = false;
    }
    return rc;
}

}  // namespace qv

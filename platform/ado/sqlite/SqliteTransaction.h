// One write transaction on a connection: taken with the write lock at its start (an immediate
// transaction, so a busy file is waited out before anything is written) and rolled back when the
// scope is left without a successful Commit().
#pragma once

#include <sqlite3.h>

namespace qv {

class SqliteTransaction {
  public:
    explicit SqliteTransaction(sqlite3* db) noexcept : db_(db) {}
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // BEGIN IMMEDIATE; SQLITE_OK or the engine's code (then nothing is open).
    [[nodiscard]] int Begin() noexcept;
    // COMMIT; SQLITE_OK or the engine's code (then the destructor rolls back).
    [[nodiscard]] int Commit() noexcept;

  private:
    sqlite3* db_;
    bool open_ = false;
};

}  // namespace qv

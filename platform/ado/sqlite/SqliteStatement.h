// One prepared SQLite statement, owned: finalized in the destructor.
//
// Step() returns the engine's code and leaves the reaction to the caller, which knows what the
// statement was for and so can say what failed. Text and blob columns are read without copies;
// what they return stays valid until the next Step() or Reset().
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ado/SqlIdentifier.h"
#include "platform/data/Value.h"

namespace qv {

class SqliteStatement {
  public:
    // Prepares `sql` on `db`; raises EProviderError naming the statement when it cannot.
    // persistent: the statement is kept for many runs (a hint to the engine).
    SqliteStatement(sqlite3* db, std::string sql, bool persistent = false);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;

    const std::string& Sql() const noexcept { return sql_; }
    sqlite3_stmt* Handle() const noexcept { return stmt_; }

    // Binds a value to a 1-based parameter.
    void Bind(int index, const Value& value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    [[nodiscard]] int Step() noexcept;
    // Ready to run again; bindings cleared.
    void Reset() noexcept;

    int ColumnCount() const noexcept { return sqlite3_column_count(stmt_); }
    int ColumnType(int column) const noexcept { return sqlite3_column_type(stmt_, column); }
    std::int64_t Integer(int column) const noexcept { return sqlite3_column_int64(stmt_, column); }
    double Real(int column) const noexcept { return sqlite3_column_double(stmt_, column); }
    std::string_view Text(int column) const noexcept;
    std::string_view BlobBytes(int column) const noexcept;
    // The column as a Value of the kind the engine holds it in.
    Value ColumnValue(int column) const;

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
};

}  // namespace qv

// One SQLite connection, owned: opened in the constructor, closed in the destructor.
//
// The connection never creates a file, and a file name is always a name: one that starts with
// "file:" is not read as a URI, even where the library is built to read such names as URIs.
// Statements made on it must not outlive it. Errors are EProviderError built whole at the raise
// site (our message, the engine's code and text, and the statement when there is one).
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace qv {

class SqliteDatabase {
  public:
    // Immutable: for reading a file that nothing can change while it is open (one on a
    // read-only medium). The engine then takes no locks and needs no shared-memory file beside
    // a file in WAL mode, which it could not make there.
    enum class Mode { ReadWrite, ReadOnly, Immutable };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;

    // Opens an existing file; returns SQLITE_OK or the engine's code (nothing stays open then),
    // which the caller turns into a message naming the data source. busyTimeoutMs: how long a
    // locked file is waited for before a statement gives up.
    [[nodiscard]] int Open(const std::string& file, Mode mode, int busyTimeoutMs);
    void Close() noexcept;

    bool IsOpen() const noexcept { return db_ != nullptr; }
    sqlite3* Handle() const noexcept { return db_; }
    // Whether the engine itself opened the file read-only (it may, when it cannot write it).
    bool IsReadOnly() const noexcept;

    // The engine's text for the last failure on this connection (or for `code` when closed).
    std::string ErrorText(int code) const;

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace qv

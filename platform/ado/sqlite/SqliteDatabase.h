// One SQLite connection, owned: opened by Open, closed in the destructor. SqliteSession sets it
// up for our use.
//
// The connection never creates a file, and a file name is always a name: one that starts with
// "file:" is not read as a URI, even where the library is built to read such names as URIs.
// Statements made on it must not outlive it. Errors are EProviderError built whole at the raise
// site (our message, the engine's code and text, and the statement when there is one).
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <memory>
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
    // which the caller turns into a message naming the data source. Nothing reads the file yet.
    [[nodiscard]] int Open(const std::string& file, Mode mode);
    void Close() noexcept;
    // How long a statement that finds the file locked waits before it gives up (see BusyWait);
    // 0: it gives up at once.
    void WaitWhenBusy(int busyTimeoutMs) noexcept;

    // Whether the file at the opened path is no longer the one that was opened: it was moved
    // away, replaced (another file moved over it) or deleted. A write through this connection
    // would then go to the old file (or, in WAL mode, to a log the next opener of the new file
    // applies to it).
    bool FileHasMoved() const noexcept;
    // In WAL mode, copies what the log holds into the file and empties the log, as far as that
    // is possible without waiting for another program (a reader keeps it from emptying). A
    // log left behind is applied by the next program that opens the path, even to another
    // database moved there since; so every write is followed by this. Nothing in rollback
    // journal mode; a failure leaves the log for later (what it holds is committed). Returns
    // whether the log is empty now (always in rollback-journal mode).
    bool EmptyLog() noexcept;

    // The system's error (an errno value) behind the last I/O failure on this connection, 0
    // when none is known. The engine records it for a failing statement but not for a failing
    // COMMIT, where a sync that finds the disk full fails; so the file system is asked for its
    // last error first. ForgetSystemError() before a write makes that answer about the write.
    int SystemError() const noexcept;
    static void ForgetSystemError() noexcept;

    // Reads up to `size` bytes from the start of the database file through the engine's own
    // open file, so that no descriptor of ours is opened or closed on a file the engine holds
    // (closing one would drop the engine's locks); returns the bytes read (fewer at the end of
    // the file), or -1 when it cannot be read. Takes no lock: for the header's fixed facts.
    int ReadFileStart(unsigned char* buffer, int size) const noexcept;

    bool IsOpen() const noexcept { return db_ != nullptr; }
    sqlite3* Handle() const noexcept { return db_; }
    // Whether the engine itself opened the file read-only (it may, when it cannot write it).
    bool IsReadOnly() const noexcept;

    // The engine's text for the last failure on this connection (or for `code` when closed).
    std::string ErrorText(int code) const;

  private:
    // How a statement that finds the file locked waits: it tries again every fraction of a
    // millisecond until the busy timeout has passed since its first try. The engine's own wait
    // sleeps ever longer (up to 100 ms a try), so against another program that commits short
    // transactions in a loop it mostly wakes while the lock is taken again, and waits out the
    // whole timeout; polling finely takes the lock in the first gap between two transactions.
    struct BusyWait {
        int timeoutMs = 0;
        std::chrono::steady_clock::time_point first;
    };
    static int WaitWhileBusy(void* wait, int tries) noexcept;
    void HandleBusy(bool wait) noexcept;

    sqlite3* db_ = nullptr;
    std::unique_ptr<BusyWait> busy_ = std::make_unique<BusyWait>();  // stays put when moved
};

}  // namespace qv

// One SQLite file made ready for our connections: what is at the path looked at before the
// engine sees it, the file pinned, and each connection to it opened and set up the same way, for
// the table, its reader and every later connection.
//
// Each way an open can fail has its own message naming the data source as written and the file
// it mapped to: the file does not exist, is a folder or anything else that is not a regular file
// (a named pipe, a socket, a device: refused before the engine sees it, so that a pipe cannot
// block the open), the path loops or is too long or runs through a file, the file cannot be read
// (permission), is empty or not a database, is a database of another format, is damaged, or is
// locked by another program past the busy timeout.
//
// Once a connection of ours has a file open, nothing here opens or closes a descriptor of that
// file or of its -wal, -shm or -journal: on Linux closing any descriptor of a file drops every
// POSIX lock the process holds on it, the engine's included. So the file is pinned by a
// descriptor that only names it (O_PATH, whose close drops no lock), the engine is given that
// file's own path, and its header is read through the engine's open file; later looks use
// stat() alone.
//
// A connection is opened for reading and writing when the file, its folder and the medium can be
// written and the table was not asked for reading only, else for reading. A file on a read-only
// medium is opened as one that nothing changes (so that a file in WAL mode needs no
// shared-memory file beside it), unless a log beside it still holds changes; a WAL file whose
// shared-memory file cannot be made says so. Every connection is the very file that was checked
// (one replaced meanwhile is refused), never creates a file, keeps the links between tables the
// file declares, has a small page cache, and waits BusyTimeoutMs() for another program's lock.
//
// Threads: a session is used on one thread at a time; a copy may be used on another.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/ado/ReadOnlyReasons.h"
#include "platform/ado/sqlite/SqliteDatabase.h"

namespace qv {

class SqliteSession {
  public:
    // Looks at `file`, which `dataSource` mapped to, and pins it; readOnly: the table is asked
    // for reading only. Raises EProviderError when it is not a file the engine may open.
    SqliteSession(std::string dataSource, const std::filesystem::path& file, int busyTimeoutMs,
                  bool readOnly);

    // The first connection: before anything reads the file, its header is checked (an empty
    // file, one of another format or no database at all is refused). Raises EProviderError.
    [[nodiscard]] SqliteDatabase Open();
    // Another connection to the same file, in the same mode, while one of ours has it open: the
    // file is looked at again by stat() alone. Raises EProviderError (the file gone or replaced
    // meanwhile, or locked).
    [[nodiscard]] SqliteDatabase OpenAnother() const;

    // Why the file cannot be written with its journal beside it (on a read-only medium, the
    // file or its folder not writable); Kind::None when it can.
    const StorageBlock& WriteBlock() const noexcept { return writeBlock_; }

    // Raises EProviderError for an open that failed: "Cannot open the database "D" (file F):
    // <reason>.", with the engine's code and text and the statement when given.
    [[noreturn]] void RaiseOpen(const std::string& reason, int code = 0,
                                const std::string& engineText = {},
                                const std::string& sql = {}) const;
    // The same for a failure the engine reported while the file was opened or first read.
    [[noreturn]] void RaiseOpenEngine(int code, const std::string& engineText,
                                      const std::string& sql = {}) const;
    // Raises EProviderError for a failed read of one row or of the rows of `table`: "Cannot read
    // the row(s) of table "T" from the database "D" (file F): <reason>."
    enum class Rows { kOne, kAll };
    [[noreturn]] void RaiseRead(const std::string& table, Rows rows, int code,
                                const std::string& engineText, const std::string& sql) const;

    const std::string& DataSource() const noexcept { return dataSource_; }  // as written
    const std::string& File() const noexcept { return file_; }  // as the data source mapped
    int BusyTimeoutMs() const noexcept { return busyTimeoutMs_; }

  private:
    // Opens the checked file in the engine and makes sure, before anything reads it, that the
    // engine has that very file; then `beforeFirstRead`, if given, then sets the connection up.
    SqliteDatabase Connect(const std::function<void(const SqliteDatabase&)>& beforeFirstRead) const;

    std::string dataSource_;
    std::string file_;
    int busyTimeoutMs_;
    // The file that was checked: its own path, every symbolic link on the way resolved, and
    // which file it is.
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool readOnlyMedium_ = false;
    bool pendingLog_ = false;  // a log beside the file still holds changes
    StorageBlock writeBlock_;
    SqliteDatabase::Mode mode_ = SqliteDatabase::Mode::ReadOnly;
    // What the engine's "cannot open" (or "read-only") means for this file, when more is known
    // than the engine says; found by the first open.
    std::string cannotOpenReason_;
};

}  // namespace qv

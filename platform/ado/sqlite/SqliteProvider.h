// The file-database provider over SQLite.
//
// Opens the data source of the connection string ("Data Source", mapped to a file by
// DrivePathMapper) for reading and writing, never creating it, and describes the requested
// table. Each way an open can fail has its own message naming the data source as written and
// the file it mapped to: the file does not exist, is a folder or anything else that is not a
// regular file (a named pipe, a socket, a device: refused before the engine sees it, so that a
// pipe cannot block the open), the path loops or is too long or runs through a file, the file
// cannot be read (permission), is empty or not a database, is a database of another format, is
// damaged, is locked by another program past the busy timeout, or has no table of that name.
//
// Once a connection of ours has a file open, nothing here opens or closes a descriptor of that
// file or of its -wal, -shm or -journal: on Linux closing any descriptor of a file drops every
// POSIX lock the process holds on it, the engine's included. So the file is pinned by a
// descriptor that only names it (O_PATH, whose close drops no lock), the engine is given that
// file's own path, and its header is read through the engine's open file; later looks use
// stat() alone.
//
// A table that cannot be changed opens read-only, and ProviderTable::ReadOnlyReason says why:
// it is a view, it has no key, it was asked for reading only, the file is on a read-only medium,
// or the file or its folder cannot be written. A file on a read-only medium is opened as one
// that nothing changes (so that a file in WAL mode needs no shared-memory file beside it), unless
// a log beside it still holds changes; a WAL file whose shared-memory file cannot be made says so.
//
// A locked file is waited for the request's busy timeout (BusyTimeout.h).
#pragma once

#include "platform/ado/Provider.h"

namespace qv {

class SqliteProvider : public Provider {
  public:
    // The busy timeout and a margin: an open waits on another program's lock for at most the
    // busy timeout, and does the rest of its work in a moment on a file system that answers.
    std::optional<OpenBound> BoundOfOpen(const ConnectionString& connection,
                                         const TableRequest& request) const override;

  protected:
    std::unique_ptr<ProviderTable> DoOpenTable(const ConnectionString& connection,
                                               const TableRequest& request) override;
};

}  // namespace qv

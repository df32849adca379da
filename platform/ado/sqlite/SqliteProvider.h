// The file-database provider over SQLite.
//
// Opens the data source of the connection string ("Data Source", mapped to a file by
// DrivePathMapper) through a SqliteSession, which looks at the file, pins it and opens it for
// reading and writing, never creating it (see there for every way that can fail, and for why
// nothing opens or closes a descriptor of a file the engine has open); then finds the requested
// table, by its name in any case, the exact one first, and describes its columns
// (SqliteColumns). A database without a table of that name fails with a message of its own.
//
// A table that cannot be changed opens read-only, and ProviderTable::ReadOnlyReason says why, in
// the words every engine shares (ReadOnlyReasons.h): it is a view, it has no key, it was asked
// for reading only, the file is on a read-only medium, the file or its folder cannot be written,
// or the engine can only read it.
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

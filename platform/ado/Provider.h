// A data provider: opens a table of the data source a connection string names.
//
// OpenTable is the seam: it checks the request and calls the protected DoOpenTable that each
// provider implements. Providers are found by name in the ProviderRegistry.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/ado/BusyTimeout.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/DrivePathMapper.h"
#include "platform/ado/ProviderTable.h"

namespace qv {

// How long an open may take before its data source is deemed not to answer, and what the user is
// told then.
struct OpenBound {
    std::chrono::milliseconds wait{0};
    std::string noAnswer;  // the message, naming the data source
};

// What an open is asked for, with the settings it needs from the program's (DatabaseSettings).
struct TableRequest {
    std::string tableName;
    bool readOnly = false;  // open for reading only, even when the file could be written
    int busyTimeoutMs = kDefaultBusyTimeoutMs;  // how long a lock is waited for
    DriveFolders drives{};                      // where a drive path of a data source leads
};

class Provider {
  public:
    virtual ~Provider();
    Provider() = default;
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // Opens the table with every column described; rows are read by FetchAll. Raises
    // EProviderError with a message naming the data source when it cannot.
    [[nodiscard]] std::unique_ptr<ProviderTable> OpenTable(const ConnectionString& connection,
                                                           const TableRequest& request);

    // The bound of an open of this data source, for a caller that runs the open on a thread it
    // can abandon (see AbandonableCall.h); nullopt (the default) when the provider's own
    // timeouts bound it. Does nothing that could wait: it is asked before the open starts.
    [[nodiscard]] virtual std::optional<OpenBound> BoundOfOpen(const ConnectionString& connection,
                                                               const TableRequest& request) const;

  protected:
    virtual std::unique_ptr<ProviderTable> DoOpenTable(const ConnectionString& connection,
                                                       const TableRequest& request) = 0;
};

}  // namespace qv

// A data provider: opens a table of the data source a connection string names.
//
// OpenTable is the seam: it checks the request and calls the protected DoOpenTable that each
// provider implements. Providers are found by name in the ProviderRegistry.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/ProviderTable.h"

namespace qv {

struct TableRequest {
    std::string tableName;
    bool readOnly = false;  // open for reading only, even when the file could be written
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

  protected:
    virtual std::unique_ptr<ProviderTable> DoOpenTable(const ConnectionString& connection,
                                                       const TableRequest& request) = 0;
};

}  // namespace qv

/*
 * Wraps each engine's DoOpenTable in the checks common to them: an empty table name is refused
 * before the engine is asked, and a null result becomes an EProviderError, so the table OpenTable
 * returns is never null.
 */
#include "platform/ado/Provider.h"

#include "platform/ado/ProviderError.h"
#include "platform/core/Words.h"

namespace qv {

Provider::~Provider() = default;

std::optional<OpenBound> Provider::BoundOfOpen(const ConnectionString&, const TableRequest&) const {
    return std::nullopt;
}

std::unique_ptr<ProviderTable> Provider::OpenTable(const ConnectionString& connection,
                                                   const TableRequest& request) {
    if (request.tableName.empty()) {
        throw EProviderError(words::NoTableNameToOpen());
    }
    std::unique_ptr<ProviderTable> table = DoOpenTable(connection, request);
    if (!table) {
        throw EProviderError(words::ProviderOpenedNothing(request.tableName));
    }
    return table;
}

}  // namespace qv

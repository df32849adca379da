/*
 * Hands a registry its SQLite provider, which the registry then owns, under kFileDatabaseProvider.
 */
#include "platform/ado/StandardProviders.h"

#include <memory>

#include "platform/ado/sqlite/SqliteProvider.h"

namespace qv {

void RegisterStandardProviders(ProviderRegistry& registry) {
    registry.Register(kFileDatabaseProvider, std::make_unique<SqliteProvider>());
}

}  // namespace qv

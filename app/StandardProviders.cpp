/*
 * Builds a new SQLite and a new PostgreSQL provider on each call and hands both over to the
 * registry, keeping no reference here.
 */
#include "app/StandardProviders.h"

#include <memory>

#include "platform/ado/DatabaseSettings.h"
#include "platform/ado/postgresql/PostgresProvider.h"
#include "platform/ado/sqlite/SqliteProvider.h"

namespace qv {

void RegisterStandardProviders(ProviderRegistry& registry) {
    registry.Register(kFileDatabaseProvider, std::make_unique<SqliteProvider>());
    registry.Register(kPostgreSqlProvider, std::make_unique<PostgresProvider>());
}

}  // namespace qv

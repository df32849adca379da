// The engines built into the program, registered under the names connection strings give.
// Assembled here, beside the entry block, so that the layer every engine builds on (platform/ado)
// knows none of them.
#pragma once

#include "platform/ado/ProviderRegistry.h"

namespace qv {

// The name a connection string gives for a file database; the SQLite provider answers it.
inline constexpr const char* kFileDatabaseProvider = "Microsoft.Jet.OLEDB.4.0";

// Registers every built-in provider with the registry (the process's when none is given); a
// provider already registered under one of their names is replaced.
void RegisterStandardProviders(ProviderRegistry& registry = ProviderRegistry::Instance());

}  // namespace qv

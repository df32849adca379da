// The providers known by name. The shared instance knows the built-in ones: the name
// "Microsoft.Jet.OLEDB.4.0" answers with the file-database provider over SQLite.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ado/Provider.h"

namespace qv {

class ProviderRegistry {
  public:
    ProviderRegistry() = default;
    ProviderRegistry(const ProviderRegistry&) = delete;
    ProviderRegistry& operator=(const ProviderRegistry&) = delete;

    // The process's registry, holding the built-in providers.
    static ProviderRegistry& Instance();

    // Registers a provider under a name (case-insensitive); a name given again is replaced.
    void Register(std::string name, std::unique_ptr<Provider> provider);
    // The provider of that name; raises EProviderError naming it when none is registered.
    Provider& Find(std::string_view name) const;

  private:
    std::vector<std::pair<std::string, std::unique_ptr<Provider>>> providers_;
};

}  // namespace qv

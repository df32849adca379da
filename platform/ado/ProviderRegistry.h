// The providers known by name. The registry knows only what was registered with it: the
// program registers its engines at start (RegisterStandardProviders), tests register what they
// need.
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

    // The process's registry; empty until providers are registered with it.
    static ProviderRegistry& Instance();

    // Registers a provider under a name (case-insensitive); a name given again is replaced.
    void Register(std::string name, std::unique_ptr<Provider> provider);
    // The provider of that name; raises EProviderError naming it, and the known ones, when none
    // is registered.
    Provider& Find(std::string_view name) const;
    // The provider of that name, or null when none is registered.
    Provider* TryFind(std::string_view name) const noexcept;

  private:
    std::vector<std::pair<std::string, std::unique_ptr<Provider>>> providers_;
};

}  // namespace qv

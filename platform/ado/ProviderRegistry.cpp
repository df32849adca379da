#include "platform/ado/ProviderRegistry.h"

#include <algorithm>
#include <cctype>

#include "platform/ado/SqliteProvider.h"
#include "platform/core/Exceptions.h"

namespace qv {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

ProviderRegistry& ProviderRegistry::Instance() {
    static ProviderRegistry registry;
    static const bool builtIns = [] {
        registry.Register("Microsoft.Jet.OLEDB.4.0", std::make_unique<SqliteProvider>());
        return true;
    }();
    static_cast<void>(builtIns);
    return registry;
}

void ProviderRegistry::Register(std::string name, std::unique_ptr<Provider> provider) {
    for (auto& entry : providers_) {
        if (SameName(entry.first, name)) {
            entry.second = std::move(provider);
            return;
        }
    }
    providers_.emplace_back(std::move(name), std::move(provider));
}

Provider& ProviderRegistry::Find(std::string_view name) const {
    for (const auto& entry : providers_) {
        if (SameName(entry.first, name)) {
            return *entry.second;
        }
    }
    std::string known;
    for (const auto& entry : providers_) {
        known += (known.empty() ? "\"" : ", \"") + entry.first + "\"";
    }
    throw EProviderError(
        "The provider \"" + std::string(name) + "\" is not installed" +
        (known.empty() ? std::string(".") : "; the known providers are " + known + "."));
}

}  // namespace qv

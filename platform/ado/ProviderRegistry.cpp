/*
 * Holds the providers in a plain list that is searched from front to back with SameName. TryFind
 * is the one lookup, and Find turns its null into an error.
 */
#include "platform/ado/ProviderRegistry.h"

#include "platform/ado/ProviderError.h"
#include "platform/core/NameRules.h"
#include "platform/core/Words.h"

namespace qv {

ProviderRegistry& ProviderRegistry::Instance() {
    static ProviderRegistry registry;
    return registry;
}

// Replacing destroys the earlier provider, so a pointer or reference to it got from Find or
// TryFind dangles afterwards.
void ProviderRegistry::Register(std::string name, std::unique_ptr<Provider> provider) {
    for (auto& entry : providers_) {
        if (SameName(entry.first, name)) {
            entry.second = std::move(provider);
            return;
        }
    }
    providers_.emplace_back(std::move(name), std::move(provider));
}

Provider* ProviderRegistry::TryFind(std::string_view name) const noexcept {
    for (const auto& entry : providers_) {
        if (SameName(entry.first, name)) {
            return entry.second.get();
        }
    }
    return nullptr;
}

Provider& ProviderRegistry::Find(std::string_view name) const {
    if (Provider* provider = TryFind(name)) {
        return *provider;
    }
    // Two providers registered as A and B give "A", "B", in order of registration; an empty
    // registry gives an empty text.
    std::string known;
    for (const auto& entry : providers_) {
        known += (known.empty() ? "\"" : ", \"") + entry.first + "\"";
    }
    throw EProviderError(words::ProviderNotInstalled(std::string(name), known));
}

}  // namespace qv

/*
 * Keeps one program-wide map from NameKey of a class name to its description, filled by Entry
 * constructors and read by Find.
 */
#include "platform/ui/FormResources.h"

#include <map>
#include <string>

#include "platform/core/NameRules.h"

namespace qv {

namespace {

std::map<std::string, StoredDescription, std::less<>>& Registry() {
    // Built on first use, so entries in different units can register during static initialisation
    // in any order.
    static std::map<std::string, StoredDescription, std::less<>> registry;
    return registry;
}

}  // namespace

FormResources::Entry::Entry(std::string_view className, StoredDescription description) {
    Registry().insert_or_assign(NameKey(className), description);
}

const StoredDescription* FormResources::Find(std::string_view className) {
    auto it = Registry().find(NameKey(className));
    return it != Registry().end() ? &it->second : nullptr;
}

}  // namespace qv

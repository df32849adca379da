/*
 * Maps each name's NameKey to its XPM lines; only the pointer is stored, so the array must outlive
 * its use, and a later Entry replaces an earlier one.
 */
#include "platform/ui/ProgramIcons.h"

#include <map>
#include <string>

#include "platform/core/NameRules.h"

namespace qv {

namespace {

std::map<std::string, const char* const*, std::less<>>& Registry() {
    // Created on first use, so an Entry in any source file can register during static
    // initialisation.
    static std::map<std::string, const char* const*, std::less<>> registry;
    return registry;
}

}  // namespace

ProgramIcons::Entry::Entry(std::string_view name, const char* const* xpm) {
    Registry().insert_or_assign(NameKey(name), xpm);
}

const char* const* ProgramIcons::Find(std::string_view name) {
    auto it = Registry().find(NameKey(name));
    return it != Registry().end() ? it->second : nullptr;
}

}  // namespace qv

/*
 * Finds properties and methods by name along a class's parent chain, and keeps one process-wide
 * registry of classes by name.
 */
#include "platform/core/ClassInfo.h"

#include "platform/core/NameRules.h"

namespace qv {

const PropertyInfo* ClassInfo::FindProperty(std::string_view propertyName) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
        for (const PropertyInfo& p : c->properties) {
            // The class itself is searched before its parents, so a redeclared property hides the
            // inherited one.
            if (SameName(p.name, propertyName)) {
                return &p;
            }
        }
    }
    return nullptr;
}

const MethodInfo* ClassInfo::FindMethod(std::string_view methodName) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
        for (const MethodInfo& m : c->methods) {
            if (SameName(m.name, methodName)) {
                return &m;
            }
        }
    }
    return nullptr;
}

bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
        // Compares addresses, not names; a class counts as inheriting from itself.
        if (c == &other) {
            return true;
        }
    }
    return false;
}

ClassRegistry& ClassRegistry::Instance() {
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::Register(const ClassInfo& info) {
    // The first class registered under a key stays; later ones are ignored. Only the address is
    // stored, so info must outlive its use here.
    classes_.try_emplace(NameKey(info.name), &info);
}

// When the name is already taken, the adopted class is still kept and returned, but Find gives the
// earlier one.
const ClassInfo& ClassRegistry::Adopt(std::unique_ptr<ClassInfo> info) {
    owned_.push_back(std::move(info));
    Register(*owned_.back());
    return *owned_.back();
}

const ClassInfo* ClassRegistry::Find(std::string_view className) const {
    auto it = classes_.find(NameKey(className));
    return it != classes_.end() ? it->second : nullptr;
}

}  // namespace qv

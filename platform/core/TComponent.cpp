/*
 * Keeps a tree of named components in which each owner frees what it owns. A component enters
 * through InsertComponent, which sets its owner; that owner is then the scope in which SetName and
 * FindComponent keep names unique, and the path Settings climbs.
 */
#include "platform/core/TComponent.h"

#include "platform/core/ClassInfo.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NameRules.h"
#include "platform/core/Words.h"

namespace qv {

TComponent::~TComponent() {
    DestroyComponents();
}

// An unnamed component is accepted without a duplicate check. When a check fails, the component is
// destroyed with the argument, and the list is unchanged.
TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
    if (!component) {
        throw EComponentError(words::EmptyComponent());
    }
    if (!component->name_.empty() && FindComponent(component->name_) != nullptr) {
        throw EComponentError(words::NameTaken(component->name_));
    }
    component->owner_ = this;
    components_.push_back(std::move(component));
    return *components_.back();
}

void TComponent::DestroyComponents() {
    // Newest first. Each component leaves the list before it is freed, so while its destructor
    // runs its older siblings are still there and it is no longer found by name.
    while (!components_.empty()) {
        std::unique_ptr<TComponent> last = std::move(components_.back());
        components_.pop_back();
        last.reset();
    }
}

void TComponent::SetName(std::string name) {
    if (SameName(name, name_)) {  // same name, perhaps in another case: nothing to check
        name_ = std::move(name);
        return;
    }
    if (!name.empty() && !IsIdentifier(name)) {
        throw EComponentError(words::NotAnIdentifier(name));
    }
    // Without an owner there is nothing to collide with; the check then falls to InsertComponent.
    if (owner_ != nullptr && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other != nullptr && other != this) {
            throw EComponentError(words::NameTaken(name));
        }
    }
    name_ = std::move(name);
}

// Searches direct children only, not what they own. Unnamed components are never returned, since
// an empty name is refused first.
TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) {
        return nullptr;
    }
    for (const auto& component : components_) {
        if (SameName(component->name_, name)) {
            return component.get();
        }
    }
    return nullptr;
}

const ProgramSettings* TComponent::Settings() const noexcept {
    // The nearest settings win: the component's own first, then each owner's in turn.
    for (const TComponent* component = this; component != nullptr; component = component->owner_) {
        if (component->settings_ != nullptr) {
            return component->settings_;
        }
    }
    return nullptr;
}

const char* TComponent::ClassName() const noexcept {
    const ClassInfo* info = GetClassInfo();
    return info != nullptr ? info->name.c_str() : "TComponent";
}

}  // namespace qv

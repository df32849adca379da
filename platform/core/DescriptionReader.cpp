#include "platform/core/DescriptionReader.h"

#include <string>
#include <vector>

#include "platform/core/ClassInfo.h"
#include "platform/core/DescriptionParser.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NameRules.h"

namespace qv {

namespace {

std::string ValueText(const PropertyValue& value) {
    switch (value.kind) {
        case PropertyValue::Kind::Integer:
            return std::to_string(value.integer);
        case PropertyValue::Kind::String:
            return "'" + value.text + "'";
        case PropertyValue::Kind::Boolean:
            return value.boolean ? "True" : "False";
        case PropertyValue::Kind::Identifier:
            return value.text;
        case PropertyValue::Kind::Set: {
            std::string text = "[";
            for (size_t i = 0; i < value.items.size(); ++i) {
                text += (i == 0 ? "" : ", ") + value.items[i];
            }
            return text + "]";
        }
    }
    return {};
}

std::string JoinIdentifiers(const std::vector<std::string>& identifiers) {
    std::string text;
    for (size_t i = 0; i < identifiers.size(); ++i) {
        text += (i == 0 ? "" : ", ") + identifiers[i];
    }
    return text;
}

bool IsAllowed(const std::vector<std::string>& identifiers, const std::string& name) {
    for (const std::string& id : identifiers) {
        if (SameName(id, name)) {
            return true;
        }
    }
    return false;
}

TextPosition PositionOf(const PropertyValue& value) {
    return {value.line, value.column};
}

// Applies one parsed description to its root component.
class DescriptionReader {
  public:
    DescriptionReader(TComponent& root, std::string_view sourceName)
        : root_(root), sourceName_(sourceName) {}

    void Read(const ObjectDescription& description);

  private:
    struct Created {
        TComponent* component;
        const ClassInfo* info;
        const ObjectDescription* description;
    };
    // A reference or event property, resolved after the whole text is read.
    struct Deferred {
        TComponent* component;
        const ClassInfo* info;
        const std::string* componentName;
        const PropertyInfo* property;
        const PropertyAssignment* assignment;
    };

    void ReadRoot(const ObjectDescription& description);
    void ReadChild(const ObjectDescription& description, TComponent& enclosing);
    void SetProperties(TComponent& component, const ClassInfo& info,
                       const ObjectDescription& description);
    void SetProperty(TComponent& component, const ClassInfo& info, const std::string& name,
                     const PropertyInfo& property, const PropertyAssignment& assignment);
    void Resolve(const Deferred& item);
    void BindFields(const ObjectDescription& description);
    const ClassInfo* ClassOf(const TComponent& component) const;
    const Created* CreatedNamed(std::string_view name) const;
    [[noreturn]] void Fail(TextPosition at, const std::string& what) const {
        throw EReadError(DescriptionParser::FormatError(sourceName_, at, what));
    }

    TComponent& root_;
    const ClassInfo* rootInfo_ = nullptr;
    std::string_view sourceName_;
    std::vector<Created> created_;
    std::vector<Deferred> deferred_;
};

std::string Owner(const std::string& name, const ClassInfo& info) {
    return name + " (" + info.name + ")";
}

void DescriptionReader::Read(const ObjectDescription& description) {
    ReadRoot(description);
    for (const ObjectDescription& child : description.children) {
        ReadChild(child, root_);
    }
    for (const Deferred& item : deferred_) {
        Resolve(item);
    }
    BindFields(description);
    // Loading ends only now, with every component made and every reference in place; what the
    // stored settings start (a table stored as open) starts after every component, the root
    // included, has been told. What a component raises here (a table failing to open) is its
    // own error and passes unchanged.
    for (const Created& item : created_) {
        item.component->EndLoading();
    }
    root_.EndLoading();
    for (const Created& item : created_) {
        item.component->ApplyStoredState();
    }
    root_.ApplyStoredState();
}

void DescriptionReader::ReadRoot(const ObjectDescription& description) {
    rootInfo_ = root_.GetClassInfo();
    if (rootInfo_ == nullptr) {
        Fail(description.classPosition, "The component to read into has no registered class, so " +
                                            description.className + " cannot be read into it");
    }
    if (!SameName(rootInfo_->name, description.className)) {
        Fail(description.classPosition, "The description is of class " + description.className +
                                            ", but it is read into a " + rootInfo_->name);
    }
    try {
        root_.SetName(description.name);
    } catch (const EComponentError& e) {
        Fail(description.namePosition, e.Message());
    }
    root_.BeginLoading();
    SetProperties(root_, *rootInfo_, description);
}

void DescriptionReader::ReadChild(const ObjectDescription& description, TComponent& enclosing) {
    const ClassInfo* info = ClassRegistry::Instance().Find(description.className);
    if (info == nullptr) {
        Fail(description.classPosition,
             "Class " + description.className + " of " + description.name + " is not registered");
    }
    if (!info->create) {
        Fail(description.classPosition, "Class " + info->name + " of " + description.name +
                                            " cannot be made from a description");
    }
    if (SameName(description.name, root_.Name()) || root_.FindComponent(description.name)) {
        Fail(description.namePosition,
             "Duplicate component name " + description.name + ": another component has it");
    }
    std::unique_ptr<TComponent> made = info->create();
    try {
        made->SetName(description.name);
    } catch (const EComponentError& e) {
        Fail(description.namePosition, e.Message());
    }
    TComponent& component = root_.InsertComponent(std::move(made));
    component.BeginLoading();
    created_.push_back({&component, info, &description});
    component.SetParentComponent(&enclosing);
    SetProperties(component, *info, description);
    for (const ObjectDescription& child : description.children) {
        ReadChild(child, component);
    }
}

void DescriptionReader::SetProperties(TComponent& component, const ClassInfo& info,
                                      const ObjectDescription& description) {
    for (const PropertyAssignment& assignment : description.properties) {
        const PropertyInfo* property = info.FindProperty(assignment.name);
        if (property == nullptr) {
            Fail(assignment.position, "Property " + assignment.name + " does not exist in " +
                                          Owner(description.name, info));
        }
        SetProperty(component, info, description.name, *property, assignment);
    }
}

void DescriptionReader::SetProperty(TComponent& component, const ClassInfo& info,
                                    const std::string& name, const PropertyInfo& property,
                                    const PropertyAssignment& assignment) {
    using Kind = PropertyValue::Kind;
    using Type = PropertyInfo::Type;
    const PropertyValue& value = assignment.value;
    const auto refuse = [&](const std::string& expected) {
        Fail(PositionOf(value), "Invalid value " + ValueText(value) + " for property " +
                                    property.name + " of " + Owner(name, info) + ": " + expected +
                                    " is expected");
    };
    switch (property.type) {
        case Type::Integer:
            if (value.kind != Kind::Integer) {
                refuse("an integer");
            }
            break;
        case Type::String:
            if (value.kind != Kind::String) {
                refuse("a string in quotes");
            }
            break;
        case Type::Boolean:
            if (value.kind != Kind::Boolean) {
                refuse("True or False");
            }
            break;
        case Type::Enum:
            if (value.kind != Kind::Identifier || !IsAllowed(property.identifiers, value.text)) {
                refuse("one of " + JoinIdentifiers(property.identifiers));
            }
            break;
        case Type::Set:
            if (value.kind != Kind::Set) {
                refuse("a set [...] of " + JoinIdentifiers(property.identifiers));
            }
            for (const std::string& item : value.items) {
                if (!IsAllowed(property.identifiers, item)) {
                    refuse("a set of " + JoinIdentifiers(property.identifiers));
                }
            }
            break;
        case Type::Reference:
            if (value.kind != Kind::Identifier) {
                refuse("a component name");
            }
            deferred_.push_back({&component, &info, &name, &property, &assignment});
            return;
        case Type::Event:
            if (value.kind != Kind::Identifier) {
                refuse("a method name");
            }
            deferred_.push_back({&component, &info, &name, &property, &assignment});
            return;
    }
    if (!property.set) {
        Fail(assignment.position,
             "Property " + property.name + " of " + Owner(name, info) + " cannot be set");
    }
    try {
        property.set(component, value);
    } catch (const Exception& e) {
        Fail(PositionOf(value), "Cannot set property " + property.name + " of " +
                                    Owner(name, info) + " to " + ValueText(value) + ": " +
                                    e.Message());
    }
}

void DescriptionReader::Resolve(const Deferred& item) {
    const PropertyInfo& property = *item.property;
    const PropertyValue& value = item.assignment->value;
    const std::string where = property.name + " of " + Owner(*item.componentName, *item.info);
    try {
        if (property.type == PropertyInfo::Type::Event) {
            const MethodInfo* method = rootInfo_->FindMethod(value.text);
            if (method == nullptr) {
                Fail(PositionOf(value), "Method " + value.text + " for event " + where +
                                            " does not exist in " + rootInfo_->name);
            }
            if (!property.setEvent) {
                Fail(item.assignment->position, "Event " + where + " cannot be set");
            }
            TComponent* root = &root_;
            const MethodInfo* bound = method;
            property.setEvent(*item.component,
                              [root, bound](TObject* sender) { bound->invoke(*root, sender); });
            return;
        }
        TComponent* target =
            SameName(value.text, root_.Name()) ? &root_ : root_.FindComponent(value.text);
        if (target == nullptr) {
            Fail(PositionOf(value),
                 "Component " + value.text + " for property " + where + " does not exist");
        }
        if (property.referenceClass != nullptr) {
            const ClassInfo& wanted = property.referenceClass();
            const ClassInfo* targetClass = ClassOf(*target);
            if (targetClass == nullptr || !targetClass->InheritsFrom(wanted)) {
                Fail(PositionOf(value),
                     "Property " + where + " needs a " + wanted.name + ", but " + target->Name() +
                         " is a " +
                         (targetClass != nullptr ? targetClass->name : std::string("component")));
            }
        }
        if (!property.setReference) {
            Fail(item.assignment->position, "Property " + where + " cannot be set");
        }
        property.setReference(*item.component, target);
    } catch (const EReadError&) {
        throw;
    } catch (const Exception& e) {
        Fail(PositionOf(value),
             "Cannot set property " + where + " to " + value.text + ": " + e.Message());
    }
}

void DescriptionReader::BindFields(const ObjectDescription& description) {
    // The base classes' fields first, as a derived form declares its own after them.
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = rootInfo_; c != nullptr; c = c->parent) {
        chain.insert(chain.begin(), c);
    }
    for (const ClassInfo* c : chain) {
        for (const FieldInfo& field : c->fields) {
            const Created* item = CreatedNamed(field.name);
            TComponent* component =
                item != nullptr ? item->component : root_.FindComponent(field.name);
            if (component == nullptr) {
                Fail(description.position, "Field " + field.name + " of " + c->name +
                                               " has no component of that name in the description");
            }
            const ClassInfo* actual = item != nullptr ? item->info : ClassOf(*component);
            const TextPosition at =
                item != nullptr ? item->description->classPosition : description.position;
            if (field.fieldClass != nullptr &&
                (actual == nullptr || !actual->InheritsFrom(*field.fieldClass))) {
                Fail(at, "Field " + field.name + " of " + c->name + " is a " +
                             field.fieldClass->name + ", but component " + component->Name() +
                             " is a " +
                             (actual != nullptr ? actual->name : std::string("component")));
            }
            try {
                field.bind(root_, component);
            } catch (const Exception& e) {
                Fail(at, "Cannot bind field " + field.name + " of " + c->name + ": " + e.Message());
            }
        }
    }
}

const ClassInfo* DescriptionReader::ClassOf(const TComponent& component) const {
    for (const Created& item : created_) {
        if (item.component == &component) {
            return item.info;
        }
    }
    return component.GetClassInfo();
}

const DescriptionReader::Created* DescriptionReader::CreatedNamed(std::string_view name) const {
    for (const Created& item : created_) {
        if (SameName(item.component->Name(), name)) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

void ReadDescription(TComponent& root, std::string_view text, std::string_view sourceName) {
    const ObjectDescription description = DescriptionParser(text, sourceName).Parse();
    DescriptionReader(root, sourceName).Read(description);
}

}  // namespace qv

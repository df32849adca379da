/*
 * Builds the components of a parsed description under one root and connects them. A depth-first
 * walk creates each nested object and applies its plain values at once, while references and
 * events wait in deferred_ until every name can be found. Deferred items, published fields,
 * EndLoading and ApplyStoredState then follow as separate passes, each relying on the one before
 * having finished for the whole tree. The records kept between passes point into the description,
 * so it must stay alive and unmoved until Read returns.
 */
#include "platform/core/DescriptionReader.h"

#include <string>
#include <vector>

#include "platform/core/ClassInfo.h"
#include "platform/core/DescriptionParser.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NameRules.h"
#include "platform/core/Words.h"

namespace qv {

namespace {

// Writes a value back roughly as a description spells it, for error messages only: a set of
// nbFirst and nbPrior becomes [nbFirst, nbPrior], and an empty set becomes [].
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

// Matches without ASCII case, so CLBTNFACE passes where clBtnFace is listed. The value keeps the
// spelling of the text, and that is what the setter receives.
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
    // Null until ReadRoot has run; Resolve and BindFields use it without a check.
    const ClassInfo* rootInfo_ = nullptr;
    std::string_view sourceName_;
    // In creation order, an enclosing object before the ones nested in it; the root itself is not
    // listed.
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
        Fail(description.classPosition, words::NoRootClass(description.className));
    }
    if (!SameName(rootInfo_->name, description.className)) {
        Fail(description.classPosition,
             words::WrongRootClass(description.className, rootInfo_->name));
    }
    // SetName reports a bad name without a position, so its error is raised again at the name's
    // place in the text.
    try {
        root_.SetName(description.name);
    } catch (const EComponentError& e) {
        Fail(description.namePosition, e.Message());
    }
    // Must precede SetProperties, so that the root already counts as loading when its setters run.
    root_.BeginLoading();
    SetProperties(root_, *rootInfo_, description);
}

void DescriptionReader::ReadChild(const ObjectDescription& description, TComponent& enclosing) {
    const ClassInfo* info = ClassRegistry::Instance().Find(description.className);
    if (info == nullptr) {
        Fail(description.classPosition,
             words::ClassNotRegistered(description.className, description.name));
    }
    if (!info->create) {
        Fail(description.classPosition,
             words::ClassNotMadeFromDescription(info->name, description.name));
    }
    // Names are unique across the whole tree, because the root owns components of every depth: two
    // panels cannot each hold a Button1. The root's own name is tested separately, since
    // FindComponent searches only what the root owns.
    if (SameName(description.name, root_.Name()) || root_.FindComponent(description.name)) {
        Fail(description.namePosition, words::DuplicateComponentName(description.name));
    }
    // Until InsertComponent takes it, the new component belongs to this pointer and is freed if
    // naming it fails.
    std::unique_ptr<TComponent> made = info->create(&enclosing);
    try {
        // Named before it is inserted, because InsertComponent checks for duplicates only when a
        // name is present.
        made->SetName(description.name);
    } catch (const EComponentError& e) {
        Fail(description.namePosition, e.Message());
    }
    TComponent& component = root_.InsertComponent(std::move(made));
    component.BeginLoading();
    // Recorded before the nested objects are read, which puts Panel1, its Button1 and then a
    // following Edit1 in that order for the later passes.
    created_.push_back({&component, info, &description});
    component.SetParentComponent(&enclosing);
    SetProperties(component, *info, description);
    for (const ObjectDescription& child : description.children) {
        ReadChild(child, component);
    }
}

// Looks each name up whole, so Font.Name must be found as one property, dots included. A property
// written twice is applied twice, in order.
void DescriptionReader::SetProperties(TComponent& component, const ClassInfo& info,
                                      const ObjectDescription& description) {
    for (const PropertyAssignment& assignment : description.properties) {
        const PropertyInfo* property = info.FindProperty(assignment.name);
        if (property == nullptr) {
            Fail(assignment.position,
                 words::NoSuchProperty(assignment.name, Owner(description.name, info)));
        }
        SetProperty(component, info, description.name, *property, assignment);
    }
}

// Checks the value against the property's type, then either passes it to the setter or, for
// references and events, queues it. A value of the wrong type never reaches a setter.
void DescriptionReader::SetProperty(TComponent& component, const ClassInfo& info,
                                    const std::string& name, const PropertyInfo& property,
                                    const PropertyAssignment& assignment) {
    using Kind = PropertyValue::Kind;
    using Type = PropertyInfo::Type;
    const PropertyValue& value = assignment.value;
    // Never returns, since Fail throws; the code after each check can rely on the value having the
    // right kind. The error points at the value rather than the property name.
    const auto refuse = [&](const std::string& expected) {
        Fail(PositionOf(value),
             words::InvalidValue(ValueText(value),
                                 words::PropertyOf(property.name, Owner(name, info)), expected));
    };
    switch (property.type) {
        case Type::Integer:
            if (value.kind != Kind::Integer) {
                refuse(words::ExpectedInteger());
            }
            break;
        case Type::String:
            if (value.kind != Kind::String) {
                refuse(words::ExpectedString());
            }
            break;
        case Type::Boolean:
            if (value.kind != Kind::Boolean) {
                refuse(words::ExpectedBoolean());
            }
            break;
        case Type::Enum:
            if (value.kind != Kind::Identifier || !IsAllowed(property.identifiers, value.text)) {
                refuse(words::ExpectedOneOf(JoinIdentifiers(property.identifiers)));
            }
            break;
        case Type::Set:
            if (value.kind != Kind::Set) {
                refuse(words::ExpectedSet(JoinIdentifiers(property.identifiers)));
            }
            // One unknown item refuses the whole set before the setter is called; an empty set has
            // nothing to check and passes.
            for (const std::string& item : value.items) {
                if (!IsAllowed(property.identifiers, item)) {
                    refuse(words::ExpectedSetItems(JoinIdentifiers(property.identifiers)));
                }
            }
            break;
        case Type::Reference:
            if (value.kind != Kind::Identifier) {
                refuse(words::ExpectedComponentName());
            }
            // Every pointer stored here must outlive this call: name refers to the string in the
            // description tree, not to a temporary, and must stay so if the callers change.
            deferred_.push_back({&component, &info, &name, &property, &assignment});
            return;
        case Type::Event:
            if (value.kind != Kind::Identifier) {
                refuse(words::ExpectedMethodName());
            }
            deferred_.push_back({&component, &info, &name, &property, &assignment});
            return;
    }
    if (!property.set) {
        Fail(assignment.position,
             words::PropertyCannotBeSet(words::PropertyOf(property.name, Owner(name, info))));
    }
    try {
        property.set(component, value);
    } catch (const Exception& e) {
        Fail(PositionOf(value),
             words::CannotSetProperty(words::PropertyOf(property.name, Owner(name, info)),
                                      ValueText(value), e.Message()));
    }
}

void DescriptionReader::Resolve(const Deferred& item) {
    const PropertyInfo& property = *item.property;
    const PropertyValue& value = item.assignment->value;
    const std::string where =
        words::PropertyOf(property.name, Owner(*item.componentName, *item.info));
    try {
        if (property.type == PropertyInfo::Type::Event) {
            // Handlers are looked up in the root's class, not in the class of the component that
            // raises the event.
            const MethodInfo* method = rootInfo_->FindMethod(value.text);
            if (method == nullptr) {
                Fail(PositionOf(value), words::NoSuchMethod(value.text, where, rootInfo_->name));
            }
            if (!property.setEvent) {
                Fail(item.assignment->position, words::EventCannotBeSet(where));
            }
            // The handler outlives this reader, so it captures plain pointers to the root and the
            // method by value and never the reader itself. The root and its class information must
            // last as long as the handler can be called.
            TComponent* root = &root_;
            const MethodInfo* bound = method;
            property.setEvent(*item.component,
                              [root, bound](TObject* sender) { bound->invoke(*root, sender); });
            return;
        }
        TComponent* target =
            SameName(value.text, root_.Name()) ? &root_ : root_.FindComponent(value.text);
        if (target == nullptr) {
            Fail(PositionOf(value), words::NoSuchComponent(value.text, where));
        }
        // Without a referenceClass any component is accepted. With one, a target whose class is
        // unknown is refused just like one of an unrelated class.
        if (property.referenceClass != nullptr) {
            const ClassInfo& wanted = property.referenceClass();
            const ClassInfo* targetClass = ClassOf(*target);
            if (targetClass == nullptr || !targetClass->InheritsFrom(wanted)) {
                Fail(PositionOf(value),
                     words::WrongComponentClass(
                         where, wanted.name, target->Name(),
                         targetClass != nullptr ? targetClass->name : std::string()));
            }
        }
        if (!property.setReference) {
            Fail(item.assignment->position, words::PropertyCannotBeSet(where));
        }
        property.setReference(*item.component, target);
    } catch (const EReadError&) {
        // Fail above throws inside this try block. Without this handler the next one would catch
        // that error as well and put a second position in front of it.
        throw;
    } catch (const Exception& e) {
        Fail(PositionOf(value), words::CannotSetProperty(where, value.text, e.Message()));
    }
}

void DescriptionReader::BindFields(const ObjectDescription& description) {
    // The base classes' fields first, as a derived form declares its own after them.
    std::vector<const ClassInfo*> chain;
    // Inserting at the front turns the walk from derived to base into base first: a class C with
    // parent B and grandparent A gives A, B, C.
    for (const ClassInfo* c = rootInfo_; c != nullptr; c = c->parent) {
        chain.insert(chain.begin(), c);
    }
    for (const ClassInfo* c : chain) {
        for (const FieldInfo& field : c->fields) {
            // FindComponent covers components the root owns without a record in created_, such as
            // those it held before reading began.
            const Created* item = CreatedNamed(field.name);
            TComponent* component =
                item != nullptr ? item->component : root_.FindComponent(field.name);
            if (component == nullptr) {
                Fail(description.position, words::FieldWithoutComponent(field.name, c->name));
            }
            const ClassInfo* actual = item != nullptr ? item->info : ClassOf(*component);
            const TextPosition at =
                item != nullptr ? item->description->classPosition : description.position;
            if (field.fieldClass != nullptr &&
                (actual == nullptr || !actual->InheritsFrom(*field.fieldClass))) {
                Fail(at, words::FieldOfWrongClass(
                             field.name, c->name, field.fieldClass->name, component->Name(),
                             actual != nullptr ? actual->name : std::string()));
            }
            try {
                field.bind(root_, component);
            } catch (const Exception& e) {
                Fail(at, words::CannotBindField(field.name, c->name, e.Message()));
            }
        }
    }
}

// Prefers the class the component was created by; the component's own answer serves the root and
// anything not made here, and may be null.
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

// The description is a named local because the reader keeps pointers into it; it outlives the
// temporary reader and is dropped once everything is connected.
void ReadDescription(TComponent& root, std::string_view text, std::string_view sourceName) {
    const ObjectDescription description = DescriptionParser(text, sourceName).Parse();
    DescriptionReader(root, sourceName).Read(description);
}

}  // namespace qv

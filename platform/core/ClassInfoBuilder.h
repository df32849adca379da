// Describes a component class for the stored-description reader in a few typed lines.
//
// Usage, in the class's .cpp:
//
//     const ClassInfo& TButton::StaticClassInfo() {
//         static const ClassInfo& info =
//             ClassInfoBuilder<TButton>("TButton", &TControl::StaticClassInfo())
//                 .Factory()
//                 .String("Caption", &TButton::SetCaption)
//                 .Event("OnClick", &TButton::SetOnClick)
//                 .Build();
//         return info;
//     }
//     const ClassInfo* TButton::GetClassInfo() const noexcept { return &StaticClassInfo(); }
//
// Setters are member functions of T or of a base of T taking one argument, or callables taking
// (T&, argument) with a declared (not auto) argument type:
//   Integer   any integral type; a stored value that does not fit is a read error
//   String    std::string (by value or const&) or anything made from one
//   Boolean   bool
//   Enum      an enumeration or integral type: the index of the identifier in the list given,
//             or std::string: the identifier as listed
//   Set       an integral type: a bit mask, bit i for the i-th identifier; or a container with
//             insert(end, x) (std::vector, std::set) of std::string or of an enumeration/index
//   Reference<U>  U*; the reader checks the named component is a U before calling it
//   Event     EventHandler (by value or const&)
// Nested properties are dotted names with a setter that reaches the inner object:
//     .String("Font.Name", [](TForm& f, const std::string& v) { f.Font().SetName(v); })
//
// A form class also lists its published fields and methods, in declaration order:
//     ClassInfoBuilder<TForm1>("TForm1", &TForm::StaticClassInfo())
//         .Field("ADOTable1", &TForm1::ADOTable1)    // TADOTable* TForm1::ADOTable1
//         .Method("Button1Click", &TForm1::Button1Click)  // void Button1Click(TObject* sender)
//         .Build();
// Field(...) calls U::StaticClassInfo() for the field's class U, so every class a form uses is
// registered before its description is read.
//
// Build() keeps the description for the life of the program, registers it in ClassRegistry and
// returns it; call it once, from a function-local static as above.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/ClassInfo.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NameRules.h"
#include "platform/core/TComponent.h"
#include "platform/core/Words.h"

namespace qv {

namespace class_info_detail {

// The argument type of a setter: member function, lambda or function taking (object, argument).
template <class F>
struct SetterArg : SetterArg<decltype(&F::operator())> {};
template <class R, class C, class A>
struct SetterArg<R (C::*)(A)> {
    using type = A;
};
template <class R, class C, class A>
struct SetterArg<R (C::*)(A) noexcept> {
    using type = A;
};
template <class R, class L, class O, class A>
struct SetterArg<R (L::*)(O, A) const> {
    using type = A;
};
template <class R, class L, class O, class A>
struct SetterArg<R (L::*)(O, A) const noexcept> {
    using type = A;
};
template <class R, class L, class O, class A>
struct SetterArg<R (L::*)(O, A)> {
    using type = A;
};
template <class R, class O, class A>
struct SetterArg<R (*)(O, A)> {
    using type = A;
};
template <class F>
using SetterArgT = std::remove_cvref_t<typename SetterArg<std::decay_t<F>>::type>;

template <class C>
concept InsertableContainer = requires(C c, typename C::value_type v) {
    typename C::value_type;
    c.insert(c.end(), v);
};

inline std::string KindName(PropertyValue::Kind kind) {
    switch (kind) {
        case PropertyValue::Kind::Integer:
            return words::KindInteger();
        case PropertyValue::Kind::String:
            return words::KindString();
        case PropertyValue::Kind::Boolean:
            return words::KindBoolean();
        case PropertyValue::Kind::Identifier:
            return words::KindIdentifier();
        case PropertyValue::Kind::Set:
            return words::KindSet();
    }
    return words::KindValue();
}

inline void RequireKind(const PropertyValue& value, PropertyValue::Kind kind) {
    if (value.kind != kind) {
        throw EReadError(words::ExpectedKind(KindName(kind), KindName(value.kind)));
    }
}

// The index of an identifier in the list; a read error when it is not there.
inline int IndexOf(const std::vector<std::string>& identifiers, const std::string& name) {
    for (size_t i = 0; i < identifiers.size(); ++i) {
        if (SameName(identifiers[i], name)) {
            return static_cast<int>(i);
        }
    }
    throw EReadError(words::NotAnAllowedIdentifier(name));
}

// The object a setter acts on; a read error when the component is of another class.
template <class T>
T& As(TComponent& component) {
    auto* object = dynamic_cast<T*>(&component);
    if (object == nullptr) {
        throw EReadError(words::NotOfTheDeclaringClass(component.Name()));
    }
    return *object;
}

}  // namespace class_info_detail

template <class T>
class ClassInfoBuilder {
    static_assert(std::is_base_of_v<TComponent, T>, "only components are described");

  public:
    // parent: the base class's description (nullptr for a root class).
    ClassInfoBuilder(std::string name, const ClassInfo* parent)
        : info_(std::make_unique<ClassInfo>()) {
        info_->name = std::move(name);
        info_->parent = parent;
    }

    // The class can be made from a description: with its constructor taking the enclosing
    // component where it has one, else with its default constructor.
    ClassInfoBuilder& Factory() requires std::constructible_from<T, TComponent*> ||
        std::default_initializable<T> {
        info_->create = [](TComponent* enclosing) {
            if constexpr (std::constructible_from<T, TComponent*>) {
                return std::unique_ptr<TComponent>(std::make_unique<T>(enclosing));
            } else {
                (void)enclosing;
                return std::unique_ptr<TComponent>(std::make_unique<T>());
            }
        };
        return *this;
    }

    template <class F>
    ClassInfoBuilder& Integer(std::string name, F setter) {
        using A = class_info_detail::SetterArgT<F>;
        static_assert(std::is_integral_v<A> && !std::is_same_v<A, bool>,
                      "an Integer setter takes an integral type");
        return Add(std::move(name), PropertyInfo::Type::Integer, {},
                   [setter](TComponent& c, const PropertyValue& v) {
                       class_info_detail::RequireKind(v, PropertyValue::Kind::Integer);
                       if (!std::in_range<A>(v.integer)) {
                           throw EReadError(words::ValueOutOfRange(v.integer));
                       }
                       std::invoke(setter, class_info_detail::As<T>(c), static_cast<A>(v.integer));
                   });
    }

    template <class F>
    ClassInfoBuilder& String(std::string name, F setter) {
        using A = class_info_detail::SetterArgT<F>;
        static_assert(std::is_constructible_v<A, const std::string&>,
                      "a String setter takes a std::string");
        return Add(std::move(name), PropertyInfo::Type::String, {},
                   [setter](TComponent& c, const PropertyValue& v) {
                       class_info_detail::RequireKind(v, PropertyValue::Kind::String);
                       std::invoke(setter, class_info_detail::As<T>(c), A(v.text));
                   });
    }

    template <class F>
    ClassInfoBuilder& Boolean(std::string name, F setter) {
        static_assert(std::is_same_v<class_info_detail::SetterArgT<F>, bool>,
                      "a Boolean setter takes a bool");
        return Add(std::move(name), PropertyInfo::Type::Boolean, {},
                   [setter](TComponent& c, const PropertyValue& v) {
                       class_info_detail::RequireKind(v, PropertyValue::Kind::Boolean);
                       std::invoke(setter, class_info_detail::As<T>(c), v.boolean);
                   });
    }

    // identifiers: the allowed names, in the order of the enumeration's values.
    template <class F>
    ClassInfoBuilder& Enum(std::string name, std::vector<std::string> identifiers, F setter) {
        using A = class_info_detail::SetterArgT<F>;
        static_assert(std::is_enum_v<A> || std::is_integral_v<A> ||
                          std::is_constructible_v<A, const std::string&>,
                      "an Enum setter takes an enumeration, an index or a std::string");
        auto ids = identifiers;
        return Add(std::move(name), PropertyInfo::Type::Enum, std::move(identifiers),
                   [setter, ids](TComponent& c, const PropertyValue& v) {
                       class_info_detail::RequireKind(v, PropertyValue::Kind::Identifier);
                       const int index = class_info_detail::IndexOf(ids, v.text);
                       T& object = class_info_detail::As<T>(c);
                       if constexpr (std::is_enum_v<A> || std::is_integral_v<A>) {
                           std::invoke(setter, object, static_cast<A>(index));
                       } else {
                           std::invoke(setter, object, A(ids[static_cast<size_t>(index)]));
                       }
                   });
    }

    // identifiers: the allowed members, in the order of their bits or enumeration values.
    template <class F>
    ClassInfoBuilder& Set(std::string name, std::vector<std::string> identifiers, F setter) {
        using A = class_info_detail::SetterArgT<F>;
        static_assert(std::is_integral_v<A> || class_info_detail::InsertableContainer<A>,
                      "a Set setter takes a bit mask or a container");
        auto ids = identifiers;
        return Add(std::move(name), PropertyInfo::Type::Set, std::move(identifiers),
                   [setter, ids](TComponent& c, const PropertyValue& v) {
                       class_info_detail::RequireKind(v, PropertyValue::Kind::Set);
                       A members{};
                       for (const std::string& item : v.items) {
                           const int index = class_info_detail::IndexOf(ids, item);
                           if constexpr (std::is_integral_v<A>) {
                               members = static_cast<A>(members | (A{1} << index));
                           } else {
                               using E = typename A::value_type;
                               if constexpr (std::is_constructible_v<E, const std::string&>) {
                                   members.insert(members.end(),
                                                  E(ids[static_cast<size_t>(index)]));
                               } else {
                                   members.insert(members.end(), static_cast<E>(index));
                               }
                           }
                       }
                       std::invoke(setter, class_info_detail::As<T>(c), members);
                   });
    }

    // A reference to another component of the description, of class U or a class derived
    // from it. (U is not registered here: U may be T itself, still being described.)
    template <class U, class F>
    ClassInfoBuilder& Reference(std::string name, F setter) {
        static_assert(std::is_same_v<class_info_detail::SetterArgT<F>, U*>,
                      "a Reference<U> setter takes a U*");
        PropertyInfo& p = Add(std::move(name), PropertyInfo::Type::Reference, {}, nullptr).Last();
        p.referenceClass = &U::StaticClassInfo;
        p.setReference = [setter](TComponent& c, TComponent* target) {
            U* typed = nullptr;
            if (target != nullptr) {
                typed = dynamic_cast<U*>(target);
                if (typed == nullptr) {
                    throw EReadError(words::IsNotA(target->Name(), U::StaticClassInfo().name));
                }
            }
            std::invoke(setter, class_info_detail::As<T>(c), typed);
        };
        return *this;
    }

    // An event, bound by the name of a published method of the form.
    template <class F>
    ClassInfoBuilder& Event(std::string name, F setter) {
        static_assert(std::is_same_v<class_info_detail::SetterArgT<F>, EventHandler>,
                      "an Event setter takes an EventHandler");
        PropertyInfo& p = Add(std::move(name), PropertyInfo::Type::Event, {}, nullptr).Last();
        p.setEvent = [setter](TComponent& c, EventHandler handler) {
            std::invoke(setter, class_info_detail::As<T>(c), std::move(handler));
        };
        return *this;
    }

    // A published field: after reading, set to the component of the same name, which must be
    // of class U. Registers U.
    template <class U>
    ClassInfoBuilder& Field(std::string name, U* T::*member) {
        static_assert(std::is_base_of_v<TComponent, U>, "a published field holds a component");
        FieldInfo f;
        f.name = std::move(name);
        f.fieldClass = &U::StaticClassInfo();
        f.bind = [member](TComponent& instance, TComponent* component) {
            U* typed = component != nullptr ? dynamic_cast<U*>(component) : nullptr;
            if (component != nullptr && typed == nullptr) {
                throw EReadError(words::IsNotA(component->Name(), U::StaticClassInfo().name));
            }
            class_info_detail::As<T>(instance).*member = typed;
        };
        info_->fields.push_back(std::move(f));
        return *this;
    }

    // A published method, callable by name from an event property: void Handler(TObject*).
    ClassInfoBuilder& Method(std::string name, void (T::*method)(TObject*)) {
        MethodInfo m;
        m.name = std::move(name);
        m.invoke = [method](TComponent& instance, TObject* sender) {
            (class_info_detail::As<T>(instance).*method)(sender);
        };
        info_->methods.push_back(std::move(m));
        return *this;
    }

    // Keeps and registers the description; the builder is empty afterwards.
    const ClassInfo& Build() { return ClassRegistry::Instance().Adopt(std::move(info_)); }

  private:
    ClassInfoBuilder& Add(std::string name, PropertyInfo::Type type,
                          std::vector<std::string> identifiers,
                          std::function<void(TComponent&, const PropertyValue&)> set) {
        PropertyInfo p;
        p.name = std::move(name);
        p.type = type;
        p.identifiers = std::move(identifiers);
        p.set = std::move(set);
        info_->properties.push_back(std::move(p));
        return *this;
    }
    PropertyInfo& Last() { return info_->properties.back(); }

    std::unique_ptr<ClassInfo> info_;
};

}  // namespace qv

// What the stored-description reader knows of a component class: its name, its parent class,
// how to make one, and its published properties.
//
// Each component class describes itself once, in a static StaticClassInfo() built on first use
// with ClassInfoBuilder, and registers it in the ClassRegistry at that moment. A form class
// declaring a published field of class T registers T by calling T::StaticClassInfo(), so every
// class a form uses is known before its description is read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ClassInfo;
class TComponent;
class TObject;

// A value as written in a stored description, with where it was written.
struct PropertyValue {
    enum class Kind { Integer, String, Boolean, Identifier, Set };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    bool boolean = false;
    std::string text;                // String and Identifier
    std::vector<std::string> items;  // Set: the identifiers between [ and ]
    int line = 0;
    int column = 0;
};

// The handler an event property is bound to: a published method of the form, given the sender.
using EventHandler = std::function<void(TObject* sender)>;

struct PropertyInfo {
    enum class Type { Integer, String, Boolean, Enum, Set, Reference, Event };
    std::string name;  // may be dotted for a nested property: "Font.Name"
    Type type = Type::Integer;
    std::vector<std::string> identifiers;  // Enum and Set: the allowed names
    // Integer, String, Boolean, Enum, Set. Enum and Set values are checked against identifiers
    // by the reader before the setter is called.
    std::function<void(TComponent&, const PropertyValue&)> set;
    // Reference: the component named in the description (resolved after reading), and the class
    // it must be of, checked by the reader before setReference is called (nullptr: any). A
    // function rather than a pointer, so that a class may refer to its own kind.
    std::function<void(TComponent&, TComponent*)> setReference;
    const ClassInfo& (*referenceClass)() = nullptr;
    // Event: the handler bound by method name.
    std::function<void(TComponent&, EventHandler)> setEvent;
};

// A published method of a form class, callable by name from a description's event property.
struct MethodInfo {
    std::string name;
    std::function<void(TComponent& instance, TObject* sender)> invoke;
};

// A published field of a form class: set to the component of the same name after reading.
struct FieldInfo {
    std::string name;
    const ClassInfo* fieldClass = nullptr;
    std::function<void(TComponent& instance, TComponent* component)> bind;
};

class ClassInfo {
  public:
    std::string name;
    const ClassInfo* parent = nullptr;
    // Makes a new instance to be placed in `enclosing` (the component its description is
    // written in; nullptr for one made on its own), or empty for a class that cannot be made
    // from a description. The instance is not placed there yet (SetParentComponent does that).
    std::function<std::unique_ptr<TComponent>(TComponent* enclosing)> create;
    std::vector<PropertyInfo> properties;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    // Searches this class, then its parents; names are case-insensitive. nullptr when absent.
    const PropertyInfo* FindProperty(std::string_view propertyName) const;
    const MethodInfo* FindMethod(std::string_view methodName) const;
    bool InheritsFrom(const ClassInfo& other) const;
};

class ClassRegistry {
  public:
    static ClassRegistry& Instance();
    // Registers a class; registering the same name again keeps the first.
    void Register(const ClassInfo& info);
    // Keeps the description for the life of the program and registers it. Returns the kept one.
    const ClassInfo& Adopt(std::unique_ptr<ClassInfo> info);
    const ClassInfo* Find(std::string_view className) const;  // case-insensitive

  private:
    std::map<std::string, const ClassInfo*, std::less<>> classes_;
    std::vector<std::unique_ptr<ClassInfo>> owned_;
};

}  // namespace qv

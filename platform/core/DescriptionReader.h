// Builds a component tree from a stored description (the text format of DescriptionParser).
//
// Reading a description into a root component (a form) goes in this order:
//  1. The whole text is parsed; a syntax fault stops here, before anything is created.
//  2. The root object's class must be the root's class; the root takes the object's name and
//     is marked loading.
//  3. Each nested object, at any depth, is made by its class's factory from the ClassRegistry
//     (told the enclosing object, so that a control can build its widget inside it), named,
//     owned by the root, marked loading and given the enclosing object through
//     SetParentComponent; then its properties are set in the order written.
//  4. References to components and events (bound to the root's published methods by name) are
//     resolved once everything is read, so a reference may name a component written later.
//  5. The root's published fields are bound to the components of the same name.
//  6. EndLoading() is called on every created component in creation order, and on the root
//     last; then ApplyStoredState() in the same order: only then does a component start what
//     its stored settings ask for (a table stored as open opens).
//
// Every fault of the description (unknown class or property, a value of the wrong kind, a
// missing component or method, a duplicate name, a field without its component, a setter
// refusing a value) is an EReadError "<source>:<line>:<column>: <what is wrong>". An exception
// raised by a component in step 6 propagates unchanged. After any failure the root still owns
// the components created so far and should be discarded.
#pragma once

#include <string_view>

#include "platform/core/TComponent.h"

namespace qv {

void ReadDescription(TComponent& root, std::string_view text, std::string_view sourceName);

}  // namespace qv

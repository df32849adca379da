// Small helpers for the names of components, classes and properties: identifiers compared
// without regard to ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Whether two names are equal when ASCII letters are compared without case.
[[nodiscard]] bool SameName(std::string_view a, std::string_view b) noexcept;

// The name with ASCII letters in lower case: a key for case-insensitive maps.
[[nodiscard]] std::string NameKey(std::string_view name);

// A letter or underscore, then letters, digits or underscores (ASCII only).
[[nodiscard]] bool IsIdentifier(std::string_view name) noexcept;

}  // namespace qv

/*
 * Compares and checks names byte by byte with ASCII rules only, independent of the locale.
 */
#include "platform/core/NameRules.h"

namespace qv {

namespace {

// Bytes outside A to Z, including those of UTF-8 sequences, come back unchanged.
char Lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) noexcept {
    // Lowering a letter never changes the length, so names of different lengths cannot match.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        c = Lower(c);
    }
    return key;
}

// Button1 passes; 1Button, Font.Name and the empty string do not.
bool IsIdentifier(std::string_view name) noexcept {
    if (name.empty() || !IsLetter(name.front())) {
        return false;
    }
    for (char c : name) {
        if (!IsLetter(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

}  // namespace qv

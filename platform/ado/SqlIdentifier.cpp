/*
 * Doubling the inner quotes keeps a name from ending its own quoting, so the engine reads it as
 * one identifier.
 */
#include "platform/ado/SqlIdentifier.h"

namespace qv {

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '"';
    for (const char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace qv

// Quoting of SQL identifiers, the same for every engine (standard SQL's double quotes).
#pragma once

#include <string>
#include <string_view>

namespace qv {

// An SQL identifier in double quotes, inner quotes doubled: "My ""odd"" table".
[[nodiscard]] std::string QuoteIdentifier(std::string_view name);

}  // namespace qv

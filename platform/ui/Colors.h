// Colour identifiers of stored descriptions ("clBtnFace", "clRed") and the colours they stand
// for: fixed colours, and system colours taken from the toolkit's palette.
#pragma once

#include <QColor>

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Every identifier a colour property accepts.
[[nodiscard]] const std::vector<std::string>& ColorIdentifiers();
// The colour of an identifier (case-insensitive); raises EReadError for an unknown one.
[[nodiscard]] QColor ColorFromIdentifier(std::string_view identifier);

}  // namespace qv

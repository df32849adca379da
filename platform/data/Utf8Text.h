// Counting and cutting UTF-8 text in characters, the unit of a text field's size.
//
// A character is a code point: a sequence of one to four bytes, however many UTF-16 units it
// would take elsewhere. Text is never cut inside a sequence. Text that is not well-formed still
// counts and cuts the same way every time: a sequence cut short (a lead byte and fewer
// continuation bytes than it announces) is one character, and a byte that starts no sequence (a
// stray continuation byte, or a byte never used as a lead) is one character on its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// The number of characters in `text`.
std::size_t CharacterCount(std::string_view text) noexcept;

// The longest beginning of `text` that holds at most `count` characters.
std::string_view FirstCharacters(std::string_view text, std::size_t count) noexcept;

}  // namespace qv

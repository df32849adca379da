#include "platform/data/Utf8Text.h"

namespace qv {

namespace {

bool IsContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// How many bytes the sequence announced by its lead byte takes: 1 for ASCII and for a byte that
// leads nothing (a continuation byte, C0, C1, F5 to FF).
std::size_t AnnouncedLength(unsigned char lead) noexcept {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 1;
}

// The length in bytes of the character that starts at text[pos] (pos < text.size()).
std::size_t CharacterLength(std::string_view text, std::size_t pos) noexcept {
    const std::size_t announced = AnnouncedLength(static_cast<unsigned char>(text[pos]));
    std::size_t length = 1;
    while (length < announced && pos + length < text.size() &&
           IsContinuation(static_cast<unsigned char>(text[pos + length]))) {
        ++length;
    }
    return length;
}

}  // namespace

std::size_t CharacterCount(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += CharacterLength(text, pos)) {
        ++count;
    }
    return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) noexcept {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
        pos += CharacterLength(text, pos);
    }
    return text.substr(0, pos);
}

}  // namespace qv

// Counting and cutting UTF-8 text in characters (code points), whatever plane they are from.
#include "platform/data/Utf8Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv::test {
namespace {

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, four bytes (two UTF-16 units)
const std::string kCjk = "\xE6\xBC\xA2";        // U+6F22, three bytes
const std::string kAccent = "\xC3\xA9";         // U+00E9, two bytes

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(Utf8Text, CountsAndCutsWholeCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;  // characters in text
        std::size_t take;   // characters to keep
        std::string kept;
    };
    const std::string mixed = "a" + kAccent + kCjk + kEmoji + "z";
    const std::vector<Case> cases = {
        {"empty", "", 0, 3, ""},
        {"ASCII", "Speedy", 6, 3, "Spe"},
        {"ASCII, take none", "Speedy", 6, 0, ""},
        {"ASCII, take more than there is", "abc", 3, 10, "abc"},
        {"accents", "R" + kAccent + "pido", 6, 2, "R" + kAccent},
        {"CJK", Repeat(kCjk, 4), 4, 3, Repeat(kCjk, 3)},
        {"emoji", Repeat(kEmoji, 40), 40, 39, Repeat(kEmoji, 39)},
        {"mixed", mixed, 5, 4, "a" + kAccent + kCjk + kEmoji},
        {"mixed, cut before the emoji", mixed, 5, 3, "a" + kAccent + kCjk},
        // One ASCII letter first: the cut at 40 falls where a count of UTF-16 units would
        // split the 20th emoji.
        {"cut exactly at a 4-byte character", "a" + Repeat(kEmoji, 45), 46, 40,
         "a" + Repeat(kEmoji, 39)},
        // Not well-formed: stray continuation bytes and never-lead bytes are one each; a
        // sequence cut short stays one character with what it has.
        {"stray continuation bytes", "\x80\x80\x80", 3, 2, "\x80\x80"},
        {"never-lead bytes",
         "\xC0\xFF"
         "a",
         3, 1, "\xC0"},
        {"sequence cut short, then ASCII",
         "\xF0\x9F\x98"
         "a",
         2, 1, "\xF0\x9F\x98"},
        {"sequence cut short at the end", "a\xE6\xBC", 2, 1, "a"},
        {"lead without its continuations",
         "\xE6"
         "ab",
         3, 2,
         "\xE6"
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CharacterCount(c.text), c.count);
        EXPECT_EQ(std::string(FirstCharacters(c.text, c.take)), c.kept);
        EXPECT_EQ(CharacterCount(FirstCharacters(c.text, c.take)), std::min(c.take, c.count));
    }
}

}  // namespace
}  // namespace qv::test

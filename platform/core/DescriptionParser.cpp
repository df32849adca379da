/*
 * Turns the text form of an object description into a tree of ObjectDescription values by
 * recursive descent with one token of lookahead. Next() replaces token_ with the following token,
 * and each parse method starts with token_ on the first token of its construct and returns with it
 * on the first token after. The lexer half moves through the text with Peek and Advance, which
 * share offset_ and here_, so the position given in an error follows the reading. Errors leave as
 * EReadError by way of Fail, at the first problem found; class, property and identifier names are
 * not looked up here.
 */
#include "platform/core/DescriptionParser.h"

#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/core/NameRules.h"
#include "platform/core/Words.h"

namespace qv {

namespace {

// ASCII only, underscore included, so identifiers do not depend on the locale. An accented letter
// outside a string or comment ends up in Next() as an unexpected character.
bool IsLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) noexcept {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Requires a character accepted by IsHexDigit. In ASCII the capitals come before 'a', so one
// comparison tells the cases apart: 'B' gives 'B' - 'A' + 10 = 11.
int HexValue(char c) noexcept {
    if (IsDigit(c)) {
        return c - '0';
    }
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// Expects a valid code point; ReadCharacterCode refuses surrogates and values above 0x10FFFF
// before calling. Example: 0xE9 takes the two-byte branch, 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
// 0xA9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at the start of s, or 0 when it is malformed
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t Utf8SequenceLength(std::string_view s) noexcept {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // Reads the first byte without a size check, so s must not be empty; both callers test for the
    // end of the text first.
    const unsigned char b0 = byte(0);
    size_t length = 0;
    std::uint32_t cp = 0;
    if (b0 < 0x80) {
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) {
        return 0;
    }
    // Each continuation byte adds six bits. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
    // decodes to 0, below 0x80, and is refused as overlong. Lead bytes F5 to F7 pass the mask test
    // above but give values over 0x10FFFF, so they are refused here.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

DescriptionParser::DescriptionParser(std::string_view text, std::string_view sourceName)
    : text_(text), sourceName_(sourceName) {
    // Moves offset_ directly instead of calling Advance, which would count the mark as one column
    // and shift the positions reported on the first line.
    if (text_.starts_with("\xEF\xBB\xBF")) {
        offset_ = 3;  // a byte-order mark is not part of the text
    }
}

// Builds "source:line:column: message", for example "main.txt:3:7: ...".
std::string DescriptionParser::FormatError(std::string_view sourceName, TextPosition at,
                                           std::string_view what) {
    std::string message(sourceName);
    message += ':' + std::to_string(at.line) + ':' + std::to_string(at.column) + ": ";
    message += what;
    return message;
}

void DescriptionParser::Fail(TextPosition at, std::string_view what) const {
    throw EReadError(FormatError(sourceName_, at, what));
}

// Reads the text once: offset_ is not reset, so a second call finds the end of the text and fails.
// Exactly one root object is accepted, and anything but blanks and comments after its "end" is an
// error.
ObjectDescription DescriptionParser::Parse() {
    Next();
    if (!IsKeyword("object")) {
        Fail(token_.position, words::ObjectExpectedAtStart(Describe(token_)));
    }
    ObjectDescription root = ParseObject(1);
    if (token_.kind != TokenKind::End) {
        Fail(token_.position, words::UnexpectedAfterLastEnd(Describe(token_), root.name));
    }
    return root;
}

// Objects nest by recursion, so a text of thousands of nested objects would exhaust the stack:
// nesting ends at kMaxObjectDepth objects, the root included.
ObjectDescription DescriptionParser::ParseObject(int depth) {
    ObjectDescription object;
    object.position = token_.position;
    Next();  // "object"
    object.namePosition = token_.position;
    object.name = ExpectIdentifier(words::ObjectName());
    Expect(':', words::ColonAfterObjectName(object.name));
    object.classPosition = token_.position;
    object.className = ExpectIdentifier(words::ClassNameOf(object.name));
    for (;;) {
        // Tested on every round, since Next() keeps returning End at the end of the text and the
        // loop would otherwise have no way out. The message carries the line where the unclosed
        // object began, which may be far above.
        if (token_.kind == TokenKind::End) {
            Fail(token_.position,
                 words::MissingEnd(object.name, object.className, object.position.line));
        }
        // "end" and "object" are ordinary Identifier tokens, so both must be tested before the
        // token is taken for a property name.
        if (IsKeyword("end")) {
            Next();
            return object;
        }
        if (IsKeyword("object")) {
            // Checked before recursing, so the refused object never gets a stack frame.
            if (depth == kMaxObjectDepth) {
                Fail(token_.position,
                     words::NestedTooDeeply(object.name, depth + 1, kMaxObjectDepth));
            }
            // The nested call consumes its own "end", so token_ is already on what follows and the
            // loop can go straight on.
            object.children.push_back(ParseObject(depth + 1));
            continue;
        }
        if (token_.kind != TokenKind::Identifier) {
            Fail(token_.position,
                 words::ExpectedFound(words::PropertyObjectOrEnd(), Describe(token_)));
        }
        // Properties must come before nested objects; once a child has been added, a further
        // property is an error.
        if (!object.children.empty()) {
            Fail(token_.position, words::PropertyAfterNestedObjects(token_.text, object.name));
        }
        object.properties.push_back(ParseProperty());
    }
}

PropertyAssignment DescriptionParser::ParseProperty() {
    PropertyAssignment assignment;
    assignment.position = token_.position;
    assignment.name = token_.text;
    Next();
    // Dotted names are joined from tokens, so blanks around a dot disappear: "Font . Name" becomes
    // "Font.Name", the form in which PropertyInfo names a nested property.
    while (IsSymbol('.')) {
        Next();
        assignment.name += '.';
        assignment.name += ExpectIdentifier(words::PropertyNameAfter(assignment.name));
    }
    Expect('=', words::EqualsAfterPropertyName(assignment.name));
    assignment.value = ParseValue();
    return assignment;
}

// Reads one value and stores the position of its first token, so later errors about the value can
// point at it. A break out of the switch means that no value can start with this token, and leads
// to the Fail at the end.
PropertyValue DescriptionParser::ParseValue() {
    PropertyValue value;
    value.line = token_.position.line;
    value.column = token_.position.column;
    switch (token_.kind) {
        case TokenKind::Integer:
            value.kind = PropertyValue::Kind::Integer;
            value.integer = token_.integer;
            Next();
            return value;
        case TokenKind::String:
            value.kind = PropertyValue::Kind::String;
            value.text = token_.text;
            Next();
            // Joins strings across blanks and line breaks, which the lexer does not do. The plus
            // sign must not touch a digit: Next() reads "+5" as a number, not as a symbol and a
            // number.
            while (IsSymbol('+')) {
                Next();
                if (token_.kind != TokenKind::String) {
                    Fail(token_.position, words::StringExpectedAfterPlus(Describe(token_)));
                }
                value.text += token_.text;
                Next();
            }
            return value;
        case TokenKind::Identifier:
            // Stored as Boolean, never as Identifier, so an Enum property cannot have an allowed
            // name "true" or "false".
            if (IsKeyword("true") || IsKeyword("false")) {
                value.kind = PropertyValue::Kind::Boolean;
                value.boolean = IsKeyword("true");
            } else if (IsKeyword("object") || IsKeyword("end")) {
                break;
            } else {
                value.kind = PropertyValue::Kind::Identifier;
                value.text = token_.text;
            }
            Next();
            return value;
        case TokenKind::Symbol:
            if (!IsSymbol('[')) {
                break;
            }
            value.kind = PropertyValue::Kind::Set;
            Next();
            if (IsSymbol(']')) {
                Next();
                return value;
            }
            // Each round needs an identifier, so "[a, b]" is accepted and "[a,]" is not. Repeated
            // members are kept as written.
            for (;;) {
                value.items.push_back(ExpectIdentifier(words::SetMember()));
                if (IsSymbol(']')) {
                    Next();
                    return value;
                }
                Expect(',', words::CommaOrBracketInSet());
            }
        case TokenKind::End:
            break;
    }
    Fail(token_.position, words::ExpectedFound(words::AValue(), Describe(token_)));
}

// The kind is checked because a String token also keeps its contents in text: a quoted 'end' must
// not close an object.
bool DescriptionParser::IsKeyword(std::string_view word) const noexcept {
    return token_.kind == TokenKind::Identifier && SameName(token_.text, word);
}

bool DescriptionParser::IsSymbol(char symbol) const noexcept {
    return token_.kind == TokenKind::Symbol && token_.text.size() == 1 && token_.text[0] == symbol;
}

std::string DescriptionParser::Describe(const Token& token) const {
    switch (token.kind) {
        case TokenKind::End:
            return words::FoundEndOfText();
        case TokenKind::Identifier:
            return words::FoundQuoted(token.text);
        case TokenKind::Integer:
            return words::FoundNumber(token.integer);
        case TokenKind::String:
            return words::FoundString();
        case TokenKind::Symbol:
            return words::FoundQuoted(token.text);
    }
    return words::FoundSomethingElse();
}

void DescriptionParser::Expect(char symbol, std::string_view what) {
    if (!IsSymbol(symbol)) {
        Fail(token_.position, words::ExpectedFound(std::string(what), Describe(token_)));
    }
    Next();
}

// Keywords are accepted as names here; only ParseObject and ParseValue give them a meaning.
std::string DescriptionParser::ExpectIdentifier(std::string_view what) {
    if (token_.kind != TokenKind::Identifier) {
        Fail(token_.position, words::ExpectedFound(std::string(what), Describe(token_)));
    }
    // The text must be taken before Next(), which overwrites token_.
    std::string name = std::move(token_.text);
    Next();
    return name;
}

// ---- lexer ----

char DescriptionParser::Peek(size_t ahead) const noexcept {
    const size_t at = offset_ + ahead;
    return at < text_.size() ? text_[at] : '\0';
}

// The only way to move after construction, since it keeps here_ in step with offset_. Columns
// count characters, not bytes: the two bytes of "é" add one column.
void DescriptionParser::Advance() noexcept {
    if (offset_ >= text_.size()) {
        return;
    }
    const auto c = static_cast<unsigned char>(text_[offset_++]);
    if (c == '\n') {
        ++here_.line;
        here_.column = 1;
    } else if ((c & 0xC0) != 0x80) {  // continuation bytes belong to the character before
        ++here_.column;
    }
}

void DescriptionParser::SkipBlanks() {
    for (;;) {
        const char c = Peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            Advance();
        } else if (c == '/' && Peek(1) == '/') {
            // Stops before the line break, which the next round skips as a blank. SkipBlanks runs
            // only between tokens, so "//" inside a quoted string stays text.
            while (offset_ < text_.size() && Peek() != '\n') {
                Advance();
            }
        } else {
            return;
        }
    }
}

void DescriptionParser::Next() {
    SkipBlanks();
    const TextPosition start = here_;
    if (offset_ >= text_.size()) {
        token_ = Token{TokenKind::End, {}, 0, start};
        return;
    }
    const char c = Peek();
    if (IsLetter(c)) {
        Token token{TokenKind::Identifier, {}, 0, start};
        while (IsLetter(Peek()) || IsDigit(Peek())) {
            token.text += Peek();
            Advance();
        }
        token_ = std::move(token);
        return;
    }
    // Must come before the symbol test: a plus sign directly before a digit is a sign, otherwise
    // it is the symbol that joins strings. A minus sign without a digit is an unexpected
    // character.
    if (IsDigit(c) || ((c == '-' || c == '+') && IsDigit(Peek(1)))) {
        token_ = ReadNumber(start);
        return;
    }
    if (c == '\'' || c == '#') {
        token_ = ReadString(start);
        return;
    }
    if (c == ':' || c == '=' || c == '[' || c == ']' || c == ',' || c == '.' || c == '+') {
        token_ = Token{TokenKind::Symbol, std::string(1, c), 0, start};
        Advance();
        return;
    }
    // Measures the whole character so that the message shows it complete, not just its first byte.
    const size_t length = Utf8SequenceLength(text_.substr(offset_));
    if (length == 0) {
        Fail(start, words::InvalidUtf8InText());
    }
    Fail(start, words::UnexpectedCharacter(std::string(text_.substr(offset_, length))));
}

DescriptionParser::Token DescriptionParser::ReadNumber(TextPosition start) {
    const bool negative = Peek() == '-';
    if (Peek() == '-' || Peek() == '+') {
        Advance();
    }
    // Accumulated as a negative number so that the smallest 64-bit value fits.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool overflow = false;
    std::string digits;
    while (IsDigit(Peek())) {
        const int digit = Peek() - '0';
        digits += Peek();
        // Tests before multiplying, as signed overflow is undefined. Division rounds toward zero,
        // giving the exact limit: with value -922337203685477580, digit 8 has that same limit and
        // yields kMin, while digit 9 has the limit -922337203685477579 and overflows. Digits are
        // still collected after an overflow, so the message shows the whole number.
        if (value < (kMin + digit) / 10) {
            overflow = true;
        } else {
            value = value * 10 - digit;
        }
        Advance();
    }
    if (IsLetter(Peek())) {
        Fail(start, words::LetterAfterDigits(digits));
    }
    if (!negative) {
        // The smallest value has no positive counterpart: 9223372036854775808 is accepted only
        // with a minus sign.
        if (value == kMin) {
            overflow = true;
        } else {
            value = -value;
        }
    }
    if (overflow) {
        Fail(start, words::NumberTooLarge(std::string(negative ? "-" : "") + digits));
    }
    return Token{TokenKind::Integer, {}, value, start};
}

DescriptionParser::Token DescriptionParser::ReadString(TextPosition start) {
    Token token{TokenKind::String, {}, 0, start};
    // Quoted parts and character codes written next to each other make one string.
    while (Peek() == '\'' || Peek() == '#') {
        if (Peek() == '\'') {
            ReadQuoted(token.text);
        } else {
            ReadCharacterCode(token.text);
        }
    }
    return token;
}

void DescriptionParser::ReadQuoted(std::string& out) {
    const TextPosition start = here_;
    Advance();  // opening quote
    for (;;) {
        // A string cannot span lines. The error points at the opening quote, not at the place
        // where the line ran out.
        if (offset_ >= text_.size() || Peek() == '\n' || Peek() == '\r') {
            Fail(start, words::UnterminatedString());
        }
        if (Peek() == '\'') {
            // A doubled quote stands for one quote, so 'It''s' gives It's; a single one closes the
            // part.
            if (Peek(1) != '\'') {
                Advance();
                return;
            }
            out += '\'';
            Advance();
            Advance();
            continue;
        }
        const size_t length = Utf8SequenceLength(text_.substr(offset_));
        if (length == 0) {
            Fail(here_, words::InvalidUtf8InString());
        }
        out += text_.substr(offset_, length);
        for (size_t i = 0; i < length; ++i) {
            Advance();
        }
    }
}

void DescriptionParser::ReadCharacterCode(std::string& out) {
    const TextPosition start = here_;
    Advance();  // '#'
    const bool hex = Peek() == '$';
    if (hex) {
        Advance();
    }
    std::uint32_t code = 0;
    int digits = 0;
    while (hex ? IsHexDigit(Peek()) : IsDigit(Peek())) {
        code = hex ? code * 16 + static_cast<std::uint32_t>(HexValue(Peek()))
                   : code * 10 + static_cast<std::uint32_t>(Peek() - '0');
        // Checked after each digit, so code is at most 0x10FFFF before the next step and times 16
        // plus 15 still fits in 32 bits, however many digits follow.
        if (code > 0x10FFFF) {
            Fail(start, words::CodeAboveLargest());
        }
        ++digits;
        Advance();
    }
    if (digits == 0) {
        Fail(start, words::CodeExpected());
    }
    // Refuses "#65A" and "#$41G", where it would be unclear which characters belong to the code.
    if (IsLetter(Peek())) {
        Fail(start, words::CodeFollowedBy(Peek()));
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
        Fail(start, words::CodeNotACharacter(code));
    }
    AppendUtf8(out, code);
}

}  // namespace qv

// Turns the text of a stored description into a tree of objects and their property values,
// checking only the syntax; what the names mean is the reader's business (DescriptionReader).
//
// The text (UTF-8) is one object:
//
//     object Form1: TForm1          // a name and a class
//       Left = 192                  // integers, with an optional sign
//       Caption = 'Quelvar ADO'     // strings in single quotes, '' for a quote
//       Hint = 'aplica'#231#227'o'  // #code: a Unicode code point (decimal, or #$hex)
//       Text = 'first part ' +      // + joins string parts, across lines too
//         'second part'
//       Font.Name = 'Sans'          // nested properties are dotted names
//       Visible = True              // booleans True and False
//       Color = clBtnFace           // identifiers: enumeration values, components, methods
//       Buttons = [nbFirst, nbPrior]  // sets of identifiers, [] for none
//       object Button1: TButton     // nested objects, after the properties
//       end
//     end
//
// Keywords and True/False are case-insensitive; line breaks and indentation carry no meaning.
// Objects nest at most kMaxObjectDepth (256) levels deep, the root being the first.
// Every fault is an EReadError "<source>:<line>:<column>: <what is wrong>"; columns count
// characters from 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ClassInfo.h"

namespace qv {

struct TextPosition {
    int line = 0;
    int column = 0;
};

struct PropertyAssignment {
    std::string name;  // dotted for nested properties: "Font.Name"
    TextPosition position;
    PropertyValue value;  // carries the position of the value
};

struct ObjectDescription {
    std::string name;
    std::string className;
    TextPosition position;       // of the word "object"
    TextPosition namePosition;   // of the name
    TextPosition classPosition;  // of the class name
    std::vector<PropertyAssignment> properties;
    std::vector<ObjectDescription> children;
};

class DescriptionParser {
  public:
    // sourceName prefixes every error message, e.g. the description's file name.
    DescriptionParser(std::string_view text, std::string_view sourceName);

    // The deepest nesting of objects a text may have, the root counting as the first level.
    static constexpr int kMaxObjectDepth = 256;

    // Parses the whole text: one object and nothing after it but blanks and comments.
    [[nodiscard]] ObjectDescription Parse();

    // "<source>:<line>:<column>: <what>", the form of every error of a description.
    [[nodiscard]] static std::string FormatError(std::string_view sourceName, TextPosition at,
                                                 std::string_view what);

  private:
    enum class TokenKind { End, Identifier, Integer, String, Symbol };
    struct Token {
        TokenKind kind = TokenKind::End;
        std::string text;  // Identifier: the name; String: the decoded text; Symbol: the symbol
        std::int64_t integer = 0;
        TextPosition position;
    };

    ObjectDescription ParseObject(int depth);  // depth: 1 for the root
    PropertyAssignment ParseProperty();
    PropertyValue ParseValue();

    // The lexer: Next() makes the following token current.
    void Next();
    void SkipBlanks();
    Token ReadNumber(TextPosition start);
    Token ReadString(TextPosition start);
    void ReadQuoted(std::string& out);
    void ReadCharacterCode(std::string& out);
    char Peek(size_t ahead = 0) const noexcept;
    void Advance() noexcept;  // one byte, keeping line and column

    bool IsKeyword(std::string_view word) const noexcept;
    bool IsSymbol(char symbol) const noexcept;
    std::string Describe(const Token& token) const;
    void Expect(char symbol, std::string_view what);
    std::string ExpectIdentifier(std::string_view what);
    [[noreturn]] void Fail(TextPosition at, std::string_view what) const;

    std::string_view text_;
    std::string_view sourceName_;
    size_t offset_ = 0;
    TextPosition here_{1, 1};
    Token token_;
};

}  // namespace qv

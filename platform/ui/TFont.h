// The font settings of a control as stored in a description: face name, height, colour,
// character set and style, and the toolkit font they give.
//
// Height follows the stored convention: negative, the character height in design pixels
// (-11 is 8 points at 96 pixels per inch); positive, the cell height including the internal
// leading. A face that this system lacks is replaced by a similar sans-serif one.
#pragma once

#include <QColor>
#include <QFont>

#include <string>
#include <vector>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/ui/Colors.h"

class QWidget;

namespace qv {

class TFont {
  public:
    enum Style : unsigned { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int Height() const noexcept { return height_; }
    void SetHeight(int height) { height_ = height; }
    const std::string& Color() const noexcept { return color_; }
    void SetColor(std::string identifier) { color_ = std::move(identifier); }
    // Kept as written; the toolkit's text is Unicode whatever the character set.
    const std::string& Charset() const noexcept { return charset_; }
    void SetCharset(std::string identifier) { charset_ = std::move(identifier); }
    unsigned Styles() const noexcept { return styles_; }
    void SetStyles(unsigned styles) { styles_ = styles; }

    // The toolkit font, its size scaled from design pixels to the screen (TControl::Scale).
    [[nodiscard]] QFont ToQFont() const;
    // Sets the widget's font and its text colour.
    void ApplyTo(QWidget& widget) const;

    // Identifiers of the stored Charset and Style properties, in the order of their values.
    static const std::vector<std::string>& CharsetIdentifiers();
    static const std::vector<std::string>& StyleIdentifiers();  // fsBold, fsItalic, ...

  private:
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    std::string color_ = "clWindowText";
    std::string charset_ = "DEFAULT_CHARSET";
    unsigned styles_ = 0;
};

// Describes the nested properties <prefix>.Name, .Height, .Color, .Charset and .Style of a
// class whose font is reached by get; changed is called after each one is set.
template <class T>
void DescribeFont(ClassInfoBuilder<T>& builder, const std::string& prefix, TFont& (T::*get)(),
                  void (T::*changed)()) {
    builder
        .String(prefix + ".Name",
                [get, changed](T& c, const std::string& v) {
                    (c.*get)().SetName(v);
                    (c.*changed)();
                })
        .Integer(prefix + ".Height",
                 [get, changed](T& c, int v) {
                     (c.*get)().SetHeight(v);
                     (c.*changed)();
                 })
        .Enum(prefix + ".Color", ColorIdentifiers(),
              [get, changed](T& c, const std::string& v) {
                  (c.*get)().SetColor(v);
                  (c.*changed)();
              })
        .Enum(prefix + ".Charset", TFont::CharsetIdentifiers(),
              [get, changed](T& c, const std::string& v) {
                  (c.*get)().SetCharset(v);
                  (c.*changed)();
              })
        .Set(prefix + ".Style", TFont::StyleIdentifiers(), [get, changed](T& c, unsigned v) {
            (c.*get)().SetStyles(v);
            (c.*changed)();
        });
}

}  // namespace qv

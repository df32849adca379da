/*
 * Turns colour names into toolkit colours through one fixed table that pairs each name with either
 * a constant RGB value or a palette role. Both public functions read that table, so a row added
 * there is listed and resolved alike. Constants come back as they stand, while roles are looked up
 * in the application's palette on each call.
 */
#include "platform/ui/Colors.h"

#include <QApplication>
#include <QPalette>

#include <variant>

#include "platform/core/Exceptions.h"
#include "platform/core/NameRules.h"
#include "platform/core/Words.h"

namespace qv {

namespace {

using Source = std::variant<QRgb, QPalette::ColorRole>;

struct NamedColor {
    const char* name;
    // The alternative held decides the lookup: "clMaroon" holds the QRgb (128, 0, 0), "clBtnFace"
    // the role Button.
    Source source;
    // No row sets this, so system colours come from the active group even for an inactive window.
    QPalette::ColorGroup group = QPalette::Active;
};

const std::vector<NamedColor>& Table() {
    static const std::vector<NamedColor> table = {
        {"clBlack", qRgb(0, 0, 0)},
        {"clMaroon", qRgb(128, 0, 0)},
        {"clGreen", qRgb(0, 128, 0)},
        {"clOlive", qRgb(128, 128, 0)},
        {"clNavy", qRgb(0, 0, 128)},
        {"clPurple", qRgb(128, 0, 128)},
        {"clTeal", qRgb(0, 128, 128)},
        {"clGray", qRgb(128, 128, 128)},
        {"clSilver", qRgb(192, 192, 192)},
        {"clRed", qRgb(255, 0, 0)},
        {"clLime", qRgb(0, 255, 0)},
        {"clYellow", qRgb(255, 255, 0)},
        {"clBlue", qRgb(0, 0, 255)},
        {"clFuchsia", qRgb(255, 0, 255)},
        {"clAqua", qRgb(0, 255, 255)},
        {"clWhite", qRgb(255, 255, 255)},
        {"clBtnFace", QPalette::Button},
        {"clBtnText", QPalette::ButtonText},
        {"clBtnShadow", QPalette::Dark},
        {"clBtnHighlight", QPalette::Light},
        {"clWindow", QPalette::Base},
        {"clWindowText", QPalette::WindowText},
        {"clHighlight", QPalette::Highlight},
        {"clHighlightText", QPalette::HighlightedText},
        {"clGrayText", QPalette::PlaceholderText},
        {"clInfoBk", QPalette::ToolTipBase},
        {"clInfoText", QPalette::ToolTipText},
        {"clMenu", QPalette::Window},
        {"clMenuText", QPalette::WindowText},
    };
    return table;
}

}  // namespace

const std::vector<std::string>& ColorIdentifiers() {
    // Built once, on the first call, in the table's order; the returned reference stays valid
    // until the program's statics are destroyed.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const NamedColor& c : Table()) {
            list.emplace_back(c.name);
        }
        return list;
    }();
    return names;
}

QColor ColorFromIdentifier(std::string_view identifier) {
    for (const NamedColor& c : Table()) {
        if (SameName(c.name, identifier)) {
            if (const auto* rgb = std::get_if<QRgb>(&c.source)) {
                return QColor::fromRgb(*rgb);
            }
            // Not a QRgb, so the variant must hold a role and std::get cannot throw. A caller that
            // keeps the colour won't see later palette changes.
            return QApplication::palette().color(c.group, std::get<QPalette::ColorRole>(c.source));
        }
    }
    throw EReadError(words::NotAColour(std::string(identifier)));
}

}  // namespace qv

#include "platform/ui/TFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#include <cmath>

#include "platform/ui/Colors.h"
#include "platform/ui/TControl.h"

namespace qv {

namespace {

// The stored face, then faces of similar shape and width, from the first that this system has
// (all of them where it has none: the toolkit then takes the system's substitute for the
// stored face). The toolkit comes to the same face from the whole list, but only after asking
// the system for substitutes of a missing stored face, which takes a few milliseconds.
QStringList FacesFor(const std::string& name) {
    QStringList faces = {QString::fromStdString(name), QStringLiteral("Liberation Sans"),
                         QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")};
    if (QGuiApplication::instance() == nullptr || faces.front().contains(QLatin1Char('['))) {
        // No font database before the application; a face with its foundry ("Arial [Monotype]")
        // is matched by the toolkit, which knows the foundries.
        return faces;
    }
    // The system's faces; one made by several foundries is listed once for each ("Name [Foundry]").
    QStringList installed = QFontDatabase::families();
    for (QString& face : installed) {
        if (const qsizetype foundry = face.indexOf(QLatin1String(" [")); foundry > 0) {
            face.truncate(foundry);
        }
    }
    for (qsizetype i = 0; i < faces.size(); ++i) {
        if (installed.contains(faces[i], Qt::CaseInsensitive)) {
            return faces.mid(i);
        }
    }
    return faces;
}

}  // namespace

QFont TFont::ToQFont() const {
    QFont font;
    font.setFamilies(FacesFor(name_));
    font.setStyleHint(QFont::SansSerif);
    if (height_ < 0) {
        font.setPixelSize(TControl::Scale(-height_));
    } else if (height_ > 0) {
        // A cell height: shrink the character size until ascent plus descent fit in it.
        const int cell = TControl::Scale(height_);
        font.setPixelSize(cell);
        const int actual = QFontMetrics(font).height();
        if (actual > cell) {
            font.setPixelSize(
                std::max(1, static_cast<int>(std::lround(cell * double(cell) / actual))));
        }
    }
    font.setBold((styles_ & Bold) != 0);
    font.setItalic((styles_ & Italic) != 0);
    font.setUnderline((styles_ & Underline) != 0);
    font.setStrikeOut((styles_ & StrikeOut) != 0);
    return font;
}

void TFont::ApplyTo(QWidget& widget) const {
    widget.setFont(ToQFont());
    QPalette palette = widget.palette();
    const QColor color = ColorFromIdentifier(color_);
    // The disabled look keeps the style's own grey text.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::ButtonText, color);
        palette.setColor(group, QPalette::Text, color);
    }
    widget.setPalette(palette);
}

const std::vector<std::string>& TFont::CharsetIdentifiers() {
    static const std::vector<std::string> ids = {
        "ANSI_CHARSET",     "DEFAULT_CHARSET", "SYMBOL_CHARSET", "MAC_CHARSET",
        "SHIFTJIS_CHARSET", "HANGEUL_CHARSET", "GB2312_CHARSET", "CHINESEBIG5_CHARSET",
        "GREEK_CHARSET",    "TURKISH_CHARSET", "HEBREW_CHARSET", "ARABIC_CHARSET",
        "BALTIC_CHARSET",   "RUSSIAN_CHARSET", "THAI_CHARSET",   "EASTEUROPE_CHARSET",
        "OEM_CHARSET"};
    return ids;
}

const std::vector<std::string>& TFont::StyleIdentifiers() {
    static const std::vector<std::string> ids = {"fsBold", "fsItalic", "fsUnderline",
                                                 "fsStrikeOut"};
    return ids;
}

}  // namespace qv

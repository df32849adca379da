// The pictures on the navigator's buttons, as vector outlines so they stay sharp at any scale.
#pragma once

#include <QPainterPath>
#include <QRectF>

#include "platform/ui/NavigateButtons.h"

namespace qv {

// The filled outline of a button's glyph, fitted into the largest square centred in area.
[[nodiscard]] QPainterPath NavigatorGlyph(TNavigateBtn button, const QRectF& area);

}  // namespace qv

// Where a window's frame goes on the screen. The designed place and size hold wherever they fit
// in the screen's available area (the screen less the desktop's panels); where they do not, the
// frame is moved, as a person would move it, the least that brings it inside, and reduced only
// where it is larger than the area.
//
// Threads: the GUI thread only.
#pragma once

#include <QRect>

namespace qv {

// The frame placed within available (both in the toolkit's device-independent pixels).
[[nodiscard]] QRect FitWithin(const QRect& frame, const QRect& available);

// The available area of the screen holding the centre of frame, else of the screen it overlaps
// most, else of the primary screen; an empty rectangle without a screen.
[[nodiscard]] QRect AvailableAreaFor(const QRect& frame);

}  // namespace qv

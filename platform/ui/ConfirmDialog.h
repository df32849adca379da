// The platform's confirmation box before a row is deleted.
#pragma once

class QWidget;

namespace qv {

// Asks "Delete record?" in a modal box captioned "Confirm", with the question icon and the
// buttons "OK" (the default) and "Cancel" (also chosen by Escape and by closing the box),
// centred on the screen. Returns true when the answer is OK. parent: the window the box belongs
// to (it stays above it), or nullptr.
[[nodiscard]] bool ConfirmDelete(QWidget* parent);

}  // namespace qv

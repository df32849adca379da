// One button of the record navigator: a push button that paints its glyph and no text, never
// takes the focus, and shows a pressed and a disabled look, and the focus mark while the keys of
// the navigator act on it (NavigatorBar).
#pragma once

#include <QPushButton>

#include "platform/ui/NavigateButtons.h"

namespace qv {

class NavigatorButton : public QPushButton {
  public:
    NavigatorButton(TNavigateBtn kind, QWidget* parent);

    TNavigateBtn Kind() const noexcept { return kind_; }
    bool FocusMark() const noexcept { return focusMark_; }
    void SetFocusMark(bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TNavigateBtn kind_;
    bool focusMark_ = false;
};

}  // namespace qv

// One button of the record navigator: a push button that paints its glyph and no text, never
// takes the focus, and shows a pressed and a disabled look.
#pragma once

#include <QPushButton>

#include "platform/ui/TDBNavigator.h"

namespace qv {

class NavigatorButton : public QPushButton {
  public:
    NavigatorButton(TNavigateBtn kind, QWidget* parent);

    TNavigateBtn Kind() const noexcept { return kind_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TNavigateBtn kind_;
};

}  // namespace qv

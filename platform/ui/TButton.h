// A push button: a caption whose '&' marks the mnemonic (Alt plus that letter presses it) and an
// OnClick event, raised by a click, by Space or Enter while it has the focus, and by its mnemonic.
#pragma once

#include <string>

#include "platform/core/ClassInfo.h"
#include "platform/ui/TControl.h"

namespace qv {

class TButton : public TControl {
  public:
    // `enclosing`: the component the button is to be placed in, where its widget is built.
    explicit TButton(TComponent* enclosing = nullptr);

    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string caption);
    const EventHandler& OnClick() const noexcept { return onClick_; }
    void SetOnClick(EventHandler handler) { onClick_ = std::move(handler); }

    // Raises OnClick with this button as the sender; what the handler raises propagates.
    void Click();

    const ClassInfo* GetClassInfo() const noexcept override;
    static const ClassInfo& StaticClassInfo();

  private:
    std::string caption_;
    EventHandler onClick_;
};

}  // namespace qv

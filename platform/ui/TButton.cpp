#include "platform/ui/TButton.h"

#include <QPushButton>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/ui/EventDelivery.h"

namespace qv {

TButton::TButton() {
    auto* button = new QPushButton();
    button->setAutoDefault(false);
    SetWidget(button);
    // A click arrives from inside the toolkit's signal machinery: errors are reported here
    // rather than unwound through it.
    QObject::connect(button, &QPushButton::clicked, button,
                     [this] { DeliverEvent([this] { Click(); }); });
}

void TButton::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(caption_));
}

void TButton::Click() {
    if (onClick_) {
        onClick_(this);
    }
}

const ClassInfo* TButton::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const ClassInfo& TButton::StaticClassInfo() {
    static const ClassInfo& info =
        ClassInfoBuilder<TButton>("TButton", &TControl::StaticClassInfo())
            .Factory()
            .String("Caption", &TButton::SetCaption)
            .Event("OnClick", &TButton::SetOnClick)
            .Build();
    return info;
}

}  // namespace qv

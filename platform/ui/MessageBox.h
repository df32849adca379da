// Message boxes taking the platform's flag words and answering with its button identifiers.
#pragma once

#include <string_view>

class QWidget;

namespace qv {

// Flag words: one button set, one icon and one default button, added together.
namespace mb {
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned OkCancel = 0x1;
inline constexpr unsigned AbortRetryIgnore = 0x2;
inline constexpr unsigned YesNoCancel = 0x3;
inline constexpr unsigned YesNo = 0x4;
inline constexpr unsigned RetryCancel = 0x5;
inline constexpr unsigned ButtonsMask = 0xF;

inline constexpr unsigned IconError = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconWarning = 0x30;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned IconMask = 0xF0;

inline constexpr unsigned DefaultButton1 = 0x000;
inline constexpr unsigned DefaultButton2 = 0x100;
inline constexpr unsigned DefaultButton3 = 0x200;
inline constexpr unsigned DefaultMask = 0xF00;
}  // namespace mb

// Button identifiers a box answers with; 0 when the box could not be shown.
namespace id {
inline constexpr int None = 0;
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace id

// Shows a box modal to the whole program over owner (nullptr: centred on the screen, no owner)
// and returns the identifier of the button pressed. Escape and the close box answer Cancel when
// the box has a Cancel button, OK when OK is its only button, and do nothing otherwise (Yes/No,
// Abort/Retry/Ignore). Returns id::None, showing nothing, when no toolkit application exists or
// the call is not on its thread. The active window and the focus widget are restored after.
[[nodiscard]] int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                                 unsigned flags);

}  // namespace qv

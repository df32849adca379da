// The record navigator's buttons, and sets of them: what the navigator, its buttons and their
// glyphs share, in a header of its own so that none of them includes another for it.
#pragma once

namespace qv {

enum class TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};
inline constexpr int kNavigateButtonCount = 10;

// A set of navigator buttons: bit i for the button of value i.
using TNavButtonSet = unsigned;
constexpr TNavButtonSet NavButtonBit(TNavigateBtn button) noexcept {
    return 1u << static_cast<unsigned>(button);
}
inline constexpr TNavButtonSet kAllNavButtons = (1u << kNavigateButtonCount) - 1u;

}  // namespace qv

// How long a provider waits for what another program or user holds locked (a file, a row)
// before it gives up: QUELVAR_BUSY_TIMEOUT_MS milliseconds when that setting is given, else five
// seconds. The same for every engine; a table is handed it when it opens (TableRequest).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/core/ProgramSettings.h"

namespace qv {

inline constexpr int kDefaultBusyTimeoutMs = 5000;
inline constexpr int kMaxBusyTimeoutMs = 600'000;

// The wait the setting gives (as found at start; none or empty: the default). Raises
// EProviderError, naming the variable, for a value that is not a whole number from 0 to
// kMaxBusyTimeoutMs.
[[nodiscard]] int BusyTimeoutMs(const std::optional<FoundSetting>& setting);

// How long one step that may wait for a lock (an open, a batch of rows read, the closing of the
// program's tables) may take in all before the file system or server holding the data is deemed
// not to answer: the busy timeout, and a margin for the step's own work, which takes a moment on
// one that answers.
inline constexpr int kNoAnswerMarginMs = 3000;
[[nodiscard]] std::chrono::milliseconds NoAnswerBound(int busyTimeoutMs);

// The bound in words, rounded up to whole seconds: "4 s".
[[nodiscard]] std::string NoAnswerBoundText(std::chrono::milliseconds bound);

}  // namespace qv

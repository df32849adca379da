// How long a provider waits for what another program or user holds locked (a file, a row)
// before it gives up: QUELVAR_BUSY_TIMEOUT_MS milliseconds when that variable is set, else five
// seconds. The same for every engine.
#pragma once

namespace qv {

inline constexpr int kDefaultBusyTimeoutMs = 5000;
inline constexpr int kMaxBusyTimeoutMs = 600'000;

// The wait in effect. Raises EProviderError, naming the variable, for a value that is not a
// whole number from 0 to kMaxBusyTimeoutMs.
[[nodiscard]] int BusyTimeoutMs();

}  // namespace qv

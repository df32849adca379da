/*
 * Turns the text of the lock-wait setting into checked milliseconds, and derives from that wait
 * the longer bound for a whole step and its wording.
 */
#include "platform/ado/BusyTimeout.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/ado/ProviderError.h"
#include "platform/core/Words.h"

namespace qv {

int BusyTimeoutMs(const std::optional<FoundSetting>& setting) {
    if (!setting || setting->value.empty()) {
        return kDefaultBusyTimeoutMs;
    }
    const std::string& text = setting->value;
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would refuse a good value.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // "250ms" stops at 'm' and is refused.
    if (*end != '\0' || errno == ERANGE || value < 0 || value > kMaxBusyTimeoutMs) {
        throw EProviderError(words::BadBusyTimeout(text, kMaxBusyTimeoutMs));
    }
    return static_cast<int>(value);
}

std::chrono::milliseconds NoAnswerBound(int busyTimeoutMs) {
    return std::chrono::milliseconds(busyTimeoutMs + kNoAnswerMarginMs);
}

std::string NoAnswerBoundText(std::chrono::milliseconds bound) {
    // 3250 ms gives 4249 / 1000 = 4; 8000 stays 8.
    return std::to_string((bound.count() + 999) / 1000) + " s";
}

}  // namespace qv

#include "platform/ado/BusyTimeout.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/ado/ProviderError.h"

namespace qv {

int BusyTimeoutMs() {
    const char* text = std::getenv("QUELVAR_BUSY_TIMEOUT_MS");
    if (text == nullptr || *text == '\0') {
        return kDefaultBusyTimeoutMs;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || value < 0 || value > kMaxBusyTimeoutMs) {
        throw EProviderError("QUELVAR_BUSY_TIMEOUT_MS is \"" + std::string(text) +
                             "\": a whole number of milliseconds from 0 to " +
                             std::to_string(kMaxBusyTimeoutMs) + " is expected.");
    }
    return static_cast<int>(value);
}

std::chrono::milliseconds NoAnswerBound() {
    return std::chrono::milliseconds(BusyTimeoutMs() + kNoAnswerMarginMs);
}

std::string NoAnswerBoundText(std::chrono::milliseconds bound) {
    return std::to_string((bound.count() + 999) / 1000) + " s";
}

}  // namespace qv

/*
 * Holds one process-wide flag that starts false and, once an abandoned call sets it, stays set.
 */
#include "platform/core/AbandonableCall.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<bool> callAbandoned{false};

}  // namespace

bool AnyCallAbandoned() noexcept {
    return callAbandoned.load();
}

namespace detail {

void NoteCallAbandoned() noexcept {
    callAbandoned.store(true);
}

}  // namespace detail
}  // namespace qv

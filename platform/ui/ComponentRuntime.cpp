#include "platform/ui/ComponentRuntime.h"

#include <atomic>

#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"
#include "platform/data/TDataSet.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/EventDelivery.h"

namespace qv {

namespace {

std::atomic<bool> started{false};
std::thread::id owner;

}  // namespace

ComponentRuntime::ComponentRuntime() {
    bool expected = false;
    if (!started.compare_exchange_strong(expected, true)) {
        throw Exception(words::RuntimeAlreadyStarted());
    }
    owner = std::this_thread::get_id();
    // Rows a data set reads in the background are taken in on this thread's event loop.
    TDataSet::SetArrivalPoster(&PostEvent);
    // A wait for rows still being read keeps the windows painting.
    TDataSet::SetRowWaiter(&BusyWait::Until);
    // A wait for a write keeps the windows painting too, and what is typed meanwhile for after.
    TDataSet::SetStorageWaiter(&BusyWait::UntilKeepingInput);
}

ComponentRuntime::~ComponentRuntime() {
    TDataSet::SetStorageWaiter(nullptr);
    TDataSet::SetRowWaiter(nullptr);
    TDataSet::SetArrivalPoster(nullptr);
    owner = std::thread::id();
    started = false;
}

bool ComponentRuntime::IsStarted() noexcept {
    return started;
}

void ComponentRuntime::CheckThread() {
    if (!started) {
        throw Exception(words::RuntimeNotStarted());
    }
    if (std::this_thread::get_id() != owner) {
        throw Exception(words::WrongThread());
    }
}

}  // namespace qv

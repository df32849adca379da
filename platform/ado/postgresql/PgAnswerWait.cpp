/*
 * Polls a libpq connection briefly for its answer, provided the process's CPU affinity allows more
 * than one CPU.
 */
#include "platform/ado/postgresql/PgAnswerWait.h"

#include <sched.h>

#include "platform/ado/postgresql/PgCalls.h"

namespace qv {

bool MayRunOnSeveralCpus() noexcept {
    static const bool several = [] {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        // A failed query counts as one CPU, so nothing spins.
        return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
    }();
    return several;
}

void SpinForAnswer(PGconn* connection) noexcept {
    if (!MayRunOnSeveralCpus() || PQisBusy(connection) == 0) {
        return;
    }
    const auto until = std::chrono::steady_clock::now() + kAnswerSpin;
    // PQisBusy judges only input already read, so PQconsumeInput has to come first.
    while (PQconsumeInput(connection) == 1 && PQisBusy(connection) == 1 &&
           std::chrono::steady_clock::now() < until) {
    }
}

}  // namespace qv

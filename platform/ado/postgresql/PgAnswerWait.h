// A short wait on the CPU for a server's answer, before libpq sleeps for it.
//
// A short statement's answer comes back within some tens of microseconds, but a thread that
// sleeps for it in poll() is woken only after about as long again (more on an idle machine,
// whose cores doze): for a write's two round trips that wake-up costs more than the server's
// own work. So before a call that would block for an answer the connection's input is read
// without blocking for a moment (kAnswerSpin); past that, or once the connection fails, the
// caller's blocking call waits as before, bounded as before. On a process that may run on one
// CPU only there is no spinning: the server may need that CPU to answer.
//
// Threads: called on the thread that uses the connection.
#pragma once

#include <libpq-fe.h>

#include <chrono>

namespace qv {

// How long an answer is waited for on the CPU.
inline constexpr std::chrono::microseconds kAnswerSpin{250};

// Whether the process may run on more than one CPU (asked once): waiting on the CPU is of use
// only then.
[[nodiscard]] bool MayRunOnSeveralCpus() noexcept;

// Reads the connection's input without blocking until a result can be taken without waiting
// (PQisBusy is false), the connection fails, or kAnswerSpin has passed.
void SpinForAnswer(PGconn* connection) noexcept;

}  // namespace qv

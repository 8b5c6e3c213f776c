#include "pc/stop_signals.h"

#include <signal.h>

#include <ctime>

namespace domira {

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

// Blocked rather than caught: a blocked signal waits as pending, which the operation
// asks for, and needs no handler or flag of the process's own.
HeldStopSignals::HeldStopSignals() {
  const sigset_t set = stopSignals();
  held_ = sigprocmask(SIG_BLOCK, &set, nullptr) == 0;
}

HeldStopSignals::~HeldStopSignals() {
  if (!held_) return;
  const sigset_t set = stopSignals();
  const timespec none{0, 0};
  while (sigtimedwait(&set, nullptr, &none) > 0) {
  }
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool HeldStopSignals::requested() {
  if (requested_ || !held_) return requested_;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  requested_ = sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
               sigismember(&pending, SIGHUP) == 1;
  return requested_;
}

}  // namespace domira

// The signals that ask a program to stop (Ctrl-C's SIGINT, SIGTERM, SIGHUP when the
// terminal closes), held back while an operation that must be whole runs: none ends the
// process part-way; the operation asks requested() between its steps and ends cleanly.
#pragma once

namespace domira {

class HeldStopSignals {
 public:
  HeldStopSignals();
  // Takes any that came (they were answered by the clean end) and lets them through again.
  ~HeldStopSignals();
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;

  // True once one of them has come.
  bool requested();

 private:
  bool held_ = false;
  bool requested_ = false;
};

}  // namespace domira

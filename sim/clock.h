#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "sim/import_replacement.h"
#include "sim/monitor.h"

namespace sim {

// Takes over a module's fixed waits. The pause at close is skipped, and the one-second wait that ends each pass of the
// telemetry worker lasts until the clock is advanced.
class Clock {
 public:
  explicit Clock(HMODULE module);

  // Lets the worker make that many passes, and returns when it waits again or there is none. 0 only waits for the pass
  // under way.
  void Advance(unsigned passes);

  // From RunFree until Hold the waits end at once.
  void RunFree();
  void Hold();

  unsigned SkippedPauses() const { return skippedPauses; }

 private:
  void WaitOneSecond();
  void CountThreads(int change);

  Monitor monitor;
  int threads = 0;  // of the C++ runtime, which is to say the library's
  unsigned waitsBegun = 0;
  unsigned waitsAllowed = 0;
  bool runningFree = false;
  std::atomic<unsigned> skippedPauses = 0;
  std::vector<ImportReplacement> imports;
};

}  // namespace sim

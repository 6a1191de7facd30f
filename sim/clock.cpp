#include "sim/clock.h"

#include <process.h>

namespace sim {
namespace {

constexpr DWORD kPassMs = 1000;
constexpr DWORD kClosePauseMs = 500;

}  // namespace

Clock::Clock(HMODULE module) {
  imports = {
      REPLACE_IMPORT(module, Sleep,
                     [this](auto original, DWORD milliseconds) {
                       if (milliseconds == kPassMs) {
                         WaitOneSecond();
                       } else if (milliseconds == kClosePauseMs) {
                         ++skippedPauses;
                       } else {
                         original(milliseconds);
                       }
                     }),
      REPLACE_IMPORT(module, _beginthreadex,
                     [this](auto original, auto... arguments) {
                       const uintptr_t thread = original(arguments...);
                       if (thread) CountThreads(+1);
                       return thread;
                     }),
      REPLACE_IMPORT(module, _endthreadex,
                     [this](auto original, unsigned result) {
                       CountThreads(-1);
                       original(result);
                     }),
  };
}

void Clock::CountThreads(int change) {
  std::lock_guard lock(monitor);
  threads += change;
  monitor.Notify();
}

void Clock::WaitOneSecond() {
  std::lock_guard lock(monitor);
  const unsigned number = ++waitsBegun;
  if (runningFree) waitsAllowed = number;
  if (number <= waitsAllowed) return;
  monitor.Notify();
  monitor.Await(
      "the clock", [&] { return number <= waitsAllowed; }, INFINITE);
}

void Clock::Advance(unsigned passes) {
  std::lock_guard lock(monitor);
  waitsAllowed += passes;
  monitor.Notify();
  monitor.Await("the telemetry worker's next pass", [&] { return waitsBegun > waitsAllowed || threads == 0; });
}

void Clock::RunFree() {
  std::lock_guard lock(monitor);
  runningFree = true;
  waitsAllowed = waitsBegun;
  monitor.Notify();
}

void Clock::Hold() {
  std::lock_guard lock(monitor);
  runningFree = false;
}

}  // namespace sim

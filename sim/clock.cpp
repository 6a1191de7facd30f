#include "sim/clock.h"

namespace sim {
namespace {

constexpr DWORD kPassMs = 1000;
constexpr DWORD kClosePauseMs = 500;

}  // namespace

Clock::Clock(HMODULE module)
    : sleep(REPLACE_IMPORT(module, Sleep, [this](auto original, DWORD milliseconds) {
        if (milliseconds == kPassMs) {
          WaitOneSecond();
        } else if (milliseconds == kClosePauseMs) {
          ++skippedPauses;
        } else {
          original(milliseconds);
        }
      })) {}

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
  monitor.Await("the telemetry worker's next pass", [&] { return waitsBegun > waitsAllowed; });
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

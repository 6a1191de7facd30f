#pragma once

#include <windows.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// A lock with a condition to wait for.
class Monitor {
 public:
  // Long enough for any machine: it only turns a hang into a failure.
  static constexpr DWORD kPatienceMs = 120'000;

  void lock() { AcquireSRWLockExclusive(&state); }
  void unlock() { ReleaseSRWLockExclusive(&state); }
  void Notify() { WakeAllConditionVariable(&changed); }

  // With the lock held. Throws when `what` does not come about.
  void Await(const char* what, auto condition, DWORD patienceMs = kPatienceMs) {
    while (!condition()) {
      if (!SleepConditionVariableSRW(&changed, &state, patienceMs, 0)) {
        throw std::runtime_error(std::string("waited in vain for ") + what);
      }
    }
  }

 private:
  SRWLOCK state = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

// Counts how often something has happened.
class Signal {
 public:
  void Raise() {
    std::lock_guard lock(monitor);
    ++count;
    monitor.Notify();
  }
  void Await(unsigned times = 1) {
    std::lock_guard lock(monitor);
    monitor.Await("a signal", [&] { return count >= times; });
  }
  unsigned Count() {
    std::lock_guard lock(monitor);
    return count;
  }

 private:
  Monitor monitor;
  unsigned count = 0;
};

// What the driver did wrong. It is noticed inside the driver's own calls, from where nothing can be thrown.
class FaultLog {
 public:
  bool Expect(bool condition, const char* fault) {
    if (condition) return true;
    std::lock_guard lock(monitor);
    faults.emplace_back(fault);
    return false;
  }
  std::vector<std::string> All() {
    std::lock_guard lock(monitor);
    return faults;
  }

 private:
  Monitor monitor;
  std::vector<std::string> faults;
};

}  // namespace sim

#pragma once

#include <windows.h>

// The lock for module-wide state. Unlike this runtime's std::mutex it never allocates, so taking it cannot fail and
// unloading the DLL leaves nothing of it behind. It is not recursive.
class SrwLock {
 public:
  constexpr SrwLock() = default;
  SrwLock(const SrwLock&) = delete;
  SrwLock& operator=(const SrwLock&) = delete;

  void lock() { AcquireSRWLockExclusive(&state); }
  void unlock() { ReleaseSRWLockExclusive(&state); }

 private:
  SRWLOCK state = SRWLOCK_INIT;
};

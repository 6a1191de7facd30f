#pragma once

#include <windows.h>

#include <cstdint>

inline int64_t MillisecondsSince1970(const FILETIME& time) {
  constexpr uint64_t kUnitsPerMillisecond = 10'000;
  constexpr int64_t kMillisecondsFrom1601To1970 = 11'644'473'600'000;
  const uint64_t units = uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
  return static_cast<int64_t>(units / kUnitsPerMillisecond) - kMillisecondsFrom1601To1970;
}

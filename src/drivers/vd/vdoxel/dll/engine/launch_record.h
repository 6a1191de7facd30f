#pragma once

#include <cstddef>
#include <cstdint>

enum class LaunchType : uint8_t { Unknown = 0, Rb = 1, Quelbox = 3, Tevo = 4, Outdated = 5 };

// The launcher's whole-number settings. All but `bucc` are stored plus one, which leaves 0 for "absent".
struct LauncherValues {
  uint32_t cfdcd;
  uint32_t cocd;
  uint32_t aecd;
  uint32_t recd;
  uint32_t rewd;
  uint32_t nrwd;
  uint32_t trwd;
  uint32_t lpwd;
  uint32_t bucc;
};

// How the session was launched. Times are milliseconds since 1970, 0 when unknown; a span is end - start + 1.
struct LaunchRecord {
  uint32_t startupFlag;
  uint32_t firstSpan;
  uint64_t firstSpanStart;
  uint64_t firstSpanEnd;
  uint64_t startScd;
  uint64_t referenceTime;  // when the engine's process was created
  uint64_t startIfdcd;
  uint64_t endIfdcdFallback;
  uint64_t endIfdcd;
  uint64_t thirdSpanStart;
  LauncherValues values;
  uint32_t retiredValue;
  uint64_t endTime;
  char initialProgram[256];  // in the ANSI code page
  char launcher[32];
  uint32_t ifdcdSpan;
  uint32_t thirdSpan;
  uint32_t scdSpan;
  LaunchType launchType;
  uint64_t engineValue;
};
static_assert(offsetof(LaunchRecord, startScd) == 24 && offsetof(LaunchRecord, values) == 72 &&
              offsetof(LaunchRecord, retiredValue) == 108 && offsetof(LaunchRecord, initialProgram) == 120 &&
              offsetof(LaunchRecord, launcher) == 376 && offsetof(LaunchRecord, launchType) == 420 &&
              offsetof(LaunchRecord, engineValue) == 424 && sizeof(LaunchRecord) == 432);

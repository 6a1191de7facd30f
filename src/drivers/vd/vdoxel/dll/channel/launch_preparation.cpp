#include "drivers/vd/vdoxel/dll/channel/launch_preparation.h"

#include <cstring>
#include <string_view>

#include "drivers/vd/vdoxel/dll/engine/libraries.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "platform/trace.h"

namespace {

constexpr char kSection[] = "Server";

// How many milliseconds before the engine's process each moment of the same launch may lie.
constexpr uint64_t kMaxScdStartAge = 720'000;
constexpr uint64_t kMaxIfdcdStartAge = 600'000;
constexpr uint64_t kMaxIfdcdEndAge = 120'000;

constexpr struct {
  std::string_view name;
  LaunchType type;
} kLaunchers[] = {{"RB", LaunchType::Rb}, {"Quelbox", LaunchType::Quelbox}, {"Tevo", LaunchType::Tevo}};

// `bias` is added to what is read, and an absent key comes out as 0.
constexpr struct {
  const char* key;
  uint32_t LauncherValues::*field;
  int32_t bias;
} kIntegerSettings[] = {
    {"RECD", &LauncherValues::recd, 1}, {"CFDCD", &LauncherValues::cfdcd, 1}, {"COCD", &LauncherValues::cocd, 1},
    {"AECD", &LauncherValues::aecd, 1}, {"REWD", &LauncherValues::rewd, 1},   {"NRWD", &LauncherValues::nrwd, 1},
    {"TRWD", &LauncherValues::trwd, 1}, {"LPWD", &LauncherValues::lpwd, 1},   {"BUCC", &LauncherValues::bucc, 0},
};

uint32_t Span(uint64_t start, uint64_t end) {
  return start != 0 && start <= end ? static_cast<uint32_t>(end - start + 1) : 0;
}

bool IsOlderThan(uint64_t maxAge, uint64_t time, const LaunchRecord& record) {
  return record.referenceTime >= time && record.referenceTime - time > maxAge;
}

bool HasKnownLauncher(const LaunchRecord& record) {
  for (const auto& launcher : kLaunchers) {
    if (record.launchType == launcher.type) return true;
  }
  return false;
}

// True when `time` was still unknown, and so has been read.
bool ReadTimeSetting(const char* key, uint64_t& time) {
  if (time != 0) return false;
  time = EngineSettings().readInteger64(kSection, key, 0);
  TRACE_INFO(10, "{} = {}", key, time);
  return true;
}

// A start that is missing, or left over from an earlier launch, gives way to the creation of the engine's process.
void SettleScdStart(LaunchRecord& record) {
  if (record.startScd != 0 && IsOlderThan(kMaxScdStartAge, record.startScd, record)) {
    TRACE_INFO(11, "the launch began too long ago, at {}", record.startScd);
    record.startScd = 0;
    MarkLaunchOutdated(&record);
  }
  if (record.startScd == 0) {
    record.startScd = record.referenceTime;
    TRACE_INFO(12, "the launch counts from the process's creation at {}", record.startScd);
  }
}

}  // namespace

uint32_t ReadServerLaunchSettings(LaunchRecord* record) {
  TRACE_INFO(13, "reading the launcher's settings");
  const SettingsLibrary& settings = EngineSettings();
  record->launchType = LaunchType::Unknown;

  constexpr size_t kLastLauncherByte = sizeof record->launcher - 1;
  settings.readText(kSection, "Launcher", "-", record->launcher, kLastLauncherByte);
  record->launcher[kLastLauncherByte] = '\0';
  ClassifyLauncher(record);
  settings.readText(kSection, "InitialProgram", "", record->initialProgram, sizeof record->initialProgram);

  for (const auto& [key, field, bias] : kIntegerSettings) {
    const int32_t value = settings.readInteger(kSection, key, -bias);
    TRACE_INFO(14, "{} = {d}", key, value);
    record->values.*field = static_cast<uint32_t>(value) + bias;
  }
  ReadTimeSetting("startIFDCD", record->startIfdcd);
  ReadTimeSetting("endIFDCD", record->endIfdcd);
  if (ReadTimeSetting("startSCD", record->startScd)) SettleScdStart(*record);

  record->thirdSpan = Span(record->thirdSpanStart, record->endTime);
  ComputeLaunchSpans(record);
  TRACE_INFO(15, "read the launcher's settings");
  return kSuccess;
}

uint32_t PrepareDeliveredLaunchRecord(LaunchRecord* record) {
  ClassifyLauncher(record);
  record->retiredValue = 0;
  SettleScdStart(*record);
  record->endTime = record->firstSpanEnd;
  TRACE_INFO(16, "the launch ended at {}", record->endTime);
  record->firstSpan = Span(record->firstSpanStart, record->firstSpanEnd);
  record->thirdSpan = 0;
  ComputeLaunchSpans(record);
  return record->scdSpan != 0 ? kSuccess : kGeneralFailure;
}

void ComputeLaunchSpans(LaunchRecord* record) {
  record->scdSpan = Span(record->startScd, record->endTime);
  if (record->endIfdcd == 0) record->endIfdcd = record->endIfdcdFallback;
  if (record->ifdcdSpan == 0) record->ifdcdSpan = Span(record->startIfdcd, record->endIfdcd);

  if (!HasKnownLauncher(*record) || record->ifdcdSpan == 0) return;
  if (IsOlderThan(kMaxIfdcdEndAge, record->endIfdcd, *record) ||
      IsOlderThan(kMaxIfdcdStartAge, record->startIfdcd, *record)) {
    MarkLaunchOutdated(record);
  }
}

void ClassifyLauncher(LaunchRecord* record) {
  const std::string_view name(record->launcher, strnlen(record->launcher, sizeof record->launcher));
  for (const auto& launcher : kLaunchers) {
    if (name == launcher.name) {
      record->launchType = launcher.type;
      return;
    }
  }
  record->launchType = LaunchType::Unknown;
  record->launcher[0] = '\0';
}

void MarkLaunchOutdated(LaunchRecord* record) {
  constexpr char kOutdated[sizeof record->launcher] = "Outdated";
  record->launchType = LaunchType::Outdated;
  std::memcpy(record->launcher, kOutdated, sizeof kOutdated);
}

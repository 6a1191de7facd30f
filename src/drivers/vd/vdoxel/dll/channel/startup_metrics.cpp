#include "drivers/vd/vdoxel/dll/channel/startup_metrics.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "drivers/vd/vdoxel/dll/channel/launch_preparation.h"
#include "drivers/vd/vdoxel/dll/engine/libraries.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/wire/packet.h"
#include "platform/file_time.h"
#include "platform/trace.h"

namespace {

constexpr uint8_t kVersionWithLaunchType = 1;
constexpr uint8_t kFirstVersionWithLauncher = 2;
constexpr uint8_t kFirstVersionWithTimes = 3;

enum Field : uint16_t {
  kProgramLengthField = 6,
  kProgramOffsetField = 8,
  kListFields = 10,
  kLauncherLengthField = 14,
  kLauncherOffsetField = 16,
};
constexpr uint16_t kShortHeaderSize = 14;
constexpr uint16_t kLongHeaderSize = 18;
constexpr uint8_t kEntrySize = 5;
constexpr uint16_t kRoomPerEntry = 8;

struct TaggedValue {
  uint8_t tag;
  uint32_t value;
};

uint32_t HighHalf(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
uint32_t LowHalf(uint64_t value) { return static_cast<uint32_t>(value); }

template <size_t Size>
bool IsTerminated(const char (&text)[Size]) {
  return std::memchr(text, 0, Size) != nullptr;
}

// Milliseconds since 1970; 0 when unknown.
uint64_t ProcessCreationTime() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return MillisecondsSince1970(created);
}

uint32_t FillRecord(DriverRecord* driver, StartupRecordKind kind, const LaunchRecord* delivered, LaunchRecord& record) {
  switch (kind) {
    case StartupRecordKind::FromSettings:
      if (const uint32_t result = QueryEngine(driver, EngineInfoClass::StartupFlag, record.startupFlag)) return result;
      TRACE_INFO(10, "the engine's start-up flag is {u}", record.startupFlag);
      record.referenceTime = ProcessCreationTime();
      return ReadServerLaunchSettings(&record);
    case StartupRecordKind::Delivered:
      record = *delivered;
      return PrepareDeliveredLaunchRecord(&record);
    default:
      return kBadParameter;
  }
}

// The number of entries written.
unsigned AppendEntries(uint16_t* position, uint8_t* out, uint16_t room, const LaunchRecord& record, uint8_t version) {
  unsigned count = 0;
  const auto append = [&](std::initializer_list<TaggedValue> entries) {
    for (const auto& [tag, value] : entries) count += AppendTaggedValue(position, out, room, tag, value);
  };

  const LauncherValues& values = record.values;
  append({{0, record.scdSpan},
          {11, record.thirdSpan},
          {9, record.ifdcdSpan},
          {10, record.firstSpan},
          {5, record.retiredValue},
          {12, values.cfdcd},
          {2, values.cocd},
          {1, values.aecd},
          {3, values.recd},
          {4, values.rewd},
          {6, values.nrwd},
          {7, values.trwd},
          {8, values.lpwd},
          {13, values.bucc}});
  if (version >= kFirstVersionWithTimes) {
    const uint64_t now = EngineSystem().currentTime();
    append({{14, HighHalf(record.engineValue)},
            {15, LowHalf(record.engineValue)},
            {16, HighHalf(now)},
            {17, LowHalf(now)}});
  }
  return count;
}

}  // namespace

uint32_t BuildStartupMetricsPacket(DriverInstance* instance, uint8_t* out, StartupRecordKind kind,
                                   const LaunchRecord* delivered, uint16_t room, uint16_t* length) {
  TRACE_INFO(11, "building start-up metrics of kind {u}", kind);
  *length = 0;
  LaunchRecord record{};
  if (const uint32_t result = FillRecord(instance->driver, kind, delivered, record)) return result;
  TRACE_INFO(12, "the launch type is {u}", record.launchType);
  if (record.launchType == LaunchType::Outdated) {
    record.values = {};
    record.ifdcdSpan = 0;
  }
  if (room < kLongHeaderSize) {
    TRACE_ERROR(13, "{u} bytes cannot hold start-up metrics", room);
    return kBufferTooSmall;
  }

  const uint8_t version = instance->hgmVersion;
  const bool withLauncher = version >= kFirstVersionWithLauncher;
  PacketWriter packet({out, room}, ChannelCommand::StartupMetrics);
  packet.U8(record.startupFlag == 0)
      .U8(version == kVersionWithLaunchType ? static_cast<uint8_t>(record.launchType) : 0);

  if (!IsTerminated(record.initialProgram) || (withLauncher && !IsTerminated(record.launcher))) return kBadParameter;
  uint16_t position = withLauncher ? kLongHeaderSize : kShortHeaderSize;
  if (!AppendUtf8Text(&position, out, room, record.initialProgram, kProgramLengthField, kProgramOffsetField) ||
      (withLauncher &&
       !AppendUtf8Text(&position, out, room, record.launcher, kLauncherLengthField, kLauncherOffsetField))) {
    return kBufferTooSmall;
  }

  const uint16_t listOffset = position;
  const unsigned count = AppendEntries(&position, out, room, record, version);
  TRACE_INFO(14, "the start-up metrics have {u} entries", count);
  if (count == 0) TRACE_ERROR(15, "the start-up metrics are empty");
  if (count > UINT8_MAX) return kGeneralFailure;
  // With room for one more entry, none can have been left out for lack of it.
  if (room - position < kRoomPerEntry) return kBufferTooSmall;

  packet.At(kListFields).U16(listOffset).U8(count).U8(kEntrySize);
  packet.Skip(position - packet.Position());
  *length = packet.Finish();
  return kSuccess;
}

bool AppendUtf8Text(uint16_t* position, uint8_t* out, uint16_t room, const char* text, uint16_t lengthField,
                    uint16_t offsetField) {
  TRACE_INFO(16, "start-up text \"{}\"", text);
  wchar_t wide[sizeof LaunchRecord::initialProgram];
  char utf8[4 * std::size(wide)];
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, std::size(wide));
  const int size = units == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8, nullptr, nullptr);

  ByteWriter packet({out, room}, *position);
  if (!packet.Bytes(utf8, size).Ok()) return false;
  packet.At(lengthField).U16(size);
  packet.At(offsetField).U16(*position);
  *position = packet.Position();
  return true;
}

bool AppendTaggedValue(uint16_t* position, uint8_t* out, uint16_t room, uint8_t tag, uint32_t value) {
  if (value == 0 || room - *position < kRoomPerEntry) return false;
  *position = ByteWriter({out, room}, *position).U32(value).U8(tag).Position();
  TRACE_INFO(17, "start-up value {u} = {u}", tag, value);
  return true;
}

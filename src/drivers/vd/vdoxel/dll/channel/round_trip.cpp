#include "drivers/vd/vdoxel/dll/channel/round_trip.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "drivers/vd/vdoxel/dll/engine/libraries.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/wire/packet.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kNoDeadline = 0xFFFFFFFF;
constexpr uint32_t kWaitingForEngine = 0xFFFFFFFE;
constexpr uint32_t kAbsentValue = 0xFFFFFFFF;
constexpr uint32_t kTicksPerSecond = 1000;

constexpr uint16_t kMinReportRoom = 16;
constexpr uint8_t kFirstVersionWithValues = 2;
constexpr uint16_t kValuesOffset = 13;
constexpr uint8_t kValueSize = 5;

struct RoundTripCallbackRecord {
  decltype(&RoundTripCallback) callback;
  DriverInstance* context;
};
static_assert(sizeof(RoundTripCallbackRecord) == 8);

uint32_t& SendTimeOf(DriverInstance& instance, uint8_t sequence) {
  return instance.pingSendTimes[sequence % instance.pingSendTimes.size()];
}

void KeepForReport(DriverInstance& instance, const RoundTripMeasurement& measurement) {
  instance.roundTrip = measurement;
  instance.roundTripGathered = false;
}

bool IsPast(uint32_t deadline, uint32_t now) { return now > deadline || static_cast<int32_t>(deadline - now) < 0; }

uint32_t AnnouncePing(DriverInstance& instance) {
  TRACE_INFO(10, "a ping is due");
  uint32_t unused = 0;
  const uint32_t result = TellEngine(instance.driver, EngineInfoClass::Ping, unused);
  if (result == kSuccess) instance.pingDeadline = kWaitingForEngine;
  return result;
}

bool MayPing(DriverInstance& instance) {
  if (instance.ownPing) return true;
  uint32_t answer = 0;
  const uint32_t result = QueryEngine(instance.driver, EngineInfoClass::Ping, answer);
  // The engine is asked again with every poll.
  if (!std::exchange(instance.pingAnswerTraced, true)) TRACE_INFO(11, "asked to ping: {u}, answer {u}", result, answer);
  return result == kSuccess && answer != 0;
}

}  // namespace

void RoundTripCallback(DriverInstance* instance, uint8_t sequence, uint32_t first, uint32_t second, uint32_t third,
                       uint32_t fourth, uint32_t fifth) {
  TRACE_INFO(12, "ping {u} is back: {u} {u} {u} {u} {u}", sequence, first, second, third, fourth, fifth);
  // Read before the lock is taken: the engine may have a lock of its own, which it holds while it polls.
  const uint32_t now = EngineSystem().millisecondTick();
  std::lock_guard lock(g_instanceLock);
  if (!IsInstanceOpen(instance)) {
    TRACE_ERROR(13, "a round trip for {x}, which is no open instance", instance);
    return;
  }
  const uint8_t age = instance->pingSequence - sequence;
  // Until a ping is stamped as sent, its slot belongs to the ping four before it.
  uint32_t& sendTime = age == 0 ? instance->unstampedPingTime : SendTimeOf(*instance, sequence);
  if (age > instance->pingSendTimes.size() || sendTime == kEmptySlot) return;

  const uint16_t milliseconds = std::min<uint32_t>(now - sendTime, UINT16_MAX);
  const RoundTripMeasurement measurement{milliseconds, sequence, {second, first, third, fourth, fifth}};
  if (age == 0) {
    instance->unstampedRoundTrip = measurement;
  } else {
    KeepForReport(*instance, measurement);
  }
  TRACE_INFO(14, "the round trip took {u} ms", milliseconds);
  sendTime = kEmptySlot;
}

uint32_t SetRoundTripCallback(DriverRecord* driver, decltype(&RoundTripCallback) callback) {
  TRACE_INFO(15, "setting the round-trip callback to {x}", callback);
  RoundTripCallbackRecord record{callback, driver->instance};
  const uint32_t result = TellEngine(driver, EngineInfoClass::RoundTripCallback, record);
  TRACE_INFO(16, "set the round-trip callback: {u}", result);
  return result;
}

uint32_t RegisterRoundTripCallback(DriverRecord* driver) {
  DriverInstance* instance = InstanceOf(driver);
  if (!instance) {
    TRACE_ERROR(17, "no instance to measure round trips for");
    return kBadParameter;
  }
  instance->pingDeadline = kNoDeadline;
  return SetRoundTripCallback(driver, RoundTripCallback);
}

uint32_t UnregisterRoundTripCallback(DriverRecord* driver) { return SetRoundTripCallback(driver, nullptr); }

uint32_t StartPingSchedule(DriverInstance* instance) {
  StampPingSent(instance, EngineSystem().millisecondTick());
  return kNothingSent;
}

void ComputeNextPingDeadline(DriverInstance* instance, uint32_t now) {
  instance->pingAnswerTraced = false;
  instance->pingDeadline = kNoDeadline;
  if (instance->pingInterval == 0) return;

  const uint32_t deadline = instance->pingInterval * kTicksPerSecond + now;
  if (deadline < now) {
    TRACE_INFO(18, "no ping until the tick has wrapped");
  } else {
    instance->pingDeadline = deadline;
  }
  TRACE_INFO(19, "the next ping is due at {u}", instance->pingDeadline);
}

uint32_t SchedulePing(DriverRecord* driver, uint8_t* out, uint16_t room, uint16_t* written, uint32_t now) {
  DriverInstance& instance = *driver->instance;
  if (instance.pingDeadline == kNoDeadline) {
    ComputeNextPingDeadline(&instance, now);
    return kSuccess;
  }
  if (instance.pingDeadline != kWaitingForEngine) {
    return IsPast(instance.pingDeadline, now) ? AnnouncePing(instance) : kSuccess;
  }
  if (!MayPing(instance)) return kSuccess;

  PacketWriter packet({out, room}, ChannelCommand::Ping);
  if (!packet.U8(instance.pingSequence).Ok()) return kBufferTooSmall;
  TRACE_INFO(20, "sending ping {u}", instance.pingSequence);
  *written = packet.Finish();
  return kSuccess;
}

void BeginPingWrite(DriverInstance* instance, uint32_t now) {
  std::lock_guard lock(g_instanceLock);
  instance->unstampedPingTime = now;
}

void StampPingSent(DriverInstance* instance, uint32_t now) {
  {
    std::lock_guard lock(g_instanceLock);
    const auto alreadyBack = std::exchange(instance->unstampedRoundTrip, std::nullopt);
    if (alreadyBack) KeepForReport(*instance, *alreadyBack);
    SendTimeOf(*instance, instance->pingSequence++) = alreadyBack ? kEmptySlot : now;
    instance->unstampedPingTime = kEmptySlot;
  }
  ComputeNextPingDeadline(instance, now);
}

void CancelPingWrite(DriverInstance* instance) {
  std::lock_guard lock(g_instanceLock);
  instance->unstampedPingTime = kEmptySlot;
  instance->unstampedRoundTrip.reset();
}

uint32_t HandlePingEcho(DriverInstance* instance, const uint8_t* packet, uint16_t length) {
  ByteReader echo({packet, length}, kPacketHeaderSize);
  const uint8_t sequence = echo.U8();
  if (!instance->IsRunning() || !echo.Ok()) return kBadParameter;
  TRACE_INFO(21, "the HGM echoed ping {u}", sequence);
  std::lock_guard lock(g_instanceLock);
  SendTimeOf(*instance, sequence) = kEmptySlot;
  return kSuccess;
}

void WriteRoundTripReport(DriverInstance* instance, uint8_t* out, uint16_t room, uint16_t* written) {
  TRACE_INFO(22, "looking for a round trip to report");
  std::lock_guard lock(g_instanceLock);
  const RoundTripMeasurement& roundTrip = instance->roundTrip;
  if (roundTrip.milliseconds == 0 || room < kMinReportRoom) return;

  TRACE_INFO(23, "reporting a round trip of {u} ms", roundTrip.milliseconds);
  PacketWriter packet({out, room}, ChannelCommand::RoundTripReport);
  packet.U32(roundTrip.milliseconds).U8(roundTrip.sequence);
  if (instance->hgmVersion >= kFirstVersionWithValues) {
    uint16_t length = kValuesOffset;
    uint8_t count = 0;
    for (size_t type = 0; type < roundTrip.engineValues.size(); ++type) {
      count += AppendRoundTripValue(out, &length, room, type, roundTrip.engineValues[type]);
    }
    // With room for one more value, none can have been left out for lack of it.
    if (length + kValueSize > room) {
      TRACE_INFO(24, "no room for the report in this poll");
      return;
    }
    TRACE_INFO(25, "the report has {u} values in {u} bytes", count, length);
    packet.U8(count).U16(kValuesOffset).U8(kValueSize).Skip(length - kValuesOffset);
  }
  *written = packet.Finish();
  instance->roundTripGathered = true;
}

bool AppendRoundTripValue(uint8_t* report, uint16_t* length, uint16_t room, uint8_t type, uint32_t value) {
  if (value == kAbsentValue || *length + kValueSize > room) return false;
  *length = ByteWriter({report, room}, *length).U32(value).U8(type).Position();
  TRACE_INFO(26, "round-trip value {u} = {u}", type, value);
  return true;
}

void ClearRoundTripReport(DriverInstance* instance) {
  std::lock_guard lock(g_instanceLock);
  // A newer measurement may have come in while the report was being written; it waits for the next one.
  if (instance->roundTripGathered) instance->roundTrip.milliseconds = 0;
}

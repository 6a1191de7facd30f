#include "drivers/vd/vdoxel/dll/poll.h"

#include <array>

#include "drivers/vd/vdoxel/dll/channel/channel_output.h"
#include "drivers/vd/vdoxel/dll/channel/handshake.h"
#include "drivers/vd/vdoxel/dll/channel/logon_metrics.h"
#include "drivers/vd/vdoxel/dll/channel/round_trip.h"
#include "drivers/vd/vdoxel/dll/channel/startup_metrics.h"
#include "drivers/vd/vdoxel/dll/engine/libraries.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/wire/packet.h"
#include "platform/trace.h"

namespace {

// The packets of one poll.
struct PollBuffer {
  uint8_t* End() { return bytes.data() + length; }
  uint16_t Room() const { return bytes.size() - length; }
  // Takes in the packet that was written at the end; false when there is none.
  bool Extend(uint16_t written) {
    length += written;
    return written != 0;
  }

  std::array<uint8_t, 512> bytes;
  uint16_t length = 0;
};

void AnswerCapabilities(DriverInstance& instance) {
  PollBuffer buffer;
  for (const auto write : {WriteClientCapabilities, WriteClientInfo}) {
    uint16_t written = 0;
    if (write(&instance, buffer.End(), buffer.Room(), &written) != kSuccess) return;
    buffer.Extend(written);
  }
  if (WriteChannelPacket(&instance, buffer.bytes.data(), buffer.length) == kSuccess) {
    instance.state = InstanceState::ClientInfoSent;
  }
}

uint32_t AskWhetherReconnected(DriverInstance& instance) {
  uint32_t reconnected = 0;
  const uint32_t result = QueryEngine(instance.driver, EngineInfoClass::IsReconnection, reconnected);
  TRACE_INFO(10, "asked whether this is a reconnection: {u}, answer {u}", result, reconnected);
  if (result == kSuccess && reconnected) {
    instance.reconnectKind = ReconnectKind::ReportedByEngine;
    instance.reconnectCount = 1;
    instance.startupRecordKind = StartupRecordKind::None;
  }
  return result;
}

bool GatherPing(DriverInstance& instance, PollBuffer& buffer, uint32_t now) {
  uint16_t written = 0;
  SchedulePing(instance.driver, buffer.End(), buffer.Room(), &written, now);
  return buffer.Extend(written);
}

// The count that was gathered.
uint8_t GatherReconnect(DriverInstance& instance, PollBuffer& buffer) {
  const uint8_t count = instance.reconnectCount;
  if (count == 0) return 0;
  const ReconnectKind kind = instance.reconnectKind;
  PacketWriter packet({buffer.End(), buffer.Room()}, ChannelCommand::Reconnect);
  packet.U8(count).U8(static_cast<uint8_t>(kind));
  if (!buffer.Extend(packet.Finish())) return 0;
  TRACE_INFO(11, "reporting {u} reconnects of kind {u}", count, kind);
  return count;
}

// The kind that was gathered.
StartupRecordKind GatherStartupMetrics(DriverInstance& instance, PollBuffer& buffer) {
  const StartupRecordKind kind = instance.startupRecordKind;
  if (kind == StartupRecordKind::None) return kind;
  uint16_t written = 0;
  const uint32_t result =
      BuildStartupMetricsPacket(&instance, buffer.End(), kind, &instance.launchRecord, buffer.Room(), &written);
  if (result != kSuccess) TRACE_INFO(12, "no start-up metrics in this poll: {u}", result);
  const bool mayFitAlone = result == kBufferTooSmall && buffer.length != 0;
  if (!mayFitAlone) instance.startupRecordKind = StartupRecordKind::None;
  return buffer.Extend(written) ? kind : StartupRecordKind::None;
}

bool GatherRoundTripReport(DriverInstance& instance, PollBuffer& buffer) {
  TRACE_INFO(13, "a round trip can travel with the {u} bytes gathered", buffer.length);
  uint16_t written = 0;
  WriteRoundTripReport(&instance, buffer.End(), buffer.Room(), &written);
  return buffer.Extend(written);
}

uint32_t PollRunning(DriverInstance& instance) {
  PollBuffer buffer;
  const uint32_t now = EngineSystem().millisecondTick();
  const bool hasPing = GatherPing(instance, buffer, now);
  const uint8_t reconnects = GatherReconnect(instance, buffer);
  const StartupRecordKind startupKind = GatherStartupMetrics(instance, buffer);

  uint32_t result = kNothingSent;
  if (instance.logonPending) {
    result = SendLogonMetrics(&instance);
    instance.logonPending = false;
  }
  if (buffer.length == 0) return result;

  const bool hasReport = GatherRoundTripReport(instance, buffer);
  TRACE_INFO(14, "writing {u} bytes", buffer.length);
  if (hasPing) BeginPingWrite(&instance, now);
  bool outputFull = false;
  result = WriteChannelPacket(&instance, buffer.bytes.data(), buffer.length, &outputFull);
  if (result != kSuccess) {
    TRACE_ERROR(15, "the write failed: {u}", result);
    if (hasPing) CancelPingWrite(&instance);
    // Only a full output is known to have taken nothing. After any other failure the HGM might get the metrics twice.
    if (outputFull && instance.startupRecordKind == StartupRecordKind::None) {
      instance.startupRecordKind = startupKind;
    }
    return result;
  }

  if (hasPing) StampPingSent(&instance, now);
  if (hasReport) ClearRoundTripReport(&instance);
  // Subtracted, not cleared: another thread may have counted more meanwhile.
  instance.reconnectCount -= reconnects;
  return kSuccess;
}

}  // namespace

uint32_t DriverPoll(DriverRecord* driver, void*, void*) {
  DriverInstance* instance = InstanceOf(driver);
  if (!instance) {
    TRACE_ERROR(16, "polled without an instance");
    return kBadParameter;
  }
  if (instance->stickyError != kSuccess) {
    TRACE_ERROR(17, "the connection has failed: {u}", instance->stickyError);
    return instance->stickyError;
  }

  switch (instance->state) {
    case InstanceState::CapabilitiesReceived:
      AnswerCapabilities(*instance);
      return AskWhetherReconnected(*instance);
    case InstanceState::SettingsReceived:
      StartPingSchedule(instance);
      instance->state = InstanceState::Running;
      [[fallthrough]];
    case InstanceState::Running:
      return PollRunning(*instance);
    default:
      return kNothingSent;
  }
}

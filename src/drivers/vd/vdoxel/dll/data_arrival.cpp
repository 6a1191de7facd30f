#include "drivers/vd/vdoxel/dll/data_arrival.h"

#include "drivers/vd/vdoxel/dll/channel/handshake.h"
#include "drivers/vd/vdoxel/dll/channel/round_trip.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/exception_boundary.h"
#include "drivers/vd/vdoxel/dll/messages/chunked_sending.h"
#include "drivers/vd/vdoxel/dll/traceroute/trigger.h"
#include "drivers/vd/vdoxel/dll/wire/packet.h"
#include "platform/trace.h"
#include "telemetry/dispatcher.h"

namespace {

constexpr uint8_t kFirstVersionWithJson = 4;
constexpr uint8_t kFirstVersionWithTraceRoute = 5;

// Switches on what the confirmed version has.
uint32_t RunConfirmationSteps(DriverInstance& instance) {
  if (instance.hgmVersion < kFirstVersionWithJson) {
    TRACE_ERROR(10, "an HGM of version {u} takes no JSON messages", instance.hgmVersion);
    SetChannelContext(nullptr);
  } else if (instance.dispatcher) {
    instance.dispatcher->Start();
  }
  if (instance.hgmVersion >= kFirstVersionWithTraceRoute) InitializeTraceRouteEvents(instance.driver);
  return RegisterRoundTripCallback(instance.driver);
}

uint32_t HandlePacket(DriverInstance& instance, ChannelCommand command, const uint8_t* packet, uint16_t length) {
  switch (command) {
    case ChannelCommand::HgmCapabilities:
      return HandleHGMCapabilities(&instance, packet, length);
    case ChannelCommand::HgmCapabilitiesConfirm:
      if (const uint32_t result = HandleHGMCapabilitiesConfirm(&instance, packet, length)) return result;
      return RunConfirmationSteps(instance);
    case ChannelCommand::HgmSettings:
      return HandleHGMSettings(&instance, packet, length);
    case ChannelCommand::PingEcho:
      return HandlePingEcho(&instance, packet, length);
    case ChannelCommand::HgmMetricsRequest:
      TRACE_INFO(11, "the HGM asks for metrics");
      return handleHGMMetricsMessage(&instance, packet, length);
    default:
      return kSuccess;
  }
}

uint32_t HandleBuffer(DriverInstance* instance, const uint8_t* data, uint16_t length) {
  if (!instance || !data || length < kPacketHeaderSize) {
    TRACE_ERROR(12, "no instance, or no packet in {u} bytes", length);
    return kBadParameter;
  }
  for (ByteReader buffer({data, length}); buffer.Remaining() != 0;) {
    ByteReader header = buffer;
    const uint16_t packetLength = header.U16();
    const ChannelCommand command{header.U8()};
    const uint8_t reserved = header.U8();
    if (!header.Ok()) return kBadParameter;
    TRACE_INFO(13, "command {u}, {u} bytes", command, packetLength);

    const auto packet = buffer.Bytes(packetLength);
    if (packetLength < kPacketHeaderSize || !buffer.Ok() || reserved != 0) return kBadParameter;
    if (const uint32_t result = HandlePacket(*instance, command, packet.data(), packetLength)) return result;
    TRACE_INFO(14, "handled the bytes up to offset {u}", length - buffer.Remaining());
  }
  return kSuccess;
}

}  // namespace

void OnChannelDataArrival(DriverRecord* driver, uint32_t, const uint8_t* data, uint16_t length) noexcept {
  TRACE_INFO(15, "{u} bytes arrived", length);
  DriverInstance* instance = InstanceOf(driver);
  const uint32_t result = WithoutExceptions<HandleBuffer>(instance, data, length);
  if (result == kSuccess) {
    TRACE_INFO(16, "every packet was accepted");
    return;
  }
  TRACE_INFO(17, "a packet was refused: {u}", result);
  if (instance) instance->stickyError = result;
}

#include "drivers/vd/vdoxel/dll/channel/channel_output.h"

#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/wire/packet.h"
#include "platform/trace.h"

uint32_t WriteChannelPacket(DriverInstance* instance, const uint8_t* bytes, uint16_t length, bool* outputFull) {
  void* const context = instance->channelContext;
  if (const uint32_t result = instance->outputReserve(context, length)) {
    if (result != kEngineOutputFull) return result;
    if (outputFull) *outputFull = true;
    return kOutputBusy;
  }
  if (const uint32_t result = instance->outputAppendHeader(context, instance->channelNumber, length)) return result;
  if (const uint32_t result = instance->outputWrite(context, bytes, length)) return result;
  const uint32_t result = instance->outputFlush(context);
  TRACE_INFO(10, "flushed the output: {u}", result);
  return result;
}

uint32_t WriteFramedPacket(DriverInstance* instance, uint8_t command, uint8_t* buffer, uint16_t payloadLength) {
  if (payloadLength > UINT16_MAX - kPacketHeaderSize) return kBadParameter;
  PacketWriter packet({buffer, size_t{kPacketHeaderSize} + payloadLength}, ChannelCommand{command});
  packet.Skip(payloadLength);
  const uint16_t length = packet.Finish();
  TRACE_INFO(11, "writing command {u}, {u} bytes", command, length);
  return WriteChannelPacket(instance, buffer, length);
}

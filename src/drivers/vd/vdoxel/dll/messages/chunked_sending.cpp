#include "drivers/vd/vdoxel/dll/messages/chunked_sending.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "drivers/vd/vdoxel/dll/wire/packet.h"
#include "platform/srw_lock.h"
#include "platform/trace.h"
#include "telemetry/text_conversion.h"

namespace {

constexpr size_t kSliceSize = 300;
constexpr size_t kMaxPacketSize = 1024;
constexpr size_t kFirstChunkAllowance = 17;  // two bytes more than the packet needs beside its slice
constexpr size_t kContinuationAllowance = 11;
constexpr size_t kDataFieldsSize = 6;  // data offset, data length, message type
constexpr int kNotSent = -1;

constinit std::atomic<_OXELVD_WINSTANCE*> g_sendContext = nullptr;
constinit std::atomic<void*> g_channelContext = nullptr;
constinit SrwLock g_sendLock;
constinit std::atomic<DWORD> g_sendingThread = 0;

// A continuation packet names no message, so one message's packets must not be interleaved with another's.
class SendTurn {
 public:
  SendTurn() { g_sendingThread = GetCurrentThreadId(); }
  ~SendTurn() { g_sendingThread = 0; }

  // True when the engine's send procedure has called back into the driver. Waiting for a turn would never end.
  static bool IsThisThreads() { return g_sendingThread == GetCurrentThreadId(); }

 private:
  std::lock_guard<SrwLock> lock{g_sendLock};
};

bool IsUtf8(const std::string& text) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), static_cast<int>(text.size() + 1), nullptr,
                             0) > 0;
}

std::string AnsiToUtf8(const std::string& text) {
  return try_string_convert_to(try_string_convert_to(text, {.utf8 = false, .allow_invalid = false}), kStrictUtf8);
}

int PrepareAndSendChunk(const _OXELVD_WINSTANCE& sendContext, void* channelContext, const std::string& slice,
                        uint16_t type, uint32_t messageLength, bool first) {
  TRACE_INFO(10, "{}: {}", __func__, slice);
  const std::vector<uint8_t> packet = PrepareMetricsMessage(slice, type, messageLength, first);
  if (packet.empty()) return kNotSent;
  const int result = sendContext.sendProcedure(channelContext, sendContext.channelNumber, packet.data(),
                                               static_cast<uint16_t>(packet.size()), 0, 0);
  if (result == 0) TRACE_INFO(11, "{}: sent {u} bytes", __func__, slice.size());
  return result;
}

}  // namespace

void SetSendContext(_OXELVD_WINSTANCE* sendContext) { g_sendContext = sendContext; }

void SetChannelContext(void* channelContext) { g_channelContext = channelContext; }

bool HasChannelContext() { return g_channelContext != nullptr; }

void WaitForSendUnderWay() { std::lock_guard lock(g_sendLock); }

bool SendOxelDataString(uint32_t type, const std::string& text) {
  if (g_sendContext && g_channelContext && !SendTurn::IsThisThreads()) {
    TRACE_INFO(12, "{}: type {u}, {u} bytes", __func__, type, text.size());
    try {
      const SendTurn turn;
      // The send context is read again within the turn: that is the reading that close waits for.
      return SendChunkedData(g_sendContext, type, text) == 0;
    } catch (const std::exception& error) {
      TRACE_ERROR(13, "{}: {}", __func__, error.what());
    }
  }
  TRACE_ERROR(14, "{}: sending is not possible", __func__);
  return false;
}

int SendChunkedData(_OXELVD_WINSTANCE* sendContext, uint32_t type, const std::string& text) try {
  TRACE_INFO(15, "{}: type {u}: {}", __func__, type, text);
  void* const channelContext = g_channelContext;
  if (!sendContext || !channelContext) {
    TRACE_ERROR(16, "{}: sending is off", __func__);
    return kNotSent;
  }
  if (type > kHighestMessageType) {
    TRACE_ERROR(17, "{}: there is no message type {u}", __func__, type);
    return kNotSent;
  }
  if (text.empty()) {
    TRACE_ERROR(18, "{}: the text is empty", __func__);
    return kNotSent;
  }
  // The JSON check stops at a NUL, so whatever followed one would go out unchecked.
  if (std::find(text.begin(), text.end(), '\0') != text.end()) {
    TRACE_ERROR(19, "{}: the text contains a NUL", __func__);
    return kNotSent;
  }

  std::string converted;
  const std::string& utf8 = IsUtf8(text) ? text : converted = AnsiToUtf8(text);
  if (!nlohmann::json::accept(utf8)) {
    TRACE_ERROR(20, "{}: the text is not one JSON value", __func__);
    return kNotSent;
  }

  const uint32_t messageLength = utf8.size() + 1;
  bool first = true;
  for (const std::string& slice : ChunkPayload(utf8, messageLength / kSliceSize + 1)) {
    const int result = PrepareAndSendChunk(*sendContext, channelContext, slice, static_cast<uint16_t>(type),
                                           messageLength, std::exchange(first, false));
    if (result != 0) {
      TRACE_ERROR(21, "{}: the message was cut off with code {d}", __func__, result);
      return kNotSent;
    }
  }
  return 0;
} catch (const std::exception& error) {
  TRACE_ERROR(22, "{}: {}", __func__, error.what());
  return kNotSent;
}

std::vector<std::string> ChunkPayload(const std::string& text, uint32_t expectedCount) {
  TRACE_INFO(23, "{}: {} into about {u} slices", __func__, text, expectedCount);
  std::vector<std::string> slices;
  slices.reserve(expectedCount);
  for (size_t offset = 0; offset < text.size(); offset += kSliceSize) slices.emplace_back(text, offset, kSliceSize);
  TRACE_INFO(24, "{}: {u} slices", __func__, slices.size());
  return slices;
}

std::vector<uint8_t> PrepareMetricsMessage(const std::string& slice, uint16_t type, uint32_t messageLength,
                                           bool first) {
  TRACE_INFO(25, "{}: {}, type {u}, first {u}", __func__, slice, type, first);
  const size_t size = slice.size() + (first ? kFirstChunkAllowance : kContinuationAllowance);
  if (size > kMaxPacketSize) {
    TRACE_ERROR(26, "{}: {u} bytes are too many for a packet", __func__, size);
    return {};
  }

  std::vector<uint8_t> bytes(size);
  PacketWriter packet(bytes, first ? ChannelCommand::FirstChunk : ChannelCommand::ContinuationChunk);
  if (first) packet.U32(messageLength);
  const uint16_t dataOffset = packet.Position() + kDataFieldsSize;
  const int dataLength = AppendString(dataOffset, bytes, slice.c_str(), slice.size());
  if (dataLength < 0) {
    TRACE_ERROR(27, "{}: the slice does not fit", __func__);
    return {};
  }
  packet.U16(dataOffset).U16(dataLength).U16(type).Skip(dataLength);
  bytes.resize(packet.Finish());
  TRACE_INFO(28, "{}: {u} bytes", __func__, bytes.size());
  return bytes;
}

int AppendString(uint16_t offset, std::vector<uint8_t>& packet, const void* bytes, uint32_t length) {
  if (!ByteWriter(packet, offset).Bytes(bytes, length + 1).Ok()) {
    TRACE_ERROR(29, "{}: no room for {u} bytes", __func__, length);
    return -1;
  }
  return static_cast<int>(length + 1);
}

#pragma once

// Every byte on the channel passes through the reader or the writer here. Numbers are little-endian, as is the CPU.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

enum class ChannelCommand : uint8_t {
  HgmCapabilities = 0,
  ClientCapabilities = 1,
  HgmCapabilitiesConfirm = 2,
  HgmSettings = 3,
  ClientInfo = 4,
  Ping = 5,
  PingEcho = 6,
  RoundTripReport = 7,
  Reconnect = 8,
  StartupMetrics = 9,
  FirstChunk = 10,
  ContinuationChunk = 11,
  HgmMetricsRequest = 12,
};

// u16 length of the whole packet, u8 command, u8 zero.
inline constexpr uint16_t kPacketHeaderSize = 4;

// A read past the end yields zero or nothing, and from then on the reader is no longer Ok.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes, size_t position = 0) : rest(bytes) { Bytes(position); }

  bool Ok() const { return ok; }
  size_t Remaining() const { return rest.size(); }

  std::span<const uint8_t> Bytes(size_t count) {
    ok = ok && count <= rest.size();
    if (!ok) return rest = {};
    const auto bytes = rest.first(count);
    rest = rest.subspan(count);
    return bytes;
  }
  uint8_t U8() { return Read<uint8_t>(); }
  uint16_t U16() { return Read<uint16_t>(); }
  uint32_t U32() { return Read<uint32_t>(); }

 private:
  template <typename Number>
  Number Read() {
    Number number = 0;
    if (const auto bytes = Bytes(sizeof number); ok) std::memcpy(&number, bytes.data(), sizeof number);
    return number;
  }

  std::span<const uint8_t> rest;
  bool ok = true;
};

// A write that does not fit writes nothing, and from then on the writer is no longer Ok.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> room, size_t position = 0) : room(room) { Skip(position); }

  bool Ok() const { return ok; }
  uint16_t Position() const { return static_cast<uint16_t>(position); }
  // The room that is left, for a function that writes there itself.
  std::span<uint8_t> Rest() const { return room.subspan(position); }
  // A second writer, for a field whose value is known only later.
  ByteWriter At(size_t offset) const { return ByteWriter(room, offset); }

  ByteWriter& Skip(size_t count) {
    ok = ok && count <= room.size() - position;
    if (ok) position += count;
    return *this;
  }
  ByteWriter& Bytes(const void* bytes, size_t count) {
    uint8_t* destination = Rest().data();
    if (Skip(count).ok) std::memcpy(destination, bytes, count);
    return *this;
  }
  ByteWriter& U8(uint8_t number) { return Bytes(&number, sizeof number); }
  ByteWriter& U16(uint16_t number) { return Bytes(&number, sizeof number); }
  ByteWriter& U32(uint32_t number) { return Bytes(&number, sizeof number); }

 private:
  std::span<uint8_t> room;
  size_t position = 0;
  bool ok = true;
};

// Starts behind the packet header, which Finish puts in front.
class PacketWriter : public ByteWriter {
 public:
  PacketWriter(std::span<uint8_t> room, ChannelCommand command)
      : ByteWriter(room, kPacketHeaderSize), command(command) {}

  // The packet's length; 0 when it did not fit.
  uint16_t Finish() const {
    if (!Ok()) return 0;
    At(0).U16(Position()).U8(static_cast<uint8_t>(command)).U8(0);
    return Position();
  }

 private:
  ChannelCommand command;
};

#pragma once

// The server-side agent: builds its packets, decodes the driver's, and joins chunks into messages.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/bytes.h"
#include "sim/monitor.h"

namespace sim {

struct Packet {
  uint8_t command;
  std::string name;
  std::string fields;
  Bytes bytes;
};

// One packet of either direction. Throws when a field contradicts another.
Packet Decode(std::span<const uint8_t> bytes);

struct Message {
  uint16_t type;
  std::string text;
};

class Hgm {
 public:
  enum Setting : uint8_t { kPingInterval, kOwnPing, kMetricsInterval, kLocation, kProbeInterval };
  struct SettingValue {
    Setting setting;
    uint16_t value;
  };

  static Bytes Capabilities(uint8_t version);
  static Bytes Confirmation(uint8_t version);
  static Bytes Settings(std::initializer_list<SettingValue> settings);
  static Bytes PingEcho(uint8_t sequence);
  static Bytes TraceRouteRequest();

  explicit Hgm(FaultLog& faults) : faults(faults) {}

  // Whole packets from the driver, on any thread.
  void Receive(std::span<const uint8_t> bytes);

  // What has come since the last time.
  std::vector<Packet> TakePackets();
  std::vector<Message> TakeMessages();
  // Takes the oldest message of that type, waiting for it if need be.
  std::string AwaitMessage(uint16_t type);

  // Messages whose chunks stopped coming before the next message began.
  unsigned CutOffMessages();

  // Called for each packet and each whole message, on the thread that sent it.
  std::function<void(const Packet&)> onPacket;
  std::function<void(const Message&)> onMessage;

 private:
  void JoinChunk(const Packet& chunk);

  FaultLog& faults;
  Monitor monitor;
  std::vector<Packet> packets;
  std::vector<Message> messages;
  std::optional<Message> unfinished;
  size_t announcedLength = 0;
  unsigned cutOffMessages = 0;
};

}  // namespace sim
